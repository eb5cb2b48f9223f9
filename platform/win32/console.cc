// Win32 formatting and output: the system's wide formatter, console messages
// in the ANSI code page and diagnostic text on standard error.

#include "platform/platform.h"

#include "platform/win32/win32.h"

#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

namespace platform {

namespace {

using win32::kMaxPiece;
using win32::W;

// The longest console message in bytes, as the tool has always written them.
constexpr std::size_t kConsoleBytes = 256;

std::ptrdiff_t ConsoleConvert(std::u16string_view text, std::size_t units, std::string& bytes) {
  if (units == 0)
    return 0;
  return win32::WideToMultiBytePiece(kAnsiCodePage, text.data(), units, bytes.data(), bytes.size());
}

bool FitsConsole(std::ptrdiff_t n) {
  return n >= 0 && static_cast<std::size_t>(n) <= kConsoleBytes;
}

// Converts as many whole characters of text as fit in kConsoleBytes.
std::string ConsoleBytes(std::u16string_view text) {
  text = text.substr(0, kMaxPiece);
  std::string bytes(MaxNarrowBytes(text.size()), '\0');
  std::ptrdiff_t n = ConsoleConvert(text, text.size(), bytes);
  if (!FitsConsole(n)) {
    // The longest prefix that fits: a prefix of fits units always fits, one
    // of tooLong never does.
    std::size_t fits = 0;
    std::size_t tooLong = text.size();
    while (tooLong - fits > 1) {
      std::size_t mid = fits + (tooLong - fits) / 2;
      (FitsConsole(ConsoleConvert(text, mid, bytes)) ? fits : tooLong) = mid;
    }
    if (fits > 0 && text[fits - 1] >= 0xD800 && text[fits - 1] <= 0xDBFF)
      --fits;
    n = ConsoleConvert(text, fits, bytes);
  }
  bytes.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return bytes;
}

}  // namespace

std::size_t FormatWideV(char16_t* out, std::size_t cap, const char16_t* format, va_list args) {
  if (cap == 0)
    return 0;
  // The formatter writes at most 1024 units, its terminator included; the
  // margin keeps it inside the buffer should it ever write one more.
  char16_t full[1100];
  full[0] = 0;
  wvsprintfW(W(full), W(format), args);
  full[std::size(full) - 1] = 0;
  std::size_t n = std::char_traits<char16_t>::length(full);
  if (n > cap - 1)
    n = cap - 1;
  std::char_traits<char16_t>::copy(out, full, n);
  out[n] = 0;
  return n;
}

void WriteConsoleText(std::u16string_view text) {
  // Standard output is a text stream: each line feed goes out as CR LF. It is
  // flushed at once so that nothing waits in a buffer when the process ends.
  std::string bytes = ConsoleBytes(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

void WriteStandardError(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace platform
