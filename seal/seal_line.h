// The sealed file's first line: the checksum as "0x" and hexadecimal digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The checksum a seal line holds: "0x" (or "0X") and hexadecimal digits in
// either case, blanks and tabs around them ignored. Nothing when the line is no
// checksum, also when its value does not fit in 32 bits.
std::optional<std::uint32_t> ParseSealLine(std::u16string_view line);

// The seal line the tool writes for checksum, as bytes (ASCII in every code
// page): "0x", the lowercase digits without leading zeros, and CR LF.
std::string SealLineText(std::uint32_t checksum);

// The length in bytes of the seal line the tool writes for checksum: "0x", the
// lowercase digits without leading zeros, and CR LF.
std::size_t SealLineLength(std::uint32_t checksum);
