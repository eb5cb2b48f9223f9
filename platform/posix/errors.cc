// POSIX errors: errno numbers and the kinds the tool tells apart.

#include "platform/errors.h"

#include "platform/testing.h"

#include "platform/posix/utf8.h"

#include <errno.h>
#include <string.h>

#include <string>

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

std::u16string ErrorText(int code) {
  char buffer[256];
  // The GNU strerror_r: the text may be its own, or put into the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  if (text == nullptr || *text == '\0')
    return u"error " + posix::FromUtf8(std::to_string(code));
  return posix::FromUtf8(text);
}

int ThreadErrorNumber() {
  return errno;
}

// For tests (testing.h).
void SetThreadErrorNumber(int code) {
  errno = code;
}

}  // namespace platform
