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
#include "seal/seal_line.h"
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
  LineTaker(LineStore& store, bool keepFirstLine)
      : m_store(store), m_keepFirstLine(keepFirstLine) {}

  void TakeLine(std::string_view bytes) override {
    if (!m_firstLine) {
      m_firstLine.emplace(bytes);
      if (!m_keepFirstLine || IsSealLineBytes(bytes))
        return;
    }
    std::string_view rest = bytes.substr(SkippedLeadingLength(bytes));
    m_store.AbsorbLineBytes(rest, IsCounted(rest));
  }
  const std::optional<std::string>& FirstLine() const { return m_firstLine; }

 private:
  // A seal line is ASCII: bytes in any code page read as it.
  static bool IsSealLineBytes(std::string_view bytes) {
    return ParseSealLine(std::u16string(bytes.begin(), bytes.end())).has_value();
  }

  LineStore& m_store;
  bool m_keepFirstLine;
  std::optional<std::string> m_firstLine;
};

// One file's processing, and everything it owns, in the order it is needed:
// the reader stays open until the sealed file is in its place, and the line
// store, destroyed first, makes the sealed file stop reading its blocks
// before they are freed.
class FileJob {
 public:
  // output, when given, takes the sealed file's bytes instead of a file put
  // in the input's place.
  FileJob(platform::FileSystem& fs, std::unique_ptr<platform::File> stream,
          const std::u16string& path, const FileRequest& request, const SealSettings& settings,
          std::unique_ptr<platform::File> output = nullptr)
      : m_request(request),
        m_name(FileNamePart(path)),
        m_reader(std::move(stream)),
        m_sealed(fs, *m_reader.Stream(), path, request.outputPath, settings.sealedFile),
        m_store(LineStoreSettings{.storeLines = request.action == FileAction::Seal,
                                  .firstBlockBytes = settings.firstBlockBytes},
                request.action == FileAction::Seal && !output ? &m_sealed : nullptr),
        m_readInOnePass(settings.readInOnePass),
        m_output(std::move(output)) {}

  FileOutcome Run();

 private:
  FileOutcome Read();
  bool ReadInOnePass(std::optional<std::u16string>* firstLine);
  void AbsorbLinesOneByOne(bool bestFit, unsigned codePage);
  void AbsorbLine(std::u16string& line, bool bestFit, unsigned codePage);
  FileOutcome Unreadable() const;
  FileOutcome RewriteFile(FileOutcome read, TextEncoding outputKind);
  FileOutcome WriteToOutput(FileOutcome read, TextEncoding outputKind);
  bool InputHoldsSeal(std::uint32_t checksum);

  FileRequest m_request;
  std::u16string m_name;
  TextFile m_reader;
  SealedFile m_sealed;
  LineStore m_store;
  bool m_readInOnePass;
  std::string m_narrow;  // a line on its way through best fit
  std::unique_ptr<platform::File> m_output;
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
  LineTaker taker(m_store, m_request.keepFirstLine);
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

// Wide text the ANSI code page lacks is written by best fit, which turns some
// blanks and semicolons (U+2003, U+037E) into " " and ";". Lines are taken as
// they will be written, so that the sealed file's checksum is that of its own
// lines as a reader of it finds them.
bool BestFitApplies(TextEncoding sniffed, unsigned codePage) {
  return codePage == platform::kAnsiCodePage && sniffed != TextEncoding::Ascii &&
         sniffed != TextEncoding::Ansi;
}

// Absorbs the lines after the first one by one, as the reader delivers them.
void FileJob::AbsorbLinesOneByOne(bool bestFit, unsigned codePage) {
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
    AbsorbLine(line, bestFit, codePage);
  }
}

// Absorbs a line delivered as wide text, taken as it will be written.
void FileJob::AbsorbLine(std::u16string& line, bool bestFit, unsigned codePage) {
  std::u16string_view wide = line;
  std::size_t skip = SkippedLeadingLength(wide);
  // Only a character the code page lacks can turn into a blank or ";".
  if (bestFit && skip < line.size() && line[skip] >= 0x80) {
    m_narrow.clear();
    ToNarrow(line, codePage, m_narrow);
    ToWide(m_narrow.data(), m_narrow.size(), codePage, line);
    wide = line;
    skip = SkippedLeadingLength(wide);
  }
  std::u16string_view rest = wide.substr(skip);
  m_store.AbsorbLine(rest, IsCounted(rest));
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
  outcome.firstLineKept = m_request.keepFirstLine && !ParseSealLine(outcome.firstLine);
  if (!readInOnePass) {
    bool bestFit = BestFitApplies(sniffed, codePage);
    if (outcome.firstLineKept) {
      std::u16string first = outcome.firstLine;
      AbsorbLine(first, bestFit, codePage);
    }
    AbsorbLinesOneByOne(bestFit, codePage);
  }
  if (m_reader.Fault() != ReadFault::None)
    return Unreadable();
  outcome.checksum = m_store.RunningChecksum();
  if (m_request.action == FileAction::Read)
    return outcome;
  if (m_output)
    return WriteToOutput(std::move(outcome), outputKind);
  return RewriteFile(std::move(outcome), outputKind);
}

