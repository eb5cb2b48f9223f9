#include "seal/path_parts.h"

#include <cstddef>

#include "platform/paths.h"

std::u16string_view FileNamePart(std::u16string_view path) {
  std::size_t sep = path.rfind(platform::kPathSeparator);
  return sep == std::u16string_view::npos ? path : path.substr(sep + 1);
}

std::u16string ContainingDirectory(std::u16string_view path) {
  std::size_t sep = path.rfind(platform::kPathSeparator);
  if (sep == std::u16string_view::npos)
    return u".";
  return std::u16string(path.substr(0, sep == 0 ? 1 : sep));
}
