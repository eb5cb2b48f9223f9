// Win32 error codes: the last-error value, and the codes the tool reports
// itself.

#include "platform/platform.h"

#include "platform/win32/win32.h"

namespace platform {

int LastError() {
  return static_cast<int>(GetLastError());
}
void SetLastError(int code) {
  ::SetLastError(static_cast<DWORD>(code));
}
int ErrorAccessDenied() {
  return ERROR_ACCESS_DENIED;
}
int ErrorNotRegularFile() {
  return ERROR_BAD_FILE_TYPE;
}
int ErrorNoSpace() {
  return ERROR_DISK_FULL;
}
int ErrorFileExists() {
  return ERROR_FILE_EXISTS;
}

// Never reported: Windows' own permissions keep others from renaming the
// temporary file, so no directory is refused for it.
int ErrorUnsafeDirectory() {
  return -1;
}

}  // namespace platform
