// POSIX errors: errno numbers and the kinds the tool tells apart.

#include "platform/errors.h"

#include "platform/testing.h"

#include <errno.h>

namespace platform {

Error Error::System(int code) {
  switch (code) {
    case EACCES:
      return {ErrorKind::AccessDenied, code};
    case EEXIST:
      return {ErrorKind::FileExists, code};
    case ENOSPC:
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
      return {kind, EINVAL};
    case ErrorKind::FileExists:
      return {kind, EEXIST};
    case ErrorKind::UnsafeDirectory:
      return {kind, EPERM};
    case ErrorKind::AccessDenied:
      return {kind, EACCES};
    case ErrorKind::NoSpace:
      return {kind, ENOSPC};
    case ErrorKind::System:
      break;
  }
  return {ErrorKind::System, -1};
}

int ThreadErrorNumber() {
  return errno;
}

// For tests (testing.h).
void SetThreadErrorNumber(int code) {
  errno = code;
}

}  // namespace platform
