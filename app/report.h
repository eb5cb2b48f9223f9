// What the tool says of each file it processed, and the exit code that
// follows from it.
#pragma once

#include <optional>
#include <string>

#include "app/console.h"
#include "app/options.h"
#include "corekit/exit_code.h"
#include "seal/file_seal.h"

// The verdicts a run over a name gathers.
struct NameVerdict {
  bool sealMismatch = false;  // verify mode: a seal did not match
};

// Prints the tool's messages for what became of the file at path, shown as
// displayName, that was processed in mode (opening it succeeded). A seal's
// output is shown as outputName.
void PrintOutcome(Console& console, Mode mode, const FileOutcome& outcome,
                  const std::u16string& path, const std::u16string& displayName,
                  const std::u16string& outputName);

// What the outcome means for the name's run: nothing when it goes on, else
// the exit code that ends it. A seal that does not match is kept in verdict.
std::optional<ExitCode> EndOfOutcome(Mode mode, const FileOutcome& outcome, NameVerdict& verdict);
