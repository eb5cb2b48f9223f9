/*
 * Tests TextFile over an in-memory file. It checks the encoding sniffed from the first bytes and
 * how ReadLine removes line ends and decodes each encoding. It checks which inputs ReadLine
 * refuses and the ReadFault it leaves behind, and that the faster readers ReadAsciiLine and
 * ReadLinesInOnePass give what ReadLine alone gives. Writing tests check narrowing to the chosen
 * encoding with CR LF, the formatted checksum line, and that a failed write sticks. Most reading
 * tests repeat at several chunk sizes so that reads cut lines, CR LF pairs and multi-byte
 * sequences at different points.
 */
#include "textfile/text_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "tests/memory_file.h"
#include "tests/utf16.h"
#include "textfile/convert.h"

namespace {

using namespace std::string_literals;

// The chunk size goes to MemoryFile, and tests vary it to move where reads cut the bytes; SIZE_MAX
// is the default used when the cut does not matter.
std::unique_ptr<TextFile> Open(const std::string& bytes, std::size_t chunk = SIZE_MAX) {
  return std::make_unique<TextFile>(std::make_unique<MemoryFile>(bytes, chunk));
}

// Stops at the first false from ReadLine, which covers both end of file and a fault, so callers
// check Fault() afterwards to tell the two apart.
std::vector<std::u16string> ReadAll(TextFile& file) {
  std::vector<std::u16string> lines;
  std::u16string line;
  while (file.ReadLine(line))
    lines.push_back(line);
  return lines;
}

// Detection works from the bytes alone. Empty input is Ascii. A mark that breaks off after two
// bytes is content, so the file falls back to Ansi. A zero byte in otherwise 8-bit text does not
// make the file UTF-16.
TEST(DetectEncoding, EachKind) {
  const struct {
    std::string bytes;
    TextEncoding expected;
  } cases[] = {
      {"", TextEncoding::Ascii},
      {"[s]\r\nkey=1\r\n", TextEncoding::Ascii},
      {"\xEF\xBB\xBFkey=1\n", TextEncoding::Utf8Bom},
      {"key=caf\xC3\xA9\n", TextEncoding::Utf8},
      {"key=caf\xE9\n", TextEncoding::Ansi},
      {"\xEF\xBB\x41key\n", TextEncoding::Ansi},  // a broken mark is content
      {"\xFF\xFE" + Utf16Le(u"k=1\r\n"), TextEncoding::Utf16LeBom},
      {Utf16Le(u"[s]\r\nkey=1\r\n"), TextEncoding::Utf16Le},
      {"\xFE\xFF" + Utf16Be(u"k=1\r\n"), TextEncoding::Utf16BeBom},
      {"key=va\0lue\r\nother=1\r\n"s, TextEncoding::Ansi},  // 8-bit text with a zero byte
  };
  for (const auto& c : cases) {
    auto file = Open(c.bytes);
    EXPECT_EQ(file->GetEncoding(), c.expected) << c.bytes;
  }
}

TEST(ReadLine, LineEndsAreRemoved) {
  // "c\r\r\n" gives "c", so every carriage return before the line feed goes. A lone CR inside a
  // line, as in "d\re", is kept, and "last" is still a line without a terminator.
  auto file = Open("a\r\nb\nc\r\r\n\nd\re\nlast");
  EXPECT_EQ(ReadAll(*file), (std::vector<std::u16string>{u"a", u"b", u"c", u"", u"d\re", u"last"}));
  EXPECT_EQ(file->Fault(), ReadFault::None);
}

// Marks are never part of the first line. In UTF-16 a line ends only on a whole line-feed unit, so
// the 0x0A and 0x0D bytes inside U+0A0D and U+0D0A stay text.
TEST(ReadLine, MarksAreSkippedAndEachKindDecodes) {
  const struct {
    std::string bytes;
    std::vector<std::u16string> lines;
  } cases[] = {
      {"\xEF\xBB\xBF"
       "caf\xC3\xA9\r\nx",
       {u"caf\u00e9", u"x"}},
      {"caf\xE9\r\n\x80", {u"caf\u00e9", u"\u20ac"}},
      {"\xFF\xFE" + Utf16Le(u"\u4e2d=1\r\nx\n"), {u"\u4e2d=1", u"x"}},
      {"\xFE\xFF" + Utf16Be(u"\u4e2d=1\r\nx"), {u"\u4e2d=1", u"x"}},
      {Utf16Le(u"[s]\r\nk=\u0a0d\r\n"), {u"[s]", u"k=\u0a0d"}},        // 0x0A byte inside a unit
      {"\xFF\xFE" + Utf16Le(u"\u041a\u0d0a\r\n"), {u"\u041a\u0d0a"}},  // 0x1A, 0x0D, 0x0A bytes
      {"\xEF\xBB\xBF"
       "k=\xEF\xBF\xBD",
       {u"k=\ufffd"}},  // a real U+FFFD is text like any other
      {"\xFF\xFE" + Utf16Le(u"k=\U0001F600"), {u"k=\U0001F600"}},  // a surrogate pair
  };
  for (const auto& c : cases) {
    auto file = Open(c.bytes);
    EXPECT_EQ(ReadAll(*file), c.lines) << c.bytes;
    EXPECT_EQ(file->Fault(), ReadFault::None);
  }
}

TEST(ReadLine, LongLinesArriveWholeAcrossReads) {
  // With reads of 777 bytes, the 5000-byte line spans seven reads. The 9000 bytes of three-byte
  // sequences split mid-character, because 777 is a multiple of 3 but the sequences start after
  // the first line's 5001 bytes.
  std::string line(5000, 'x');
  std::string utf8;
  for (int i = 0; i < 3000; ++i)
    utf8 += "\xE2\x82\xAC";  // 3 bytes each
  auto file = Open(line + "\n" + utf8 + "\nend", 777);
  std::vector<std::u16string> lines = ReadAll(*file);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 5000u);
  EXPECT_EQ(lines[1], std::u16string(3000, u'\u20ac'));
  EXPECT_EQ(lines[2], u"end");

