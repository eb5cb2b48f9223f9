#include "app/run.h"

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

#include "app/console.h"
#include "app/options.h"
#include "app/paths.h"
#include "app/report.h"
#include "app/result_lines.h"
#include "app/seal_ahead.h"
#include "app/usage.h"
#include "app/wildcards.h"
#include "corekit/exit_code.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "seal/memory_input.h"
#include "seal/pair.h"
#include "seal/path_parts.h"
#include "seal/sealed_file.h"

namespace {

// Where the run's messages go: standard output as always; standard error when
// standard output carries a sealed file; nowhere under "/Q" or with a report,
// which is standard output's only text.
MessageStream MessagesOf(const CommandLine& line) {
  if (line.quiet || line.report != ReportFormat::None)
    return MessageStream::Nowhere;
  return SealsToStandardOutput(line) ? MessageStream::StandardError : MessageStream::StandardOutput;
}

// A file name of the command line: as given, or one of the files a pattern
// in it matched.
struct NamedFile {
  std::u16string name;
  bool matched = false;
};

// One run over the files the command line names.
class Run {
 public:
  Run(platform::FileSystem& fs, const std::u16string& programPath, const SealSettings& settings,
      const CommandLine& line, Console& console)
      : m_fs(fs),
        m_programPath(programPath),
        m_settings(settings),
        m_line(line),
        m_console(console) {
    // Beside the tool first where the platform keeps it there, when the path fits.
    std::u16string besideTool;
    if (!platform::kTemporaryBesideInput &&
        ResolveBesideProgram(besideTool, m_programPath, kTempName))
      m_settings.sealedFile.besideTool = besideTool;
  }

  ExitCode RunFiles();

 private:
  ExitCode RunName(const std::u16string& name, bool hasArguments);
  ExitCode RunStandardInput();
  FileOutcome Process(const std::u16string& path);
  FileOutcome ProcessWhole(std::unique_ptr<platform::File> stream, const std::u16string& path,
                           std::unique_ptr<platform::File> output = nullptr);
  bool SwitchToPartner(std::u16string& path, std::size_t namePos, std::u16string& displayName);
  void Report(const FileOutcome& outcome, const std::u16string& path,
              const std::u16string& displayName);
  void NoteNothingFound(const std::u16string& path);
  void SealAhead(const std::vector<NamedFile>& names);
  void ReportPathTooLong(const std::u16string& displayName);

  bool Reporting() const { return m_line.report != ReportFormat::None; }
  FileRequest Request() const {
    return FileRequest{.action = m_line.mode == Mode::Update ? FileAction::Seal : FileAction::Read,
                       .keepFirstLine = m_line.keepFirstLine && m_line.mode != Mode::Verify,
                       .outputPath = m_line.output.value_or(std::u16string())};
  }

