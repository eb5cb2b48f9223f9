// Files and the file system: opening, creating, the atomic replace, removing
// the temporary file on an interrupt, and the report file's append.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/errors.h"

namespace platform {

// Which file a file is and how it stands: the volume and the file's number on
// it tell it from every other file there; its size and times change with every
// write. A file saved over the name, or another put in its place, shows too.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::int64_t size = 0;
  std::int64_t modified = 0;  // the last write, in the system's own units
  std::int64_t changed = 0;   // the last change of content or attributes; 0 where unknown
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// An open file. Every call that fails returns its error.
class File {
 public:
  virtual ~File() = default;  // closes, ignoring errors

  // Reads up to n bytes; the count is 0 at end of file.
  virtual Result<std::size_t> Read(void* buffer, std::size_t n) = 0;
  virtual Error Write(const void* data, std::size_t n) = 0;
  virtual Error Rewind() = 0;
  // The file's size in bytes.
  virtual Result<std::int64_t> Size() = 0;
  // Read or write at offset, wherever the position stands; where the
  // position stands after them is not defined.
  virtual Result<std::size_t> ReadAt(std::int64_t offset, void* buffer, std::size_t n) = 0;
  virtual Error WriteAt(std::int64_t offset, const void* data, std::size_t n) = 0;
  // Cuts the file to size bytes.
  virtual Error Truncate(std::int64_t size) = 0;
  // Asks the system to start writing the range to storage without waiting for
  // it, so that the later Sync has less left to wait for. A hint: nothing
  // fails, and where the system has no such call nothing happens.
  virtual void StartWriteBack(std::int64_t offset, std::int64_t length) = 0;
  // Pushes written data to stable storage.
  virtual Error Sync() = 0;
  // Closes the file; fails when not everything written reached it. A file
  // from CreateNew stays locked for its run until the object is destroyed
  // (see RemoveStaleTemporaryFiles). Closing a closed file does nothing.
  virtual Error Close() = 0;
  // Which file this is and how it stands now.
  virtual Result<FileIdentity> Identify() = 0;
  // For a file opened for reading: its own path, with the links on the way
  // resolved when it was opened; empty where it is not known.
  virtual std::u16string RealPath() = 0;
};

// How putting a sealed file in the input's place ended.
enum class ReplaceOutcome {
  Replaced,
  // In place, but the flush that makes the new name last failed (POSIX: the
  // directory's; Windows: the move's write-through): the error says why, and a
  // power cut may bring the old file back.
  ReplacedUnconfirmed,
  Failed,         // the error says why; the input is untouched
  InputChanged,   // the input is no longer the file as it was opened: not replaced
  SourceChanged,  // the file at the source is not the one written: not replaced
};

// The file system as the tool uses it. Tests substitute a fake to make any step fail.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing regular file for reading. Anything else (a directory, a
  // FIFO, a device) is refused with ErrorKind::NotRegularFile, without
  // blocking. Links are followed once, here: the file opened is the one sealed
  // and replaced, wherever the path points later. Where the system allows, no
  // other process may write it while it is open.
  virtual Result<std::unique_ptr<File>> OpenForReading(const std::u16string& path) = 0;

  // Opens a file that can be read from its start to its end, to be read only:
  // a regular file, or a FIFO or a pipe, which can be read once only (Rewind
  // fails). Anything else (a directory, a device) is refused with
  // ErrorKind::NotRegularFile. Its RealPath is not known.
  virtual Result<std::unique_ptr<File>> OpenStream(const std::u16string& path) {
    return OpenForReading(path);
  }

  // Creates a new file for writing (and reading back what was written),
  // readable and writable by its owner alone; fails with
  // ErrorKind::FileExists if the path exists, and with
  // ErrorKind::UnsafeDirectory where others could swap its name. From the
  // moment it exists, an interrupt removes it (see RemoveOnInterrupt), and it
  // is locked for this run until the file object is destroyed.
  virtual Result<std::unique_ptr<File>> CreateNew(const std::u16string& path) = 0;

  // Gives temporary, a file from CreateNew written whole, what it keeps of
  // original (opened by OpenForReading) before it is flushed, so that one
  // flush covers its content and them: on POSIX owner and group where
  // permitted, mode with the set-id bits, extended attributes and the access
  // list; nothing for a read-only original, which Replace refuses. On Windows
  // nothing: attributes and the access list are given by Replace.
  virtual Error TakeAttributes(File& temporary, File& original) = 0;

