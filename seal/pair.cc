#include "seal/pair.h"

#include <cstddef>

namespace {

bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
      return false;
  }
  return true;
}

}  // namespace

bool IsPairName(std::u16string_view name) {
  return !PartnerName(name).empty();
}

std::u16string_view PartnerName(std::u16string_view name) {
  if (EqualsIgnoringCase(name, kPairName))
    return kPairUtf8Name;
  if (EqualsIgnoringCase(name, kPairUtf8Name))
    return kPairName;
  return {};
}

std::optional<TextEncoding> ForcedEncodingFor(std::u16string_view name) {
  if (EqualsIgnoringCase(name, kPairName))
    return TextEncoding::Ansi;
  if (EqualsIgnoringCase(name, kPairUtf8Name))
    return TextEncoding::Utf8;
  return std::nullopt;
}

TextEncoding OutputKindFor(TextEncoding sniffed, std::u16string_view name) {
  if (std::optional<TextEncoding> forced = ForcedEncodingFor(name))
    return *forced;
  switch (sniffed) {
    case TextEncoding::Utf8Bom:
    case TextEncoding::Utf16LeBom:
    case TextEncoding::Utf16Le:
      return TextEncoding::Utf8;
    default:
      return sniffed;
  }
}

char16_t AsciiUpper(char16_t c) {
  return (c >= u'a' && c <= u'z') ? c - u'a' + u'A' : c;
}
