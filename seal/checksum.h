// The line checksum: a chain of 16-bit words through a small table.
#pragma once

#include <cstddef>
#include <cstdint>

// What each counted line's chain result is XORed with.
inline constexpr std::uint32_t kChecksumMask = 0x5A3C7E26;

// Chains length bytes, taken as little-endian 16-bit words, on seed; an odd
// last byte pairs with a zero byte, so a line is counted as if with its
// terminating zero, without reading past it. Never returns 0; no bytes give 1.
std::uint32_t ChecksumBytes(const unsigned char* bytes, std::size_t length, std::uint32_t seed);
