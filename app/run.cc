#include "app/run.h"

#include <new>
#include <optional>

#include "app/console.h"
#include "app/line_store.h"
#include "app/options.h"
#include "app/paths.h"
#include "app/rewrite.h"
#include "app/usage.h"
#include "app/verify.h"
#include "corekit/exit_code.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"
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
  bool sealMismatch = false;  // verify mode: a seal of the name being run did not match
};

ToolState g_state;
bool g_readInOnePass = true;

bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
      return false;
  }
  return true;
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
    // The lines' bytes are their text in the kind's own code page.
    unsigned codePage = CodePageOf(reader.GetEncoding());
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

// The beginning of a dropped first line as a note shows it: controls, which
// a terminal might act on, as "?".
std::u16string DroppedLineExcerpt(std::u16string_view line) {
  constexpr std::size_t kShown = 40;
  std::u16string excerpt;
  for (std::size_t i = 0; i < line.size() && i < kShown; ++i)
    excerpt += (line[i] < 0x20 || line[i] == 0x7F) ? u'?' : line[i];
  if (line.size() > kShown) {
    if (excerpt.back() >= 0xD800 && excerpt.back() <= 0xDBFF)
      excerpt.pop_back();
    excerpt += u"...";
  }
  return excerpt;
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

// The line store hands its lines on to outlet while this lives.
class OutletScope {
 public:
  explicit OutletScope(BodyOutlet* outlet) { SetBodyOutlet(outlet); }
  ~OutletScope() { SetBodyOutlet(nullptr); }
  OutletScope(const OutletScope&) = delete;
  OutletScope& operator=(const OutletScope&) = delete;
};

// Reads one file and checks, verifies or seals it. Returns nothing when the
// run goes on, else the exit code that ends it.
std::optional<ExitCode> ProcessFile(platform::FileSystem& fs, TextFile& reader,
                                    const std::u16string& path, const std::u16string& displayName) {
  bool update = g_state.mode == Mode::Update;
  SetStoreLines(update);
  // A large file's body goes to the sealed file while the file is read.
  SealedFile sealed(fs, *reader.Stream(), path);
  OutletScope outletScope(update ? &sealed : nullptr);
  std::optional<std::u16string> onePassFirstLine;
  bool readInOnePass = ReadInOnePass(reader, FileNamePart(path), &onePassFirstLine);
  TextEncoding sniffed = reader.GetEncoding();
  TextEncoding outputKind = OutputKindFor(sniffed, FileNamePart(path));
  unsigned codePage = CodePageOf(outputKind);
  SetChecksumCodePage(codePage);

  // The first line stands for the checksum line of an earlier run: verify
  // mode checks it, sealing says when it was something else.
  std::u16string firstLine;
  bool hasFirstLine = readInOnePass ? onePassFirstLine.has_value() : reader.ReadLine(firstLine);
  if (!hasFirstLine) {
    if (reader.Fault() != ReadFault::None)
      return ReportReadFault(reader, displayName);
    // With several files the next message must not run on.
    PrintMessage(NamedResults() ? u"Cannot read %s (%d)\n" : u"Cannot read %s (%d)",
                 displayName.c_str(), static_cast<int>(ExitCode::NoLine));
    return ExitCode::NoLine;
  }
  if (readInOnePass)
    firstLine = std::move(*onePassFirstLine);
  // A seal's line never holds a CR before its end: here lines end in CR alone,
  // and the whole file came as its first line, which would be dropped.
  if (firstLine.find(u'\r') != std::u16string::npos) {
    PrintMessage(u"Cannot read %s: its lines end in CR alone, which would be lost\n",
                 displayName.c_str());
    return ExitCode::Failure;
  }
  if (!readInOnePass)
    AbsorbLinesOneByOne(reader, sniffed, codePage);
  if (reader.Fault() != ReadFault::None)
    return ReportReadFault(reader, displayName);

  switch (g_state.mode) {
    case Mode::Check:
      PrintChecksum(RunningChecksum(), displayName);
      return ExitCode::Success;  // the pair's second file is not read
    case Mode::Verify:
      if (!ReportSeal(firstLine, RunningChecksum(), displayName))
        g_state.sealMismatch = true;
      return std::nullopt;
    case Mode::Update:
      break;
  }
  std::optional<ExitCode> end = RewriteFile(sealed, reader, path, displayName);
  if (!end && !ParseSealLine(firstLine)) {
    PrintNote(u"Note: the first line of %s is no checksum and was replaced: %s\n",
              displayName.c_str(), DroppedLineExcerpt(firstLine).c_str());
  }
  return end;
}

// Turns path and displayName to the other file of the pair, if path is one.
// False when the partner's path does not fit; displayName is the partner's then.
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
  if (namePos + partner.size() >= platform::kMaxPath) {
    displayName = partner;
    return false;
  }
  path.replace(namePos, std::u16string::npos, partner);
  displayName = partner;
  return true;
}

