// Sealing a file: writing the checksum line and the stored lines to a
// temporary file, then putting it in the input's place, provided the input is
// still the file that was read.
#pragma once

#include <optional>
#include <string>

#include "corekit/exit_code.h"
#include "platform/platform.h"
#include "textfile/text_file.h"

// Seals the file just read through reader at inputPath. The reader stays open
// until the sealed file is in its place. Returns
// nothing when the run goes on with the next file, else the exit code that ends
// the run.
std::optional<ExitCode> RewriteFile(platform::FileSystem& fs, TextFile& reader,
                                    const std::u16string& inputPath,
                                    const std::u16string& displayName, TextEncoding outputKind);
