// POSIX files and the file system: opening, creating, the atomic replace
// that keeps every attribute, removing the temporary file on a signal, and the
// report file's append.

#include "platform/platform.h"

#include "platform/posix/output.h"
#include "platform/posix/utf8.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

namespace posix {

bool WriteAll(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t put = write(fd, p, n);
    if (put < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    p += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace posix

namespace {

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

void SyncParentDirectory(const std::string& path) {
  int fd = open(ParentDirectory(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return;
  fsync(fd);  // best effort: the rename itself already happened atomically
  close(fd);
}

std::int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

FileIdentity IdentityOf(const struct stat& st) {
  FileIdentity id;
  id.volume = static_cast<std::uint64_t>(st.st_dev);
  id.index = static_cast<std::uint64_t>(st.st_ino);
  id.size = st.st_size;
  id.modified = Nanoseconds(st.st_mtim);
  id.changed = Nanoseconds(st.st_ctim);
  return id;
}

bool SameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// ---------------------------------------------------------------------------
// Removing the temporary file when a signal ends the process

char g_interruptPath[posix::kLongestPath];
volatile sig_atomic_t g_hasInterruptPath = 0;

extern "C" void RemoveAndReraise(int signal) {
  int saved = errno;
  if (g_hasInterruptPath)
    unlink(g_interruptPath);
  errno = saved;
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);  // delivered on return, as the process would have ended anyway
}

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

void InstallInterruptHandlers() {
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = RemoveAndReraise;
  sigemptyset(&action.sa_mask);
  for (int signal : kInterrupts)
    sigaddset(&action.sa_mask, signal);
  for (int signal : kInterrupts) {
    struct sigaction old {};
    // A signal ignored by whoever started the tool (nohup) stays ignored.
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
      sigaction(signal, &action, nullptr);
  }
  // Past a file size limit a write fails with EFBIG and is reported like any
  // failed write, instead of the signal ending the process mid-seal.
  signal(SIGXFSZ, SIG_IGN);
}

// Holds back the interrupts while the temporary file's name is being given up,
// so that a handler never removes a name that is no longer ours.
class InterruptsHeld {
 public:
  InterruptsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kInterrupts)
      sigaddset(&set, signal);
    sigprocmask(SIG_BLOCK, &set, &m_old);
  }
  ~InterruptsHeld() { sigprocmask(SIG_SETMASK, &m_old, nullptr); }
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t m_old;
};

// ---------------------------------------------------------------------------

class PosixFile final : public File {
 public:
  explicit PosixFile(int fd, std::string realPath = {})
      : m_fd(fd), m_realPath(std::move(realPath)) {
    if (fstat(m_fd, &m_opened) != 0)
      m_opened = {};
  }
  ~PosixFile() override {
    if (m_fd >= 0)
      close(m_fd);
  }

  std::ptrdiff_t Read(void* buffer, std::size_t n) override {
    for (;;) {
      ssize_t got = read(m_fd, buffer, n);
      if (got >= 0 || errno != EINTR)
        return got;
    }
  }

  bool Write(const void* data, std::size_t n) override { return WriteAll(m_fd, data, n); }

  bool Rewind() override { return lseek(m_fd, 0, SEEK_SET) == 0; }

  std::ptrdiff_t ReadAt(std::int64_t offset, void* buffer, std::size_t n) override {
    for (;;) {
      ssize_t got = pread(m_fd, buffer, n, static_cast<off_t>(offset));
      if (got >= 0 || errno != EINTR)
        return got;
    }
  }

  bool WriteAt(std::int64_t offset, const void* data, std::size_t n) override {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
      ssize_t put = pwrite(m_fd, p, n, static_cast<off_t>(offset));
      if (put < 0) {
        if (errno == EINTR)
          continue;
        return false;
      }
      p += put;
      offset += put;
      n -= static_cast<std::size_t>(put);
    }
    return true;
  }

  bool Truncate(std::int64_t size) override {
    for (;;) {
      if (ftruncate(m_fd, static_cast<off_t>(size)) == 0)
        return true;
      if (errno != EINTR)
        return false;
    }
  }

  void StartWriteBack(std::int64_t offset, std::int64_t length) override {
#ifdef __linux__
    sync_file_range(m_fd, static_cast<off_t>(offset), static_cast<off_t>(length),
                    SYNC_FILE_RANGE_WRITE);
#else
    (void)offset;
    (void)length;
#endif
  }

  std::int64_t Size() override {
    struct stat st;
    if (fstat(m_fd, &st) != 0)
      return -1;
    return st.st_size;
  }

  bool Sync() override {
    return fsync(m_fd) == 0;
  }

  bool Close() override {
    int fd = m_fd;
    m_fd = -1;
    return close(fd) == 0;
  }

  bool Identify(FileIdentity* out) override {
    struct stat st;
    if (fstat(m_fd, &st) != 0)
      return false;
    *out = IdentityOf(st);
    return true;
  }

  std::u16string RealPath() override {
    return posix::FromUtf8(m_realPath);
  }

  int fd() const {
    return m_fd;
  }
  const std::string& realPath() const {
    return m_realPath;
  }
  // How the file stood when it was opened.
  const struct stat& opened() const {
    return m_opened;
  }

 private:
  int m_fd;
  std::string m_realPath;
  struct stat m_opened {};
};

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

// Whether anyone but the owner may rename or remove the names in dir: written
// by others and without the sticky bit that keeps each name to its owner.
bool OthersMayRenameIn(const std::string& dir) {
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && (st.st_mode & S_IWOTH) != 0 && (st.st_mode & S_ISVTX) == 0;
}

bool IsQuietXattrError(int error) {
  // A file system without extended attributes, or a name space only a more
  // privileged process may write (trusted.*, some security.* labels).
  return error == ENOTSUP || error == EOPNOTSUPP || error == EPERM;
}

constexpr char kAccessAclName[] = "system.posix_acl_access";

// Copies every extended attribute of the file at from (the access list among
// them) onto the file at to, and drops an access list to inherited from its
// directory that from does not have.
bool CopyExtendedAttributes(int from, int to) {
  std::vector<char> names;
  for (;;) {
    ssize_t need = flistxattr(from, nullptr, 0);
    if (need < 0)
      return IsQuietXattrError(errno);
    names.resize(static_cast<std::size_t>(need) + 1);
    ssize_t got = flistxattr(from, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE)
      return false;
  }
  bool hasAcl = false;
  std::vector<char> value;
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    hasAcl = hasAcl || std::strcmp(name, kAccessAclName) == 0;
    ssize_t got = -1;
    for (;;) {
      ssize_t need = fgetxattr(from, name, nullptr, 0);
      if (need < 0)
        break;
      value.resize(static_cast<std::size_t>(need) + 1);
      got = fgetxattr(from, name, value.data(), value.size());
      if (got >= 0 || errno != ERANGE)
        break;
    }
    if (got < 0) {
      if (errno == ENODATA || IsQuietXattrError(errno))
        continue;  // gone meanwhile, or not ours to read
      return false;
    }
    if (fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) != 0 &&
        !IsQuietXattrError(errno))
      return false;
  }
  if (!hasAcl && fremovexattr(to, kAccessAclName) != 0 && errno != ENODATA &&
      !IsQuietXattrError(errno))
    return false;
  return true;
}

