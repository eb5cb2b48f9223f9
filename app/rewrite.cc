#include "app/rewrite.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "app/console.h"
#include "app/line_store.h"
#include "app/paths.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace {

constexpr std::u16string_view kTempName = u"lic.$$$";
constexpr int kMaxTempAttempts = 1000;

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
platform::Result<std::unique_ptr<platform::File>> CreateTempFile(platform::FileSystem& fs,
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
    platform::Result<std::unique_ptr<platform::File>> file = fs.CreateNew(path);
    if (file.value || file.error.Kind() != platform::ErrorKind::FileExists)
      return file;
  }
  return {};
}

// Says why the sealed file did not go into the input's place.
void ReportReplaceFailure(platform::ReplaceOutcome result, const std::u16string& tempPath,
                          const std::u16string& inputPath, const std::u16string& displayName,
                          int error) {
  switch (result) {
    case platform::ReplaceOutcome::InputChanged:
      PrintMessage(u"Cannot seal %s: it changed while it was being sealed, and was not replaced\n",
                   displayName.c_str());
      break;
    case platform::ReplaceOutcome::SourceChanged:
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

// The longest checksum line: "0x", eight hex digits, CR LF.
constexpr std::int64_t kChecksumLineRoom = 12;
// How much of the body is written before the system is asked to start
// putting it on the disk.
constexpr std::int64_t kWriteBackBytes = 4 << 20;
// The least a write must hold to be worth a thread of its own.
std::int64_t g_ownThreadWriteBytes = 256 << 10;

// A failure that left no code still counts as one.
int FailureCode(int error) {
  return error != 0 ? error : -1;
}

// The sealed file's first line, "0x%lx" and CR LF, in bytes that are the same
// in every code page it is written in.
std::string ChecksumLine(std::uint32_t checksum) {
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789abcdef"[checksum % 16]);
    checksum /= 16;
  } while (checksum != 0);
  return "0x" + digits + "\r\n";
}

}  // namespace

void SetOwnThreadWriteBytes(std::int64_t bytes) {
  g_ownThreadWriteBytes = bytes;
}

SealedFile::SealedFile(platform::FileSystem& fs, platform::File& input,
                       const std::u16string& inputPath)
    : m_fs(fs), m_input(input), m_inputPath(inputPath) {}

SealedFile::~SealedFile() {
  Discard();
}

// Removes the file unless it was put in the input's place, also when an
// exception ends the rewrite.
void SealedFile::Discard() {
  AwaitWrite();
  if (!m_file)
    return;
  m_file.reset();
  // Forgotten first: a signal in between must not remove a name that another
  // run may take the moment it is free.
  platform::RemoveOnInterrupt(nullptr);
  if (!m_kept)
    m_fs.Remove(m_path);
  m_end = 0;
  m_room = 0;
  m_flushedTo = 0;
  m_error = 0;
}

SealedFile::Created SealedFile::Create(std::string_view checksumLine) {
  std::u16string realPath = m_input.RealPath();
  if (realPath.empty())
    realPath = m_inputPath;
  std::vector<std::u16string> tempBases = TempBasePaths(realPath);
  if (IsTemporaryFile(m_fs, realPath, tempBases))
    return Created::InputIsTemporary;
  for (const std::u16string& base : tempBases) {
    platform::Result<std::unique_ptr<platform::File>> created = CreateTempFile(m_fs, base, m_path);
    m_file = std::move(created.value);
    if (m_file)
      break;
    if (created.error.Kind() == platform::ErrorKind::UnsafeDirectory)
      return Created::UnsafeDirectory;
  }
  if (!m_file)
    return Created::Failed;
  m_room = checksumLine.empty() ? kChecksumLineRoom : 0;
  m_end = m_room;
  m_flushedTo = m_room;
  Take(checksumLine);
  return Created::Yes;
}

bool SealedFile::Open() {
  return Create({}) == Created::Yes;
}

void SealedFile::Take(std::string_view body) {
  AwaitWrite();
  if (m_error != 0 || body.empty())
    return;
  // A block of the body is written by a thread of its own while the next one
  // is read: copying it into the system's cache and starting its write-back
  // would otherwise stop the reading.
  if (static_cast<std::int64_t>(body.size()) >= g_ownThreadWriteBytes) {
    m_taken = body;
    m_writing = platform::StartTask(WriteTaken, this);
    if (m_writing)
      return;
  }
  Write(body);
}

void SealedFile::WriteTaken(void* self) {
  auto* sealed = static_cast<SealedFile*>(self);
  sealed->Write(sealed->m_taken);
}

void SealedFile::AwaitWrite() {
  m_writing.reset();
}

