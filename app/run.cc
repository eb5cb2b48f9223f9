#include "app/run.h"

#include <new>
#include <optional>

#include "app/console.h"
#include "app/line_store.h"
#include "app/paths.h"
#include "app/rewrite.h"
#include "app/usage.h"
#include "app/verify.h"
#include "corekit/exit_code.h"
#include "textfile/convert.h"
#include "textfile/text_file.h"

namespace {

constexpr std::u16string_view kPairName = u"hostcfg.ini";
constexpr std::u16string_view kPairUtf8Name = u"hostcfgu.ini";

enum class Mode {
  Update,  // "/U", the default: seal the file
  Check,   // "/S": print the checksum
  Verify,  // "/V": compare the checksum with the file's first line
};

struct ToolState {
  Mode mode = Mode::Update;
  bool sealMismatch = false;  // verify mode: some file's seal did not match
};

ToolState g_state;
bool g_readInOnePass = true;

char16_t AsciiUpper(char16_t c) {
  return (c >= u'a' && c <= u'z') ? c - u'a' + u'A' : c;
}

bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
      return false;
  }
  return true;
}

bool IsOption(std::u16string_view arg) {
  if (arg.empty() || (arg[0] != u'/' && arg[0] != u'-'))
    return false;
  // Where "/" begins absolute paths, only "/X" is an option.
  return !(arg[0] == u'/' && platform::kSlashStartsPaths && arg.size() > 2);
}

// An option's letter: its second character by its low 8 bits, upper-cased.
char16_t OptionLetter(std::u16string_view arg) {
  return arg.size() < 2 ? 0 : AsciiUpper(arg[1] & 0xFF);
}

bool AnyArgument(const std::vector<std::u16string>& args, bool (*test)(std::u16string_view)) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (test(args[i]))
      return true;
  }
  return false;
}

// "/?", "-h" and the like: an option whose letter is "?" or "H", as only the
// letter counts ("-help" too), and the common "--help".
bool IsHelpRequest(std::u16string_view arg) {
  return arg == u"--help" ||
         (IsOption(arg) && (OptionLetter(arg) == u'?' || OptionLetter(arg) == u'H'));
}

bool IsVersionRequest(std::u16string_view arg) {
  return arg == u"--version";
}

bool IsPairName(std::u16string_view name) {
  return EqualsIgnoringCase(name, kPairName) || EqualsIgnoringCase(name, kPairUtf8Name);
}

// The encoding a pair name forces on its file.
std::optional<TextEncoding> ForcedKindFor(std::u16string_view name) {
  if (EqualsIgnoringCase(name, kPairName))
    return TextEncoding::Ansi;
  if (EqualsIgnoringCase(name, kPairUtf8Name))
    return TextEncoding::Utf8;
  return std::nullopt;
}

// The encoding the sealed file is written in.
TextEncoding OutputKindFor(TextEncoding sniffed, std::u16string_view name) {
  if (std::optional<TextEncoding> forced = ForcedKindFor(name))
    return *forced;
  switch (sniffed) {
    case TextEncoding::Utf8Bom:
    case TextEncoding::Utf16LeBom:
    case TextEncoding::Utf16Le:
      return TextEncoding::Utf8;
    default:
      return sniffed;
  }
}

bool IsSkippedLeadingCharacter(char16_t c) {
  return c >= 1 && c <= 32;
}

template <typename Char>
std::size_t SkippedLeadingLength(std::basic_string_view<Char> line) {
  std::size_t skip = 0;
  while (skip < line.size() && IsSkippedLeadingCharacter(static_cast<char16_t>(line[skip])))
    ++skip;
  return skip;
}

// A line without its leading blanks and controls counts unless it is empty or
// a comment.
template <typename Char>
bool IsCounted(std::basic_string_view<Char> rest) {
  return !rest.empty() && rest[0] != ';';
}

unsigned CodePageOf(TextEncoding outputKind) {
  return outputKind == TextEncoding::Utf8 ? platform::kUtf8CodePage : platform::kAnsiCodePage;
}

// Takes the lines of an 8-bit file as their bytes while the reader learns the
// file's kind: the first is kept, the others are absorbed as the loop in
// ProcessFile absorbs them.
class LineTaker final : public LineSink {
 public:
  void TakeLine(std::string_view bytes) override {
    if (!m_firstLine) {
      m_firstLine.emplace(bytes);
      return;
    }
    std::string_view rest = bytes.substr(SkippedLeadingLength(bytes));
    AbsorbLineBytes(rest, IsCounted(rest));
  }
  const std::optional<std::string>& FirstLine() const { return m_firstLine; }

 private:
  std::optional<std::string> m_firstLine;
};

