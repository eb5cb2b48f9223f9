// Microbenchmarks of the hot paths: the checksum chain, the conversions and
// line reading for each encoding kind. Throughput is in bytes of input.

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/text.h"
#include "seal/checksum.h"
#include "seal/line_store.h"
#include "tests/memory_file.h"
#include "textfile/convert.h"
#include "textfile/text_file.h"

namespace {

// The two code pages that every conversion and read case below is measured in.
constexpr unsigned kAnsi = platform::kAnsiCodePage;
constexpr unsigned kUtf8 = platform::kUtf8CodePage;

// INI-like lines in UTF-16: sections, comments, blanks and key=value pairs.
// With nonAscii the values hold Latin accents, Greek, Cyrillic and CJK.
std::vector<std::u16string> SampleLines(std::size_t count, bool nonAscii) {
  // Keys always come from kPlain, so only the values change when nonAscii is set.
  static const char16_t* const kPlain[] = {u"alpha", u"server", u"timeout", u"path", u"value"};
  static const char16_t* const kWide[] = {u"caf\u00e9", u"gr\u00f6\u00dfe", u"\u65e5\u672c\u8a9e",
                                          u"\u0434\u0430\u043d\u043d\u044b\u0435",
                                          u"\u03b5\u03bb\u03bb\u03b7\u03bd"};
  std::vector<std::u16string> lines;
  for (std::size_t i = 0; i < count; ++i) {
    std::u16string line;
    // Each line's index picks its kind, and the checks are tried in this order. For example, i=0
    // is a section, i=17 a comment, i=23 a blank line, and i=1 gives "  server=alpha alpha 12345"
    // ("café" in place of "alpha" with nonAscii).
    if (i % 50 == 0) {
      line = u"[section]";
    } else if (i % 17 == 0) {
      line = u"; a comment about the next key";
    } else if (i % 23 != 0) {
      const char16_t* const* words = nonAscii ? kWide : kPlain;
      line = u"  ";
      line += kPlain[i % 5];
      line += u"=";
      line += words[(i / 5) % 5];
      line += u" ";
      line += words[(i / 25) % 5];
      line += u" 12345";
    }
    lines.push_back(line);
  }
  return lines;
}

// Counts UTF-16 units without line ends; the per-line benchmarks report these counts as their
// bytes.
std::size_t TotalUnits(const std::vector<std::u16string>& lines) {
  std::size_t n = 0;
  for (const std::u16string& line : lines)
    n += line.size();
  return n;
}

// The lines in codePage, each with its line end.
std::string EncodeFile(const std::vector<std::u16string>& lines, unsigned codePage) {
  std::string file;
  for (const std::u16string& line : lines) {
    // Each line is converted on its own and then given a "\r\n" written as two narrow bytes.
    file += ToNarrowAlloc(line, codePage);
    file += "\r\n";
  }
  return file;
}

// Each unit, the line ends included, is split into its low and high byte, in an order set by
// bigEndian. For example, u'A' (0x0041) gives 41 00 when little-endian and 00 41 when big-endian.
std::string EncodeUtf16(const std::vector<std::u16string>& lines, bool bigEndian) {
  std::string file;
  for (const std::u16string& line : lines) {
    for (char16_t u : line + u"\r\n") {
      char lo = static_cast<char>(u & 0xFF);
      char hi = static_cast<char>(u >> 8);
      file += bigEndian ? hi : lo;
      file += bigEndian ? lo : hi;
    }
  }
  return file;
}

// ---------------------------------------------------------------------------
// The checksum chain

const unsigned char* Bytes(const std::string& text) {
  // ChecksumBytes takes unsigned bytes, so the string's storage is viewed as unsigned char.
  return reinterpret_cast<const unsigned char*>(text.data());
}

void BM_ChecksumLine(benchmark::State& state) {
  // Sized from the argument (40 or 4096 bytes) and filled once, outside the timed loop.
  std::string bytes(static_cast<std::size_t>(state.range(0)), '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>('a' + i % 26);
  std::uint32_t sum = 0;
  for (auto _ : state) {
    // Each pass starts from the previous pass's result, so passes cannot overlap or be folded
    // away.
    sum = ChecksumBytes(Bytes(bytes), bytes.size(), sum) ^ kChecksumMask;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ChecksumLine)->Arg(40)->Arg(4096);

// The floor of any run over 64 MiB: the chain alone, whose two 16-bit links
// each wait for the one before.
void BM_ChecksumFloor64MiB(benchmark::State& state) {
  // 64 << 20 bytes is 64 MiB, allocated and filled before timing starts.
  std::string bytes(std::size_t{64} << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>('a' + i % 26);
  std::uint32_t sum = 0;
  for (auto _ : state) {
    sum = ChecksumBytes(Bytes(bytes), bytes.size(), sum);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ChecksumFloor64MiB)->Unit(benchmark::kMillisecond);

// AbsorbLine in check mode: conversion to narrow bytes and the chain, per line.
void BM_AbsorbLine(benchmark::State& state) {
  bool nonAscii = state.range(0) != 0;
  std::vector<std::u16string> lines = SampleLines(4096, nonAscii);
  // With storeLines off, only the conversion and the chain are timed.
  LineStore store(LineStoreSettings{.storeLines = false}, nullptr);
  store.SetChecksumCodePage(nonAscii ? kUtf8 : kAnsi);
  for (auto _ : state) {
    for (const std::u16string& line : lines)
      store.AbsorbLine(line, !line.empty() && line[0] != u';');
    benchmark::DoNotOptimize(store.RunningChecksum());
  }
  // Throughput counts UTF-16 units, not the bytes that the narrowed lines take.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TotalUnits(lines)));
  state.SetLabel(nonAscii ? "utf-8, non-ASCII" : "1252, ASCII");
}
BENCHMARK(BM_AbsorbLine)->Arg(0)->Arg(1);

// ---------------------------------------------------------------------------
// Conversions, line by line as the reader and the writer call them

struct ConversionCase {
  unsigned codePage;
  bool nonAscii;
  const char* label;
};

// Indexed by the benchmark argument, so DenseRange(0, 3) runs all four cases.
const ConversionCase kConversions[] = {
    {kAnsi, false, "1252, ASCII"},
    {kAnsi, true, "1252, non-ASCII"},
    {kUtf8, false, "utf-8, ASCII"},
    {kUtf8, true, "utf-8, non-ASCII"},
};

void BM_ToWide(benchmark::State& state) {
  const ConversionCase& c = kConversions[state.range(0)];
  std::vector<std::string> lines;
  std::size_t bytes = 0;
  // The narrow input is prepared before timing, and bytes counts its encoded size, so the
  // throughput is in input bytes.
  for (const std::u16string& line : SampleLines(4096, c.nonAscii)) {
    lines.push_back(ToNarrowAlloc(line, c.codePage));
    bytes += lines.back().size();
  }
  std::u16string out;
  for (auto _ : state) {
    for (const std::string& line : lines) {
      ToWide(line.data(), line.size(), c.codePage, out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetLabel(c.label);
}
BENCHMARK(BM_ToWide)->DenseRange(0, 3);

void BM_ToNarrow(benchmark::State& state) {
  const ConversionCase& c = kConversions[state.range(0)];
  std::vector<std::u16string> lines = SampleLines(4096, c.nonAscii);
  std::string out;
  for (auto _ : state) {
    for (const std::u16string& line : lines) {
      ToNarrow(line, c.codePage, out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  // The input is UTF-16, so its size in bytes is two per unit.
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * TotalUnits(lines) * sizeof(char16_t)));
  state.SetLabel(c.label);
}
BENCHMARK(BM_ToNarrow)->DenseRange(0, 3);

// ---------------------------------------------------------------------------
// Line reading, for each encoding kind

struct ReadCase {
  TextEncoding kind;
  const char* label;
};

// Seven kinds, matching the DenseRange(0, 6) of BM_ReadLine.
const ReadCase kReads[] = {
    {TextEncoding::Ascii, "Ascii"},           {TextEncoding::Ansi, "Ansi"},
    {TextEncoding::Utf8Bom, "Utf8Bom"},       {TextEncoding::Utf8, "Utf8"},
    {TextEncoding::Utf16LeBom, "Utf16LeBom"}, {TextEncoding::Utf16Le, "Utf16Le"},
    {TextEncoding::Utf16BeBom, "Utf16BeBom"},
};

std::string FileOfKind(TextEncoding kind) {
  bool nonAscii = kind != TextEncoding::Ascii;
  // 1 << 16 gives 65536 sample lines.
  std::vector<std::u16string> lines = SampleLines(1 << 16, nonAscii);
  switch (kind) {
    case TextEncoding::Ascii:
    case TextEncoding::Ansi:
      return EncodeFile(lines, kAnsi);
    case TextEncoding::Utf8Bom:
      // The UTF-8 byte order mark goes first. The Utf8 case below is the same text without it.
      return "\xEF\xBB\xBF" + EncodeFile(lines, kUtf8);
    case TextEncoding::Utf8:
      return EncodeFile(lines, kUtf8);
    case TextEncoding::Utf16LeBom:
      return "\xFF\xFE" + EncodeUtf16(lines, false);
    case TextEncoding::Utf16Le:
      return EncodeUtf16(lines, false);
    default:
      // Utf16BeBom is the only kind in kReads that the cases above do not cover.
      return "\xFE\xFF" + EncodeUtf16(lines, true);
  }
}

// Sniffing and reading every line of a file of about 2 to 4 MiB.
void BM_ReadLine(benchmark::State& state) {
  const ReadCase& c = kReads[state.range(0)];
  std::string content = FileOfKind(c.kind);
  std::u16string line;
  for (auto _ : state) {
    // The file is built inside the timed loop, so each iteration also times the sniffing.
    TextFile file(std::make_unique<MemoryFile>(content));
    // A file sniffed as another kind would time the wrong reader under this label, so the run
    // stops with an error instead.
    if (file.GetEncoding() != c.kind) {
      state.SkipWithError("the sample file was sniffed as another kind");
      break;
    }
    while (file.ReadLine(line))
      benchmark::DoNotOptimize(line.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
  state.SetLabel(c.label);
}
BENCHMARK(BM_ReadLine)->DenseRange(0, 6);

// A sink that discards each line; DoNotOptimize keeps the handoff from being optimized away.
struct SkippedLines : LineSink {
  void TakeLine(std::string_view bytes) override { benchmark::DoNotOptimize(bytes.data()); }
};

// Sniffing an 8-bit file and taking its lines as bytes in the same pass.
void BM_ReadLinesInOnePass(benchmark::State& state) {
  const ReadCase& c = kReads[state.range(0)];
  std::string content = FileOfKind(c.kind);
  SkippedLines sink;
  for (auto _ : state) {
    TextFile file(std::make_unique<MemoryFile>(content));
    if (!file.ReadLinesInOnePass(sink, std::nullopt) || file.GetEncoding() != c.kind) {
      state.SkipWithError("the sample file was not taken in one pass");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
  state.SetLabel(c.label);
}
// Indexes 0, 1 and 3 are Ascii, Ansi and Utf8.
BENCHMARK(BM_ReadLinesInOnePass)->Arg(0)->Arg(1)->Arg(3);

}  // namespace
