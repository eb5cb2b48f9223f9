// The parts of a path: the file's own name and the directory that holds it.
// Every separator the system takes counts ("\" and "/" on Windows), and on
// Windows a drive "X:" ends the directory part too.
#pragma once

#include <string>
#include <string_view>

// What follows the path's last separator (or its drive): the file's own name.
std::u16string_view FileNamePart(std::u16string_view path);

// The directory that holds what path names, as a path that can be opened: "."
// for a bare name, the root for a name just below it ("/", "C:\"), the drive
// for a name relative to one ("C:").
std::u16string ContainingDirectory(std::u16string_view path);

// Whether name is a bare file name: no separator and no drive.
bool IsBareName(std::u16string_view name);
