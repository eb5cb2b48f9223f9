// POSIX error codes: errno, and the codes the tool reports itself.

#include "platform/platform.h"

#include <errno.h>

namespace platform {

int LastError() {
  return errno;
}
void SetLastError(int code) {
  errno = code;
}
int ErrorAccessDenied() {
  return EACCES;
}
int ErrorNotRegularFile() {
  return EINVAL;
}
int ErrorNoSpace() {
  return ENOSPC;
}
int ErrorFileExists() {
  return EEXIST;
}

int ErrorUnsafeDirectory() {
  return EPERM;
}

}  // namespace platform
