/*
 * Turns paths into full form and, when long, into the "\\?\" form the Win32 file calls take at any
 * length.
 */
#include "platform/win32/long_path.h"

#include "platform/paths.h"
#include "platform/win32/win32.h"

namespace platform::win32 {

namespace {

bool StartsWith(const std::u16string& path, std::u16string_view prefix) {
  return std::u16string_view(path).starts_with(prefix);
}

}  // namespace

std::u16string FullPathName(const std::u16string& path) {
  std::u16string full(kMaxPath, u'\0');
  DWORD n = GetFullPathNameW(W(path), static_cast<DWORD>(full.size()), W(full.data()), nullptr);
  // When the buffer is too short, GetFullPathNameW returns the size needed including the
  // terminator, hence the second try at n + 1.
  if (n >= full.size()) {
    full.resize(n + 1);
    n = GetFullPathNameW(W(path), static_cast<DWORD>(full.size()), W(full.data()), nullptr);
  }
  if (n == 0 || n >= full.size())
    return path;
  full.resize(n);
  return full;
}

std::u16string SystemPath(const std::u16string& path) {
  if (StartsWith(path, u"\\\\?\\") || StartsWith(path, u"\\\\.\\"))
    return path;
  std::u16string full = FullPathName(path);
  // A short path goes back as given, not in full form, so relative names stay relative.
  if (full.size() < kMaxPath || StartsWith(full, u"\\\\?\\") || StartsWith(full, u"\\\\.\\"))
    return path;
  if (StartsWith(full, u"\\\\"))
    return u"\\\\?\\UNC\\" + full.substr(2);
  return u"\\\\?\\" + full;
}

}  // namespace platform::win32
