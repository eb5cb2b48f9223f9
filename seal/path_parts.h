// The parts of a path: the file's own name and the directory that holds it.
#pragma once

#include <string>
#include <string_view>

// What follows the path's last separator: the file's own name.
std::u16string_view FileNamePart(std::u16string_view path);

// The directory that holds what path names, as a path that can be opened: "."
// for a bare name, the root for a name just below it.
std::u16string ContainingDirectory(std::u16string_view path);
