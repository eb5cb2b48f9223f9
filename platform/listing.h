// A directory's files and how the file system compares names: what the
// Windows build expands wildcards with, since Windows shells pass them on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The names of the files in directory (a path ending in a separator, a drive
// "X:", or empty for the current directory), directories left out, in no set
// order; empty when it cannot be listed. Only where the tool expands wildcards
// (kExpandsWildcards); elsewhere always empty.
std::vector<std::u16string> FileNamesIn(const std::u16string& directory);

// The name upper-cased as the file system compares names: two names that
// fold alike name one file.
std::u16string FoldedName(std::u16string_view name);

// The full path of path, resolved against the current directory as the system
// resolves it; path itself where the system cannot say.
std::u16string FullPath(const std::u16string& path);

// A key that is the same for every spelling of one path: full, folded, and
// without a long-path prefix.
std::u16string PathKey(const std::u16string& path);

}  // namespace platform
