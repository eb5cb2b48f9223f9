#include "seal/path_parts.h"

#include <cstddef>

#include "platform/paths.h"

namespace {

// The length of a drive "X:" that begins path; 0 when there is none.
std::size_t DrivePrefixLength(std::u16string_view path) {
  if (!platform::kDriveLetters || path.size() < 2 || path[1] != u':')
    return 0;
  char16_t letter = path[0];
  return ((letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z')) ? 2 : 0;
}

// Where the root's separator of a long-form drive path ("\\?\C:\") stands;
// npos for any other path.
std::size_t LongDriveRootSeparator(std::u16string_view path) {
  constexpr std::u16string_view kLongPrefix = u"\\\\?\\";
  if (!platform::kDriveLetters || !path.starts_with(kLongPrefix))
    return std::u16string_view::npos;
  std::size_t drive = DrivePrefixLength(path.substr(kLongPrefix.size()));
  return drive != 0 ? kLongPrefix.size() + drive : std::u16string_view::npos;
}

}  // namespace

std::u16string_view FileNamePart(std::u16string_view path) {
  std::size_t sep = path.find_last_of(platform::kPathSeparators);
  if (sep == std::u16string_view::npos)
    return path.substr(DrivePrefixLength(path));
  return path.substr(sep + 1);
}

std::u16string ContainingDirectory(std::u16string_view path) {
  std::size_t sep = path.find_last_of(platform::kPathSeparators);
  if (sep == std::u16string_view::npos) {
    std::size_t drive = DrivePrefixLength(path);
    return drive != 0 ? std::u16string(path.substr(0, drive)) : u".";
  }
  // A separator that follows nothing but a drive (or nothing) is the root.
  bool root = sep == 0 || sep == DrivePrefixLength(path) || sep == LongDriveRootSeparator(path);
  return std::u16string(path.substr(0, root ? sep + 1 : sep));
}

bool IsBareName(std::u16string_view name) {
  return name.find_first_of(platform::kPathSeparators) == std::u16string_view::npos &&
         DrivePrefixLength(name) == 0;
}
