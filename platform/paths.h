// Paths and the command line: how paths are written on this system, where the
// tool and the temporary directory are, arguments given as UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// What differs by system:
// - kPathSeparator: the separator the system writes into paths.
// - kPathSeparators: every character that separates the parts of a path:
//   Windows takes "/" as well as "\".
// - kDriveLetters: whether "X:" before a name makes it a path (Windows).
// - kSlashStartsPaths: whether an argument such as "/etc/x.ini" may be a path.
//   Where it may, only "/" followed by exactly one character is an option.
// - kBareNamesBesideProgram: where a name given without a separator lies:
//   beside the program (Windows, where the tool and its files share a folder)
//   or in the current directory (an installed program, whose own directory is
//   no place for the user's files).
// - kExpandsWildcards: whether the tool expands "*" and "?" in names itself.
//   Windows shells pass them on as they are; POSIX shells have expanded them.
// - kMaxLongPath: the longest path a name may resolve to, terminator
//   included. Windows reaches 32,767 units through the "\\?\" form.
#if defined(_WIN32)
inline constexpr char16_t kPathSeparator = u'\\';
inline constexpr std::u16string_view kPathSeparators = u"\\/";
inline constexpr bool kDriveLetters = true;
inline constexpr bool kSlashStartsPaths = false;
inline constexpr bool kBareNamesBesideProgram = true;
inline constexpr bool kExpandsWildcards = true;
#else
inline constexpr char16_t kPathSeparator = u'/';
inline constexpr std::u16string_view kPathSeparators = u"/";
inline constexpr bool kDriveLetters = false;
inline constexpr bool kSlashStartsPaths = true;
inline constexpr bool kBareNamesBesideProgram = false;
inline constexpr bool kExpandsWildcards = false;
#endif

// The classic path limit, terminator included: the Windows path buffers and
// the assertion report's; on POSIX the system's own limit (PATH_MAX).
#if defined(_WIN32)
inline constexpr std::size_t kMaxPath = 260;
#else
inline constexpr std::size_t kMaxPath = 4096;
#endif

#if defined(_WIN32)
inline constexpr std::size_t kMaxLongPath = 32768;
#else
inline constexpr std::size_t kMaxLongPath = kMaxPath;
#endif

#if !defined(_WIN32)
// Decodes a command-line argument given as bytes, mostly UTF-8: a byte that
// is not part of a well-formed sequence is kept as a unit that stands for it,
// so that the name comes back to its bytes wherever it is used or shown.
// (Windows hands the program its arguments as UTF-16.)
std::u16string DecodeArgument(const char* arg);
#endif

// The current directory's full path; empty when it cannot be had.
std::u16string CurrentDirectory();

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
