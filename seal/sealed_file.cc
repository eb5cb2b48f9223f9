#include "seal/sealed_file.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "seal/path_parts.h"
#include "seal/seal_line.h"

namespace {

constexpr int kMaxTempAttempts = 1000;

std::u16string PathInDirectory(const std::u16string& dir, std::u16string_view name) {
  std::u16string path = dir;
  if (path.empty() || path.back() != platform::kPathSeparator)
    path += platform::kPathSeparator;
  path += name;
  return path;
}

// Where "lic.$$$" may be created, in order: beside the tool, when it is given,
// and beside the input, also for when the tool's directory cannot take it (a
// directory its user may not write, a read-only medium, a path too long).
std::vector<std::u16string> TempBasePaths(const std::u16string& besideTool,
                                          const std::u16string& inputRealPath) {
  std::vector<std::u16string> bases;
  if (!besideTool.empty())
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
  return platform::kTemporaryBesideInput || path.size() < platform::kMaxLongPath;
}

// Creates basePath ("lic.$$$"), or a name that begins with it when that one
// is taken by another run or left over from one.
platform::Result<std::unique_ptr<platform::File>> CreateTempFile(int firstNumber,
                                                                 platform::FileSystem& fs,
                                                                 const std::u16string& basePath,
                                                                 std::u16string& path) {
  std::u16string pid;
  for (char c : std::to_string(platform::CurrentProcessId()))
    pid += static_cast<char16_t>(c);
  platform::Result<std::unique_ptr<platform::File>> created;
  for (int attempt = firstNumber; attempt < firstNumber + kMaxTempAttempts; ++attempt) {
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
    created = fs.CreateNew(path);
    if (created.error.Kind() != platform::ErrorKind::FileExists)
      return created;
  }
  return created;
}

// The longest checksum line: "0x", eight hex digits, CR LF.
constexpr std::int64_t kChecksumLineRoom = 12;
// How much of the body is written before the system is asked to start
// putting it on the disk.
constexpr std::int64_t kWriteBackBytes = 4 << 20;

// A failure that left no code still counts as one.
int FailureCode(int error) {
  return error != 0 ? error : -1;
}

}  // namespace

SealedFile::SealedFile(platform::FileSystem& fs, platform::File& input,
                       const std::u16string& inputPath, const std::u16string& target,
                       const SealedFileSettings& settings)
    : m_fs(fs), m_input(input), m_inputPath(inputPath), m_target(target), m_settings(settings) {}

// Where the sealed file goes: the target, or the input's own path as resolved
// when it was opened.
std::u16string SealedFile::PlacePath() {
  if (!m_target.empty())
    return m_target;
  std::u16string realPath = m_input.RealPath();
  return realPath.empty() ? m_inputPath : realPath;
}

SealedFile::~SealedFile() {
  Discard();
}

// Removes the file unless it was put in the input's place, also when an
// exception ends the rewrite.
void SealedFile::Discard() {
  AwaitWrite();
  if (!m_writer)
    return;
  // Forgotten first: a signal in between must not remove a name that another
  // run may take the moment it is free. The name goes while the file is still
  // open, and so locked: no other run can have taken it meanwhile.
  platform::ForgetOnInterrupt(m_path.c_str());
  if (!m_kept) {
    m_writer->DropUnwritten();  // nothing more goes to a file that is going
    m_fs.Remove(m_path);
  }
  m_writer.reset();
  m_end = 0;
  m_room = 0;
  m_flushedTo = 0;
  m_error = 0;
  m_attributesError = 0;
  m_headed = false;
}

SealedFile::Created SealedFile::Create(std::uint32_t checksum, TextEncoding kind) {
  if (m_writer)
    return Created::Yes;
  Created created = CreateWithRoom(0);
  if (created == Created::Yes) {
    m_error = WriteChecksumLine(checksum, kind);
    m_headed = true;
  }
  return created;
}

bool SealedFile::Open() {
  return CreateWithRoom(kChecksumLineRoom) == Created::Yes;
}

SealedFile::Created SealedFile::CreateWithRoom(std::int64_t room) {
  std::u16string place = PlacePath();
  std::vector<std::u16string> tempBases = TempBasePaths(m_settings.besideTool, place);
  if (IsTemporaryFile(m_fs, place, tempBases))
    return Created::InputIsTemporary;
  std::unique_ptr<platform::File> file;
  for (const std::u16string& base : tempBases) {
    if (m_settings.removeStale)
      m_fs.RemoveStaleTemporaryFiles(ContainingDirectory(base), kTempName);
    platform::Result<std::unique_ptr<platform::File>> created =
        CreateTempFile(m_settings.firstNameNumber, m_fs, base, m_path);
    if (created.value) {
      file = std::move(created.value);
      break;
    }
    if (created.error.Kind() == platform::ErrorKind::UnsafeDirectory)
      return Created::UnsafeDirectory;
    m_createError = created.error.Code();
  }
  if (!file)
    return Created::Failed;
  m_writer.emplace(std::move(file));
  // The room is written over once the checksum line is known.
  m_room = room;
  m_writer->WriteNarrowBytes(std::string(static_cast<std::size_t>(room), ' '));
  m_end = m_room;
  m_flushedTo = m_room;
  return Created::Yes;
}

