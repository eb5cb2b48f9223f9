// POSIX paths: command-line arguments as UTF-8, the
// executable's own path and the temporary directory.

#include "platform/paths.h"

#include "platform/overrides.h"
#include "platform/posix/utf8.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace platform {

using posix::DecodeWhole;
using posix::FromUtf8;
using posix::kLongestPath;
using posix::ToUtf8;

std::u16string DecodeArgument(const char* arg) {
  return FromUtf8(arg);
}

std::u16string CurrentDirectory() {
  // With a null buffer and zero size, getcwd allocates one as long as needed, freed below; on
  // failure the directory is empty.
  char* path = getcwd(nullptr, 0);
  if (path == nullptr)
    return {};
  std::u16string directory = FromUtf8(path);
  free(path);
  return directory;
}

std::u16string ExecutablePath() {
  char16_t path[kLongestPath];
  return std::u16string(path, ExecutablePath(path, kLongestPath));
}

std::u16string TempDirectory() {
  char16_t path[kLongestPath];
  return std::u16string(path, TempDirectory(path, kLongestPath));
}

std::size_t ExecutablePath(char16_t* out, std::size_t cap) {
  if (detail::TestOverrides().hasExecutablePath)
    return detail::CopyWhole(detail::TestOverrides().executablePath, out, cap);
  char bytes[kLongestPath];
  ssize_t n = readlink("/proc/self/exe", bytes, sizeof bytes);
  // readlink writes no NUL, and a result that fills the buffer may be cut short, so that counts as
  // a failure.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof bytes)
    return detail::CopyWhole({}, out, cap);
  return DecodeWhole(bytes, static_cast<std::size_t>(n), out, cap);
}

std::size_t TempDirectory(char16_t* out, std::size_t cap) {
  if (detail::TestOverrides().hasTempDirectory)
    return detail::CopyWhole(detail::TestOverrides().tempDirectory, out, cap);
  const char* dir = getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0')
    dir = "/tmp";
  char bytes[kLongestPath];
  // Two bytes are kept spare for the slash added below; a TMPDIR longer than that gives an empty
  // result rather than a cut one.
  std::size_t n = strnlen(dir, sizeof bytes - 2);
  if (dir[n] != '\0')
    return detail::CopyWhole({}, out, cap);
  std::memcpy(bytes, dir, n);
  // n is at least 1 here, since an empty TMPDIR became /tmp; e.g. /var/tmp (8 bytes) becomes
  // /var/tmp/ (9).
  if (bytes[n - 1] != '/')
    bytes[n++] = '/';
  return DecodeWhole(bytes, n, out, cap);
}

}  // namespace platform
