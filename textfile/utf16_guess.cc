#include "textfile/utf16_guess.h"

namespace {

constexpr char16_t kLineFeed = 0x000A;
constexpr char16_t kEquals = u'=';

char16_t UnitAt(const unsigned char* bytes, std::size_t i) {
  return static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
}

bool IsSkippedLeading(char16_t u) {
  return u >= 1 && u <= 32;
}

bool IsAsciiUnit(char16_t u) {
  return u < 0x80;
}

bool IsPrintableAscii(char16_t u) {
  return u >= 0x20 && u < 0x7F;
}

// Whether the key before "=" ends in a letter of the Latin, Greek, Cyrillic
// and other alphabets below U+2000. Two bytes of 8-bit text read as a unit
// are U+2020 or above, or ASCII.
bool EndsInLetterOfAlphabet(const unsigned char* bytes, std::size_t from, std::size_t to) {
  while (to > from && UnitAt(bytes, to - 1) == u' ')
    --to;
  if (to == from)
    return false;
  char16_t last = UnitAt(bytes, to - 1);
  return last >= 0xA0 && last < 0x2000;
}

// A line as INI has it: blank; beginning with two ASCII characters (a key, a
// comment, the seal's "0x"); a section in brackets; or a key in another alphabet
// and its value. A unit of 8-bit text read as UTF-16 is ASCII only where a zero byte
// follows an ASCII byte, so two in a row, or brackets at both ends, need two
// such accidents in one place.
bool IsIniLine(const unsigned char* bytes, std::size_t from, std::size_t to) {
  while (from < to && IsSkippedLeading(UnitAt(bytes, from)))
    ++from;
  while (to > from && IsSkippedLeading(UnitAt(bytes, to - 1)))
    --to;
  if (from == to)
    return true;
  char16_t first = UnitAt(bytes, from);
  if (to - from == 1)
    return IsPrintableAscii(first);
  if (IsPrintableAscii(first) && IsPrintableAscii(UnitAt(bytes, from + 1)))
    return true;
  if (first == u'[' && UnitAt(bytes, to - 1) == u']')
    return true;
  for (std::size_t i = from + 1; i < to; ++i) {
    if (UnitAt(bytes, i) == kEquals && EndsInLetterOfAlphabet(bytes, from, i))
      return true;
  }
  return false;
}

}  // namespace

bool LooksLikeUtf16Ini(const unsigned char* bytes, std::size_t n, std::int64_t fileSize) {
  if (fileSize < 2 || fileSize % 2 != 0 || n < 2)
    return false;
  const bool whole = static_cast<std::int64_t>(n) >= fileSize;
  const std::size_t units = n / 2;
  bool allAscii = true;
  std::size_t lineFeeds = 0;
  std::size_t strayLineEndBytes = 0;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < units; ++i) {
    char16_t u = UnitAt(bytes, i);
    if (u == 0)
      return false;
    allAscii = allAscii && IsAsciiUnit(u);
    if (u == kLineFeed) {
      if (!IsIniLine(bytes, lineStart, i))
        return false;
      ++lineFeeds;
      lineStart = i + 1;
    } else if ((u >> 8) == 0x0A || (u >> 8) == 0x0D) {
      ++strayLineEndBytes;
    }
  }
  // The last line is seen whole only when the bytes are the whole file.
  if (whole && lineStart < units && !IsIniLine(bytes, lineStart, units))
    return false;
  // 8-bit text read as units puts half its line feeds and carriage returns in
  // the high byte of a unit, U+0A00 to U+0AFF or U+0D00 to U+0DFF: blocks of
  // four Indic scripts that an INI file of any other script never holds.
  if (lineFeeds > 0)
    return lineFeeds > strayLineEndBytes;
  return allAscii;
}
