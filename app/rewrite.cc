#include "app/rewrite.h"

#include <string>
#include <string_view>
#include <vector>

#include "app/console.h"
#include "app/line_store.h"
#include "app/paths.h"

namespace {

constexpr std::u16string_view kTempName = u"lic.$$$";
constexpr int kMaxTempAttempts = 1000;

// Removes the temporary file unless it was put in the input's place, also when
// an exception ends the rewrite.
class TempFileGuard {
 public:
  TempFileGuard(platform::FileSystem& fs, std::u16string path)
      : m_fs(fs), m_path(std::move(path)) {}
  ~TempFileGuard() {
    // Forgotten first: a signal in between must not remove a name that
    // another run may take the moment it is free.
    platform::RemoveOnInterrupt(nullptr);
    if (!m_kept)
      m_fs.Remove(m_path);
  }
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  void Keep() { m_kept = true; }

 private:
  platform::FileSystem& m_fs;
  std::u16string m_path;
  bool m_kept = false;
};

std::u16string PathInDirectory(const std::u16string& dir, std::u16string_view name) {
  std::u16string path = dir;
  if (path.empty() || path.back() != platform::kPathSeparator)
    path += platform::kPathSeparator;
  path += name;
  return path;
}

// Where "lic.$$$" may be created, in order: beside the input itself, or
// beside the tool with the input's directory for when the tool's cannot take
// it (a directory its user may not write, a read-only medium, a path too long).
std::vector<std::u16string> TempBasePaths(const std::u16string& inputRealPath) {
  std::vector<std::u16string> bases;
  std::u16string besideTool;
  if (!platform::kTemporaryBesideInput && ResolveBesideProgram(besideTool, kTempName))
    bases.push_back(besideTool);
  bases.push_back(PathInDirectory(ContainingDirectory(inputRealPath), kTempName));
  return bases;
}

// Whether the input is, or could be, a temporary file of some run of the tool.
// Judged by name and directory only: comparing the input with "lic.$$$" as
// files races with other runs, which create and rename that name all the time
// (a freed file's identity is soon reused by the next "lic.$$$").
bool IsTemporaryFile(platform::FileSystem& fs, const std::u16string& inputRealPath,
                     const std::vector<std::u16string>& tempBases) {
  if (FileNamePart(inputRealPath).substr(0, kTempName.size()) != kTempName)
    return false;
  for (const std::u16string& base : tempBases) {
    if (fs.SameFile(ContainingDirectory(inputRealPath), ContainingDirectory(base)))
      return true;
  }
  return false;
}

// Windows paths must fit the tool's path buffers; on Linux the temporary file
// lies beside the input's real path, which is absolute and may be as long as
// the file system allows.
bool FitsPathLimit(const std::u16string& path) {
  return platform::kTemporaryBesideInput || path.size() < platform::kMaxPath;
}

// Creates basePath ("lic.$$$"), or a name that begins with it when that one
// is taken by another run or left over from one.
std::unique_ptr<platform::File> CreateTempFile(platform::FileSystem& fs,
                                               const std::u16string& basePath,
                                               std::u16string& path) {
  std::u16string pid;
  for (char c : std::to_string(platform::CurrentProcessId()))
    pid += static_cast<char16_t>(c);
  for (int attempt = 0; attempt < kMaxTempAttempts; ++attempt) {
    path = basePath;
    if (attempt > 0) {
      path += u'.';
      path += pid;
      path += u'.';
      for (char c : std::to_string(attempt))
        path += static_cast<char16_t>(c);
    }
    if (!FitsPathLimit(path))
      break;
    std::unique_ptr<platform::File> file = fs.CreateNew(path);
    if (file || platform::LastError() != platform::ErrorFileExists())
      return file;
  }
  return nullptr;
}

// Writes the sealed file, flushes it to disk and closes it; written receives
// its identity as it stood before it was closed, by which the replace knows it
// again. Returns 0, or the error code of the step that failed.
int WriteSealedFile(TextFile& writer, platform::FileIdentity* written) {
  writer.WriteFormatted(u"0x%lx\n", 0, RunningChecksum());
  for (const LineNode* node = FirstStoredLine(); node != nullptr; node = node->next)
    writer.WriteEncoded(node->text());
  // A failure that left no code still counts as one.
  auto failure = [](int error) { return error != 0 ? error : -1; };
  if (!writer.FlushToDisk())
    return failure(writer.WriteErrorCode());
  if (!writer.Stream()->Identify(written))
    return failure(platform::LastError());
  return writer.CloseTextFile() ? 0 : failure(writer.WriteErrorCode());
}

// Says why the sealed file did not go into the input's place.
void ReportReplaceFailure(platform::ReplaceResult result, const std::u16string& tempPath,
                          const std::u16string& inputPath, const std::u16string& displayName,
                          int error) {
  switch (result) {
    case platform::ReplaceResult::InputChanged:
      PrintMessage(u"Cannot seal %s: it changed while it was being sealed, and was not replaced\n",
                   displayName.c_str());
      break;
    case platform::ReplaceResult::SourceChanged:
      PrintMessage(
          u"Cannot seal %s: another program changed its temporary file %s, and it was "
          u"not replaced\n",
          displayName.c_str(), tempPath.c_str());
      break;
    default:
      PrintMessage(u"Error renaming %s to %s, e=%d\n", tempPath.c_str(), inputPath.c_str(), error);
      break;
  }
}

}  // namespace

