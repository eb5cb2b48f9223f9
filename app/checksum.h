// The line checksum: a chain of 16-bit words through a small table.
#pragma once

#include <cstddef>
#include <cstdint>

// What each counted line's chain result is XORed with.
inline constexpr std::uint32_t kChecksumMask = 0x5A3C7E26;
extern const std::uint16_t kChecksumTable[32];

// Checksums wordCount little-endian 16-bit words (only the low 15 bits of the
// count are used) chained on seed. Never returns 0.
std::uint32_t ChecksumWords(const void* bytes, unsigned wordCount, std::uint32_t seed);

// The same chain over any number of words: how lines are counted, whatever their
// length, since a line is kept whole.
std::uint32_t ChecksumWordsUnbounded(const void* bytes, std::size_t wordCount, std::uint32_t seed);

// The same chain over length bytes taken as little-endian words, an odd last
// byte paired with a zero byte: a line counted with its terminating zero byte,
// without reading past the line.
std::uint32_t ChecksumBytes(const unsigned char* bytes, std::size_t length, std::uint32_t seed);
