// Win32 formatting and output: the system's wide formatter, console messages
// (UTF-16 on a console, in the ANSI code page when redirected) and diagnostic
// text on standard error.

#include "platform/console.h"

#include "platform/text.h"
#include "platform/win32/text.h"
#include "platform/win32/win32.h"

#include <algorithm>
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

bool FitsConsole(std::ptrdiff_t n, std::size_t limit) {
  return n >= 0 && static_cast<std::size_t>(n) <= limit;
}

// How many units of text, whole characters only, convert to at most limit
// bytes.
std::size_t UnitsThatFit(std::u16string_view text, std::size_t limit) {
  text = text.substr(0, kMaxPiece);
  std::string bytes(MaxNarrowBytes(text.size()), '\0');
  if (FitsConsole(ConsoleConvert(text, text.size(), bytes), limit))
    return text.size();
  // The longest prefix that fits: a prefix of fits units always fits, one of
  // tooLong never does.
  std::size_t fits = 0;
  std::size_t tooLong = text.size();
  while (tooLong - fits > 1) {
    std::size_t mid = fits + (tooLong - fits) / 2;
    (FitsConsole(ConsoleConvert(text, mid, bytes), limit) ? fits : tooLong) = mid;
  }
  if (fits > 0 && text[fits - 1] >= 0xD800 && text[fits - 1] <= 0xDBFF)
    --fits;
  return fits;
}

// A message as the console has always taken it: what fits kConsoleBytes in
// the ANSI code page. A cut message keeps its line end, so that the next one
// starts a line of its own.
std::u16string ConsoleMessage(std::u16string_view text) {
  std::size_t units = UnitsThatFit(text, kConsoleBytes);
  if (!text.empty() && text.back() == u'\n' && (units == 0 || text[units - 1] != u'\n')) {
    units = UnitsThatFit(text.substr(0, text.size() - 1), kConsoleBytes - 1);
    return std::u16string(text.substr(0, units)) + u'\n';
  }
  return std::u16string(text.substr(0, units));
}

// The whole text in the ANSI code page, as the console takes it.
std::string AnsiBytes(std::u16string_view text) {
  std::string bytes(MaxNarrowBytes(text.size()), '\0');
  std::ptrdiff_t n =
      WideToMultiByte(kAnsiCodePage, text.data(), text.size(), bytes.data(), bytes.size());
  bytes.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return bytes;
}

// The console behind a standard handle (STD_OUTPUT_HANDLE, STD_ERROR_HANDLE);
// null when the stream goes to a file or a pipe.
HANDLE ConsoleBehind(DWORD standardHandle) {
  HANDLE handle = GetStdHandle(standardHandle);
  DWORD mode = 0;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode))
    return nullptr;
  return handle;
}

// Writes text to a console as UTF-16, so that every character of a name shows
// as it is, whatever the console's code page. Line feeds go out as CR LF, as
// the text streams write them. In pieces, which older consoles need, never
// splitting a surrogate pair.
bool WriteToConsole(HANDLE console, std::u16string_view text) {
  constexpr std::size_t kPieceUnits = 4096;
  std::u16string lines;
  lines.reserve(text.size() + text.size() / 8);
  for (char16_t c : text) {
    if (c == u'\n')
      lines += u'\r';
    lines += c;
  }
  std::u16string_view rest(lines);
  while (!rest.empty()) {
    std::size_t n = std::min(rest.size(), kPieceUnits);
    if (n < rest.size() && rest[n - 1] >= 0xD800 && rest[n - 1] <= 0xDBFF)
      --n;
    DWORD written = 0;
    if (!WriteConsoleW(console, W(rest.data()), static_cast<DWORD>(n), &written, nullptr) ||
        written != n)
      return false;
    rest.remove_prefix(n);
  }
  return true;
}

// The standard streams are text streams: each line feed goes out as CR LF.
// Each write is flushed at once, so that nothing waits in a buffer when the
// process ends and a failed write is seen here.
bool WriteStream(std::FILE* stream, const std::string& bytes) {
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
  return std::fflush(stream) == 0 && written;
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

// A console gets UTF-16; a file or a pipe gets the bytes it has always had.
bool WriteConsoleText(std::u16string_view text) {
  if (HANDLE console = ConsoleBehind(STD_OUTPUT_HANDLE))
    return WriteToConsole(console, text);
  return WriteStream(stdout, AnsiBytes(text));
}

bool WriteConsoleMessage(std::u16string_view text) {
  if (HANDLE console = ConsoleBehind(STD_OUTPUT_HANDLE))
    return WriteToConsole(console, ConsoleMessage(text));
  return WriteStream(stdout, AnsiBytes(ConsoleMessage(text)));
}

bool WriteErrorText(std::u16string_view text) {
  if (HANDLE console = ConsoleBehind(STD_ERROR_HANDLE))
    return WriteToConsole(console, text);
  return WriteStream(stderr, AnsiBytes(text));
}

void WriteStandardError(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace platform
