/*
 * Turns what became of a file into its report: ResultOf picks the result from the mode and the
 * outcome, ReasonOf words a failure, and ReportLine formats one line as plain text or as a JSON
 * object. StatusWord, Hex, EscapeName and JsonString are the helpers ReportLine builds that line
 * from.
 */
#include "app/result_lines.h"

#include <optional>

#include "platform/errors.h"
#include "seal/seal_line.h"
#include "seal/sealed_file.h"

namespace {

// Any value not listed, like Error itself, falls through to "ERROR".
std::u16string_view StatusWord(FileResult result) {
  switch (result) {
    case FileResult::Ok:
      return u"OK";
    case FileResult::Mismatch:
      return u"MISMATCH";
    case FileResult::Unsealed:
      return u"UNSEALED";
    case FileResult::Checked:
      return u"CHECKED";
    case FileResult::Sealed:
      return u"SEALED";
    case FileResult::Unchanged:
      return u"UNCHANGED";
    case FileResult::Error:
      break;
  }
  return u"ERROR";
}

// The checksum as its seal line writes it, without the line end.
std::u16string Hex(std::uint32_t value) {
  // The last two characters, the line end, are cut off, and each remaining byte is widened as it
  // stands to one char16_t.
  std::string line = SealLineText(value);
  return std::u16string(line.begin(), line.end() - 2);
}

std::u16string WithError(std::u16string_view what, int code) {
  std::u16string reason(what);
  reason += u": ";
  reason += platform::ErrorText(code);
  return reason;
}

// Any fault not named here, such as a plain read error, gets the system's own words for
// outcome.error.
std::u16string ReadFaultReason(const FileOutcome& outcome) {
  switch (outcome.fault) {
    case ReadFault::ZeroCharacter:
      return u"it holds a zero character, which would be lost";
    case ReadFault::IllFormed:
      return u"it holds text that is not valid in its encoding, which would be lost";
    case ReadFault::OddLength:
      return u"its UTF-16 text ends in half a character";
    default:
      return WithError(u"cannot read it", outcome.error);
  }
}

// The name as sha256sum writes it: a backslash, a line feed and a carriage
// return escaped; true when any was.
bool EscapeName(std::u16string_view name, std::u16string& out) {
  // For example, "a\b" becomes "a\\b" and a line feed becomes "\n", and the call returns true.
  // ReportLine then begins the line with a backslash.
  bool escaped = false;
  for (char16_t c : name) {
    if (c == u'\\' || c == u'\n' || c == u'\r') {
      out += u'\\';
      out += c == u'\\' ? u'\\' : (c == u'\n' ? u'n' : u'r');
      escaped = true;
    } else {
      out += c;
    }
  }
  return escaped;
}

// A JSON string: quotes, backslashes and controls escaped; a lone surrogate
// (a byte of a name that is not UTF-8) as its \u escape, as JSON allows.
std::u16string JsonString(std::u16string_view text) {
  std::u16string out = u"\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    // A surrogate counts as paired when its partner sits right beside it: a high one before a low
    // one, or a low one after a high one. A pair is copied as it is, while a lone one is escaped.
    bool high = c >= 0xD800 && c <= 0xDBFF;
    bool low = c >= 0xDC00 && c <= 0xDFFF;
    bool paired = (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ||
                  (low && i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF);
    if (c == u'"' || c == u'\\') {
      out += u'\\';
      out += c;
    } else if (c < 0x20 || ((high || low) && !paired)) {
      out += u"\\u";
      for (int shift = 12; shift >= 0; shift -= 4)
        out += u"0123456789abcdef"[(c >> shift) & 15];
    } else {
      out += c;
    }
  }
  out += u'"';
  return out;
}

}  // namespace

// Any status but Done is an Error, whatever the mode.
FileResult ResultOf(Mode mode, const FileOutcome& outcome) {
  if (outcome.status != FileStatus::Done)
    return FileResult::Error;
  switch (mode) {
    case Mode::Check:
      return FileResult::Checked;
    case Mode::Verify:
      // A first line that does not parse as a seal line is Unsealed before any checksum is
      // compared.
      if (!ParseSealLine(outcome.firstLine))
        return FileResult::Unsealed;
      return SealMatches(outcome) ? FileResult::Ok : FileResult::Mismatch;
    case Mode::Update:
      break;
  }
  // Update mode ends here, and so does any mode value the switch does not list.
  return outcome.unchanged ? FileResult::Unchanged : FileResult::Sealed;
}

// Done gives an empty reason, which ReportLine's JSON form writes as null.
std::u16string ReasonOf(const FileOutcome& outcome, const std::u16string& path) {
  switch (outcome.status) {
    case FileStatus::Done:
      return {};
    case FileStatus::OpenFailed:
      return WithError(u"cannot open it", outcome.error);
    case FileStatus::NotRegularFile:
      return u"not a regular file";
    case FileStatus::NoLine:
      return u"it holds no line";
    case FileStatus::Unreadable:
      return ReadFaultReason(outcome);
    case FileStatus::CrOnlyLines:
      return u"its lines end in CR alone, which would be lost";
    case FileStatus::OutOfMemory:
      return u"out of memory: it is too large to seal";
    case FileStatus::InputIsTemporary:
      return u"it is the tool's temporary file";
    case FileStatus::UnsafeDirectory:
      return u"others may rename files in its directory, which lacks the sticky bit";
    case FileStatus::CreateFailed:
      return u"cannot create the temporary file " + std::u16string(kTempName);
    case FileStatus::WriteFailed:
      // An empty tempPath means no temporary file was involved, so the failed write was to the
      // output stream itself.
      return WithError(outcome.tempPath.empty() ? u"cannot write the output"
                                                : u"cannot write " + outcome.tempPath,
                       outcome.error);
    case FileStatus::InputChanged:
      return u"it changed while it was being sealed, and was not replaced";
    case FileStatus::TempChanged:
      return u"another program changed its temporary file " + outcome.tempPath +
             u", and it was not replaced";
    case FileStatus::ReplaceFailed:
      return WithError(u"cannot rename " + outcome.tempPath + u" to " + path, outcome.error);
    case FileStatus::Unconfirmed:
      return WithError(u"sealed, but it could not be confirmed on disk", outcome.error);
  }
  // A status the switch does not list gives no reason.
  return {};
}

std::u16string ReportLine(ReportFormat format, std::u16string_view name, FileResult result,
                          std::uint32_t checksum, std::u16string_view reason) {
  // Every result but Error carries a checksum. Without one, the text form writes "-" and the JSON
  // form writes null.
  bool hasChecksum = result != FileResult::Error;
  if (format == ReportFormat::Json) {
    std::u16string line = u"{\"name\": " + JsonString(name) + u", \"status\": \"";
    line += StatusWord(result);
    line += u"\", \"checksum\": ";
    if (hasChecksum) {
      line += u'"';
      line += Hex(checksum);
      line += u'"';
    } else {
      line += u"null";
    }
    line += u", \"error\": ";
    line += reason.empty() ? u"null" : JsonString(reason);
    line += u"}\n";
    return line;
  }
  std::u16string escaped;
  // The leading backslash tells a reader that the name on this line is escaped.
  std::u16string line = EscapeName(name, escaped) ? u"\\" : u"";
  line += StatusWord(result);
  line += u' ';
  line += hasChecksum ? Hex(checksum) : u"-";
  line += u' ';
  line += escaped;
  line += u'\n';
  return line;
}
