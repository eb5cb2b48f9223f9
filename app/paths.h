// Paths of the tool: names beside the program and the parts of a path.
#pragma once

#include <string>
#include <string_view>

// The executable's full path, beside which bare names are placed.
void SetProgramPath(std::u16string programPath);

// A name holding a path separator is taken as it stands; a bare name is placed
// in the tool's own directory. False when the result does not fit kMaxPath.
bool ResolveBesideProgram(std::u16string& out, std::u16string_view name);

// Where a file name from the command line points: a name holding a path
// separator is taken as it stands; a bare name lies beside the tool where the
// platform keeps its files there (platform::kBareNamesBesideProgram), else in
// the current directory. False when the result does not fit kMaxPath.
bool ResolveInputName(std::u16string& out, std::u16string_view name);

// What follows the path's last separator: the file's own name.
std::u16string_view FileNamePart(std::u16string_view path);

// The directory that holds what path names, as a path that can be opened: "."
// for a bare name, the root for a name just below it.
std::u16string ContainingDirectory(std::u16string_view path);