// ProcessFile on an open file, the line store emptied after it.
std::optional<ExitCode> ReadOneFile(platform::FileSystem& fs,
                                    std::unique_ptr<platform::File> stream,
                                    const std::u16string& path, const std::u16string& displayName) {
  std::optional<ExitCode> end;
  try {
    TextFile reader(std::move(stream));
    end = ProcessFile(fs, reader, path, displayName);
  } catch (const std::bad_alloc&) {
    ResetLines();
    // With one name the message has always left the name out.
    PrintMessage(NamedResults() ? u"Out of memory: %s is too large to seal\n"
                                : u"Out of memory: the file is too large to seal\n",
                 displayName.c_str());
    return ExitCode::Failure;
  }
  ResetLines();
  return end;
}

// Runs over the file that name points to, or over its pair. Returns the name's
// exit code.
ExitCode RunName(const std::u16string& name, bool hasArguments, platform::FileSystem& fs) {
  std::u16string displayName = name;
  std::u16string path;
  if (!ResolveInputName(path, displayName)) {
    PrintMessage(u"Path too long: %s\n", displayName.c_str());
    return ExitCode::Failure;
  }
  std::size_t namePos = path.size() - FileNamePart(path).size();
  int fileCount = IsPairName(FileNamePart(path)) ? 2 : 1;
  g_state.sealMismatch = false;

  for (int fileIndex = 0; fileIndex < fileCount; ++fileIndex) {
    auto [stream, opening] = fs.OpenForReading(path);
    if (!stream) {
      int error = opening.Code();
      if (opening.Kind() == platform::ErrorKind::NotRegularFile) {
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
    } else if (std::optional<ExitCode> end =
                   ReadOneFile(fs, std::move(stream), path, displayName)) {
      return *end;
    }
    if (!SwitchToPartner(path, namePos, displayName)) {
      PrintMessage(u"Path too long: %s\n", displayName.c_str());
      return ExitCode::Failure;
    }
  }
  return g_state.sealMismatch ? ExitCode::SealMismatch : ExitCode::Success;
}

// Each name in turn, each as if it were the only one; the run goes on past a
// name that fails, and ends with the code of the first that did.
ExitCode RunFiles(const std::vector<std::u16string>& args, platform::FileSystem& fs) {
  PrintMessage(u"Generate checksum for .INI file\n");

  std::vector<std::u16string> names;
  for (std::size_t i = 1; i < args.size(); ++i) {
    switch (KindOf(args[i])) {
      case ArgumentKind::Name:
        names.push_back(args[i]);
        break;
      case ArgumentKind::Check:
        g_state.mode = Mode::Check;
        break;
      case ArgumentKind::Update:
        g_state.mode = Mode::Update;
        break;
      case ArgumentKind::Verify:
        g_state.mode = Mode::Verify;
        break;
      default:
        break;
    }
  }
  if (names.empty())
    names.emplace_back(kPairName);
  SetNamedResults(names.size() > 1);
  bool hasArguments = args.size() > 1;

  std::optional<ExitCode> firstFailure;
  for (const std::u16string& name : names) {
    ExitCode result = RunName(name, hasArguments, fs);
    if (result != ExitCode::Success && !firstFailure)
      firstFailure = result;
  }
  // In check and verify mode the output is the result: lost, it is a failure.
  if (g_state.mode != Mode::Update && ConsoleOutputFailed()) {
    PrintNote(u"iniseal: cannot write to standard output\n");
    return ExitCode::Failure;
  }
  return firstFailure.value_or(ExitCode::Success);
}

// Help and version print whole; a failed write is a failure, as the text was
// the result.
ExitCode Answered(bool written) {
  if (written)
    return ExitCode::Success;
  PrintNote(u"iniseal: cannot write to standard output\n");
  return ExitCode::Failure;
}

ExitCode RunCommandLine(const std::vector<std::u16string>& args, platform::FileSystem& fs) {
  // Help, then version, are answered before anything else and whatever else
  // the command line holds: no banner, no file opened, "/Q" or not.
  if (FirstOfKind(args, ArgumentKind::Help))
    return Answered(PrintUsage());
  if (FirstOfKind(args, ArgumentKind::Version))
    return Answered(PrintVersion());
  SetQuiet(FirstOfKind(args, ArgumentKind::Quiet) != nullptr);
  // A mistyped option must not turn into a seal of the wrong thing: nothing
  // is opened and nothing printed on standard output.
  if (const std::u16string* unknown = FirstOfKind(args, ArgumentKind::Unknown)) {
    PrintNote(u"iniseal: unknown option %s (see --help)\n", unknown->c_str());
    return ExitCode::UsageError;
  }
  try {
    return RunFiles(args, fs);
  } catch (const std::bad_alloc&) {
    // Outside a file's reading, where ReadOneFile catches it.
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
  ResetConsole();
  SetProgramPath(programPath);
  ResetLines();
  ExitCode result = RunCommandLine(args, fs);
  ResetLines();
  return static_cast<int>(result);
}
