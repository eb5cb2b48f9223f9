// Sealing a file: writing the checksum line and the stored lines to a
// temporary file beside the tool, then putting it in the input's place.
#pragma once

#include <optional>
#include <string>

#include "corekit/exit_code.h"
#include "platform/platform.h"
#include "textfile/text_file.h"

// Seals the file just read through reader (still open) at inputPath. Returns
// nothing when the run goes on with the next file, else the exit code that ends
// the run.
std::optional<ExitCode> RewriteFile(platform::FileSystem& fs, TextFile& reader,
                                    const std::u16string& inputPath,
                                    const std::u16string& displayName, TextEncoding outputKind);
