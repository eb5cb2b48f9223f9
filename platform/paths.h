// Paths and the command line: how paths are written on this system, where the
// tool and the temporary directory are, arguments given as UTF-8.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// What differs by system:
// - kPathSeparator: the one character that separates the parts of a path.
// - kSlashStartsPaths: whether an argument such as "/etc/x.ini" may be a path.
//   Where it may, only "/" followed by exactly one character is an option.
// - kBareNamesBesideProgram: where a name given without a separator lies:
//   beside the program (Windows, where the tool and its files share a folder)
//   or in the current directory (an installed program, whose own directory is
//   no place for the user's files).
#if defined(_WIN32)
inline constexpr char16_t kPathSeparator = u'\\';
inline constexpr bool kSlashStartsPaths = false;
inline constexpr bool kBareNamesBesideProgram = true;
#else
inline constexpr char16_t kPathSeparator = u'/';
inline constexpr bool kSlashStartsPaths = true;
inline constexpr bool kBareNamesBesideProgram = false;
#endif

// The longest path the tool works with, terminator included.
inline constexpr std::size_t kMaxPath = 260;

// Decodes a command-line argument given as UTF-8 bytes; false when the bytes
// are not valid UTF-8.
bool DecodeUtf8Argument(const char* arg, std::u16string* out);

// Full path of the running executable; empty when it cannot be had.
std::u16string ExecutablePath();

// The directory for temporary files, ending in a separator; empty if unknown.
std::u16string TempDirectory();

// The same two paths without heap memory, for the assertion path, which must
// work when the heap is exhausted. Each writes the path and a terminator into
// out and returns its length; 0 (out empty) when it cannot be had or does not
// fit cap units. A cut path would name another place, so none is cut.
std::size_t ExecutablePath(char16_t* out, std::size_t cap);
std::size_t TempDirectory(char16_t* out, std::size_t cap);

}  // namespace platform
