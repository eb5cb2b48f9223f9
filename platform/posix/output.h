// Writing to a file descriptor, shared by the files of the POSIX layer.
#pragma once

#include <cstddef>

namespace platform::posix {

// Writes all n bytes, going on after an interrupted write; false on an error
// (errno says which).
bool WriteAll(int fd, const void* data, std::size_t n);

// Writes a NUL-terminated wide text as UTF-8, a piece at a time through the
// stack: no heap memory, for the assertion path.
void WriteWide(int fd, const char16_t* text);

}  // namespace platform::posix
