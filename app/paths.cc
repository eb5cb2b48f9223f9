#include "app/paths.h"

#include <algorithm>

#include "platform/paths.h"
#include "seal/path_parts.h"

namespace {

// The longest name of one file or directory that a file system takes.
constexpr std::size_t kMaxNameUnits = 255;

bool EveryNameFits(std::u16string_view path) {
  while (!path.empty()) {
    std::size_t sep = path.find_first_of(platform::kPathSeparators);
    if (std::min(sep, path.size()) > kMaxNameUnits)
      return false;
    path.remove_prefix(sep == std::u16string_view::npos ? path.size() : sep + 1);
  }
  return true;
}

}  // namespace

bool FitsPathLimit(std::u16string_view path) {
  if (path.size() < platform::kMaxPath)
    return true;
  return path.size() < platform::kMaxLongPath && EveryNameFits(path);
}

bool ResolveBesideProgram(std::u16string& out, std::u16string_view programPath,
                          std::u16string_view name) {
  if (!IsBareName(name)) {
    out = name;
  } else {
    // The program's path up to and including its last separator; nothing
    // when it has none.
    out = programPath.substr(0, programPath.size() - FileNamePart(programPath).size());
    out += name;
  }
  return FitsPathLimit(out);
}

bool ResolveInputName(std::u16string& out, std::u16string_view programPath,
                      std::u16string_view name) {
  if (platform::kBareNamesBesideProgram)
    return ResolveBesideProgram(out, programPath, name);
  out = name;
  return FitsPathLimit(out);
}
