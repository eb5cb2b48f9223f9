// The help and version texts. Both print even under "/Q": asking for them is
// asking to see them.
#pragma once

#include <string_view>

// Each prints its text whole and says whether it got there.
bool PrintUsage();
// "iniseal", the version and the date of the build.
bool PrintVersion();
