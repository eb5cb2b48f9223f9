// Formatting and the console: the printf-style wide formatter, standard
// output and standard error.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string_view>

namespace platform {

// Formats like the platform's printf-style wide formatter (%s wide, %hs narrow,
// %d, %u, %x, %lx, widths, zero padding and precision). The result is cut to
// fit cap units, terminator included. Returns the units written.
std::size_t FormatWideV(char16_t* out, std::size_t cap, const char16_t* format, va_list args);

// Write standard output, converted as the platform's console expects (on
// Windows UTF-16 to a console, so that any name shows as it is, and the ANSI
// code page to a file or a pipe); false when the text did not all get there. WriteConsoleText writes the whole text;
// WriteConsoleMessage cuts it to the length a console message has always had
// on the platform, keeping its final line end.
bool WriteConsoleText(std::u16string_view text);
bool WriteConsoleMessage(std::u16string_view text);

// Writes the whole text to standard error, converted as console output is.
bool WriteErrorText(std::u16string_view text);

// Writes diagnostic text to standard error as it is.
void WriteStandardError(std::string_view text);

}  // namespace platform
