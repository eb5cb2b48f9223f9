// Memory hints.
#pragma once

#include <cstddef>

namespace platform {

// A hint that the n bytes at p form a large block that will be filled and
// kept: where the system has large pages, backing it with them makes the first
// touch of each byte much cheaper. Nothing changes for the caller either way.
void AdviseLargePages(void* p, std::size_t n);

}  // namespace platform