// Gives the file at fd the owner, group, mode and extended attributes that
// model had. The owner only where permitted (root); a member of the group
// may still set the group. The mode after the owner, since a change of owner
// clears the set-id bits.
bool TakeAttributes(int fd, const struct stat& model, int modelFd) {
  if (fchown(fd, model.st_uid, model.st_gid) != 0) {
    if (errno != EPERM)
      return false;
    if (fchown(fd, static_cast<uid_t>(-1), model.st_gid) != 0 && errno != EPERM)
      return false;
  }
  if (fchmod(fd, model.st_mode & 07777) != 0)
    return false;
  return CopyExtendedAttributes(modelFd, fd);
}

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> OpenForReading(const std::u16string& path) override {
    // O_NONBLOCK so that a FIFO without a writer does not hang the open.
    std::string name = ToUtf8(path);
    int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      // A socket cannot be opened at all; say what it is rather than ENXIO.
      struct stat st;
      if (errno == ENXIO && stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        errno = ErrorNotRegularFile();
      return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      errno = ErrorNotRegularFile();
      return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<PosixFile>(fd, RealPathOf(fd, name));
  }

  std::unique_ptr<File> CreateNew(const std::u16string& path) override {
    std::string name = ToUtf8(path);
    // Where others could swap the name for one of theirs, the file renamed
    // into place could be theirs: such a directory is refused.
    if (OthersMayRenameIn(ParentDirectory(name))) {
      errno = ErrorUnsafeDirectory();
      return nullptr;
    }
    // From the moment it exists, an interrupt removes it.
    InstallInterruptHandlers();
    InterruptsHeld interrupts;
    int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EPERM)
        errno = EACCES;  // EPERM says an unsafe directory here
      return nullptr;
    }
    RemoveOnInterrupt(path.c_str());
    return std::make_unique<PosixFile>(fd);
  }

  ReplaceResult Replace(const std::u16string& source, const FileIdentity& written, File& original,
                        std::u16string_view) override {
    // The original comes from OpenForReading; the source lies beside it.
    auto* input = dynamic_cast<PosixFile*>(&original);
    if (input == nullptr || input->realPath().empty()) {
      errno = EINVAL;
      return ReplaceResult::Failed;
    }
    const std::string& to = input->realPath();
    if ((input->opened().st_mode & S_IWUSR) == 0) {
      errno = EACCES;  // read-only, as Windows would refuse it
      return ReplaceResult::Failed;
    }
    std::string from = ToUtf8(source);
    // Held open to the end, the file keeps its number: a name that still
    // leads to it leads to the file written.
    int fd = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
      return errno == ELOOP ? ReplaceResult::SourceChanged : ReplaceResult::Failed;
    PosixFile heldOpen(fd);  // closes it on every way out
    struct stat mine;
    if (fstat(fd, &mine) != 0)
      return ReplaceResult::Failed;
    if (!S_ISREG(mine.st_mode) || !(IdentityOf(mine) == written))
      return ReplaceResult::SourceChanged;
    if (!TakeAttributes(fd, input->opened(), input->fd()))
      return ReplaceResult::Failed;

    // The last checks, as close to the rename as they can be.
    struct stat now;
    if (lstat(from.c_str(), &now) != 0 || !SameInode(now, mine))
      return ReplaceResult::SourceChanged;
    if (stat(to.c_str(), &now) != 0 || !(IdentityOf(now) == IdentityOf(input->opened())))
      return ReplaceResult::InputChanged;
    {
      InterruptsHeld interrupts;
      if (rename(from.c_str(), to.c_str()) != 0)
        return ReplaceResult::Failed;
      RemoveOnInterrupt(nullptr);
    }
    SyncParentDirectory(to);
    return ReplaceResult::Replaced;
  }

  bool Remove(const std::u16string& path) override { return unlink(ToUtf8(path).c_str()) == 0; }

  bool SameFile(const std::u16string& a, const std::u16string& b) override {
    struct stat sa;
    struct stat sb;
    if (stat(ToUtf8(a).c_str(), &sa) != 0 || stat(ToUtf8(b).c_str(), &sb) != 0)
      return false;
    return SameInode(sa, sb);
  }
};

}  // namespace

FileSystem& RealFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

// The input's directory always takes the temporary file: the replace is then a
// rename on one file system, and a tool in a directory its user may not write
// still seals.
const bool kTemporaryBesideInput = true;

void RemoveOnInterrupt(const char16_t* path) {
  InstallInterruptHandlers();
  g_hasInterruptPath = 0;
  if (path != nullptr && posix::EncodeWhole(path, g_interruptPath, sizeof g_interruptPath))
    g_hasInterruptPath = 1;
}

bool AppendToFile(const char16_t* path, const void* bytes, std::size_t n) {
  char name[posix::kLongestPath];
  if (!posix::EncodeWhole(path, name, sizeof name)) {
    errno = ENAMETOOLONG;
    return false;
  }
  int fd = open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0)
    return false;
  WriteAll(fd, bytes, n);
  close(fd);
  return true;
}

}  // namespace platform
