#include "app/run.h"

#include <new>
#include <optional>

#include "app/console.h"
#include "app/options.h"
#include "app/paths.h"
#include "app/report.h"
#include "app/usage.h"
#include "app/wildcards.h"
#include "corekit/exit_code.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "seal/pair.h"
#include "seal/path_parts.h"
#include "seal/sealed_file.h"

namespace {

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
      Console& console)
      : m_fs(fs), m_programPath(programPath), m_settings(settings), m_console(console) {
    // Beside the tool first where the platform keeps it there, when the path fits.
    std::u16string besideTool;
    if (!platform::kTemporaryBesideInput &&
        ResolveBesideProgram(besideTool, m_programPath, kTempName))
      m_settings.sealedFile.besideTool = besideTool;
  }

  ExitCode RunFiles(const std::vector<std::u16string>& args);

 private:
  ExitCode RunName(const std::u16string& name, bool hasArguments);
  bool SwitchToPartner(std::u16string& path, std::size_t namePos, std::u16string& displayName);

  platform::FileSystem& m_fs;
  const std::u16string& m_programPath;
  SealSettings m_settings;
  Console& m_console;
  Mode m_mode = Mode::Update;
  ProcessedFiles m_processed;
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

// Runs over the file that name points to, or over its pair. Returns the name's
// exit code.
ExitCode Run::RunName(const std::u16string& name, bool hasArguments) {
  std::u16string displayName = name;
  std::u16string path;
  if (!ResolveInputName(path, m_programPath, name)) {
    m_console.PrintMessage(u"Path too long: %s\n", displayName.c_str());
    return ExitCode::Failure;
  }
  std::size_t namePos = path.size() - FileNamePart(path).size();
  int fileCount = IsPairName(FileNamePart(path)) ? 2 : 1;
  FileAction action = m_mode == Mode::Update ? FileAction::Seal : FileAction::Read;
  NameVerdict verdict;

  for (int fileIndex = 0; fileIndex < fileCount; ++fileIndex) {
    FileOutcome outcome = ProcessFile(m_fs, path, action, m_settings);
    m_processed.Add(path);
    if (outcome.status == FileStatus::NotRegularFile) {
      m_console.PrintMessage(u"Cannot open input file %s: not a regular file\n",
                             displayName.c_str());
      return ExitCode::Failure;
    }
    if (outcome.status == FileStatus::OpenFailed) {
      if (fileCount == 1 || (fileIndex == 0 && hasArguments)) {
        m_console.PrintMessage(u"Cannot open input file %s, e=%d\n", displayName.c_str(),
                               outcome.error);
        return ExitCode::Failure;
      }
      // A partner that cannot be opened is skipped, as sealing skips it; verify
      // mode says so, since it is asked to vouch for the pair.
      if (m_mode == Mode::Verify) {
        m_console.PrintMessage(u"Not verified: %s cannot be opened, e=%d\n", displayName.c_str(),
                               outcome.error);
      }
    } else if (std::optional<ExitCode> end =
                   ReportOutcome(m_console, m_mode, outcome, path, displayName, verdict)) {
      return *end;
    }
    if (!SwitchToPartner(path, namePos, displayName)) {
      m_console.PrintMessage(u"Path too long: %s\n", displayName.c_str());
      return ExitCode::Failure;
    }
  }
  return verdict.sealMismatch ? ExitCode::SealMismatch : ExitCode::Success;
}

// Each name in turn, each as if it were the only one; the run goes on past a
// name that fails, and ends with the code of the first that did.
ExitCode Run::RunFiles(const std::vector<std::u16string>& args) {
  m_console.PrintMessage(u"Generate checksum for .INI file\n");

  std::vector<NamedFile> names;
  for (std::size_t i = 1; i < args.size(); ++i) {
    switch (KindOf(args[i])) {
      case ArgumentKind::Name: {
        std::vector<std::u16string> matches = ExpandWildcards(args[i], m_programPath);
        if (matches.empty())
          names.push_back({args[i]});
        for (std::u16string& match : matches)
          names.push_back({std::move(match), true});
        break;
      }
      case ArgumentKind::Check:
        m_mode = Mode::Check;
        break;
      case ArgumentKind::Update:
        m_mode = Mode::Update;
        break;
      case ArgumentKind::Verify:
        m_mode = Mode::Verify;
        break;
      default:
        break;
    }
  }
  if (names.empty())
    names.push_back({std::u16string(kPairName)});
  m_console.SetNamedResults(names.size() > 1);
  bool hasArguments = args.size() > 1;

  std::optional<ExitCode> firstFailure;
  for (const NamedFile& named : names) {
    if (named.matched && m_processed.Contains(named.name))
      continue;
    ExitCode result = RunName(named.name, hasArguments);
    if (result != ExitCode::Success && !firstFailure)
      firstFailure = result;
  }
  // In check and verify mode the output is the result: lost, it is a failure.
  if (m_mode != Mode::Update && m_console.OutputFailed()) {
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
  // Help, then version, are answered before anything else and whatever else
  // the command line holds: no banner, no file opened, "/Q" or not.
  if (FirstOfKind(args, ArgumentKind::Help))
    return static_cast<int>(Answered(PrintUsage()));
  if (FirstOfKind(args, ArgumentKind::Version))
    return static_cast<int>(Answered(PrintVersion()));
  Console console(FirstOfKind(args, ArgumentKind::Quiet) != nullptr);
  // A mistyped option must not turn into a seal of the wrong thing: nothing
  // is opened and nothing printed on standard output.
  if (const std::u16string* unknown = FirstOfKind(args, ArgumentKind::Unknown)) {
    console.PrintNote(u"iniseal: unknown option %s (see --help)\n", unknown->c_str());
    return static_cast<int>(ExitCode::UsageError);
  }
  try {
    Run run(fs, programPath, settings, console);
    return static_cast<int>(run.RunFiles(args));
  } catch (const std::bad_alloc&) {
    // Outside a file's processing, which reports its own.
    console.PrintMessage(u"Out of memory: the file is too large to seal\n");
    return static_cast<int>(ExitCode::Failure);
  }
}
