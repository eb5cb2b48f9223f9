// Win32 memory hints.

#include "platform/memory.h"

namespace platform {

// Large pages need a privilege that a user's process does not hold; the
// hint is not needed to be correct, so it is ignored.
void AdviseLargePages(void*, std::size_t) {}

}  // namespace platform
