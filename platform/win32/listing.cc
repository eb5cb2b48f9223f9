// Win32 directory listing and name comparison, for the wildcards the tool
// expands itself.

#include "platform/listing.h"

#include "platform/win32/long_path.h"
#include "platform/win32/win32.h"

namespace platform {

namespace {

using win32::FullPathName;
using win32::SystemPath;
using win32::W;

// LCMapStringW's locale for upper-casing as the file system does, whatever
// the user's language (the Turkish dotted I stays as it is).
constexpr LCID kInvariantLocale = 0x007F;

}  // namespace

std::vector<std::u16string> FileNamesIn(const std::u16string& directory) {
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(W(SystemPath(directory + u'*')), FindExInfoStandard, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE)
    return names;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      names.emplace_back(reinterpret_cast<const char16_t*>(found.cFileName));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

std::u16string FoldedName(std::u16string_view name) {
  std::u16string source(name);
  if (source.empty() || source.size() > static_cast<std::size_t>(INT_MAX))
    return source;
  // Upper-casing maps each unit to one unit, so the length stays.
  std::u16string folded(source.size(), u'\0');
  int n = static_cast<int>(source.size());
  if (LCMapStringW(kInvariantLocale, LCMAP_UPPERCASE, W(source.data()), n, W(folded.data()), n) !=
      n)
    return source;
  return folded;
}

std::u16string FullPath(const std::u16string& path) {
  return FullPathName(path);
}

std::u16string PathKey(const std::u16string& path) {
  std::u16string key = FoldedName(FullPathName(path));
  if (key.starts_with(u"\\\\?\\UNC\\"))
    key.replace(0, 8, u"\\\\");
  else if (key.starts_with(u"\\\\?\\"))
    key.erase(0, 4);
  return key;
}

}  // namespace platform