// Reads an 8-bit file once: its lines are absorbed while its kind is learnt,
// and its first line is kept in *firstLine (none when it has no line). False
// when the file must be read line by line instead, or a fault stops it.
bool ReadInOnePass(TextFile& reader, std::u16string_view name,
                   std::optional<std::u16string>* firstLine) {
  if (!g_readInOnePass)
    return false;
  LineTaker taker;
  std::optional<TextEncoding> forced = ForcedKindFor(name);
  if (!reader.ReadLinesInOnePass(
          taker, forced ? std::optional<unsigned>(CodePageOf(*forced)) : std::nullopt)) {
    ResetLines();  // forgets what was absorbed
    return false;
  }
  if (const std::optional<std::string>& first = taker.FirstLine()) {
    // The kind's own code page: the lines' bytes are their text in it.
    unsigned codePage = CodePageOf(OutputKindFor(reader.GetEncoding(), name));
    firstLine->emplace();
    ToWide(first->data(), first->size(), codePage, **firstLine);
  }
  return true;
}

ExitCode ReportReadFault(const TextFile& reader, const std::u16string& displayName) {
  switch (reader.Fault()) {
    case ReadFault::ZeroCharacter:
      PrintMessage(u"Cannot read %s: it holds a zero character, which would be lost\n",
                   displayName.c_str());
      break;
    case ReadFault::IllFormed:
      PrintMessage(
          u"Cannot read %s: it holds text that is not valid in its encoding, which would "
          u"be lost\n",
          displayName.c_str());
      break;
    case ReadFault::OddLength:
      PrintMessage(u"Cannot read %s: its UTF-16 text ends in half a character\n",
                   displayName.c_str());
      break;
    default:
      PrintMessage(u"Cannot read %s, e=%d\n", displayName.c_str(), reader.ErrorCode());
      break;
  }
  return ExitCode::Failure;
}

// Absorbs the lines after the first one by one, as the reader delivers them.
void AbsorbLinesOneByOne(TextFile& reader, TextEncoding sniffed, unsigned codePage) {
  // Wide text the ANSI code page lacks is written by best fit, which turns some
  // blanks and semicolons (U+2003, U+037E) into " " and ";". Lines are taken as
  // they will be written, so that the sealed file's checksum is that of its own
  // lines as a reader of it finds them.
  bool bestFit = codePage == platform::kAnsiCodePage && sniffed != TextEncoding::Ascii &&
                 sniffed != TextEncoding::Ansi;
  std::string narrow;
  std::u16string line;
  std::string_view ascii;
  for (;;) {
    // Most lines are plain ASCII, the same in every code page: they are taken
    // as bytes, without the way through UTF-16.
    if (reader.ReadAsciiLine(&ascii)) {
      std::string_view rest = ascii.substr(SkippedLeadingLength(ascii));
      AbsorbLineBytes(rest, IsCounted(rest));
      continue;
    }
    if (!reader.ReadLine(line))
      break;
    std::u16string_view wide = line;
    std::size_t skip = SkippedLeadingLength(wide);
    // Only a character the code page lacks can turn into a blank or ";".
    if (bestFit && skip < line.size() && line[skip] >= 0x80) {
      ToNarrow(line, codePage, narrow);
      ToWide(narrow.data(), narrow.size(), codePage, line);
      wide = line;
      skip = SkippedLeadingLength(wide);
    }
    std::u16string_view rest = wide.substr(skip);
    AbsorbLine(rest, IsCounted(rest));
  }
}

// Reads one file and checks, verifies or seals it. Returns nothing when the
// run goes on, else the exit code that ends it.
std::optional<ExitCode> ProcessFile(platform::FileSystem& fs, TextFile& reader,
                                    const std::u16string& path, const std::u16string& displayName) {
  SetStoreLines(g_state.mode == Mode::Update);
  std::optional<std::u16string> onePassFirstLine;
  bool readInOnePass = ReadInOnePass(reader, FileNamePart(path), &onePassFirstLine);
  TextEncoding sniffed = reader.GetEncoding();
  TextEncoding outputKind = OutputKindFor(sniffed, FileNamePart(path));
  unsigned codePage = CodePageOf(outputKind);
  SetChecksumCodePage(codePage);

  // The first line stands for the checksum line of an earlier run: only verify
  // mode looks at it.
  std::u16string firstLine;
  bool hasFirstLine = readInOnePass ? onePassFirstLine.has_value() : reader.ReadLine(firstLine);
  if (!hasFirstLine) {
    if (reader.Fault() != ReadFault::None)
      return ReportReadFault(reader, displayName);
    PrintMessage(u"Cannot read %s (%d)", displayName.c_str(), static_cast<int>(ExitCode::NoLine));
    return ExitCode::NoLine;
  }
  if (readInOnePass)
    firstLine = std::move(*onePassFirstLine);
  else
    AbsorbLinesOneByOne(reader, sniffed, codePage);
  if (reader.Fault() != ReadFault::None)
    return ReportReadFault(reader, displayName);

  switch (g_state.mode) {
    case Mode::Check:
      PrintMessage(u"Checksum is: 0x%lx\n", RunningChecksum());
      return ExitCode::Success;  // the pair's second file is not read
    case Mode::Verify:
      if (!ReportSeal(firstLine, RunningChecksum(), displayName))
        g_state.sealMismatch = true;
      return std::nullopt;
    case Mode::Update:
      break;
  }
  return RewriteFile(fs, reader, path, displayName, outputKind);
}