void SealedFile::Write(std::string_view body) {
  if (platform::Error error = m_file->WriteAt(m_end, body.data(), body.size()); error.Failed()) {
    m_error = FailureCode(error.Code());
    return;
  }
  m_end += static_cast<std::int64_t>(body.size());
  if (m_end - m_flushedTo >= kWriteBackBytes) {
    m_file->StartWriteBack(m_flushedTo, m_end - m_flushedTo);
    m_flushedTo = m_end;
  }
}

void SealedFile::Drop() {
  Discard();
}

// Moves the body, written after the room for the checksum line, by bytes
// towards the start: the checksum line came out shorter than the room.
int SealedFile::MoveBodyBack(std::int64_t by) {
  std::vector<char> buffer(1 << 20);
  for (std::int64_t from = m_room; from < m_end;) {
    std::size_t want = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), m_end - from));
    platform::Result<std::size_t> got = m_file->ReadAt(from, buffer.data(), want);
    if (got.Failed() || got.value == 0)
      return FailureCode(got.error.Code());
    if (platform::Error error = m_file->WriteAt(from - by, buffer.data(), got.value);
        error.Failed())
      return FailureCode(error.Code());
    from += static_cast<std::int64_t>(got.value);
  }
  m_room -= by;
  m_end -= by;
  platform::Error error = m_file->Truncate(m_end);
  return error.Failed() ? FailureCode(error.Code()) : 0;
}

int SealedFile::Finish(std::string_view checksumLine, platform::FileIdentity* written) {
  AwaitWrite();
  if (m_error != 0)
    return m_error;
  // Unless it went first, the checksum line goes into the room kept for it.
  if (m_room > 0) {
    auto length = static_cast<std::int64_t>(checksumLine.size());
    if (length < m_room) {
      if (int error = MoveBodyBack(m_room - length); error != 0)
        return error;
    }
    if (platform::Error error = m_file->WriteAt(0, checksumLine.data(), checksumLine.size());
        error.Failed())
      return FailureCode(error.Code());
  }
  if (platform::Error error = m_file->Sync(); error.Failed())
    return FailureCode(error.Code());
  platform::Result<platform::FileIdentity> identity = m_file->Identify();
  if (identity.Failed())
    return FailureCode(identity.error.Code());
  *written = identity.value;
  platform::Error closing = m_file->Close();
  return closing.Failed() ? FailureCode(closing.Code()) : 0;
}

platform::Result<platform::ReplaceOutcome> SealedFile::PutInPlace(
    const platform::FileIdentity& written) {
  platform::Result<platform::ReplaceOutcome> result =
      m_fs.Replace(m_path, written, m_input, kTempName);
  if (result.value == platform::ReplaceOutcome::Replaced)
    m_kept = true;
  return result;
}

std::optional<ExitCode> RewriteFile(SealedFile& sealed, TextFile& reader,
                                    const std::u16string& inputPath,
                                    const std::u16string& displayName) {
  std::string checksumLine = ChecksumLine(RunningChecksum());
  if (!sealed.IsOpen()) {
    switch (sealed.Create(checksumLine)) {
      case SealedFile::Created::Yes:
        break;
      case SealedFile::Created::InputIsTemporary:
        PrintMessage(u"Cannot seal %s: it is the tool's temporary file\n", displayName.c_str());
        return ExitCode::Failure;
      case SealedFile::Created::UnsafeDirectory:
        PrintMessage(
            u"Cannot seal %s: others may rename files in its directory, which lacks the "
            u"sticky bit\n",
            displayName.c_str());
        return ExitCode::Failure;
      case SealedFile::Created::Failed:
        PrintMessage(u"Cannot open output file %s\n", std::u16string(kTempName).c_str());
        return ExitCode::Failure;
    }
  }
  // What the store still holds follows what it handed on.
  for (const LineNode* node = FirstStoredLine(); node != nullptr; node = node->next)
    sealed.Take(node->text());
  platform::FileIdentity written;
  if (int error = sealed.Finish(checksumLine, &written); error != 0) {
    PrintMessage(u"Error writing %s, e=%d\n", sealed.Path().c_str(), error);
    return ExitCode::Failure;
  }
  // The input stays open up to here: where the system allows, nobody else
  // writes it meanwhile, and the replace compares it with the file now there.
  auto [result, replacing] = sealed.PutInPlace(written);
  int error = replacing.Code();
  if (result != platform::ReplaceOutcome::Replaced) {
    ReportReplaceFailure(result, sealed.Path(), inputPath, displayName, error);
    return ExitCode::Failure;
  }
  reader.CloseTextFile();

  PrintChecksum(RunningChecksum(), displayName);
  PrintMessage(u"Output is in file: %s\n", displayName.c_str());
  return std::nullopt;  // the run goes on
}
