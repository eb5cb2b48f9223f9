// Win32 paths: command-line arguments given as UTF-8, the
// executable's own path and the temporary directory.

#include "platform/paths.h"

#include "platform/overrides.h"
#include "platform/win32/text.h"
#include "platform/win32/win32.h"

#include <algorithm>
#include <string>

namespace platform {

namespace {

using win32::kMaxPiece;
using win32::W;

// Fills out through a path call that returns the length it wrote, or room or
// more when out is too small for the whole path; out stays empty then.
template <typename PathCall>
std::size_t FillWhole(char16_t* out, std::size_t cap, PathCall call) {
  if (cap == 0)
    return 0;
  DWORD room = static_cast<DWORD>(std::min<std::size_t>(cap, 32768));
  DWORD n = call(W(out), room);
  if (n >= room)
    n = 0;
  out[n] = 0;
  return n;
}

// The longest path Windows knows, in units.
constexpr std::size_t kLongestPath = 32768;

}  // namespace

std::u16string CurrentDirectory() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0)
    return {};
  std::u16string directory(n, u'\0');
  n = GetCurrentDirectoryW(n, reinterpret_cast<wchar_t*>(directory.data()));
  directory.resize(n);
  return directory;
}

std::u16string ExecutablePath() {
  std::u16string path(kLongestPath, u'\0');
  path.resize(ExecutablePath(path.data(), path.size()));
  return path;
}

std::u16string TempDirectory() {
  std::u16string path(kLongestPath, u'\0');
  path.resize(TempDirectory(path.data(), path.size()));
  return path;
}

std::size_t ExecutablePath(char16_t* out, std::size_t cap) {
  if (detail::TestOverrides().hasExecutablePath)
    return detail::CopyWhole(detail::TestOverrides().executablePath, out, cap);
  return FillWhole(out, cap, [](wchar_t* buffer, DWORD room) {
    return GetModuleFileNameW(nullptr, buffer, room);
  });
}

std::size_t TempDirectory(char16_t* out, std::size_t cap) {
  if (detail::TestOverrides().hasTempDirectory)
    return detail::CopyWhole(detail::TestOverrides().tempDirectory, out, cap);
  return FillWhole(out, cap,
                   [](wchar_t* buffer, DWORD room) { return GetTempPathW(room, buffer); });
}

}  // namespace platform