// Turns path and displayName to the other file of the pair, if path is one.
bool SwitchToPartner(std::u16string& path, std::size_t namePos, std::u16string& displayName) {
  std::u16string_view name = std::u16string_view(path).substr(namePos);
  std::u16string_view partner;
  if (EqualsIgnoringCase(name, kPairName)) {
    partner = kPairUtf8Name;
  } else if (EqualsIgnoringCase(name, kPairUtf8Name)) {
    partner = kPairName;
  } else {
    return true;
  }
  if (namePos + partner.size() >= platform::kMaxPath)
    return false;
  path.replace(namePos, std::u16string::npos, partner);
  displayName = partner;
  return true;
}

ExitCode RunFiles(const std::vector<std::u16string>& args, platform::FileSystem& fs) {
  PrintMessage(u"Generate checksum for .INI file\n");

  std::u16string displayName(kPairName);
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!IsOption(args[i])) {
      displayName = args[i];
    } else if (OptionLetter(args[i]) == u'S') {
      g_state.mode = Mode::Check;
    } else if (OptionLetter(args[i]) == u'U') {
      g_state.mode = Mode::Update;
    } else if (OptionLetter(args[i]) == u'V') {
      g_state.mode = Mode::Verify;
    }
  }

  std::u16string path;
  if (!ResolveBesideProgram(path, displayName)) {
    PrintMessage(u"Path too long: %s\n", displayName.c_str());
    return ExitCode::Failure;
  }
  std::size_t namePos = path.size() - FileNamePart(path).size();
  int fileCount = IsPairName(FileNamePart(path)) ? 2 : 1;
  bool hasArguments = args.size() > 1;

  for (int fileIndex = 0; fileIndex < fileCount; ++fileIndex) {
    std::unique_ptr<platform::File> stream = fs.OpenForReading(path);
    if (!stream) {
      int error = platform::LastError();
      if (error == platform::ErrorNotRegularFile()) {
        PrintMessage(u"Cannot open input file %s: not a regular file\n", displayName.c_str());
        return ExitCode::Failure;
      }
      if (fileCount == 1 || (fileIndex == 0 && hasArguments)) {
        PrintMessage(u"Cannot open input file %s, e=%d\n", displayName.c_str(), error);
        return ExitCode::Failure;
      }
      // A partner that cannot be opened is skipped, as sealing skips it; verify
      // mode says so, since it is asked to vouch for the pair.
      if (g_state.mode == Mode::Verify)
        PrintMessage(u"Not verified: %s cannot be opened, e=%d\n", displayName.c_str(), error);
    } else {
      TextFile reader(std::move(stream));
      if (std::optional<ExitCode> end = ProcessFile(fs, reader, path, displayName))
        return *end;
    }
    if (!SwitchToPartner(path, namePos, displayName)) {
      PrintMessage(u"Path too long: %s\n", displayName.c_str());
      return ExitCode::Failure;
    }
    ResetLines();
  }
  return g_state.sealMismatch ? ExitCode::SealMismatch : ExitCode::Success;
}

ExitCode RunCommandLine(const std::vector<std::u16string>& args, platform::FileSystem& fs) {
  // Help, then version, are answered before anything else and whatever else
  // the command line holds: no banner, no file opened, "/Q" or not.
  if (AnyArgument(args, IsHelpRequest)) {
    PrintUsage();
    return ExitCode::Success;
  }
  if (AnyArgument(args, IsVersionRequest)) {
    PrintVersion();
    return ExitCode::Success;
  }
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (IsOption(args[i]) && OptionLetter(args[i]) == u'Q')
      SetQuiet(true);
  }
  try {
    return RunFiles(args, fs);
  } catch (const std::bad_alloc&) {
    PrintMessage(u"Out of memory: the file is too large to seal\n");
    return ExitCode::Failure;
  }
}

}  // namespace

void SetReadingInOnePass(bool onePass) {
  g_readInOnePass = onePass;
}

int RunTool(const std::vector<std::u16string>& args, platform::FileSystem& fs,
            const std::u16string& programPath) {
  g_state = ToolState{};
  SetQuiet(false);
  SetProgramPath(programPath);
  ResetLines();
  ExitCode result = RunCommandLine(args, fs);
  ResetLines();
  return static_cast<int>(result);
}
