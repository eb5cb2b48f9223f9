// The shell has expanded wildcards before the tool starts: nothing is listed,
// and a name is compared as the bytes it is.

#include "platform/listing.h"

namespace platform {

std::vector<std::u16string> FileNamesIn(const std::u16string&) {
  return {};
}

std::u16string FoldedName(std::u16string_view name) {
  return std::u16string(name);
}

std::u16string FullPath(const std::u16string& path) {
  return path;
}

std::u16string PathKey(const std::u16string& path) {
  return path;
}

}  // namespace platform
