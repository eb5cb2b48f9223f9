// Console messages of the tool, silenced by "/Q".
#pragma once

// Prints a formatted console message unless quiet. Messages longer than the
// message buffer are cut.
void PrintMessage(const char16_t* format, ...);

// "/Q": PrintMessage prints nothing while set.
void SetQuiet(bool quiet);