  // 3 << 20 is 3,145,728 units, so 6,291,456 bytes with the mark, and the line must still come
  // back in one piece.
  std::u16string wide(3 << 20, u'w');  // longer than the read buffer
  auto big = Open("\xFF\xFE" + Utf16Le(wide + u"\r\nz"));
  lines = ReadAll(*big);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], wide);
  EXPECT_EQ(lines[1], u"z");
}

// Each case has a good line before the bad one, so the fault is met after reading has begun;
// ReadAll stops there and Fault() names the kind.
TEST(ReadLine, RefusesWhatCannotBeKeptWhole) {
  const struct {
    std::string bytes;
    ReadFault fault;
  } cases[] = {
      {"first\nkey=a\0b\nnext\n"s, ReadFault::ZeroCharacter},
      {"\xEF\xBB\xBFkey\0\n"s, ReadFault::ZeroCharacter},
      {"\xFF\xFE" + Utf16Le(u"a\r\nb"s + u'\0' + u"c\r\n"), ReadFault::ZeroCharacter},
      {"\xFF\xFE" + Utf16Le(u"a\r\nb") + "x", ReadFault::OddLength},
      // Ill-formed sequences would come back as U+FFFD.
      {"first\nk=\xC0\xAF\n", ReadFault::IllFormed},      // overlong, yet sniffed as UTF-8
      {"first\nk=\xED\xA0\x80\n", ReadFault::IllFormed},  // an encoded surrogate
      {"\xEF\xBB\xBF"
       "first\nk=\xE9\n",
       ReadFault::IllFormed},
      {"\xFF\xFE" + Utf16Le(u"a\r\nb=\xD800\r\n"), ReadFault::IllFormed},
      {"\xFE\xFF" + Utf16Be(u"a\r\nb=\xDC00\xD800"), ReadFault::IllFormed},
  };
  for (const auto& c : cases) {
    auto file = Open(c.bytes);
    ReadAll(*file);
    EXPECT_EQ(file->Fault(), c.fault) << c.bytes;
  }
}

// Reading with ReadAsciiLine first and ReadLine where it declines gives the
// lines and the fault that ReadLine alone gives, wherever the reads cut.
TEST(ReadAsciiLine, TakesOnlyWhatReadLineWouldGiveTheSame) {
  const std::string cases[] = {
      "a\r\nb\nc\r\r\n\nd\re\n\x01 x\nlast",
      "k=caf\xC3\xA9\nplain\n\xC3\xA9\nplain again\r\n",
      "\xEF\xBB\xBFplain\nk=\xE2\x82\xAC\nend\n",
      "k=caf\xE9\nplain\n",
      "first\nkey=a\0b\nnext\n"s,
      "first\nk=\xC0\xAF\nafter\n",
      "\xFF\xFE" + Utf16Le(u"a\r\nb\r\n"),
      Utf16Le(u"[s]\r\nkey=1\r\n"),
      std::string(5000, 'x') + "\nshort\n" + std::string(3000, 'y'),
  };
  for (const std::string& bytes : cases) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{5}, std::size_t{777}, SIZE_MAX}) {
      auto plain = Open(bytes, chunk);
      std::vector<std::u16string> expected = ReadAll(*plain);
      auto file = Open(bytes, chunk);
      // A UTF-16 file must never be handed out by ReadAsciiLine, whose lines are single bytes.
      bool utf16 = file->GetEncoding() == TextEncoding::Utf16LeBom ||
                   file->GetEncoding() == TextEncoding::Utf16Le;
      std::vector<std::u16string> lines;
      std::string_view ascii;
      std::u16string line;
      for (;;) {
        if (file->ReadAsciiLine(&ascii)) {
          EXPECT_FALSE(utf16);
          // Each byte widens to one unit, so this matches ReadLine's line only if ReadAsciiLine
          // declines every line that ReadLine would decode differently.
          lines.emplace_back(ascii.begin(), ascii.end());
        } else if (file->ReadLine(line)) {
          lines.push_back(line);
        } else {
          break;
        }
      }
      EXPECT_EQ(lines, expected) << bytes << " " << chunk;
      // Mixing the readers must not hide or change a fault, so the fault must equal the one
      // ReadLine alone meets.
      EXPECT_EQ(file->Fault(), plain->Fault()) << bytes << " " << chunk;
    }
  }
}

