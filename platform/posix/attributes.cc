#include "platform/posix/attributes.h"

#include <errno.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace platform::posix {

namespace {

bool IsQuietXattrError(int error) {
  // A file system without extended attributes, or a name space only a more
  // privileged process may write (trusted.*, some security.* labels).
  return error == ENOTSUP || error == EOPNOTSUPP || error == EPERM;
}

constexpr char kAccessAclName[] = "system.posix_acl_access";

// Copies every extended attribute of the file at from (the access list among
// them) onto the file at to, and drops an access list to inherited from its
// directory that from does not have.
Error CopyExtendedAttributes(int from, int to) {
  std::vector<char> names;
  for (;;) {
    ssize_t need = flistxattr(from, nullptr, 0);
    if (need < 0)
      return IsQuietXattrError(errno) ? Error() : Error::System(errno);
    names.resize(static_cast<std::size_t>(need) + 1);
    ssize_t got = flistxattr(from, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE)
      return Error::System(errno);
  }
  bool hasAcl = false;
  std::vector<char> value;
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    hasAcl = hasAcl || std::strcmp(name, kAccessAclName) == 0;
    ssize_t got = -1;
    for (;;) {
      ssize_t need = fgetxattr(from, name, nullptr, 0);
      if (need < 0)
        break;
      value.resize(static_cast<std::size_t>(need) + 1);
      got = fgetxattr(from, name, value.data(), value.size());
      if (got >= 0 || errno != ERANGE)
        break;
    }
    if (got < 0) {
      if (errno == ENODATA || IsQuietXattrError(errno))
        continue;  // gone meanwhile, or not ours to read
      return Error::System(errno);
    }
    if (fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) != 0 &&
        !IsQuietXattrError(errno))
      return Error::System(errno);
  }
  if (!hasAcl && fremovexattr(to, kAccessAclName) != 0 && errno != ENODATA &&
      !IsQuietXattrError(errno))
    return Error::System(errno);
  return {};
}

}  // namespace

// The mode goes on after the owner, since a change of owner clears the set-id
// bits.
Error TakeAttributes(int fd, const struct stat& model, int modelFd) {
  if (fchown(fd, model.st_uid, model.st_gid) != 0) {
    if (errno != EPERM)
      return Error::System(errno);
    if (fchown(fd, static_cast<uid_t>(-1), model.st_gid) != 0 && errno != EPERM)
      return Error::System(errno);
  }
  if (fchmod(fd, model.st_mode & 07777) != 0)
    return Error::System(errno);
  return CopyExtendedAttributes(modelFd, fd);
}

}  // namespace platform::posix