  // Removes, in directory, the files a run that no longer exists left behind:
  // names baseName and baseName.<number>.<number>, regular files of the user
  // who runs this with no other link, that no live run holds (see CreateNew).
  // Nothing else is touched, and nothing is reported: it is tidying up.
  virtual void RemoveStaleTemporaryFiles(const std::u16string& directory,
                                         std::u16string_view baseName) = 0;

  // Puts the new file at source, written, flushed and closed, in the place of
  // the file original was opened on (its RealPath()) in one atomic step: at
  // every instant that path names either the old or the new file. written is
  // the identity the new file had just before it was closed, after
  // TakeAttributes. On Windows the new file takes the original's attributes
  // and access list here. A read-only original is refused with
  // ErrorKind::AccessDenied. Unless Replaced or ReplacedUnconfirmed, the
  // original is untouched and source remains; the error is set when Failed or
  // ReplacedUnconfirmed.
  // A source on another volume is first copied beside the original, under a
  // name that begins with siblingName.
  virtual Result<ReplaceOutcome> Replace(const std::u16string& source, const FileIdentity& written,
                                         File& original, std::u16string_view siblingName) = 0;

  // Puts the new file at source, written, flushed and closed, at target, a
  // name that does not exist, in one atomic step; fails with
  // ErrorKind::FileExists when it does. The new file gets the permissions a
  // file created there gets (POSIX: 0666 less the umask). Unless Replaced,
  // source remains.
  virtual Result<ReplaceOutcome> PutNew(const std::u16string& source, const FileIdentity& written,
                                        const std::u16string& target) = 0;

  // Removes the file; on POSIX its directory is flushed after, so that the
  // name does not come back after a power cut.
  virtual Error Remove(const std::u16string& path) = 0;

  // Whether both paths name the same existing file.
  virtual bool SameFile(const std::u16string& a, const std::u16string& b) = 0;
};

// The real file system of this machine.
FileSystem& RealFileSystem();

// The process's standard input and output as files of their own: closing
// them leaves the process's streams open.
Result<std::unique_ptr<File>> StandardInput();
Result<std::unique_ptr<File>> StandardOutput();

// Whether name is baseName, or baseName.<digits>.<digits> as a run names its
// temporary file when baseName is taken: the names RemoveStaleTemporaryFiles
// may remove.
template <typename Char>
bool IsTemporaryFileName(std::basic_string_view<Char> name, std::basic_string_view<Char> baseName) {
  if (name.substr(0, baseName.size()) != baseName)
    return false;
  std::basic_string_view<Char> rest = name.substr(baseName.size());
  int numbers = 0;
  while (!rest.empty() && rest[0] == '.') {
    std::size_t digits = 1;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
      ++digits;
    if (digits == 1)
      return false;
    rest.remove_prefix(digits);
    ++numbers;
  }
  return rest.empty() && (numbers == 0 || numbers == 2);
}

// Whether a seal's temporary file lies beside the file it replaces (POSIX:
// the replace is then a rename on one file system, and a tool in a directory
// its user may not write still seals), or beside the tool, where its user
// expects it, with the input's directory only where the tool's cannot take it
// (Windows).
#if defined(_WIN32)
inline constexpr bool kTemporaryBesideInput = false;
#else
inline constexpr bool kTemporaryBesideInput = true;
#endif

// While path names a temporary file of this run, an interrupt, a termination
// or a hang-up (a console's Ctrl+C, Ctrl+Break or close) removes it before the
// process ends, once InstallInterruptHandlers has run. The real file system's
// CreateNew remembers each file it creates, and a successful Replace or
// PutNew, or the file's removal, forgets it. Several files may be remembered
// at once, from several threads. Kept without heap memory on POSIX, as the
// signal handler reads it.
void RemoveOnInterrupt(const char16_t* path);
void ForgetOnInterrupt(const char16_t* path);

// Sets up what removes the remembered files when the process is ended (POSIX:
// handlers for SIGINT, SIGTERM and SIGHUP, a signal its starter ignored
// staying ignored, and SIGXFSZ ignored so that a write past a file size limit
// fails like any other; Windows: a console control handler). The program
// calls it once, at its start: a library leaves the signals to its host.
void InstallInterruptHandlers();

// Opens path for appending, creating the file if needed, appends the n bytes
// as they are and closes it. Fails when the file cannot be opened; a failed
// write is not reported. Uses no heap memory: the assertion reporter calls it.
Error AppendToFile(const char16_t* path, const void* bytes, std::size_t n);

}  // namespace platform
