// The per-file report that --report asks for: one line a file, for scripts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/options.h"
#include "seal/file_seal.h"

enum class FileResult {
  Ok,         // verify: the seal matches
  Mismatch,   // verify: the first line is a checksum, another one
  Unsealed,   // verify: the first line is no checksum
  Checked,    // check mode: the checksum was read
  Sealed,     // the file was sealed
  Unchanged,  // the file was sealed already, as it would be, and left alone
  Error,      // the file could not be handled
};

// What a file's outcome in mode comes to.
FileResult ResultOf(Mode mode, const FileOutcome& outcome);

// Why a file could not be handled, for "iniseal: NAME: reason" on standard
// error, with the system's own words for its error number. path is the file's
// resolved path.
std::u16string ReasonOf(const FileOutcome& outcome, const std::u16string& path);

// The report's line for a file, with its line end: "STATUS CHECKSUM NAME" (a
// name holding a backslash or a line end escaped, and the line then begun
// with a backslash), or the same as a JSON object.
std::u16string ReportLine(ReportFormat format, std::u16string_view name, FileResult result,
                          std::uint32_t checksum, std::u16string_view reason);
