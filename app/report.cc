/*
 * Turns the outcome of one file into the tool's console messages and decides whether the run goes
 * on. PrintOutcome chooses a message by the outcome's status. It leaves a file read whole to
 * PrintDone, which prints by mode: the checksum alone, the checksum with a verdict on the first
 * line as a seal, or the checksum with where the output went. EndOfOutcome maps the same outcome
 * to an exit code that ends the run, or to none, and records a failed verification in the
 * NameVerdict it is given.
 */
#include "app/report.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "seal/file_seal.h"
#include "seal/seal_line.h"
#include "seal/sealed_file.h"

namespace {

// Prints the checksum and whether firstLine seals it.
void ReportSeal(Console& console, std::u16string_view firstLine, std::uint32_t checksum,
                const std::u16string& displayName) {
  console.PrintChecksum(checksum, displayName);
  // A first line that does not parse as a seal gives no value, and this is told apart from a seal
  // that holds another checksum.
  std::optional<std::uint32_t> sealed = ParseSealLine(firstLine);
  if (!sealed) {
    console.PrintMessage(u"Seal does not match: %s (its first line is no checksum)\n",
                         displayName.c_str());
  } else if (*sealed != checksum) {
    console.PrintMessage(u"Seal does not match: %s\n", displayName.c_str());
  } else {
    console.PrintMessage(u"Seal matches: %s\n", displayName.c_str());
  }
}

// The beginning of a dropped first line as a note shows it: controls, which
// a terminal might act on, as "?".
std::u16string DroppedLineExcerpt(std::u16string_view line) {
  constexpr std::size_t kShown = 40;
  std::u16string excerpt;
  for (std::size_t i = 0; i < line.size() && i < kShown; ++i)
    excerpt += (line[i] < 0x20 || line[i] == 0x7F) ? u'?' : line[i];
  // Past 40 units the excerpt is cut, and a high surrogate at its end is dropped so that no half
  // character is shown. For example, a 50-unit line whose 40th unit is a high surrogate shows 39
  // units and then "...".
  if (line.size() > kShown) {
    if (excerpt.back() >= 0xD800 && excerpt.back() <= 0xDBFF)
      excerpt.pop_back();
    excerpt += u"...";
  }
  return excerpt;
}

void ReportReadFault(Console& console, const FileOutcome& outcome,
                     const std::u16string& displayName) {
  // Each named fault gets its own wording, and any other fault prints outcome.error as a number.
  switch (outcome.fault) {
    case ReadFault::ZeroCharacter:
      console.PrintMessage(u"Cannot read %s: it holds a zero character, which would be lost\n",
                           displayName.c_str());
      break;
    case ReadFault::IllFormed:
      console.PrintMessage(
          u"Cannot read %s: it holds text that is not valid in its encoding, which would "
          u"be lost\n",
          displayName.c_str());
      break;
    case ReadFault::OddLength:
      console.PrintMessage(u"Cannot read %s: its UTF-16 text ends in half a character\n",
                           displayName.c_str());
      break;
    default:
      console.PrintMessage(u"Cannot read %s, e=%d\n", displayName.c_str(), outcome.error);
      break;
  }
}

// A file read whole: the result of its mode.
void PrintDone(Console& console, Mode mode, const FileOutcome& outcome,
               const std::u16string& displayName, const std::u16string& outputName) {
  // Check and Verify print all they need and return, so only Update goes on to the lines below.
  switch (mode) {
    case Mode::Check:
      console.PrintChecksum(outcome.checksum, displayName);
      return;
    case Mode::Verify:
      ReportSeal(console, outcome.firstLine, outcome.checksum, displayName);
      return;
    case Mode::Update:
      break;
  }
  console.PrintChecksum(outcome.checksum, displayName);
  console.PrintMessage(u"Output is in file: %s\n", outputName.c_str());
  // The note comes only when the first line was not kept and held no checksum. A first line that
  // already held a checksum is replaced without a note.
  if (!outcome.firstLineKept && !ParseSealLine(outcome.firstLine)) {
    console.PrintNote(u"Note: the first line of %s is no checksum and was replaced: %s\n",
                      displayName.c_str(), DroppedLineExcerpt(outcome.firstLine).c_str());
  }
}

}  // namespace

