// The POSIX stand-ins for the Windows text services, on their own. Whether
// they answer as the Win32 calls do is measured under Wine by
// tests/wine_conversions_test.cc; these hold the rules where no Wine is.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/text.h"
#include "tests/utf16.h"

namespace {

using platform::kAnsiCodePage;
using platform::kUtf8CodePage;

std::u16string Wide(unsigned codePage, const std::string& bytes) {
  std::u16string out(bytes.size(), u'\0');
  std::ptrdiff_t n =
      platform::MultiByteToWide(codePage, bytes.data(), bytes.size(), out.data(), out.size());
  EXPECT_GE(n, 0);
  out.resize(static_cast<std::size_t>(n < 0 ? 0 : n));
  return out;
}

std::string Narrow(unsigned codePage, const std::u16string& text) {
  std::string out(platform::MaxNarrowBytes(text.size()), '\0');
  std::ptrdiff_t n =
      platform::WideToMultiByte(codePage, text.data(), text.size(), out.data(), out.size());
  EXPECT_GE(n, 0);
  out.resize(static_cast<std::size_t>(n < 0 ? 0 : n));
  return out;
}

TEST(PosixUtf8, SequencesAtTheEdgesOfTheirForms) {
  // Well-formed two- and three-byte sequences take a shorter way than the rest.
  const struct {
    const char* bytes;
    std::u16string expected;
  } cases[] = {
      {"\xC2\x80", u"\u0080"},
      {"\xDF\xBF", u"\u07ff"},
      {"\xE0\xA0\x80", u"\u0800"},
      {"\xE1\x80\x80", u"\u1000"},
      {"\xEC\xBF\xBF", u"\ucfff"},
      {"\xED\x9F\xBF", u"\ud7ff"},
      {"\xEE\x80\x80", u"\ue000"},
      {"\xEF\xBF\xBD", u"\ufffd"},
      {"\xF0\x90\x80\x80", u"\U00010000"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"\xE1\x80", u"\ufffd"},  // cut short by the end
      {"\xE1\x80z", u"\ufffdz"},
      {"\xC3", u"\ufffd"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Wide(kUtf8CodePage, c.bytes), c.expected) << c.bytes;
}

TEST(PosixUtf8, IllFormedInputBecomesReplacementCharacters) {
  const struct {
    const char* bytes;
    std::u16string expected;
  } cases[] = {
      {"\x80z", u"\ufffdz"},                        // a continuation byte as lead
      {"\xF8z", u"\ufffdz"},                        // no lead at all
      {"\xC0\x80", u"\ufffd\ufffd"},                // C0 starts no sequence
      {"\xE0\x80\x80", u"\ufffd\ufffd"},            // overlong: the lead and its second byte
      {"\xED\xA0\x80", u"\ufffd\ufffd"},            // a surrogate
      {"\xF4\x90\x80\x80", u"\ufffd\ufffd\ufffd"},  // above U+10FFFF
      {"\xF0\x9F\x98z", u"\ufffdz"},                // broken off by another byte
      {"a\xF0\x9F\x98", u"a\ufffd"},                // cut short by the end
  };
  for (const auto& c : cases)
    EXPECT_EQ(Wide(kUtf8CodePage, c.bytes), c.expected) << c.bytes;
}

TEST(PosixUtf8, Encoding) {
  std::u16string loneHigh = u"x";
  loneHigh += static_cast<char16_t>(0xD800);
  std::u16string loneLow(1, static_cast<char16_t>(0xDC00));
  loneLow += u'y';
  EXPECT_EQ(Narrow(kUtf8CodePage, u"a\u00e9\u0800\U0001F600"),
            "a\xC3\xA9\xE0\xA0\x80\xF0\x9F\x98\x80");
  EXPECT_EQ(Narrow(kUtf8CodePage, loneHigh), "x\xEF\xBF\xBD");
  EXPECT_EQ(Narrow(kUtf8CodePage, loneLow), "\xEF\xBF\xBDy");
}

TEST(PosixConversions, FailOnlyWhenTheOutputDoesNotFit) {
  char16_t units[4];
  EXPECT_EQ(platform::MultiByteToWide(kUtf8CodePage, "\xE2\x82\xAC\xE2\x82\xAC", 6, units, 2), 2);
  EXPECT_EQ(platform::MultiByteToWide(kUtf8CodePage, "\xE2\x82\xAC\xE2\x82\xAC", 6, units, 1), -1);
  EXPECT_EQ(platform::MultiByteToWide(kAnsiCodePage, "abc", 3, units, 2), -1);
  char bytes[8];
  EXPECT_EQ(platform::WideToMultiByte(kUtf8CodePage, u"abc", 3, bytes, 3), 3);
  EXPECT_EQ(platform::WideToMultiByte(kUtf8CodePage, u"a\u20ac", 2, bytes, 3), -1);
  EXPECT_EQ(platform::WideToMultiByte(kAnsiCodePage, u"abc", 3, bytes, 2), -1);
}

TEST(PosixCp1252, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b)
    all.push_back(static_cast<char>(b));
  std::u16string wide = Wide(kAnsiCodePage, all);
  ASSERT_EQ(wide.size(), all.size());
  EXPECT_EQ(wide[0x80], u'\u20ac');
  EXPECT_EQ(wide[0x9F], u'\u0178');
  EXPECT_EQ(wide[0xE9], u'\u00e9');
  // The five bytes the code page leaves unassigned stand for themselves.
  for (unsigned b : {0x81u, 0x8Du, 0x8Fu, 0x90u, 0x9Du})
    EXPECT_EQ(wide[b], static_cast<char16_t>(b)) << b;
  EXPECT_EQ(Narrow(kAnsiCodePage, wide), all);
  // So 8-bit text in it can be kept as its bytes; ASCII stays ASCII, no other
  // byte becomes it.
  EXPECT_TRUE(platform::AnsiCodePageKeepsEveryByte());
  for (unsigned b = 1; b < 256; ++b)
    EXPECT_EQ(wide[b] < 0x80, b < 0x80) << b;
}

TEST(PosixCp1252, BestFitAndQuestionMarkForTheRest) {
  const struct {
    char16_t unit;
    char expected;
  } cases[] = {
      {0x0100, 'A'},    {0x0127, 'h'}, {0x2010, '-'}, {0x02BC, '\''},
      {0x2024, '\xB7'}, {0x0411, '?'}, {0x4E2D, '?'}, {0xD800, '?'},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Narrow(kAnsiCodePage, std::u16string(1, c.unit)), std::string(1, c.expected))
        << std::hex << static_cast<unsigned>(c.unit);
}

constexpr int kStatistics = 0x0002;
constexpr int kControls = 0x0004;
constexpr int kSignature = 0x0008;

TEST(PosixTextTest, TellsClearUtf16FromClearEightBitText) {
  const struct {
    std::string bytes;
    bool expected;
    int flags;
  } cases[] = {
      {Utf16Le(u"[net]\r\nhost = n\u00e4he\r\n"), true, kStatistics | kControls},
      {Utf16Le(u"\ufeff[net]\r\n"), true, kStatistics | kControls | kSignature},
      {"[net]\r\nhost = nearby\r\n", false, 0},
      {"[net]\r\nhost = n\xC3\xA4he\r\n", false, 0},
  };
  for (const auto& c : cases) {
    int flags = platform::kUnicodeTestMask;
    EXPECT_EQ(platform::IsTextUnicode(c.bytes.data(), c.bytes.size(), &flags), c.expected)
        << c.bytes;
    EXPECT_EQ(flags, c.flags) << c.bytes;
  }
}

TEST(PosixTextTest, ReportsOnlyTheTestsAskedFor) {
  std::string bytes = Utf16Le(u"\ufeff[net]\r\n");
  int flags = kSignature;
  EXPECT_TRUE(platform::IsTextUnicode(bytes.data(), bytes.size(), &flags));
  EXPECT_EQ(flags, kSignature);
}

}  // namespace
