#include "seal/file_seal.h"

#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "seal/line_rules.h"
#include "seal/line_store.h"
#include "seal/pair.h"
#include "seal/path_parts.h"
#include "textfile/convert.h"

namespace {

// An outcome that is status alone, with the error that led to it.
FileOutcome OutcomeOf(FileStatus status, int error = 0) {
  FileOutcome outcome;
  outcome.status = status;
  outcome.error = error;
  return outcome;
}

// Takes the lines of an 8-bit file as their bytes while the reader learns the
// file's kind: the first is kept, the others are absorbed as
// AbsorbLinesOneByOne absorbs them.
class LineTaker final : public LineSink {
 public:
  explicit LineTaker(LineStore& store) : m_store(store) {}

  void TakeLine(std::string_view bytes) override {
    if (!m_firstLine) {
      m_firstLine.emplace(bytes);
      return;
    }
    std::string_view rest = bytes.substr(SkippedLeadingLength(bytes));
    m_store.AbsorbLineBytes(rest, IsCounted(rest));
  }
  const std::optional<std::string>& FirstLine() const { return m_firstLine; }

 private:
  LineStore& m_store;
  std::optional<std::string> m_firstLine;
};

// One file's processing, and everything it owns, in the order it is needed:
// the reader stays open until the sealed file is in its place, and the line
// store, destroyed first, makes the sealed file stop reading its blocks
// before they are freed.
class FileJob {
 public:
  FileJob(platform::FileSystem& fs, std::unique_ptr<platform::File> stream,
          const std::u16string& path, FileAction action, const SealSettings& settings)
      : m_action(action),
        m_name(FileNamePart(path)),
        m_reader(std::move(stream)),
        m_sealed(fs, *m_reader.Stream(), path, settings.sealedFile),
        m_store(LineStoreSettings{.storeLines = action == FileAction::Seal,
                                  .firstBlockBytes = settings.firstBlockBytes},
                action == FileAction::Seal ? &m_sealed : nullptr),
        m_readInOnePass(settings.readInOnePass) {}

  FileOutcome Run();

 private:
  FileOutcome Read();
  bool ReadInOnePass(std::optional<std::u16string>* firstLine);
  void AbsorbLinesOneByOne(TextEncoding sniffed, unsigned codePage);
  FileOutcome Unreadable() const;
  FileOutcome RewriteFile(FileOutcome read, TextEncoding outputKind);