std::optional<ExitCode> RewriteFile(platform::FileSystem& fs, TextFile& reader,
                                    const std::u16string& inputPath,
                                    const std::u16string& displayName, TextEncoding outputKind) {
  platform::File& input = *reader.Stream();
  std::u16string realPath = input.RealPath();
  if (realPath.empty())
    realPath = inputPath;
  std::vector<std::u16string> tempBases = TempBasePaths(realPath);
  if (IsTemporaryFile(fs, realPath, tempBases)) {
    PrintMessage(u"Cannot seal %s: it is the tool's temporary file\n", displayName.c_str());
    return ExitCode::Failure;
  }

  std::u16string tempPath;
  std::unique_ptr<platform::File> tempFile;
  for (const std::u16string& base : tempBases) {
    tempFile = CreateTempFile(fs, base, tempPath);
    if (tempFile)
      break;
    if (platform::LastError() == platform::ErrorUnsafeDirectory()) {
      PrintMessage(
          u"Cannot seal %s: others may rename files in its directory, which lacks the "
          u"sticky bit\n",
          displayName.c_str());
      return ExitCode::Failure;
    }
  }
  if (!tempFile) {
    PrintMessage(u"Cannot open output file %s\n", std::u16string(kTempName).c_str());
    return ExitCode::Failure;
  }
  TempFileGuard guard(fs, tempPath);

  TextFile writer(std::move(tempFile));
  writer.SetEncoding(outputKind);
  platform::FileIdentity written;
  if (int error = WriteSealedFile(writer, &written); error != 0) {
    PrintMessage(u"Error writing %s, e=%d\n", tempPath.c_str(), error);
    return ExitCode::Failure;
  }
  // The input stays open up to here: where the system allows, nobody else
  // writes it meanwhile, and the replace compares it with the file now there.
  platform::ReplaceResult result = fs.Replace(tempPath, written, input, kTempName);
  int error = platform::LastError();
  if (result != platform::ReplaceResult::Replaced) {
    ReportReplaceFailure(result, tempPath, inputPath, displayName, error);
    return ExitCode::Failure;
  }
  guard.Keep();
  reader.CloseTextFile();

  PrintChecksum(RunningChecksum(), displayName);
  PrintMessage(u"Output is in file: %s\n", displayName.c_str());
  return std::nullopt;  // the run goes on
}
