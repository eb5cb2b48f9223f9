#include "app/console.h"

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace {

constexpr std::size_t kMessageUnits = 256;
// Notes carry a path and a piece of a line: room for both whole.
constexpr std::size_t kNoteUnits = 1024;

bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}

// A message cut at its buffer keeps the line end its format asked for, so that
// the next message starts a line of its own. Returns the new length.
std::size_t KeepLineEnd(const char16_t* format, char16_t* text, std::size_t n, std::size_t cap) {
  std::u16string_view asked(format);
  if (asked.empty() || asked.back() != u'\n' || (n > 0 && text[n - 1] == u'\n') || cap < 2)
    return n;
  if (n + 1 >= cap) {
    n = cap - 2;
    if (n > 0 && IsHighSurrogate(text[n - 1]))
      --n;
  }
  text[n++] = u'\n';
  text[n] = 0;
  return n;
}

// Formats into cap units; a message cut to fit keeps its line end.
std::size_t FormatCut(char16_t* text, std::size_t cap, const char16_t* format, va_list args) {
  std::size_t n = platform::FormatWideV(text, cap, format, args);
  return KeepLineEnd(format, text, n, cap);
}

}  // namespace

void Console::PrintMessage(const char16_t* format, ...) {
  if (m_messages == MessageStream::Nowhere)
    return;
  char16_t text[kMessageUnits];
  va_list args;
  va_start(args, format);
  std::size_t n = FormatCut(text, kMessageUnits, format, args);
  va_end(args);
  std::u16string_view message(text, n);
  if (m_messages == MessageStream::StandardError) {
    platform::WriteErrorText(message);
  } else if (!platform::WriteConsoleMessage(message)) {
    m_outputFailed = true;
  }
}

void Console::PrintReportLine(std::u16string_view line) {
  if (!platform::WriteConsoleText(line))
    m_outputFailed = true;
}

void Console::PrintNote(const char16_t* format, ...) {
  if (!m_notes)
    return;
  char16_t text[kNoteUnits];
  va_list args;
  va_start(args, format);
  std::size_t n = FormatCut(text, kNoteUnits, format, args);
  va_end(args);
  platform::WriteErrorText(std::u16string_view(text, n));
}

void Console::PrintChecksum(std::uint32_t checksum, std::u16string_view displayName) {
  if (!m_namedResults) {
    PrintMessage(u"Checksum is: 0x%lx\n", checksum);
    return;
  }
  const std::u16string name(displayName);
  PrintMessage(u"Checksum is: 0x%lx (%s)\n", checksum, name.c_str());
}