// Copies every line it is handed, so the test can compare them once the pass is over.
struct CollectedLines : LineSink {
  void TakeLine(std::string_view bytes) override { lines.emplace_back(bytes); }
  std::vector<std::string> lines;
};

// Reading in one pass hands out what reading line by line delivers, as the
// bytes of the code page asked for, wherever the reads cut; or it says why
// not: a fault that reading line by line meets too, or lines to read again.
TEST(ReadLinesInOnePass, AgreesWithReadingLineByLine) {
  // An empty code page asks for the file's own: UTF-8 for Utf8 and Utf8Bom, ANSI otherwise, as the
  // expected bytes are computed below.
  const std::optional<unsigned> kOwn;
  const std::optional<unsigned> codePages[] = {kOwn, platform::kAnsiCodePage,
                                               platform::kUtf8CodePage};
  const struct {
    std::string bytes;
    bool taken[3];  // in its own code page, in ANSI, in UTF-8
  } cases[] = {
      {"a\r\nb\nc\r\r\n\nd\re\n\x01 x\nlast\r", {true, true, true}},
      {std::string(5000, 'x') + "\nshort\n" + std::string(3000, 'y'), {true, true, true}},
      {"\n\n", {true, true, true}},
      {"k=caf\xC3\xA9\nplain\n", {true, false, true}},
      {"k=caf\xE9\r\nplain\n", {true, true, false}},
      {"k=\xC0\xAF\xE9\n", {true, true, false}},            // no UTF-8: ANSI
      {"a=\xED\xA0\x80\nb=\xE9\n", {true, true, false}},    // the same, found late
      {"first\nkey=a\0b\nnext\n"s, {false, false, false}},  // a zero byte: refused
      {"k=\xE9\n" + std::string(3000, 'z') + "\0"s, {false, false, false}},
      {"first\nk=\xC0\xAF\n", {false, false, false}},         // ill-formed UTF-8: refused
      {"\xEF\xBB\xBFplain\n", {false, false, false}},         // a mark: read as usual
      {Utf16Le(u"[s]\r\nkey=1\r\n"), {false, false, false}},  // UTF-16: read again
      {"", {false, false, false}},
  };
  for (const auto& c : cases) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{5}, std::size_t{777}, SIZE_MAX}) {
      auto classic = Open(c.bytes, chunk);
      TextEncoding kind = classic->GetEncoding();
      std::vector<std::u16string> lines = ReadAll(*classic);
      for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes) + " " + std::to_string(chunk) + " " +
                     std::to_string(i));
        auto file = Open(c.bytes, chunk);
        CollectedLines sink;
        // Either the pass takes the file, or it declines and leaves a fault, or it declines with
        // no fault and the file must still read normally.
        EXPECT_EQ(file->ReadLinesInOnePass(sink, codePages[i]), c.taken[i]);
        // The one-pass attempt must not change the detected encoding, whatever it returns.
        EXPECT_EQ(file->GetEncoding(), kind);
        if (c.taken[i]) {
          EXPECT_EQ(classic->Fault(), ReadFault::None);
          bool utf8 = kind == TextEncoding::Utf8 || kind == TextEncoding::Utf8Bom;
          unsigned codePage =
              codePages[i].value_or(utf8 ? platform::kUtf8CodePage : platform::kAnsiCodePage);
          std::vector<std::string> expected;
          for (const std::u16string& line : lines)
            expected.push_back(ToNarrowAlloc(line, codePage));
          EXPECT_EQ(sink.lines, expected);
        } else if (file->Fault() == ReadFault::None) {
          EXPECT_EQ(ReadAll(*file), lines);
          EXPECT_EQ(file->Fault(), classic->Fault());
        } else {
          EXPECT_EQ(file->Fault(), classic->Fault());
        }
      }
    }
  }
}

