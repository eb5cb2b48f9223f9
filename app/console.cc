#include "app/console.h"

#include <cstdarg>
#include <cstddef>
#include <string_view>

#include "platform/platform.h"

namespace {

constexpr std::size_t kMessageUnits = 256;

bool g_quiet = false;

}  // namespace

void PrintMessage(const char16_t* format, ...) {
  if (g_quiet)
    return;
  char16_t text[kMessageUnits];
  va_list args;
  va_start(args, format);
  std::size_t n = platform::FormatWideV(text, kMessageUnits, format, args);
  va_end(args);
  platform::WriteConsoleText(std::u16string_view(text, n));
}

void SetQuiet(bool quiet) {
  g_quiet = quiet;
}
