// Win32 errors: GetLastError() numbers and the kinds the tool tells apart.

#include "platform/errors.h"

#include "platform/testing.h"
#include "platform/win32/win32.h"

namespace platform {

Error Error::System(int code) {
  switch (code) {
    case ERROR_ACCESS_DENIED:
      return {ErrorKind::AccessDenied, code};
    case ERROR_FILE_EXISTS:
      return {ErrorKind::FileExists, code};
    case ERROR_DISK_FULL:
      return {ErrorKind::NoSpace, code};
    default:
      return {ErrorKind::System, code};
  }
}

Error Error::Of(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::None:
      return {};
    case ErrorKind::NotRegularFile:
      return {kind, ERROR_BAD_FILE_TYPE};
    case ErrorKind::FileExists:
      return {kind, ERROR_FILE_EXISTS};
    // Never made here: Windows' own permissions keep others from renaming the
    // temporary file, so no directory is refused for it.
    case ErrorKind::UnsafeDirectory:
      return {kind, -1};
    case ErrorKind::AccessDenied:
      return {kind, ERROR_ACCESS_DENIED};
    case ErrorKind::NoSpace:
      return {kind, ERROR_DISK_FULL};
    case ErrorKind::System:
      break;
  }
  return {ErrorKind::System, -1};
}

int ThreadErrorNumber() {
  return static_cast<int>(GetLastError());
}

// For tests (testing.h).
void SetThreadErrorNumber(int code) {
  SetLastError(static_cast<DWORD>(code));
}

}  // namespace platform
