// Whether bytes without a byte order mark are UTF-16 little-endian INI text.
//
// The platform's UTF-16 text test says yes on very little: one line-feed or
// blank unit will do. An 8-bit file with a stray zero byte passes it, and read
// as UTF-16 it would be sealed as nonsense or lose everything. So a file is
// taken as UTF-16 only when its first bytes read as INI lines do.
#pragma once

#include <cstddef>
#include <cstdint>

// How much of a file the guess looks at: the first lines tell, and the memory
// the guess takes stays bounded however large the file is.
inline constexpr std::size_t kUtf16GuessPrefixBytes = 64 * 1024;

// bytes are the first n bytes of a file of fileSize bytes (n <= fileSize).
// True when the file has an even size and its first units, read as UTF-16LE,
// hold no zero unit and are INI lines: every line seen whole is blank, begins
// with two ASCII characters, is a section in brackets, or is a key in another
// alphabet with "="; there is at least one line-feed unit (or every unit is
// ASCII); and line-feed units outnumber the units whose high byte is a line
// feed or carriage return, where 8-bit text read as units keeps its own.
bool LooksLikeUtf16Ini(const unsigned char* bytes, std::size_t n, std::int64_t fileSize);
