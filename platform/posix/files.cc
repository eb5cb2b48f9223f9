// POSIX files and the file system: opening, creating, the atomic replace
// (across file systems too) and the report file's append.

#include "platform/platform.h"

#include "platform/posix/output.h"
#include "platform/posix/utf8.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>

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

class PosixFile final : public File {
 public:
  explicit PosixFile(int fd) : m_fd(fd) {}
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

  std::int64_t Size() override {
    struct stat st;
    if (fstat(m_fd, &st) != 0)
      return -1;
    return st.st_size;
  }

  bool Sync() override { return fsync(m_fd) == 0; }

  bool Close() override {
    int fd = m_fd;
    m_fd = -1;
    return close(fd) == 0;
  }

 private:
  int m_fd;
};

// Copies source into a new file beside target, named siblingName and a number,
// and renames that into place, for a source on another file system than target.
bool ReplaceAcrossFileSystems(const std::string& source, const std::string& target,
                              const struct stat& targetStat, const std::string& siblingName) {
  int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0)
    return false;
  std::string dir = ParentDirectory(target);
  std::string temp;
  int out = -1;
  for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
    temp = dir + "/" + siblingName + "." + std::to_string(getpid()) + "." + std::to_string(attempt);
    out = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0 && errno != EEXIST)
      break;
  }
  if (out < 0) {
    int e = errno;
    close(in);
    errno = e;
    return false;
  }
  PosixFile reader(in);
  PosixFile writer(out);
  bool ok = true;
  static constexpr std::size_t kChunk = 1 << 20;
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  for (;;) {
    std::ptrdiff_t got = reader.Read(buffer.get(), kChunk);
    if (got < 0)
      ok = false;
    if (got <= 0)
      break;
    if (!writer.Write(buffer.get(), static_cast<std::size_t>(got))) {
      ok = false;
      break;
    }
  }
  ok = ok && fchmod(out, targetStat.st_mode & 07777) == 0;
  if (ok && fchown(out, targetStat.st_uid, targetStat.st_gid) != 0 && errno != EPERM)
    ok = false;
  ok = ok && writer.Sync();
  ok = writer.Close() && ok;
  ok = ok && rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    int e = errno;
    unlink(temp.c_str());
    errno = e;
    return false;
  }
  unlink(source.c_str());
  return true;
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
    return std::make_unique<PosixFile>(fd);
  }

  std::unique_ptr<File> CreateNew(const std::u16string& path) override {
    int fd = open(ToUtf8(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
      return nullptr;
    return std::make_unique<PosixFile>(fd);
  }

  bool Replace(const std::u16string& source, const std::u16string& target,
               std::u16string_view siblingName) override {
    std::string from = ToUtf8(source);
    char* resolved = realpath(ToUtf8(target).c_str(), nullptr);
    if (resolved == nullptr)
      return false;
    std::string to = resolved;
    free(resolved);
    struct stat st;
    if (stat(to.c_str(), &st) != 0)
      return false;
    if ((st.st_mode & S_IWUSR) == 0) {
      errno = EACCES;  // read-only, as Windows would refuse it
      return false;
    }
    if (chmod(from.c_str(), st.st_mode & 07777) != 0)
      return false;
    if (chown(from.c_str(), st.st_uid, st.st_gid) != 0 && errno != EPERM)
      return false;
    if (rename(from.c_str(), to.c_str()) != 0) {
      if (errno != EXDEV)
        return false;
      if (!ReplaceAcrossFileSystems(from, to, st, ToUtf8(siblingName)))
        return false;
    }
    SyncParentDirectory(to);
    return true;
  }

  bool Remove(const std::u16string& path) override { return unlink(ToUtf8(path).c_str()) == 0; }

  bool SameFile(const std::u16string& a, const std::u16string& b) override {
    struct stat sa;
    struct stat sb;
    if (stat(ToUtf8(a).c_str(), &sa) != 0 || stat(ToUtf8(b).c_str(), &sb) != 0)
      return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }
};

}  // namespace

FileSystem& RealFileSystem() {
  static PosixFileSystem fs;
  return fs;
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
