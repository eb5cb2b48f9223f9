// POSIX files and the file system: opening, creating, the atomic replace
// (the open file in file.h, its attributes in attributes.cc, the clean-up on
// a signal in interrupt.cc), and the report file's append.

#include "platform/files.h"

#include "platform/posix/attributes.h"
#include "platform/posix/file.h"
#include "platform/posix/interrupt.h"
#include "platform/posix/output.h"
#include "platform/posix/utf8.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

namespace {

using posix::IdentityOf;
using posix::InterruptsHeld;
using posix::LastCallError;
using posix::PosixFile;
using posix::SameInode;
using posix::ToUtf8;
using posix::WriteAll;

// The directory that holds path: "." when the path has no separator.
std::string ParentDirectory(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

// Flushes the directory, so that a name made or removed in it lasts.
Error SyncDirectory(int dirFd) {
  return fsync(dirFd) == 0 ? Error() : LastCallError();
}

Error SyncParentDirectory(const std::string& path) {
  int fd = open(ParentDirectory(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return LastCallError();
  Error error = SyncDirectory(fd);
  close(fd);
  return error;
}

// The path of the file open at fd, links resolved: what the system itself
// says, or where it cannot, the resolved name when it still leads to the same
// file. Empty when neither works.
std::string RealPathOf(int fd, const std::string& name) {
  char buffer[posix::kLongestPath];
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = readlink(link.c_str(), buffer, sizeof buffer);
  if (n > 0 && static_cast<std::size_t>(n) < sizeof buffer && buffer[0] == '/')
    return std::string(buffer, static_cast<std::size_t>(n));
  char* resolved = realpath(name.c_str(), nullptr);
  if (resolved == nullptr)
    return {};
  std::string path = resolved;
  free(resolved);
  struct stat byName;
  struct stat byFd;
  if (stat(path.c_str(), &byName) != 0 || fstat(fd, &byFd) != 0 || !SameInode(byName, byFd))
    return {};
  return path;
}

// The error of an open of name for reading that just failed: a socket cannot
// be opened at all, and is said to be what it is rather than ENXIO.
Error OpeningError(const std::string& name) {
  Error error = LastCallError();
  struct stat st;
  if (error.Code() == ENXIO && stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    error = Error::Of(ErrorKind::NotRegularFile);
  return error;
}

// Whether anyone but the owner may rename or remove the names in dir: written
// by others and without the sticky bit that keeps each name to its owner.
bool OthersMayRenameIn(const std::string& dir) {
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && (st.st_mode & S_IWOTH) != 0 && (st.st_mode & S_ISVTX) == 0;
}

// The process's umask, read without changing it (umask(2) would, for a moment,
// for every thread); 022 where the system does not say.
mode_t CurrentUmask() {
  FILE* status = fopen("/proc/self/status", "re");
  if (status == nullptr)
    return 022;
  char line[256];
  unsigned mask = 022;
  while (fgets(line, sizeof line, status) != nullptr) {
    if (sscanf(line, "Umask: %o", &mask) == 1)
      break;
  }
  fclose(status);
  return static_cast<mode_t>(mask);
}

// Creates the file at name, new, for its owner alone, and locks it before any
// other run can see it: made unnamed (O_TMPFILE), locked, then given its name,
// which fails if the name is taken. Where the file system or /proc cannot do
// that, created by name and locked at once.
Result<int> CreateLocked(const std::string& name) {
  int fd = open(ParentDirectory(name).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) {
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (flock(fd, LOCK_EX) == 0 &&
        linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return {fd};
    Error error = LastCallError();
    close(fd);
    if (error.Kind() == ErrorKind::FileExists)
      return {-1, error};
  }
  fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0)
    return {-1, LastCallError()};
  flock(fd, LOCK_EX);  // new and ours: nobody else holds it
  return {fd};
}

// Whether st could be a temporary file this user's run left: a regular file
// of ours with no other name.
bool IsOwnLoneFile(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1;
}

// Removes name in the directory at dirFd if it is a temporary file of this
// user that no live run holds: it can be locked, and the name still leads to
// the file locked. True when it was removed.
bool RemoveIfStale(int dirFd, const std::string& name) {
  struct stat byName;
  if (fstatat(dirFd, name.c_str(), &byName, AT_SYMLINK_NOFOLLOW) != 0 || !IsOwnLoneFile(byName))
    return false;
  int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return false;
  PosixFile held(fd);  // closes it, and with it the lock, on every way out
  const struct stat& opened = held.opened();
  if (!IsOwnLoneFile(opened) || !SameInode(opened, byName) || flock(fd, LOCK_EX | LOCK_NB) != 0)
    return false;
  struct stat now;
  if (fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameInode(now, opened))
    return false;
  return unlinkat(dirFd, name.c_str(), 0) == 0;
}

class PosixFileSystem final : public FileSystem {
 public:
  Result<std::unique_ptr<File>> OpenForReading(const std::u16string& path) override {
    // O_NONBLOCK so that a FIFO without a writer does not hang the open.
    std::string name = ToUtf8(path);
    int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      return {nullptr, OpeningError(name)};
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      return {nullptr, Error::Of(ErrorKind::NotRegularFile)};
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return {std::make_unique<PosixFile>(fd, RealPathOf(fd, name))};
  }

  Result<std::unique_ptr<File>> OpenStream(const std::u16string& path) override {
    // Blocking: a FIFO is read once its writer is there, as its reader expects.
    std::string name = ToUtf8(path);
    int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      return {nullptr, OpeningError(name)};
    // A device may never end: only files and pipes are read.
    struct stat st;
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode))) {
      close(fd);
      return {nullptr, Error::Of(ErrorKind::NotRegularFile)};
    }
    // Read, never replaced: its real path is not asked for.
    return {std::make_unique<PosixFile>(fd, st)};
  }

  Result<std::unique_ptr<File>> CreateNew(const std::u16string& path) override {
    std::string name = ToUtf8(path);
    // Where others could swap the name for one of theirs, the file renamed
    // into place could be theirs: such a directory is refused.
    if (OthersMayRenameIn(ParentDirectory(name)))
      return {nullptr, Error::Of(ErrorKind::UnsafeDirectory)};
    // From the moment it exists, an interrupt removes it.
    InterruptsHeld interrupts;
    Result<int> created = CreateLocked(name);
    if (created.Failed())
      return {nullptr, created.error};
    auto file = std::make_unique<PosixFile>(created.value);
    if (Error error = file->HoldLockPastClose(); error.Failed()) {
      unlink(name.c_str());
      return {nullptr, error};
    }
    RemoveOnInterrupt(path.c_str());
    return {std::move(file)};
  }

  Error TakeAttributes(File& temporary, File& original) override {
    auto* temp = dynamic_cast<PosixFile*>(&temporary);
    auto* input = dynamic_cast<PosixFile*>(&original);
    if (temp == nullptr || input == nullptr)
      return Error::System(EINVAL);
    // The replace refuses it; meanwhile the file stays its owner's alone.
    if ((input->opened().st_mode & S_IWUSR) == 0)
      return {};
    return posix::TakeAttributes(temp->fd(), input->opened(), input->fd());
  }

  void RemoveStaleTemporaryFiles(const std::u16string& directory,
                                 std::u16string_view baseName) override {
    std::string dir = ToUtf8(directory);
    // Where others may rename names, the name checked may not be the one removed.
    if (OthersMayRenameIn(dir))
      return;
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr)
      return;
    std::string base = ToUtf8(std::u16string(baseName));
    std::vector<std::string> names;
    while (const dirent* entry = readdir(listing)) {
      if (IsTemporaryFileName<char>(entry->d_name, base))
        names.emplace_back(entry->d_name);
    }
    int dirFd = dirfd(listing);
    bool removed = false;
    for (const std::string& name : names)
      removed = RemoveIfStale(dirFd, name) || removed;
    if (removed)
      SyncDirectory(dirFd);  // tidying up: a name that comes back is removed next time
    closedir(listing);
  }

  Result<ReplaceOutcome> Replace(const std::u16string& source, const FileIdentity& written,
                                 File& original, std::u16string_view) override {
    // The original comes from OpenForReading; the source lies beside it.
    auto* input = dynamic_cast<PosixFile*>(&original);
    if (input == nullptr || input->realPath().empty())
      return Failed(Error::System(EINVAL));
    const std::string& to = input->realPath();
    if ((input->opened().st_mode & S_IWUSR) == 0)
      return Failed(Error::Of(ErrorKind::AccessDenied));  // read-only, as Windows would refuse it
    std::string from = ToUtf8(source);
    // Held open to the end, the file keeps its number: a name that still
    // leads to it leads to the file written.
    int fd = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
      return errno == ELOOP ? Result<ReplaceOutcome>{ReplaceOutcome::SourceChanged}
                            : Failed(LastCallError());
    PosixFile heldOpen(fd);  // closes it on every way out
    struct stat mine;
    if (fstat(fd, &mine) != 0)
      return Failed(LastCallError());
    if (!S_ISREG(mine.st_mode) || !(IdentityOf(mine) == written))
      return {ReplaceOutcome::SourceChanged};

    // The last checks, as close to the rename as they can be.
    struct stat now;
    if (lstat(from.c_str(), &now) != 0 || !SameInode(now, mine))
      return {ReplaceOutcome::SourceChanged};
    if (stat(to.c_str(), &now) != 0 || !(IdentityOf(now) == IdentityOf(input->opened())))
      return {ReplaceOutcome::InputChanged};
    {
      InterruptsHeld interrupts;
      if (rename(from.c_str(), to.c_str()) != 0)
        return Failed(LastCallError());
      ForgetOnInterrupt(source.c_str());
    }
    // Until the directory reaches the disk, a power cut may bring the old name back.
    if (Error error = SyncParentDirectory(to); error.Failed())
      return {ReplaceOutcome::ReplacedUnconfirmed, error};
    return {ReplaceOutcome::Replaced};
  }

  Result<ReplaceOutcome> PutNew(const std::u16string& source, const FileIdentity& written,
                                const std::u16string& target) override {
    std::string from = ToUtf8(source);
    std::string to = ToUtf8(target);
    int fd = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
      return errno == ELOOP ? Result<ReplaceOutcome>{ReplaceOutcome::SourceChanged}
                            : Failed(LastCallError());
    PosixFile heldOpen(fd);
    struct stat mine;
    if (fstat(fd, &mine) != 0)
      return Failed(LastCallError());
    if (!S_ISREG(mine.st_mode) || !(IdentityOf(mine) == written))
      return {ReplaceOutcome::SourceChanged};
    // The mode a new file gets; flushed with it, before the file has its name.
    if (fchmod(fd, 0666 & ~CurrentUmask()) != 0 || fsync(fd) != 0)
      return Failed(LastCallError());
    struct stat now;
    if (lstat(from.c_str(), &now) != 0 || !SameInode(now, mine))
      return {ReplaceOutcome::SourceChanged};
    {
      InterruptsHeld interrupts;
      // A second name, which fails where target exists, then the first gone.
      if (link(from.c_str(), to.c_str()) != 0)
        return Failed(LastCallError());
      unlink(from.c_str());
      ForgetOnInterrupt(source.c_str());
    }
    if (Error error = SyncParentDirectory(to); error.Failed())
      return {ReplaceOutcome::ReplacedUnconfirmed, error};
    return {ReplaceOutcome::Replaced};
  }

  Error Remove(const std::u16string& path) override {
    std::string name = ToUtf8(path);
    if (unlink(name.c_str()) != 0)
      return LastCallError();
    SyncParentDirectory(name);  // the removal is what matters; a failed flush is not its error
    return {};
  }

  bool SameFile(const std::u16string& a, const std::u16string& b) override {
    struct stat sa;
    struct stat sb;
    if (stat(ToUtf8(a).c_str(), &sa) != 0 || stat(ToUtf8(b).c_str(), &sb) != 0)
      return false;
    return SameInode(sa, sb);
  }

 private:
  static Result<ReplaceOutcome> Failed(Error error) { return {ReplaceOutcome::Failed, error}; }
};

}  // namespace

FileSystem& RealFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

namespace {

Result<std::unique_ptr<File>> DuplicateOf(int fd) {
  int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0)
    return {nullptr, LastCallError()};
  return {std::make_unique<PosixFile>(copy)};
}

}  // namespace

Result<std::unique_ptr<File>> StandardInput() {
  return DuplicateOf(STDIN_FILENO);
}

Result<std::unique_ptr<File>> StandardOutput() {
  return DuplicateOf(STDOUT_FILENO);
}

Error AppendToFile(const char16_t* path, const void* bytes, std::size_t n) {
  char name[posix::kLongestPath];
  if (!posix::EncodeWhole(path, name, sizeof name))
    return Error::System(ENAMETOOLONG);
  int fd = open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0)
    return LastCallError();
  WriteAll(fd, bytes, n);
  close(fd);
  return {};
}

}  // namespace platform
