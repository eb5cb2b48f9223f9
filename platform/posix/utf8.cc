#include "platform/posix/utf8.h"

#include "platform/overrides.h"
#include "platform/text.h"

#include <string>
#include <string_view>

namespace platform::posix {

namespace {

bool IsContinuation(unsigned b) {
  return (b & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at s, or 0 when none starts
// there: no overlong form, no surrogate, nothing above U+10FFFF.
std::size_t WellFormedLength(const unsigned char* s, std::size_t n) {
  unsigned b = s[0];
  std::size_t need = 0;
  unsigned lo = 0x80;
  unsigned hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 3;
    lo = b == 0xE0 ? 0xA0 : lo;
    hi = b == 0xED ? 0x9F : hi;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 4;
    lo = b == 0xF0 ? 0x90 : lo;
    hi = b == 0xF4 ? 0x8F : hi;
  } else {
    return 0;
  }
  if (n < need || s[1] < lo || s[1] > hi)
    return 0;
  for (std::size_t k = 2; k < need; ++k) {
    if (!IsContinuation(s[k]))
      return 0;
  }
  return need;
}

// Whether the unit at i stands for a byte of a name that was not UTF-8: a
// low surrogate from U+DC80 up, without a high surrogate before it.
bool IsEscapedByte(const char16_t* s, std::size_t i) {
  return s[i] >= 0xDC80 && s[i] <= 0xDCFF && (i == 0 || s[i - 1] < 0xD800 || s[i - 1] > 0xDBFF);
}

}  // namespace

// Replaces ill-formed input as the Win32 conversion does (measured under Wine by
// tools/win32_probe): a byte that cannot start a sequence becomes one U+FFFD; a
// lead whose second byte is a continuation byte outside the lead's range (an
// overlong form, a surrogate, a value above U+10FFFF) becomes one U+FFFD with
// that byte; a sequence broken off by another byte becomes one U+FFFD for the
// bytes before it; and a lead with fewer bytes left than its sequence needs
// becomes one U+FFFD with the continuation bytes after it. Wine there also
// swallows the characters that follow; Unicode forbids consuming well-formed
// characters, so ours are decoded on their own.
std::size_t DecodeUtf8(const unsigned char* s, std::size_t n, char16_t* out) {
  std::size_t i = 0;
  std::size_t o = 0;
  while (i < n) {
    unsigned b = s[i];
    if (b < 0x80) {
      out[o++] = static_cast<char16_t>(b);
      ++i;
      continue;
    }
    // Well-formed two- and three-byte sequences, nearly all there is, at once.
    if (b >= 0xC2 && b <= 0xDF && n - i >= 2 && IsContinuation(s[i + 1])) {
      out[o++] = static_cast<char16_t>((b & 0x1F) << 6 | (s[i + 1] & 0x3F));
      i += 2;
      continue;
    }
    if (b >= 0xE1 && b <= 0xEF && b != 0xED && n - i >= 3 && IsContinuation(s[i + 1]) &&
        IsContinuation(s[i + 2])) {
      out[o++] =
          static_cast<char16_t>((b & 0x0F) << 12 | (s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F));
      i += 3;
      continue;
    }
    std::size_t need = 0;
    std::uint32_t cp = 0;
    unsigned lo = 0x80;
    unsigned hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 2;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 3;
      cp = b & 0x0F;
      if (b == 0xE0)
        lo = 0xA0;  // overlong below
      if (b == 0xED)
        hi = 0x9F;  // surrogates above
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 4;
      cp = b & 0x07;
      if (b == 0xF0)
        lo = 0x90;  // overlong below
      if (b == 0xF4)
        hi = 0x8F;  // beyond U+10FFFF above
    } else {
      out[o++] = 0xFFFD;
      ++i;
      continue;
    }
    out[o] = 0xFFFD;
    if (n - i < need) {
      ++o;
      for (++i; i < n && IsContinuation(s[i]); ++i) {
      }
      continue;
    }
    unsigned second = s[i + 1];
    if (!IsContinuation(second)) {
      ++o;
      ++i;
      continue;
    }
    if (second < lo || second > hi) {
      ++o;
      i += 2;
      continue;
    }
    cp = (cp << 6) | (second & 0x3F);
    std::size_t j = i + 2;
    for (; j < i + need && IsContinuation(s[j]); ++j)
      cp = (cp << 6) | (s[j] & 0x3F);
    if (j < i + need) {
      ++o;
    } else if (cp >= 0x10000) {
      cp -= 0x10000;
      out[o++] = static_cast<char16_t>(0xD800 + (cp >> 10));
      out[o++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out[o++] = static_cast<char16_t>(cp);
    }
    i = j;
  }
  return o;
}

std::size_t EncodeUtf8(const char16_t* s, std::size_t n, unsigned char* out) {
  std::size_t o = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t u = s[i];
    if (u < 0x80) {
      out[o++] = static_cast<unsigned char>(u);
      continue;
    }
    if (u < 0x800) {
      out[o++] = static_cast<unsigned char>(0xC0 | (u >> 6));
      out[o++] = static_cast<unsigned char>(0x80 | (u & 0x3F));
      continue;
    }
    if (u >= 0xD800 && u <= 0xDFFF) {
      bool pair = u <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF;
      if (!pair) {
        u = 0xFFFD;  // a lone surrogate has no UTF-8 form
      } else {
        std::uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (s[++i] - 0xDC00);
        out[o++] = static_cast<unsigned char>(0xF0 | (cp >> 18));
        out[o++] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
        out[o++] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        out[o++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        continue;
      }
    }
    out[o++] = static_cast<unsigned char>(0xE0 | (u >> 12));
    out[o++] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
    out[o++] = static_cast<unsigned char>(0x80 | (u & 0x3F));
  }
  return o;
}

std::size_t Utf8Length(const char16_t* s, std::size_t n) {
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < n; ++i) {
    char16_t u = s[i];
    if (u < 0x80) {
      bytes += 1;
    } else if (u < 0x800) {
      bytes += 2;
    } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 &&
               s[i + 1] <= 0xDFFF) {
      bytes += 4;
      ++i;
    } else {
      bytes += 3;
    }
  }
  return bytes;
}

