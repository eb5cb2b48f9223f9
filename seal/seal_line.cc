#include "seal/seal_line.h"

#include <bit>

namespace {

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

std::u16string_view TrimBlanks(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

int HexDigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9')
    return c - u'0';
  if (c >= u'a' && c <= u'f')
    return c - u'a' + 10;
  if (c >= u'A' && c <= u'F')
    return c - u'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::uint32_t> ParseSealLine(std::u16string_view line) {
  line = TrimBlanks(line);
  if (line.size() < 3 || line[0] != u'0' || (line[1] != u'x' && line[1] != u'X'))
    return std::nullopt;
  std::uint64_t value = 0;
  for (char16_t c : line.substr(2)) {
    int digit = HexDigitValue(c);
    if (digit < 0)
      return std::nullopt;
    value = value * 16 + static_cast<std::uint64_t>(digit);
    // Leading zeros are harmless; a value past 32 bits is no checksum.
    if (value > UINT32_MAX)
      return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::size_t SealLineLength(std::uint32_t checksum) {
  std::size_t digits = checksum == 0 ? 1 : (std::bit_width(checksum) + 3) / 4;
  return 2 + digits + 2;
}

std::string SealLineText(std::uint32_t checksum) {
  std::string text(SealLineLength(checksum), '\0');
  std::size_t end = text.size() - 2;
  for (std::size_t i = end; i > 2; checksum >>= 4)
    text[--i] = "0123456789abcdef"[checksum & 15];
  text[0] = '0';
  text[1] = 'x';
  text[end] = '\r';
  text[end + 1] = '\n';
  return text;
}
