/*
 * Reads a seal line, "0x" and hexadecimal digits with blanks around them, into a 32-bit number. It
 * then compares that number with the checksum just computed, printing the checksum first and then
 * one verdict line.
 */
#include "app/verify.h"

#include <string>

#include "app/console.h"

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
  // At least one digit must follow the prefix, so "0x" alone is no seal, while "0x0" and "0X00ff"
  // are.
  if (line.size() < 3 || line[0] != u'0' || (line[1] != u'x' && line[1] != u'X'))
    return std::nullopt;
  // Held in 64 bits so that the product of a value up to UINT32_MAX and 16 cannot wrap before the
  // check below rejects it. For example, "0x100000000" reaches 0x100000000 and is refused.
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

bool ReportSeal(std::u16string_view firstLine, std::uint32_t checksum,
                std::u16string_view displayName) {
  // Copied into a std::u16string because the view need not end in a null, and c_str gives
  // PrintMessage one that does.
  const std::u16string name(displayName);
  // Printed on every path, before any verdict.
  PrintChecksum(checksum, displayName);
  std::optional<std::uint32_t> sealed = ParseSealLine(firstLine);
  if (!sealed) {
    PrintMessage(u"Seal does not match: %s (its first line is no checksum)\n", name.c_str());
    return false;
  }
  if (*sealed != checksum) {
    PrintMessage(u"Seal does not match: %s\n", name.c_str());
    return false;
  }
  PrintMessage(u"Seal matches: %s\n", name.c_str());
  return true;
}
