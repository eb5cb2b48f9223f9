// Text conversions: code pages to and from UTF-16, and the UTF-16 text test.
#pragma once

#include <cstddef>

namespace platform {

inline constexpr unsigned kAnsiCodePage = 0;  // the system ANSI code page
inline constexpr unsigned kUtf8CodePage = 65001;

// Converts n bytes in codePage to UTF-16. An invalid UTF-8 sequence becomes
// U+FFFD. Returns the number of units written, or -1 when they would not fit in
// cap units (each byte yields at most one unit, so cap >= n always fits).
std::ptrdiff_t MultiByteToWide(unsigned codePage, const char* bytes, std::size_t n, char16_t* out,
                               std::size_t cap);

// Converts n UTF-16 units to codePage. For the ANSI code page the best-fit
// mapping applies and "?" stands for what has no mapping at all; for UTF-8 a
// lone surrogate becomes U+FFFD. Returns the number of bytes written, or -1 when
// they would not fit in cap bytes (cap >= MaxNarrowBytes(n) always fits).
std::ptrdiff_t WideToMultiByte(unsigned codePage, const char16_t* text, std::size_t n, char* out,
                               std::size_t cap);

// Whether 8-bit text in the ANSI code page is its own bytes: every byte from 1
// to 255 converts to one unit and back to itself, ASCII bytes to themselves
// and no other byte to ASCII. True for Windows-1252 (the POSIX stand-in); not
// for a double-byte code page. Asked once, then kept.
bool AnsiCodePageKeepsEveryByte();

// The most bytes WideToMultiByte can produce for n units in any code page.
constexpr std::size_t MaxNarrowBytes(std::size_t n) {
  return 3 * n;
}

// The UTF-16 text test: whether the n bytes look like UTF-16 little-endian
// text. *flags holds the tests asked for on entry and those passed on return.
bool IsTextUnicode(const void* bytes, std::size_t n, int* flags);

inline constexpr int kUnicodeTestMask = 0x000F;  // ASCII16, STATISTICS, CONTROLS, SIGNATURE

}  // namespace platform
