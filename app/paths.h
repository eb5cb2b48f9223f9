// Where a name from the command line points: beside the program or as it stands.
#pragma once

#include <string>
#include <string_view>

// A name holding a path separator is taken as it stands; a bare name is placed
// in the directory of programPath (the executable's full path). False when the
// result does not fit kMaxPath.
bool ResolveBesideProgram(std::u16string& out, std::u16string_view programPath,
                          std::u16string_view name);

// Where a file name from the command line points: a name holding a path
// separator is taken as it stands; a bare name lies beside the tool where the
// platform keeps its files there (platform::kBareNamesBesideProgram), else in
// the current directory. False when the result does not fit kMaxPath.
bool ResolveInputName(std::u16string& out, std::u16string_view programPath,
                      std::u16string_view name);
