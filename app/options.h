// The command line's words: which are options, which option each is, and what
// the whole command line asks for.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What an argument asks for.
enum class ArgumentKind {
  Name,          // not an option: a file name ("-" alone: standard input)
  Ignored,       // "/" alone
  EndOfOptions,  // "--": every later argument is a name
  Quiet,
  Check,
  Update,
  Verify,
  Help,
  Version,
  Output,         // "--output=FILE"
  Report,         // "--report" or "--report=text"
  ReportJson,     // "--report=json"
  KeepFirstLine,  // "--keep-first-line"
  Unknown,        // an option the tool does not know: a usage error
};

// What the run is asked to do with each file.
enum class Mode {
  Update,  // "/U", the default: seal the file
  Check,   // "/S": print the checksum
  Verify,  // "/V": compare the checksum with the file's first line
};

enum class ReportFormat {
  None,  // the tool's messages
  Text,  // "STATUS CHECKSUM NAME", a line a file
  Json,  // the same as one JSON object a line
};

// The name that stands for standard input.
inline constexpr std::u16string_view kStandardInputName = u"-";

// Everything the command line asks for. Options count wherever they stand
// before "--"; the last of /S, /U and /V decides.
struct CommandLine {
  bool hasArguments = false;  // anything after the program's name, even "/" alone
  Mode mode = Mode::Update;
  bool quiet = false;
  bool help = false;
  bool version = false;
  std::optional<std::u16string> unknown;  // the first option the tool does not know
  std::vector<std::u16string> names;
  std::size_t firstLiteralName = static_cast<std::size_t>(-1);  // the first after "--"
  std::optional<std::u16string> output;  // "--output=FILE": seal into FILE instead
  ReportFormat report = ReportFormat::None;
  bool keepFirstLine = false;
};

ArgumentKind KindOf(std::u16string_view arg);

// Reads args (args[0] is the program).
CommandLine ParseCommandLine(const std::vector<std::u16string>& args);

// Whether any name is standard input, sealed to standard output.
bool SealsToStandardOutput(const CommandLine& line);

// A command line whose options do not go together: what is wrong, or nothing.
std::optional<std::u16string> UsageProblem(const CommandLine& line);
