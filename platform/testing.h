// Stand-ins for tests, for what a process cannot choose for itself. Each holds
// until it is replaced; null or a negative number brings the real one back.
// For tests only: the tool itself never sets them.
#pragma once

namespace platform {

void OverrideExecutablePath(const char16_t* path);  // also seen by ExecutablePath()
void OverrideTempDirectory(const char16_t* dir);    // also seen by TempDirectory()
void OverrideSessionId(int id);

}  // namespace platform
