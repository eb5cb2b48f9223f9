// The size the Win32 conversion calls take and the conversion from UTF-16 one
// call at a time, shared by the text services (text.cc), the console
// (console.cc), which fits a message into its length with it, and the
// command line (paths.cc).
#pragma once

#include <climits>
#include <cstddef>

namespace platform::win32 {

// The conversion calls count in int; a larger run is converted in pieces that
// end where no character can be split.
inline constexpr std::size_t kMaxPiece = INT_MAX / 4;

// One call of the conversion from UTF-16 on n > 0 units (at most kMaxPiece),
// which always give some output; returns the bytes written, or -1.
std::ptrdiff_t WideToMultiBytePiece(unsigned codePage, const char16_t* text, std::size_t n,
                                    char* out, std::size_t cap);

}  // namespace platform::win32