TEST(ReadLinesInOnePass, ReportsReadErrors) {
  // Reads fail from the very first call, so the pass meets the error before any line.
  auto memory = std::make_unique<MemoryFile>("k=1\n", 3);
  memory->failReads = true;
  TextFile file(std::move(memory));
  CollectedLines sink;
  EXPECT_FALSE(file.ReadLinesInOnePass(sink, std::nullopt));
  EXPECT_EQ(file.Fault(), ReadFault::ReadError);
}

TEST(ReadLine, ReportsReadErrors) {
  auto memory = std::make_unique<MemoryFile>("\xEF\xBB\xBFline\n", 3);
  MemoryFile* raw = memory.get();
  TextFile file(std::move(memory));
  // The encoding is sniffed while reads still succeed, so the failure is met by ReadLine itself;
  // ErrorCode then reports the code that the failed read gave.
  file.GetEncoding();
  raw->failReads = true;
  std::u16string line;
  EXPECT_FALSE(file.ReadLine(line));
  EXPECT_EQ(file.Fault(), ReadFault::ReadError);
  EXPECT_EQ(file.ErrorCode(), 5);
}

TEST(ReadLine, EmptyFileAndBareMarkHaveNoLine) {
  // A file that is only a mark gives no line at all, not one empty line, and no fault.
  for (std::string bytes : {""s, "\xEF\xBB\xBF"s, "\xFF\xFE"s}) {
    auto file = Open(bytes);
    std::u16string line;
    EXPECT_FALSE(file->ReadLine(line)) << bytes;
    EXPECT_EQ(file->Fault(), ReadFault::None);
  }
}

// Writes one line with terminator ch and returns the bytes the MemoryFile received once
// FlushToDisk has emptied the buffer.
std::string WriteWith(TextEncoding kind, std::u16string_view text, char16_t ch) {
  auto memory = std::make_unique<MemoryFile>();
  MemoryFile* raw = memory.get();
  TextFile file(std::move(memory));
  file.SetEncoding(kind);
  EXPECT_TRUE(file.WriteLine(text, ch));
  file.FlushToDisk();
  return raw->written;
}

TEST(WriteLine, EncodesByKindWithCrLf) {
  // The terminator '\n' goes out as CR LF. A UTF-16 kind still writes narrow bytes, so U+4E2D
  // comes out as "?". A terminator of 0 writes none, and a lone CR in the text passes unchanged.
  EXPECT_EQ(WriteWith(TextEncoding::Ansi, u"abc", u'\n'), "abc\r\n");
  EXPECT_EQ(WriteWith(TextEncoding::Ansi, u"\u00e9", u'\n'), "\xE9\r\n");
  EXPECT_EQ(WriteWith(TextEncoding::Utf8, u"\u00e9", u'\n'), "\xC3\xA9\r\n");
  EXPECT_EQ(WriteWith(TextEncoding::Utf16BeBom, u"\u4e2d", u'\n'), "?\r\n");
  EXPECT_EQ(WriteWith(TextEncoding::Ascii, u"a\rb", 0), "a\rb");  // no terminator
}

TEST(WriteFormatted, ChecksumLine) {
  auto memory = std::make_unique<MemoryFile>();
  MemoryFile* raw = memory.get();
  TextFile file(std::move(memory));
  file.SetEncoding(TextEncoding::Ansi);
  // 31 formats as "0x1f"; the "\n" in the format becomes CR LF, and ch 0 adds nothing after it.
  file.WriteFormatted(u"0x%lx\n", 0, 31u);
  file.FlushToDisk();
  EXPECT_EQ(raw->written, "0x1f\r\n");
}

TEST(WriteText, FailureSticksAndIsReported) {
  auto memory = std::make_unique<MemoryFile>();
  // The 18 bytes of the line and its CR LF sit in the buffer, so the write limit is only met when
  // FlushToDisk writes them.
  memory->writeLimit = 4;
  TextFile file(std::move(memory));
  file.SetEncoding(TextEncoding::Ansi);
  file.WriteLine(u"longer than four", u'\n');
  EXPECT_FALSE(file.FlushToDisk());
  EXPECT_FALSE(file.WriteText(u"x"));
  EXPECT_TRUE(file.WriteLine(u"x", u'\n'));  // WriteLine fails only without a stream
  EXPECT_EQ(file.WriteErrorCode(), platform::Error::Of(platform::ErrorKind::NoSpace).Code());
  EXPECT_FALSE(file.CloseTextFile());
}

}  // namespace
