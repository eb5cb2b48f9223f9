// The command line's words: which are options, which option each is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// What an argument asks for.
enum class ArgumentKind {
  Name,     // not an option: a file name
  Ignored,  // "/" or "-" alone
  Quiet,
  Check,
  Update,
  Verify,
  Help,
  Version,
  Unknown,  // an option the tool does not know: a usage error
};

// What the run is asked to do with each file.
enum class Mode {
  Update,  // "/U", the default: seal the file
  Check,   // "/S": print the checksum
  Verify,  // "/V": compare the checksum with the file's first line
};

// Upper-cases a to z only, as option letters and the pair's names are compared.
char16_t AsciiUpper(char16_t c);

ArgumentKind KindOf(std::u16string_view arg);

// The first argument after the program's name of the kind; null when there is none.
const std::u16string* FirstOfKind(const std::vector<std::u16string>& args, ArgumentKind kind);

// Whether the argument is "/Q" in one of its spellings: it silences messages
// about the command line itself too.
bool IsQuietOption(std::u16string_view arg);
