// The attributes a sealed file takes from the file it replaces: owner, group,
// mode and every extended attribute, the access list among them.
#pragma once

#include <sys/stat.h>

#include "platform/errors.h"

namespace platform::posix {

// Gives the file at fd the owner, group, mode and extended attributes that
// model had; modelFd is model's file, open. The owner only where permitted
// (root); a member of the group may still set the group.
Error TakeAttributes(int fd, const struct stat& model, int modelFd);

}  // namespace platform::posix