void SealedFile::Take(std::string_view body) {
  AwaitWrite();
  if (m_error != 0 || body.empty())
    return;
  // A block of the body is written by a thread of its own while the next one
  // is read: copying it into the system's cache and starting its write-back
  // would otherwise stop the reading.
  if (static_cast<std::int64_t>(body.size()) >= m_settings.ownThreadWriteBytes) {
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
  if (!m_writer->WriteNarrowBytes(body)) {
    m_error = FailureCode(m_writer->WriteErrorCode());
    return;
  }
  m_end += static_cast<std::int64_t>(body.size());
  if (m_end - m_flushedTo >= kWriteBackBytes) {
    Stream().StartWriteBack(m_flushedTo, m_end - m_flushedTo);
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
    platform::Result<std::size_t> got = Stream().ReadAt(from, buffer.data(), want);
    if (got.Failed() || got.value == 0)
      return FailureCode(got.error.Code());
    if (platform::Error error = Stream().WriteAt(from - by, buffer.data(), got.value);
        error.Failed())
      return FailureCode(error.Code());
    from += static_cast<std::int64_t>(got.value);
  }
  m_room -= by;
  m_end -= by;
  platform::Error error = Stream().Truncate(m_end);
  return error.Failed() ? FailureCode(error.Code()) : 0;
}

// Writes the checksum line at the head of the file: first, when no body went
// before it, else into the room kept for it, with the body moved back by
// what the line does not need of the room.
int SealedFile::WriteChecksumLine(std::uint32_t checksum, TextEncoding kind) {
  if (m_room > 0) {
    if (!m_writer->RewindForWriting())  // writes out the body's last bytes too
      return FailureCode(m_writer->WriteErrorCode());
    auto length = static_cast<std::int64_t>(SealLineLength(checksum));
    if (length < m_room) {
      if (int error = MoveBodyBack(m_room - length); error != 0)
        return error;
      if (!m_writer->RewindForWriting())
        return FailureCode(m_writer->WriteErrorCode());
    }
  }
  m_writer->SetEncoding(kind);
  if (!m_writer->WriteFormatted(u"0x%lx\n", 0, checksum))
    return FailureCode(m_writer->WriteErrorCode());
  return 0;
}

// The file whose attributes the sealed file takes: the input, or a target
// that exists already; none for a new target, which gets a new file's.
platform::File* SealedFile::AttributeSource() {
  if (m_target.empty())
    return &m_input;
  platform::Result<std::unique_ptr<platform::File>> existing = m_fs.OpenForReading(m_target);
  if (existing.Failed()) {
    // Anything but a regular file there is refused; a missing one is made.
    if (existing.error.Kind() == platform::ErrorKind::NotRegularFile)
      m_targetError = existing.error;
    return nullptr;
  }
  m_existingTarget = std::move(existing.value);
  return m_existingTarget.get();
}

int SealedFile::Finish(std::uint32_t checksum, TextEncoding kind, platform::FileIdentity* written) {
  AwaitWrite();
  if (m_error != 0)
    return m_error;
  if (!m_headed) {
    if (int error = WriteChecksumLine(checksum, kind); error != 0)
      return error;
  }
  // Everything is written out before the attributes go on (a write after
  // them would clear the set-id bits), and they before the one flush that
  // takes content and attributes to the disk together.
  if (!m_writer->RewindForWriting())
    return FailureCode(m_writer->WriteErrorCode());
  if (platform::File* original = AttributeSource()) {
    if (platform::Error error = m_fs.TakeAttributes(Stream(), *original); error.Failed()) {
      m_attributesError = FailureCode(error.Code());  // the replace's to report
      return 0;
    }
  }
  if (!m_writer->FlushToDisk())
    return FailureCode(m_writer->WriteErrorCode());
  platform::Result<platform::FileIdentity> identity = Stream().Identify();
  if (identity.Failed())
    return FailureCode(identity.error.Code());
  *written = identity.value;
  // Closed, but the object stays until the file is in place or removed: it
  // holds the lock that tells other runs this file is not left over.
  platform::Error closed = Stream().Close();
  return closed.Failed() ? FailureCode(closed.Code()) : 0;
}

platform::Result<platform::ReplaceOutcome> SealedFile::PutInPlace(
    const platform::FileIdentity& written) {
  if (m_attributesError != 0)
    return {platform::ReplaceOutcome::Failed, platform::Error::System(m_attributesError)};
  platform::Result<platform::ReplaceOutcome> result;
  if (m_target.empty()) {
    result = m_fs.Replace(m_path, written, m_input, kTempName);
  } else if (m_existingTarget) {
    // A target that exists is replaced as an input is.
    result = m_fs.Replace(m_path, written, *m_existingTarget, kTempName);
  } else if (m_targetError.Failed()) {
    result = {platform::ReplaceOutcome::Failed, m_targetError};
  } else {
    result = m_fs.PutNew(m_path, written, m_target);
  }
  if (result.value == platform::ReplaceOutcome::Replaced ||
      result.value == platform::ReplaceOutcome::ReplacedUnconfirmed)
    m_kept = true;
  return result;
}
