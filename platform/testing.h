// Stand-ins for tests, for what a process cannot choose for itself. Each holds
// until it is replaced; null or a negative number brings the real one back.
// For tests only: the tool itself never calls these.
#pragma once

namespace platform {

void OverrideExecutablePath(const char16_t* path);  // also seen by ExecutablePath()
void OverrideTempDirectory(const char16_t* dir);    // also seen by TempDirectory()
void OverrideSessionId(int id);

// What something outside the tool would have left in the current thread: its
// name slot (see ThreadNameSlot; null clears it) and its last-error number
// (see ThreadErrorNumber).
void SetThreadNameSlot(const char16_t* name);
void SetThreadErrorNumber(int code);

}  // namespace platform