std::size_t DecodeName(const unsigned char* s, std::size_t n, char16_t* out) {
  std::size_t o = 0;
  for (std::size_t i = 0; i < n;) {
    if (s[i] < 0x80) {
      out[o++] = s[i++];
      continue;
    }
    std::size_t length = WellFormedLength(s + i, n - i);
    if (length == 0) {
      out[o++] = static_cast<char16_t>(0xDC00 | s[i++]);
      continue;
    }
    o += DecodeUtf8(s + i, length, out + o);
    i += length;
  }
  return o;
}

std::size_t EncodeName(const char16_t* s, std::size_t n, unsigned char* out) {
  std::size_t o = 0;
  for (std::size_t i = 0; i < n;) {
    std::size_t run = i;
    while (run < n && !IsEscapedByte(s, run))
      ++run;
    o += EncodeUtf8(s + i, run - i, out + o);
    if (run < n)
      out[o++] = static_cast<unsigned char>(s[run++] & 0xFF);
    i = run;
  }
  return o;
}

std::string ToUtf8(std::u16string_view s) {
  std::string out(MaxNarrowBytes(s.size()), '\0');
  out.resize(EncodeName(s.data(), s.size(), reinterpret_cast<unsigned char*>(out.data())));
  return out;
}

std::u16string FromUtf8(const std::string& s) {
  std::u16string out(s.size(), u'\0');
  out.resize(DecodeName(reinterpret_cast<const unsigned char*>(s.data()), s.size(), out.data()));
  return out;
}

std::size_t DecodeWhole(const char* bytes, std::size_t n, char16_t* out, std::size_t cap) {
  char16_t units[kLongestPath];
  n = DecodeName(reinterpret_cast<const unsigned char*>(bytes), n, units);
  return detail::CopyWhole(std::u16string_view(units, n), out, cap);
}

bool EncodeWhole(const char16_t* text, char* out, std::size_t cap) {
  std::size_t n = std::char_traits<char16_t>::length(text);
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < n;) {
    std::size_t run = i;
    while (run < n && !IsEscapedByte(text, run))
      ++run;
    bytes += Utf8Length(text + i, run - i) + (run < n ? 1 : 0);
    i = run < n ? run + 1 : run;
  }
  if (bytes >= cap)
    return false;
  out[EncodeName(text, n, reinterpret_cast<unsigned char*>(out))] = '\0';
  return true;
}

}  // namespace platform::posix
