// The sniffing side of TextFile: the encoding a file is in, learnt from its
// mark or from its whole content, and an 8-bit file's lines handed out in the
// same read.

#include <algorithm>
#include <cstring>

#include "platform/text.h"
#include "textfile/convert.h"
#include "textfile/text_file.h"
#include "textfile/utf16_guess.h"

namespace {

// A line of 8-bit text without its line feed and the carriage returns before it.
std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
    line.remove_suffix(1);
  return line;
}

// What a read of the whole content learns about its kind.
struct ContentSniff {
  Utf8Classifier classifier;
  std::string prefix;  // the first bytes, for the UTF-16 guess
  std::int64_t size = 0;

  void Take(const char* bytes, std::size_t n) {
    classifier.Feed(bytes, n);
    if (prefix.size() < kUtf16GuessPrefixBytes)
      prefix.append(bytes, std::min(n, kUtf16GuessPrefixBytes - prefix.size()));
    size += static_cast<std::int64_t>(n);
  }
};

// The UTF-16 text test says yes on a single line-feed or blank unit, so an
// 8-bit file with a stray zero byte would pass it; the INI guess must agree.
bool LooksLikeUtf16(const std::string& prefix, std::int64_t size) {
  // The test pairs an odd last byte with the zero byte that ends the string.
  int flags = platform::kUnicodeTestMask;
  return platform::IsTextUnicode(prefix.c_str(), prefix.size(), &flags) && flags != 0 &&
         LooksLikeUtf16Ini(reinterpret_cast<const unsigned char*>(prefix.data()), prefix.size(),
                           size);
}

// Without a mark, the whole content decides: UTF-8 when it is valid UTF-8 with
// a multi-byte sequence, ASCII when it is plain. Otherwise the file is UTF-16
// only when its first bytes pass the platform's UTF-16 text test and read as
// INI lines, and 8-bit text in the ANSI code page in every other case.
TextEncoding KindOfContent(const ContentSniff& sniff) {
  if (!sniff.classifier.SawZeroByte()) {
    int utf8 = sniff.classifier.Result();
    if (utf8 == 8)
      return TextEncoding::Utf8;
    if (utf8 == 7)
      return TextEncoding::Ascii;
  }
  return LooksLikeUtf16(sniff.prefix, sniff.size) ? TextEncoding::Utf16Le : TextEncoding::Ansi;
}

// The code page a name forces, as plain values: comparing an empty optional
// compiles to a read of its unset value, which memory checkers report.
struct ForcedCodePage {
  explicit ForcedCodePage(std::optional<unsigned> page)
      : forced(page.has_value()), codePage(page.value_or(0)) {}
  bool Is(unsigned page) const { return forced && codePage == page; }

  bool forced;
  unsigned codePage;
};

// Whether the lines of content sniffed so far, handed out as bytes, may still
// turn out to be its lines in the code page the name forces (or, where it
// forces none, the content's own), so that handing them out is worth going on
// with.
bool MayStillBeTaken(const Utf8Classifier& classifier, const ForcedCodePage& name) {
  if (classifier.SawZeroByte())
    return false;             // refused as 8-bit text, or UTF-16
  if (classifier.RuledOut())  // ANSI or UTF-16
    return !name.Is(platform::kUtf8CodePage) && platform::AnsiCodePageKeepsEveryByte();
  // Ill-formed UTF-8 is refused, or read as ANSI text that needs converting.
  return !(classifier.SawIllFormed() && name.Is(platform::kUtf8CodePage));
}

}  // namespace

TextEncoding TextFile::GetEncoding() {
  if (m_kind == TextEncoding::Undetected)
    DetectEncoding();
  return m_kind;
}

void TextFile::DetectEncoding() {
  if (!m_stream) {
    m_kind = TextEncoding::Ascii;
    return;
  }
  if (DetectMark())
    return;
  m_kind = SniffContent();
  Restart();
}

TextEncoding TextFile::SniffContent() {
  if (m_stream->Size().value <= 0)
    return TextEncoding::Ascii;
  Restart();
  ContentSniff sniff;
  while (Refill()) {
    sniff.Take(m_buffer.get(), m_end);
    m_pos = m_end;
  }
  return KindOfContent(sniff);
}

bool TextFile::ReadLinesInOnePass(LineSink& sink, std::optional<unsigned> codePage) {
  if (!m_stream || m_kind != TextEncoding::Undetected)
    return false;
  if (DetectMark())
    return false;
  if (m_stream->Size().value <= 0) {
    m_kind = TextEncoding::Ascii;
    Restart();
    return false;
  }
  Restart();
  const ForcedCodePage name(codePage);
  ContentSniff sniff;
  bool handing = true;
  m_pending.clear();
  while (Refill()) {
    sniff.Take(m_buffer.get(), m_end);
    handing = handing && MayStillBeTaken(sniff.classifier, name);
    if (handing)
      HandOutLines(m_buffer.get(), m_end, sink);
    m_pos = m_end;
  }
  m_kind = KindOfContent(sniff);
  if (m_fault != ReadFault::None)
    return false;
  if (handing && !m_pending.empty())
    sink.TakeLine(WithoutLineEnd(m_pending));  // the last line, without a line feed
  m_pending.clear();
  // A zero byte in 8-bit text and ill-formed UTF-8 are refused; reading line
  // by line finds them where it meets them, after what the lines before say.
  bool sameBytes = m_kind == TextEncoding::Ascii ||
                   (m_kind == TextEncoding::Utf8 && !sniff.classifier.SawIllFormed() &&
                    !name.Is(platform::kAnsiCodePage)) ||
                   (m_kind == TextEncoding::Ansi && !sniff.classifier.SawZeroByte() &&
                    !name.Is(platform::kUtf8CodePage) && platform::AnsiCodePageKeepsEveryByte());
  if (handing && sameBytes)
    return true;
  Restart();
  return false;
}

// Hands the complete lines among the n bytes to sink, the first one joined to
// what an earlier read left of it; keeps the rest for the next read.
void TextFile::HandOutLines(const char* bytes, std::size_t n, LineSink& sink) {
  const char* end = bytes + n;
  const char* start = bytes;
  if (!m_pending.empty()) {
    const char* lf = static_cast<const char*>(std::memchr(start, '\n', n));
    if (lf == nullptr) {
      m_pending.append(start, n);
      return;
    }
    m_pending.append(start, lf);
    sink.TakeLine(WithoutLineEnd(m_pending));
    m_pending.clear();
    start = lf + 1;
  }
  while (start < end) {
    const char* lf = static_cast<const char*>(std::memchr(start, '\n', end - start));
    if (lf == nullptr) {
      m_pending.assign(start, end);
      return;
    }
    sink.TakeLine(WithoutLineEnd(std::string_view(start, lf - start)));
    start = lf + 1;
  }
}

// A byte order mark decides the kind at once; reading goes on after it.
bool TextFile::DetectMark() {
  while (m_end - m_pos < 3 && Refill()) {
  }
  const unsigned char* b = reinterpret_cast<const unsigned char*>(m_buffer.get() + m_pos);
  std::size_t n = m_end - m_pos;
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    m_kind = TextEncoding::Utf8Bom;
    m_pos += 3;
  } else if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    m_kind = TextEncoding::Utf16LeBom;
    m_pos += 2;
  } else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
    m_kind = TextEncoding::Utf16BeBom;
    m_pos += 2;
  } else {
    return false;
  }
  return true;
}
