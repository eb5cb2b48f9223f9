// An open file of the POSIX layer, and what the file system's calls ask of
// how a file stands, shared by the file system (files.cc).
#pragma once

#include "platform/files.h"
#include "platform/posix/output.h"
#include "platform/posix/utf8.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace platform::posix {

// The error errno holds for the call that just failed.
inline Error LastCallError() {
  return Error::System(errno);
}

// Seconds and nanoseconds folded into one count of nanoseconds: 1 s and 500000000 ns give
// 1500000000.
inline std::int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Device and inode say which file it is; mtime and ctime make the identity change on a write, and
// on a change of mode or owner too.
inline FileIdentity IdentityOf(const struct stat& st) {
  FileIdentity id;
  id.volume = static_cast<std::uint64_t>(st.st_dev);
  id.index = static_cast<std::uint64_t>(st.st_ino);
  id.size = st.st_size;
  id.modified = Nanoseconds(st.st_mtim);
  id.changed = Nanoseconds(st.st_ctim);
  return id;
}

// Only which file, not how it stands: size and times are not compared.
inline bool SameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Owns m_fd and, once HoldLockPastClose succeeds, m_lockFd; the destructor closes whichever of the
// two is still open.
class PosixFile final : public File {
 public:
  explicit PosixFile(int fd, std::string realPath = {})
      : m_fd(fd), m_realPath(std::move(realPath)) {
    // When fstat fails, m_opened is zeroed rather than left partly filled.
    if (fstat(m_fd, &m_opened) != 0)
      m_opened = {};
  }
  // A file whose status was just taken.
  PosixFile(int fd, const struct stat& opened) : m_fd(fd), m_opened(opened) {}
  ~PosixFile() override {
    if (m_fd >= 0)
      close(m_fd);
    if (m_lockFd >= 0)
      close(m_lockFd);
  }

  // Keeps the lock taken on the file (flock belongs to the open file, which a
  // duplicate shares) until the object goes, past Close.
  Error HoldLockPastClose() {
    // F_DUPFD_CLOEXEC takes the lowest free descriptor number and marks it close-on-exec, so a
    // program started later does not inherit the lock's descriptor.
    m_lockFd = fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    return m_lockFd >= 0 ? Error() : LastCallError();
  }

  Result<std::size_t> Read(void* buffer, std::size_t n) override {
    for (;;) {
      // A read interrupted by a signal is retried; a short count is returned as the system gives
      // it, and 0 means end of file.
      ssize_t got = read(m_fd, buffer, n);
      if (got >= 0)
        return {static_cast<std::size_t>(got)};
      if (errno != EINTR)
        return {0, LastCallError()};
    }
  }

  Error Write(const void* data, std::size_t n) override {
    return WriteAll(m_fd, data, n) ? Error() : LastCallError();
  }

  // lseek returns the new offset, which is 0 exactly when it succeeded.
  Error Rewind() override { return lseek(m_fd, 0, SEEK_SET) == 0 ? Error() : LastCallError(); }

  Result<std::size_t> ReadAt(std::int64_t offset, void* buffer, std::size_t n) override {
    for (;;) {
      ssize_t got = pread(m_fd, buffer, n, static_cast<off_t>(offset));
      if (got >= 0)
        return {static_cast<std::size_t>(got)};
      if (errno != EINTR)
        return {0, LastCallError()};
    }
  }

  Error WriteAt(std::int64_t offset, const void* data, std::size_t n) override {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
      // pwrite may write fewer bytes than asked, so the pointer and offset advance by what went
      // out until all n are written; the file position is left alone.
      ssize_t put = pwrite(m_fd, p, n, static_cast<off_t>(offset));
      if (put < 0) {
        if (errno == EINTR)
          continue;
        return LastCallError();
      }
      p += put;
      offset += put;
      n -= static_cast<std::size_t>(put);
    }
    return {};
  }

  Error Truncate(std::int64_t size) override {
    for (;;) {
      if (ftruncate(m_fd, static_cast<off_t>(size)) == 0)
        return {};
      if (errno != EINTR)
        return LastCallError();
    }
  }

  void StartWriteBack(std::int64_t offset, std::int64_t length) override {
#ifdef __linux__
    // The result is ignored: this only starts writeback without waiting, and Sync does the
    // waiting.
    sync_file_range(m_fd, static_cast<off_t>(offset), static_cast<off_t>(length),
                    SYNC_FILE_RANGE_WRITE);
#else
    (void)offset;
    (void)length;
#endif
  }

  Result<std::int64_t> Size() override {
    struct stat st;
    if (fstat(m_fd, &st) != 0)
      return {-1, LastCallError()};
    return {st.st_size};
  }

  Error Sync() override {
    return fsync(m_fd) == 0 ? Error() : LastCallError();
  }

  Error Close() override {
    if (m_fd < 0)
      return {};
    int fd = m_fd;
    // m_fd is set to -1 before close, so a second Close returns no error and the destructor does
    // not close the number again, even when close failed.
    m_fd = -1;
    return close(fd) == 0 ? Error() : LastCallError();
  }

  Result<FileIdentity> Identify() override {
    // Takes the status now; opened() keeps the status from opening, so comparing the two shows a
    // change since then.
    struct stat st;
    if (fstat(m_fd, &st) != 0)
      return {{}, LastCallError()};
    return {IdentityOf(st)};
  }

  std::u16string RealPath() override {
    // m_realPath holds bytes, converted here; it is empty for a file made with the constructor
    // that takes a status.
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
  // -1 until HoldLockPastClose succeeds.
  int m_lockFd = -1;
  std::string m_realPath;
  struct stat m_opened {};
};

}  // namespace platform::posix