// Writes the checksum line and every stored line to the output stream.
FileOutcome FileJob::WriteToOutput(FileOutcome read, TextEncoding outputKind) {
  FileOutcome outcome = std::move(read);
  TextFile writer(std::move(m_output));
  writer.SetEncoding(outputKind);
  writer.WriteFormatted(u"0x%lx\n", 0, outcome.checksum);
  for (const LineNode* node = m_store.FirstStoredLine(); node != nullptr; node = node->next)
    writer.WriteNarrowBytes(node->text());
  if (!writer.CloseTextFile()) {
    outcome.status = FileStatus::WriteFailed;
    outcome.error = writer.WriteErrorCode();
  }
  return outcome;
}

// Whether the input's bytes are the seal's: the checksum line and every line
// the store holds, as the sealed file would have them.
bool FileJob::InputHoldsSeal(std::uint32_t checksum) {
  platform::File& input = *m_reader.Stream();
  std::string head = SealLineText(checksum);
  std::int64_t sealedSize = static_cast<std::int64_t>(head.size());
  for (const LineNode* node = m_store.FirstStoredLine(); node != nullptr; node = node->next)
    sealedSize += static_cast<std::int64_t>(node->length);
  platform::Result<std::int64_t> size = input.Size();
  if (size.Failed() || size.value != sealedSize)
    return false;
  std::int64_t offset = 0;
  auto sameAt = [&](std::string_view expected) {
    std::string got(expected.size(), '\0');
    for (std::size_t done = 0; done < got.size();) {
      platform::Result<std::size_t> read = input.ReadAt(offset + static_cast<std::int64_t>(done),
                                                        got.data() + done, got.size() - done);
      if (read.Failed() || read.value == 0)
        return false;
      done += read.value;
    }
    offset += static_cast<std::int64_t>(expected.size());
    return got == expected;
  };
  if (!sameAt(head))
    return false;
  for (const LineNode* node = m_store.FirstStoredLine(); node != nullptr; node = node->next) {
    if (!sameAt(node->text()))
      return false;
  }
  return true;
}

// Writes the checksum line and the stored lines to the temporary file, unless
// the store handed them on already, and puts it in the input's place.
FileOutcome FileJob::RewriteFile(FileOutcome read, TextEncoding outputKind) {
  FileOutcome outcome = std::move(read);
  // A file sealed as it would be is left alone: no temporary file, no flush,
  // the same file with its links and times.
  if (m_request.outputPath.empty() && !m_sealed.IsOpen() && InputHoldsSeal(outcome.checksum)) {
    outcome.unchanged = true;
    return outcome;
  }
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
      outcome.error = m_sealed.CreateError();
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
  platform::Result<platform::ReplaceOutcome> result = m_sealed.PutInPlace(written);
  switch (result.value) {
    case platform::ReplaceOutcome::Replaced:
      m_reader.CloseTextFile();
      return outcome;
    case platform::ReplaceOutcome::ReplacedUnconfirmed:
      m_reader.CloseTextFile();
      outcome.status = FileStatus::Unconfirmed;
      outcome.error = result.error.Code();
      return outcome;
    case platform::ReplaceOutcome::InputChanged:
      outcome.status = FileStatus::InputChanged;
      return outcome;
    case platform::ReplaceOutcome::SourceChanged:
      outcome.status = FileStatus::TempChanged;
      return outcome;
    case platform::ReplaceOutcome::Failed:
      break;
  }
  outcome.status = FileStatus::ReplaceFailed;
  outcome.error = result.error.Code();
  return outcome;
}

}  // namespace

FileOutcome OpeningFailed(const platform::Error& error) {
  return OutcomeOf(error.Kind() == platform::ErrorKind::NotRegularFile ? FileStatus::NotRegularFile
                                                                       : FileStatus::OpenFailed,
                   error.Code());
}

bool SealMatches(const FileOutcome& outcome) {
  std::optional<std::uint32_t> sealed = ParseSealLine(outcome.firstLine);
  return outcome.status == FileStatus::Done && sealed && *sealed == outcome.checksum;
}

FileOutcome ProcessOpenFile(platform::FileSystem& fs, std::unique_ptr<platform::File> stream,
                            const std::u16string& path, const FileRequest& request,
                            const SealSettings& settings) {
  try {
    FileJob job(fs, std::move(stream), path, request, settings);
    return job.Run();
  } catch (const std::bad_alloc&) {  // the job's own buffers
    return OutcomeOf(FileStatus::OutOfMemory);
  }
}

FileOutcome ProcessFile(platform::FileSystem& fs, const std::u16string& path,
                        const FileRequest& request, const SealSettings& settings) {
  platform::Result<std::unique_ptr<platform::File>> opened = fs.OpenForReading(path);
  if (opened.Failed())
    return OpeningFailed(opened.error);
  return ProcessOpenFile(fs, std::move(opened.value), path, request, settings);
}

FileOutcome SealToStream(platform::FileSystem& fs, std::unique_ptr<platform::File> input,
                         const std::u16string& name, std::unique_ptr<platform::File> output,
                         bool keepFirstLine, const SealSettings& settings) {
  FileRequest request{.action = FileAction::Seal, .keepFirstLine = keepFirstLine, .outputPath = {}};
  try {
    FileJob job(fs, std::move(input), name, request, settings, std::move(output));
    return job.Run();
  } catch (const std::bad_alloc&) {
    return OutcomeOf(FileStatus::OutOfMemory);
  }
}
