// The tool's command line and its run over one file or a pair of files.
#pragma once

#include <string>
#include <vector>

#include "platform/files.h"
#include "seal/file_seal.h"

// Runs the tool on its arguments (args[0] is the program) and returns the
// process's exit code, an ExitCode's number. programPath is the executable's
// full path; bare names resolve beside it where the platform keeps them there.
// settings are how each file is processed (tests shrink its sizes); the run
// fills in where the temporary file may lie.
int RunTool(const std::vector<std::u16string>& args, platform::FileSystem& fs,
            const std::u16string& programPath, const SealSettings& settings = {});
