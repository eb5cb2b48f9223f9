// POSIX formatting and output: the printf-style wide formatter, console
// messages as UTF-8 and diagnostic text on standard error.

#include "platform/console.h"

#include "platform/posix/output.h"
#include "platform/posix/utf8.h"
#include "platform/text.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace platform {

namespace {

using posix::EncodeName;
using posix::WriteAll;

// Writes into a fixed buffer and silently drops characters once only the terminator's unit is
// left, so long output is cut rather than overrunning. With cap 0 nothing is written, not even a
// terminator.
class Formatter {
 public:
  Formatter(char16_t* out, std::size_t cap) : m_out(out), m_cap(cap) {}

  void Put(char16_t c) {
    // The test keeps the last unit for Finish: with cap 4, at most 3 characters go in, and
    // out[m_used] in Finish stays in range.
    if (m_cap > 0 && m_used + 1 < m_cap)
      m_out[m_used++] = c;
  }
  void Pad(std::size_t width, std::size_t len, char16_t fill) {
    for (std::size_t i = len; i < width; ++i)
      Put(fill);
  }
  std::size_t Finish() {
    if (m_cap > 0)
      m_out[m_used] = 0;
    return m_used;
  }

 private:
  char16_t* m_out;
  std::size_t m_cap;
  std::size_t m_used = 0;
};

// Produces the digits least significant first and then reverses them. The do-while makes 0 give
// "0". A 32-bit value has at most 10 decimal digits, so the caller's 16 units are enough.
std::size_t UnsignedDigits(std::uint32_t v, unsigned base, bool upper, char16_t* digits) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char16_t>(set[v % base]);
    v /= base;
  } while (v != 0);
  std::reverse(digits, digits + n);
  return n;
}

}  // namespace

std::size_t FormatWideV(char16_t* out, std::size_t cap, const char16_t* format, va_list args) {
  Formatter f(out, cap);
  for (const char16_t* p = format; *p != 0; ++p) {
    if (*p != u'%') {
      f.Put(*p);
      continue;
    }
    ++p;
    bool left = false;
    char16_t fill = u' ';
    // The flags may come in any order and repeat; "-" overrides "0" below, since padding to the
    // right of a value is always spaces.
    for (; *p == u'-' || *p == u'0'; ++p) {
      if (*p == u'-')
        left = true;
      if (*p == u'0')
        fill = u'0';
    }
    std::size_t width = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p)
      width = width * 10 + (*p - u'0');
    // SIZE_MAX stands for no precision, so strings are taken whole; "%.3s" takes at most 3 units.
    // Numbers ignore precision.
    std::size_t precision = SIZE_MAX;
    if (*p == u'.') {
      precision = 0;
      for (++p; *p >= u'0' && *p <= u'9'; ++p)
        precision = precision * 10 + (*p - u'0');
    }
    bool narrow = false;
    if (*p == u'h') {
      narrow = true;
      ++p;
    } else if (*p == u'l') {
      ++p;  // long is 32 bits, as on the platform the formats come from
    }
    if (left)
      fill = u' ';
    char16_t digits[16];
    std::size_t len = 0;
    switch (*p) {
      case u'%':
        f.Put(u'%');
        break;
      case u'c':
        f.Put(static_cast<char16_t>(va_arg(args, int)));
        break;
      case u'd':
      case u'i': {
        int v = va_arg(args, int);
        bool negative = v < 0;
        // Negating in unsigned arithmetic keeps the most negative int exact: 0u - 0x80000000 is
        // 0x80000000, which is 2147483648.
        std::uint32_t magnitude = negative ? 0u - static_cast<std::uint32_t>(v) : v;
        len = UnsignedDigits(magnitude, 10, false, digits);
        // With zero fill the sign goes before the padding, with spaces after it: "%05d" of -42
        // gives "-0042", "%5d" gives "  -42".
        if (negative && fill == u'0')
          f.Put(u'-');
        std::size_t total = len + (negative ? 1 : 0);
        if (!left)
          f.Pad(width, total, fill);
        if (negative && fill != u'0')
          f.Put(u'-');
        for (std::size_t i = 0; i < len; ++i)
          f.Put(digits[i]);
        if (left)
          f.Pad(width, total, u' ');
        break;
      }
      case u'u':
      case u'x':
      case u'X': {
        std::uint32_t v = va_arg(args, unsigned);
        len = UnsignedDigits(v, *p == u'u' ? 10 : 16, *p == u'X', digits);
        if (!left)
          f.Pad(width, len, fill);
        for (std::size_t i = 0; i < len; ++i)
          f.Put(digits[i]);
        if (left)
          f.Pad(width, len, u' ');
        break;
      }
      case u's': {
        if (narrow) {
          const char* s = va_arg(args, const char*);
          if (s == nullptr)
            s = "(null)";
          // Narrow text is widened byte by byte, not decoded: each byte becomes the unit of the
          // same value.
          len = std::min(std::strlen(s), precision);
          if (!left)
            f.Pad(width, len, u' ');
          for (std::size_t i = 0; i < len; ++i)
            f.Put(static_cast<unsigned char>(s[i]));
        } else {
          const char16_t* s = va_arg(args, const char16_t*);
          if (s == nullptr)
            s = u"(null)";
          len = 0;
          while (len < precision && s[len] != 0)
            ++len;
          if (!left)
            f.Pad(width, len, u' ');
          for (std::size_t i = 0; i < len; ++i)
            f.Put(s[i]);
        }
        if (left)
          f.Pad(width, len, u' ');
        break;
      }
      // Steps back so that the loop's ++p lands on the terminator and ends the loop instead of
      // reading past it.
      case 0:
        --p;  // a lone "%" at the end
        break;
      // An unknown conversion character is written as itself and takes no argument.
      default:
        f.Put(*p);
        break;
    }
  }
  return f.Finish();
}

namespace {

bool WriteUtf8(int fd, std::u16string_view text) {
  // Sized for the worst case MaxNarrowBytes allows, then shrunk to the byte count EncodeName
  // returns.
  std::string bytes(MaxNarrowBytes(text.size()), '\0');
  bytes.resize(
      EncodeName(text.data(), text.size(), reinterpret_cast<unsigned char*>(bytes.data())));
  return WriteAll(fd, bytes.data(), bytes.size());
}

}  // namespace

bool WriteConsoleText(std::u16string_view text) {
  return WriteUtf8(STDOUT_FILENO, text);
}

// UTF-8 has room for every message: nothing is cut.
bool WriteConsoleMessage(std::u16string_view text) {
  return WriteUtf8(STDOUT_FILENO, text);
}

bool WriteErrorText(std::u16string_view text) {
  return WriteUtf8(STDERR_FILENO, text);
}

void WriteStandardError(std::string_view text) {
  // The bytes go out unconverted; whether WriteAll got them all out is not reported.
  WriteAll(STDERR_FILENO, text.data(), text.size());
}

}  // namespace platform
