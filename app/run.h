// The tool's command line and its run over one file or a pair of files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

// Runs the tool on its arguments (args[0] is the program) and returns the
// process's exit code, an ExitCode's number. programPath is the executable's
// full path; bare names resolve beside it.
int RunTool(const std::vector<std::u16string>& args, platform::FileSystem& fs,
            const std::u16string& programPath);

// How an 8-bit file is read: once, its lines taken while its kind is learnt
// (the default), or first sniffed whole and then read again line by line. Both
// give the same results byte for byte; tests compare them.
void SetReadingInOnePass(bool onePass);
