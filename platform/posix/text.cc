// The POSIX stand-ins for the Windows text services: UTF-8 (by utf8.cc), the
// ANSI code page (Windows-1252, with the best fit that Windows applies) and the UTF-16
// text test. Measured against the Win32 calls by tests/wine_conversions_test.cc.

#include "platform/text.h"

#include "platform/posix/utf8.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace platform {

#include "platform/posix/cp1252.inc"
#include "platform/posix/cp1252_bestfit.inc"

namespace {

// ---------------------------------------------------------------------------
// Windows-1252

unsigned char Cp1252FromUnit(char16_t u) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
    return static_cast<unsigned char>(u);
  for (int i = 0; i < 32; ++i) {
    if (kCp1252High[i] == u)
      return static_cast<unsigned char>(0x80 + i);
  }
  const BestFit* end = kCp1252BestFit + std::size(kCp1252BestFit);
  const BestFit* it = std::lower_bound(kCp1252BestFit, end, u,
                                       [](const BestFit& e, char16_t v) { return e.unit < v; });
  if (it != end && it->unit == u)
    return it->byte;
  return '?';
}

}  // namespace

// ---------------------------------------------------------------------------
// The services

using posix::DecodeUtf8;
using posix::EncodeUtf8;
using posix::Utf8Length;

std::ptrdiff_t MultiByteToWide(unsigned codePage, const char* bytes, std::size_t n, char16_t* out,
                               std::size_t cap) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes);
  if (codePage == kUtf8CodePage) {
    if (cap < n) {
      // Count first: only an output that really overflows fails.
      std::u16string tmp(n, u'\0');
      std::size_t units = DecodeUtf8(s, n, tmp.data());
      if (units > cap)
        return -1;
      std::copy_n(tmp.data(), units, out);
      return static_cast<std::ptrdiff_t>(units);
    }
    return static_cast<std::ptrdiff_t>(DecodeUtf8(s, n, out));
  }
  if (cap < n)
    return -1;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned b = s[i];
    out[i] = (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : static_cast<char16_t>(b);
  }
  return static_cast<std::ptrdiff_t>(n);
}

std::ptrdiff_t WideToMultiByte(unsigned codePage, const char16_t* text, std::size_t n, char* out,
                               std::size_t cap) {
  if (codePage == kUtf8CodePage) {
    if (cap < MaxNarrowBytes(n) && Utf8Length(text, n) > cap)
      return -1;
    return static_cast<std::ptrdiff_t>(EncodeUtf8(text, n, reinterpret_cast<unsigned char*>(out)));
  }
  if (cap < n)
    return -1;
  for (std::size_t i = 0; i < n; ++i)
    out[i] = static_cast<char>(Cp1252FromUnit(text[i]));
  return static_cast<std::ptrdiff_t>(n);
}

// Windows-1252 here keeps its five unassigned bytes as the controls of the
// same value, so every byte comes back.
bool AnsiCodePageKeepsEveryByte() {
  return true;
}

bool IsTextUnicode(const void* bytes, std::size_t n, int* flags) {
  // Our own rules in place of the Windows test, fitted to what the Win32 call
  // answers under Wine (tools/win32_probe and the tests that run it). It looks
  // at the first 256 units; an odd last byte pairs with the zero byte that
  // callers put after the buffer. ASCII16 is never reported.
  const unsigned char* s = static_cast<const unsigned char*>(bytes);
  constexpr std::size_t kUnitsLookedAt = 256;
  auto unitAt = [&](std::size_t i) -> unsigned {
    return s[2 * i] | (2 * i + 1 < n ? s[2 * i + 1] : 0) << 8;
  };
  std::size_t units = (n + 1) / 2;
  int passed = 0;
  // STATISTICS: fewer than half the units of an even-sized prefix leave the
  // ASCII and Latin-1 range.
  std::size_t counted = std::min(units / 2 * 2, kUnitsLookedAt);
  std::size_t wide = 0;
  for (std::size_t i = 0; i < counted; ++i) {
    if (unitAt(i) > 0xFF)
      ++wide;
  }
  if (2 * wide < counted)
    passed |= 0x0002;
  // CONTROLS: a line end, tab, blank or zero unit anywhere but in the last
  // unit, or an ideographic space anywhere.
  for (std::size_t i = 0; i < std::min(units, kUnitsLookedAt); ++i) {
    unsigned u = unitAt(i);
    bool control = u == 0x0000 || u == 0x0009 || u == 0x000A || u == 0x000D || u == 0x0020;
    if (u == 0x3000 || (control && i + 1 < units))
      passed |= 0x0004;
  }
  // SIGNATURE: the little-endian byte order mark.
  if (n >= 2 && s[0] == 0xFF && s[1] == 0xFE)
    passed |= 0x0008;
  passed &= flags != nullptr ? *flags : kUnicodeTestMask;
  if (flags != nullptr)
    *flags = passed;
  return passed != 0;
}

}  // namespace platform