void PrintOutcome(Console& console, Mode mode, const FileOutcome& outcome,
                  const std::u16string& path, const std::u16string& displayName,
                  const std::u16string& outputName) {
  const char16_t* name = displayName.c_str();
  switch (outcome.status) {
    case FileStatus::Done:
      PrintDone(console, mode, outcome, displayName, outputName);
      break;
    // For a single file the message has no line end, and the number shown is the value of
    // ExitCode::NoLine.
    case FileStatus::NoLine:
      // With several files the next message must not run on.
      console.PrintMessage(
          console.NamedResults() ? u"Cannot read %s (%d)\n" : u"Cannot read %s (%d)", name,
          static_cast<int>(ExitCode::NoLine));
      break;
    case FileStatus::Unreadable:
      ReportReadFault(console, outcome, displayName);
      break;
    case FileStatus::CrOnlyLines:
      console.PrintMessage(u"Cannot read %s: its lines end in CR alone, which would be lost\n",
                           name);
      break;
    case FileStatus::OutOfMemory:
      // With one name the message has always left the name out.
      console.PrintMessage(console.NamedResults()
                               ? u"Out of memory: %s is too large to seal\n"
                               : u"Out of memory: the file is too large to seal\n",
                           name);
      break;
    case FileStatus::InputIsTemporary:
      console.PrintMessage(u"Cannot seal %s: it is the tool's temporary file\n", name);
      break;
    case FileStatus::UnsafeDirectory:
      console.PrintMessage(
          u"Cannot seal %s: others may rename files in its directory, which lacks the "
          u"sticky bit\n",
          name);
      break;
    case FileStatus::CreateFailed:
      // This message names kTempName rather than outcome.tempPath.
      console.PrintMessage(u"Cannot open output file %s\n", std::u16string(kTempName).c_str());
      break;
    case FileStatus::WriteFailed:
      console.PrintMessage(u"Error writing %s, e=%d\n", outcome.tempPath.c_str(), outcome.error);
      break;
    case FileStatus::InputChanged:
      console.PrintMessage(
          u"Cannot seal %s: it changed while it was being sealed, and was not replaced\n", name);
      break;
    case FileStatus::TempChanged:
      console.PrintMessage(
          u"Cannot seal %s: another program changed its temporary file %s, and it was "
          u"not replaced\n",
          name, outcome.tempPath.c_str());
      break;
    case FileStatus::ReplaceFailed:
      console.PrintMessage(u"Error renaming %s to %s, e=%d\n", outcome.tempPath.c_str(),
                           path.c_str(), outcome.error);
      break;
    case FileStatus::Unconfirmed:
      // The new content is in place; a power cut may still bring the old back.
      console.PrintChecksum(outcome.checksum, displayName);
      // This warning follows the same checksum line that a success prints.
      console.PrintMessage(u"Sealed %s, but it could not be confirmed on disk, e=%d\n", name,
                           outcome.error);
      break;
    case FileStatus::OpenFailed:
    case FileStatus::NotRegularFile:
      // The run says these itself: what follows depends on the pair.
      break;
  }
}

// Returns nothing while the run should go on. In check mode, a file read whole gives Success. In
// verify mode, a mismatched seal is only recorded in verdict, and nothing is returned.
std::optional<ExitCode> EndOfOutcome(Mode mode, const FileOutcome& outcome, NameVerdict& verdict) {
  switch (outcome.status) {
    case FileStatus::Done:
      if (mode == Mode::Check)
        return ExitCode::Success;  // the pair's second file is not read
      if (mode == Mode::Verify && !SealMatches(outcome))
        verdict.sealMismatch = true;
      return std::nullopt;  // the run goes on
    case FileStatus::NoLine:
      return ExitCode::NoLine;
    default:
      // Every other status gives Failure, including Unconfirmed and ReplaceFailed.
      return ExitCode::Failure;
  }
}