  platform::FileSystem& m_fs;
  const std::u16string& m_programPath;
  SealSettings m_settings;
  const CommandLine& m_line;
  Console& m_console;
  ProcessedFiles m_processed;
  std::optional<SealsAhead> m_ahead;
};

// Turns path and displayName to the other file of the pair, if path is one.
// False when the partner's path does not fit; displayName is the partner's then.
bool Run::SwitchToPartner(std::u16string& path, std::size_t namePos, std::u16string& displayName) {
  std::u16string_view partner = PartnerName(std::u16string_view(path).substr(namePos));
  if (partner.empty())
    return true;
  displayName = partner;
  if (namePos + partner.size() >= platform::kMaxLongPath)
    return false;
  path.replace(namePos, std::u16string::npos, partner);
  return true;
}

// A stream that can be read once only is read whole first: the reading may go
// back to its start. Given output, it is sealed to that stream.
FileOutcome Run::ProcessWhole(std::unique_ptr<platform::File> stream, const std::u16string& path,
                              std::unique_ptr<platform::File> output) {
  try {
    platform::Result<std::unique_ptr<MemoryInput>> whole = ReadWhole(*stream);
    if (whole.Failed()) {
      FileOutcome outcome;
      outcome.status = FileStatus::Unreadable;
      outcome.fault = ReadFault::ReadError;
      outcome.error = whole.error.Code();
      return outcome;
    }
    if (output) {
      return SealToStream(m_fs, std::move(whole.value), path, std::move(output),
                          m_line.keepFirstLine, m_settings);
    }
    return ProcessOpenFile(m_fs, std::move(whole.value), path, Request(), m_settings);
  } catch (const std::bad_alloc&) {
    FileOutcome outcome;
    outcome.status = FileStatus::OutOfMemory;
    return outcome;
  }
}

// Opens the file at path and processes it. Checking and verifying read a FIFO
// or a pipe too, once, whole; only a seal needs a regular file.
FileOutcome Run::Process(const std::u16string& path) {
  if (m_line.mode == Mode::Update) {
    if (m_ahead) {
      if (std::optional<FileOutcome> outcome = m_ahead->Take(path))
        return std::move(*outcome);
    }
    return ProcessFile(m_fs, path, Request(), m_settings);
  }
  platform::Result<std::unique_ptr<platform::File>> stream = m_fs.OpenStream(path);
  if (stream.Failed())
    return OpeningFailed(stream.error);
  if (stream.value->Rewind().Failed())
    return ProcessWhole(std::move(stream.value), path);
  return ProcessOpenFile(m_fs, std::move(stream.value), path, Request(), m_settings);
}

// The messages the tool has always printed, or the report's line and, for an
// error, its reason on standard error.
void Run::Report(const FileOutcome& outcome, const std::u16string& path,
                 const std::u16string& displayName) {
  if (!Reporting()) {
    PrintOutcome(m_console, m_line.mode, outcome, path, displayName,
                 m_line.output.value_or(displayName));
    return;
  }
  FileResult result = ResultOf(m_line.mode, outcome);
  std::u16string reason = ReasonOf(outcome, path);
  m_console.PrintReportLine(
      ReportLine(m_line.report, displayName, result, outcome.checksum, reason));
  if (result == FileResult::Error)
    m_console.PrintNote(u"iniseal: %s: %s\n", displayName.c_str(), reason.c_str());
}

void Run::ReportPathTooLong(const std::u16string& displayName) {
  if (!Reporting()) {
    m_console.PrintMessage(u"Path too long: %s\n", displayName.c_str());
    return;
  }
  m_console.PrintReportLine(
      ReportLine(m_line.report, displayName, FileResult::Error, 0, u"its path is too long"));
  m_console.PrintNote(u"iniseal: %s: its path is too long\n", displayName.c_str());
}

// A run without arguments that found neither file of the pair says so, on
// standard error: the banner alone would leave a user guessing.
void Run::NoteNothingFound(const std::u16string& path) {
  std::u16string directory = ContainingDirectory(path);
  if (directory == u".")
    directory = platform::CurrentDirectory();
  m_console.PrintNote(u"iniseal: neither %s nor %s found in %s\n",
                      std::u16string(kPairName).c_str(), std::u16string(kPairUtf8Name).c_str(),
                      directory.c_str());
}

// Standard input, named "-": checked or verified like a file, or sealed to
// standard output. The pair's rules do not apply to it.
ExitCode Run::RunStandardInput() {
  const std::u16string name(kStandardInputName);
  platform::Result<std::unique_ptr<platform::File>> input = platform::StandardInput();
  FileOutcome outcome;
  if (input.Failed()) {
    outcome.status = FileStatus::OpenFailed;
    outcome.error = input.error.Code();
  } else if (!SealsToStandardOutput(m_line)) {
    outcome = ProcessWhole(std::move(input.value), name);
  } else if (platform::Result<std::unique_ptr<platform::File>> output = platform::StandardOutput();
             output.Failed()) {
    outcome.status = FileStatus::WriteFailed;
    outcome.error = output.error.Code();
  } else {
    outcome = ProcessWhole(std::move(input.value), name, std::move(output.value));
  }
  if (outcome.status == FileStatus::OpenFailed) {
    m_console.PrintMessage(u"Cannot open input file %s, e=%d\n", name.c_str(), outcome.error);
    return ExitCode::Failure;
  }
  if (outcome.status == FileStatus::WriteFailed && outcome.tempPath.empty()) {
    m_console.PrintNote(u"iniseal: cannot write the sealed file to standard output, e=%d\n",
                        outcome.error);
    return ExitCode::Failure;
  }
  Report(outcome, name, name);
  NameVerdict verdict;
  std::optional<ExitCode> end = EndOfOutcome(m_line.mode, outcome, verdict);
  if (end)
    return *end;
  return verdict.sealMismatch ? ExitCode::SealMismatch : ExitCode::Success;
}

// Runs over the file that name points to, or over its pair. Returns the name's
// exit code.
ExitCode Run::RunName(const std::u16string& name, bool hasArguments) {
  if (name == kStandardInputName)
    return RunStandardInput();
  std::u16string displayName = name;
  std::u16string path;
  if (!ResolveInputName(path, m_programPath, name)) {
    ReportPathTooLong(displayName);
    return ExitCode::Failure;
  }
  std::size_t namePos = path.size() - FileNamePart(path).size();
  // A partner is reported by its path as the name gave it.
  std::u16string nameDirectory = name.substr(0, name.size() - FileNamePart(name).size());
  int fileCount = IsPairName(FileNamePart(path)) ? 2 : 1;
  NameVerdict verdict;
  int found = 0;

  for (int fileIndex = 0; fileIndex < fileCount; ++fileIndex) {
    std::u16string shownName =
        Reporting() && fileIndex > 0 ? nameDirectory + displayName : displayName;
    FileOutcome outcome = Process(path);
    m_processed.Add(path);
    if (outcome.status == FileStatus::NotRegularFile) {
      if (Reporting()) {
        Report(outcome, path, shownName);
      } else {
        m_console.PrintMessage(u"Cannot open input file %s: not a regular file\n",
                               displayName.c_str());
      }
      return ExitCode::Failure;
    }
    if (outcome.status == FileStatus::OpenFailed) {
      if (fileCount == 1 || (fileIndex == 0 && hasArguments)) {
        if (Reporting()) {
          Report(outcome, path, shownName);
        } else {
          m_console.PrintMessage(u"Cannot open input file %s, e=%d\n", displayName.c_str(),
                                 outcome.error);
        }
        return ExitCode::Failure;
      }
      // A partner that cannot be opened is skipped, as sealing skips it; verify
      // mode says so, since it is asked to vouch for the pair.
      if (m_line.mode == Mode::Verify && !Reporting()) {
        m_console.PrintMessage(u"Not verified: %s cannot be opened, e=%d\n", displayName.c_str(),
                               outcome.error);
      }
    } else {
      ++found;
      Report(outcome, path, shownName);
      if (std::optional<ExitCode> end = EndOfOutcome(m_line.mode, outcome, verdict))
        return *end;
    }
    if (!SwitchToPartner(path, namePos, displayName)) {
      ReportPathTooLong(displayName);
      return ExitCode::Failure;
    }
  }
  if (found == 0 && !hasArguments)
    NoteNothingFound(path);
  return verdict.sealMismatch ? ExitCode::SealMismatch : ExitCode::Success;
}

// Many files to seal: those that are neither standard input nor one of the
// pair, and named once, are sealed ahead, several at once; the run then
// reports each in its turn as if it had just been sealed.
void Run::SealAhead(const std::vector<NamedFile>& names) {
  if (m_line.mode != Mode::Update || m_line.output || names.size() < 2)
    return;
  std::vector<std::u16string> paths;
  for (const NamedFile& named : names) {
    std::u16string path;
    if (named.name == kStandardInputName || !ResolveInputName(path, m_programPath, named.name) ||
        IsPairName(FileNamePart(path)))
      continue;
    paths.push_back(std::move(path));
  }
  std::vector<std::u16string> once;
  for (const std::u16string& path : paths) {
    if (std::count(paths.begin(), paths.end(), path) == 1)
      once.push_back(path);
  }
  if (once.size() > 1)
    m_ahead.emplace(m_fs, Request(), m_settings, std::move(once));
}

// Each name in turn, each as if it were the only one; the run goes on past a
// name that fails, and ends with the code of the first that did.
ExitCode Run::RunFiles() {
  if (!Reporting())
    m_console.PrintMessage(u"Generate checksum for .INI file\n");
  // Names before "--" may be patterns, where the tool expands them.
  std::vector<NamedFile> names;
  for (std::size_t i = 0; i < m_line.names.size(); ++i) {
    std::vector<std::u16string> matches;
    if (i < m_line.firstLiteralName)
      matches = ExpandWildcards(m_line.names[i], m_programPath);
    if (matches.empty())
      names.push_back({m_line.names[i]});
    for (std::u16string& match : matches)
      names.push_back({std::move(match), true});
  }
  if (names.empty())
    names.push_back({std::u16string(kPairName)});
  m_console.SetNamedResults(names.size() > 1);
  SealAhead(names);

  std::optional<ExitCode> firstFailure;
  for (const NamedFile& named : names) {
    // A file a pattern matched that the run has processed already, such as
    // a partner of the pair, is not processed again.
    if (named.matched && m_processed.Contains(named.name))
      continue;
    ExitCode result = RunName(named.name, m_line.hasArguments);
    if (result != ExitCode::Success && !firstFailure)
      firstFailure = result;
  }
  // In check and verify mode, and in a report, the output is the result: lost,
  // it is a failure.
  if ((m_line.mode != Mode::Update || Reporting()) && m_console.OutputFailed()) {
    m_console.PrintNote(u"iniseal: cannot write to standard output\n");
    return ExitCode::Failure;
  }
  return firstFailure.value_or(ExitCode::Success);
}

// Help and version print whole; a failed write is a failure, as the text was
// the result.
ExitCode Answered(bool written) {
  if (written)
    return ExitCode::Success;
  Console(false).PrintNote(u"iniseal: cannot write to standard output\n");
  return ExitCode::Failure;
}

}  // namespace

int RunTool(const std::vector<std::u16string>& args, platform::FileSystem& fs,
            const std::u16string& programPath, const SealSettings& settings) {
  CommandLine line = ParseCommandLine(args);
  // Help, then version, are answered before anything else and whatever else
  // the command line holds: no banner, no file opened, "/Q" or not.
  if (line.help)
    return static_cast<int>(Answered(PrintUsage()));
  if (line.version)
    return static_cast<int>(Answered(PrintVersion()));
  Console console(MessagesOf(line), !line.quiet);
  // A mistyped option must not turn into a seal of the wrong thing: nothing
  // is opened and nothing printed on standard output.
  if (std::optional<std::u16string> problem = UsageProblem(line)) {
    console.PrintNote(u"iniseal: %s\n", problem->c_str());
    return static_cast<int>(ExitCode::UsageError);
  }
  try {
    Run run(fs, programPath, settings, line, console);
    return static_cast<int>(run.RunFiles());
  } catch (const std::bad_alloc&) {
    // Outside a file's processing, which reports its own.
    console.PrintMessage(u"Out of memory: the file is too large to seal\n");
    return static_cast<int>(ExitCode::Failure);
  }
}
