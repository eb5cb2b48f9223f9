/*
 * Classifies each command-line word, gathers the words into a CommandLine, and judges whether the
 * options go together. KindOf decides one word at a time: "/" alone is ignored, and a word that is
 * no option is a name. A word starting "--" must match a long spelling whole, or be "--output="
 * with a value; any other option is known by its second character alone. ParseCommandLine runs
 * KindOf over every word after the program's, and a later mode option overrides an earlier one.
 * UsageProblem then reports the first conflict it finds, with the help of SealsToStandardOutput.
 */
#include "app/options.h"

#include "platform/paths.h"
#include "seal/pair.h"

namespace {

bool IsOption(std::u16string_view arg) {
  // "-" alone is too short to be an option, so it stays a name for standard input, while "-x..."
  // of any length is an option.
  if (arg.size() < 2 || (arg[0] != u'/' && arg[0] != u'-'))
    return false;
  // Where "/" begins absolute paths, only "/X" is an option.
  return !(arg[0] == u'/' && platform::kSlashStartsPaths && arg.size() > 2);
}

// An option's letter: its second character by its low 8 bits, upper-cased.
char16_t OptionLetter(std::u16string_view arg) {
  // Only the low byte counts, so a second character U+0151 gives 0x51 and is read as 'Q'.
  return AsciiUpper(arg[1] & 0xFF);
}

// The GNU spellings, taken only whole.
struct LongOption {
  std::u16string_view text;
  ArgumentKind kind;
};
// Each entry is matched only against a whole word, so "--help=x" is Unknown. "--" itself is the
// entry that ends options.
constexpr LongOption kLongOptions[] = {
    {u"--", ArgumentKind::EndOfOptions},
    {u"--help", ArgumentKind::Help},
    {u"--version", ArgumentKind::Version},
    {u"--check", ArgumentKind::Check},
    {u"--update", ArgumentKind::Update},
    {u"--verify", ArgumentKind::Verify},
    {u"--quiet", ArgumentKind::Quiet},
    {u"--report", ArgumentKind::Report},
    {u"--report=text", ArgumentKind::Report},
    {u"--report=json", ArgumentKind::ReportJson},
    {u"--keep-first-line", ArgumentKind::KeepFirstLine},
};

constexpr std::u16string_view kOutputPrefix = u"--output=";

}  // namespace

ArgumentKind KindOf(std::u16string_view arg) {
  if (arg == u"/")
    return ArgumentKind::Ignored;
  if (!IsOption(arg))
    return ArgumentKind::Name;
  if (arg.starts_with(u"--")) {
    for (const LongOption& option : kLongOptions) {
      if (arg == option.text)
        return option.kind;
    }
    // The value must not be empty, so "--output=" alone falls through to Unknown.
    if (arg.starts_with(kOutputPrefix) && arg.size() > kOutputPrefix.size())
      return ArgumentKind::Output;
    return ArgumentKind::Unknown;
  }
  // Only the letter counts: "-quiet" is "/Q", "-help" is "/H".
  switch (OptionLetter(arg)) {
    case u'Q':
      return ArgumentKind::Quiet;
    case u'S':
      return ArgumentKind::Check;
    case u'U':
      return ArgumentKind::Update;
    case u'V':
      return ArgumentKind::Verify;
    case u'?':
    case u'H':
      return ArgumentKind::Help;
    default:
      return ArgumentKind::Unknown;
  }
}

CommandLine ParseCommandLine(const std::vector<std::u16string>& args) {
  CommandLine line;
  line.hasArguments = args.size() > 1;
  bool optionsEnded = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::u16string& arg = args[i];
    // After "--", every word is a name, even "/Q".
    ArgumentKind kind = optionsEnded ? ArgumentKind::Name : KindOf(arg);
    switch (kind) {
      case ArgumentKind::Name:
        line.names.push_back(arg);
        break;
      case ArgumentKind::Ignored:
        break;
      case ArgumentKind::EndOfOptions:
        optionsEnded = true;
        // The count of names so far is the index in names of the first name given after "--".
        line.firstLiteralName = line.names.size();
        break;
      case ArgumentKind::Quiet:
        line.quiet = true;
        break;
      case ArgumentKind::Check:
        line.mode = Mode::Check;
        break;
      case ArgumentKind::Update:
        line.mode = Mode::Update;
        break;
      case ArgumentKind::Verify:
        line.mode = Mode::Verify;
        break;
      case ArgumentKind::Help:
        line.help = true;
        break;
      case ArgumentKind::Version:
        line.version = true;
        break;
      case ArgumentKind::Output:
        line.output = arg.substr(kOutputPrefix.size());
        break;
      case ArgumentKind::Report:
        line.report = ReportFormat::Text;
        break;
      case ArgumentKind::ReportJson:
        line.report = ReportFormat::Json;
        break;
      case ArgumentKind::KeepFirstLine:
        line.keepFirstLine = true;
        break;
      case ArgumentKind::Unknown:
        // Only the first unknown option is kept for the usage message, and later ones are passed
        // over.
        if (!line.unknown)
          line.unknown = arg;
        break;
    }
  }
  return line;
}

bool SealsToStandardOutput(const CommandLine& line) {
  // Only in update mode without --output can a "-" name send the sealed file to standard output.
  if (line.mode != Mode::Update || line.output)
    return false;
  for (const std::u16string& name : line.names) {
    if (name == kStandardInputName)
      return true;
  }
  return false;
}

std::optional<std::u16string> UsageProblem(const CommandLine& line) {
  // The checks run in this order, so an unknown option is reported before any conflict between
  // known options.
  if (line.unknown)
    return u"unknown option " + *line.unknown + u" (see --help)";
  if (line.output) {
    if (line.names.size() != 1)
      return std::u16string(u"--output takes exactly one input file");
    if (line.mode != Mode::Update)
      return std::u16string(u"--output goes with sealing, not with /S or /V");
  }
  if (line.report != ReportFormat::None && SealsToStandardOutput(line))
    return std::u16string(u"--report cannot share standard output with a sealed -");
  return std::nullopt;
}