  FileAction m_action;
  std::u16string m_name;
  TextFile m_reader;
  SealedFile m_sealed;
  LineStore m_store;
  bool m_readInOnePass;
};

FileOutcome FileJob::Run() {
  try {
    return Read();
  } catch (const std::bad_alloc&) {
    return OutcomeOf(FileStatus::OutOfMemory);
  }
}

// Reads an 8-bit file once: its lines are absorbed while its kind is learnt,
// and its first line is kept in *firstLine (none when it has no line). False
// when the file must be read line by line instead, or a fault stops it.
bool FileJob::ReadInOnePass(std::optional<std::u16string>* firstLine) {
  if (!m_readInOnePass)
    return false;
  LineTaker taker(m_store);
  std::optional<TextEncoding> forced = ForcedEncodingFor(m_name);
  if (!m_reader.ReadLinesInOnePass(
          taker, forced ? std::optional<unsigned>(NarrowCodePageOf(*forced)) : std::nullopt)) {
    m_store.ResetLines();  // forgets what was absorbed
    return false;
  }
  if (const std::optional<std::string>& first = taker.FirstLine()) {
    // The lines' bytes are their text in the kind's own code page.
    firstLine->emplace();
    ToWide(first->data(), first->size(), NarrowCodePageOf(m_reader.GetEncoding()), **firstLine);
  }
  return true;
}

// Absorbs the lines after the first one by one, as the reader delivers them.
void FileJob::AbsorbLinesOneByOne(TextEncoding sniffed, unsigned codePage) {
  // Wide text the ANSI code page lacks is written by best fit, which turns some
  // blanks and semicolons (U+2003, U+037E) into " " and ";". Lines are taken as
  // they will be written, so that the sealed file's checksum is that of its own
  // lines as a reader of it finds them.
  bool bestFit = codePage == platform::kAnsiCodePage && sniffed != TextEncoding::Ascii &&
                 sniffed != TextEncoding::Ansi;
  std::string narrow;
  std::u16string line;
  std::string_view ascii;
  for (;;) {
    // Most lines are plain ASCII, the same in every code page: they are taken
    // as bytes, without the way through UTF-16.
    if (m_reader.ReadAsciiLine(&ascii)) {
      std::string_view rest = ascii.substr(SkippedLeadingLength(ascii));
      m_store.AbsorbLineBytes(rest, IsCounted(rest));
      continue;
    }
    if (!m_reader.ReadLine(line))
      break;
    std::u16string_view wide = line;
    std::size_t skip = SkippedLeadingLength(wide);
    // Only a character the code page lacks can turn into a blank or ";".
    if (bestFit && skip < line.size() && line[skip] >= 0x80) {
      ToNarrow(line, codePage, narrow);
      ToWide(narrow.data(), narrow.size(), codePage, line);
      wide = line;
      skip = SkippedLeadingLength(wide);
    }
    std::u16string_view rest = wide.substr(skip);
    m_store.AbsorbLine(rest, IsCounted(rest));
  }
}

FileOutcome FileJob::Unreadable() const {
  FileOutcome outcome = OutcomeOf(FileStatus::Unreadable, m_reader.ErrorCode());
  outcome.fault = m_reader.Fault();
  return outcome;
}

FileOutcome FileJob::Read() {
  std::optional<std::u16string> onePassFirstLine;
  bool readInOnePass = ReadInOnePass(&onePassFirstLine);
  TextEncoding sniffed = m_reader.GetEncoding();
  TextEncoding outputKind = OutputKindFor(sniffed, m_name);
  unsigned codePage = NarrowCodePageOf(outputKind);
  m_store.SetChecksumCodePage(codePage);

  // The first line stands for the checksum line of an earlier run.
  FileOutcome outcome;
  bool hasFirstLine =
      readInOnePass ? onePassFirstLine.has_value() : m_reader.ReadLine(outcome.firstLine);
  if (!hasFirstLine) {
    if (m_reader.Fault() != ReadFault::None)
      return Unreadable();
    return OutcomeOf(FileStatus::NoLine);
  }
  if (readInOnePass)
    outcome.firstLine = std::move(*onePassFirstLine);
  // A seal's line never holds a CR before its end: here lines end in CR alone,
  // and the whole file came as its first line, which would be dropped.
  if (outcome.firstLine.find(u'\r') != std::u16string::npos)
    return OutcomeOf(FileStatus::CrOnlyLines);
  if (!readInOnePass)
    AbsorbLinesOneByOne(sniffed, codePage);
  if (m_reader.Fault() != ReadFault::None)
    return Unreadable();
  outcome.checksum = m_store.RunningChecksum();
  if (m_action == FileAction::Read)
    return outcome;
  return RewriteFile(std::move(outcome), outputKind);
}

// Writes the checksum line and the stored lines to the temporary file, unless
// the store handed them on already, and puts it in the input's place.
FileOutcome FileJob::RewriteFile(FileOutcome read, TextEncoding outputKind) {
  FileOutcome outcome = std::move(read);
  switch (m_sealed.Create(outcome.checksum, outputKind)) {
    case SealedFile::Created::Yes:
      break;
    case SealedFile::Created::InputIsTemporary:
      outcome.status = FileStatus::InputIsTemporary;
      return outcome;
    case SealedFile::Created::UnsafeDirectory:
      outcome.status = FileStatus::UnsafeDirectory;
      return outcome;
    case SealedFile::Created::Failed:
      outcome.status = FileStatus::CreateFailed;
      outcome.error = platform::LastError();  // of the last name tried
      return outcome;
  }
  outcome.tempPath = m_sealed.Path();
  // What the store still holds follows what it handed on.
  for (const LineNode* node = m_store.FirstStoredLine(); node != nullptr; node = node->next)
    m_sealed.Take(node->text());
  platform::FileIdentity written;
  if (int error = m_sealed.Finish(outcome.checksum, outputKind, &written); error != 0) {
    outcome.status = FileStatus::WriteFailed;
    outcome.error = error;
    return outcome;
  }
  // The input stays open up to here: where the system allows, nobody else
  // writes it meanwhile, and the replace compares it with the file now there.
  platform::ReplaceResult result = m_sealed.PutInPlace(written);
  int error = platform::LastError();
  switch (result) {
    case platform::ReplaceResult::Replaced:
      m_reader.CloseTextFile();
      return outcome;
    case platform::ReplaceResult::InputChanged:
      outcome.status = FileStatus::InputChanged;
      return outcome;
    case platform::ReplaceResult::SourceChanged:
      outcome.status = FileStatus::TempChanged;
      return outcome;
    case platform::ReplaceResult::Failed:
      break;
  }
  outcome.status = FileStatus::ReplaceFailed;
  outcome.error = error;
  return outcome;
}

}  // namespace

FileOutcome ProcessOpenFile(platform::FileSystem& fs, std::unique_ptr<platform::File> stream,
                            const std::u16string& path, FileAction action,
                            const SealSettings& settings) {
  try {
    FileJob job(fs, std::move(stream), path, action, settings);
    return job.Run();
  } catch (const std::bad_alloc&) {  // the job's own buffers
    return OutcomeOf(FileStatus::OutOfMemory);
  }
}

FileOutcome ProcessFile(platform::FileSystem& fs, const std::u16string& path, FileAction action,
                        const SealSettings& settings) {
  std::unique_ptr<platform::File> stream = fs.OpenForReading(path);
  if (!stream) {
    int error = platform::LastError();
    if (error == platform::ErrorNotRegularFile())
      return OutcomeOf(FileStatus::NotRegularFile, error);
    return OutcomeOf(FileStatus::OpenFailed, error);
  }
  return ProcessOpenFile(fs, std::move(stream), path, action, settings);
}
