// Where a name from the command line points: beside the program or as it stands.
#pragma once

#include <string>
#include <string_view>

// Whether the tool can work with path: any path shorter than the classic
// limit (platform::kMaxPath); a longer one where the system reaches further
// (platform::kMaxLongPath) and no name in it is longer than a file system
// takes, since such a path could never be formed.
bool FitsPathLimit(std::u16string_view path);

// A name holding a path separator or a drive is taken as it stands; a bare name is placed
// in the directory of programPath (the executable's full path). False when the
// result does not fit (FitsPathLimit).
bool ResolveBesideProgram(std::u16string& out, std::u16string_view programPath,
                          std::u16string_view name);

// Where a file name from the command line points: a name holding a path
// separator is taken as it stands; a bare name lies beside the tool where the
// platform keeps its files there (platform::kBareNamesBesideProgram), else in
// the current directory. False when the result does not fit (FitsPathLimit).
bool ResolveInputName(std::u16string& out, std::u16string_view programPath,
                      std::u16string_view name);
