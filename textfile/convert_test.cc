#include "textfile/convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/text.h"

namespace {

// The classifier's answer for NUL-terminated bytes.
int ClassifyUtf8(const char* bytes) {
  Utf8Classifier classifier;
  classifier.Feed(bytes, std::strlen(bytes));
  return classifier.Result();
}

TEST(ClassifyUtf8, Cases) {
  const struct {
    const char* bytes;
    int expected;
  } cases[] = {
      {"", 7},
      {"plain ascii", 7},
      {"caf\xc3\xa9", 8},
      {"\xe2\x82\xac", 8},
      {"\xf0\x9f\x98\x80", 8},
      {"\xc0\x80", 8},          // overlong forms pass
      {"\xed\xa0\x80", 8},      // so do surrogates
      {"\xf5\x80\x80\x80", 8},  // and leads F5 to F7
      {"\x80", 0},              // continuation in lead position
      {"\xf8\x80\x80\x80\x80", 0},
      {"caf\xe9", 0},
      {"\xe2\x82", 0},  // cut short by the end
      {"\xc3x", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ClassifyUtf8(c.bytes), c.expected) << c.bytes;
}

TEST(Utf8Classifier, SequencesMaySpanChunks) {
  Utf8Classifier classifier;
  classifier.Feed("ab\xe2\x82", 4);
  classifier.Feed("\xac", 1);
  EXPECT_EQ(classifier.Result(), 8);
  EXPECT_FALSE(classifier.SawZeroByte());
  classifier.Feed("x\0y", 3);
  EXPECT_TRUE(classifier.SawZeroByte());
  EXPECT_FALSE(classifier.RuledOut());
  classifier.Feed("\xe9", 1);
  EXPECT_FALSE(classifier.RuledOut());  // a lead may yet be followed
  classifier.Feed("z", 1);
  EXPECT_TRUE(classifier.RuledOut());
}

TEST(ToWide, AnsiAndUtf8) {
  std::u16string out;
  ToWide("a\xe9\x80\x81", 4, 0, out);
  EXPECT_EQ(out, u"a\u00e9\u20ac\u0081");  // every byte round-trips
  ToWide("a\xc3\xa9\xf0\x9f\x98\x80", 7, 65001, out);
  EXPECT_EQ(out, u"a\u00e9\U0001F600");
  ToWide("a\xe9z", 3, 65001, out);
  EXPECT_EQ(out, u"a\ufffdz");
  ToWide("", 0, 65001, out);
  EXPECT_EQ(out, u"");
}

TEST(ToNarrow, AnsiAndUtf8) {
  EXPECT_EQ(ToNarrowAlloc(u"a\u00e9\u20ac\u0081", 0), "a\xe9\x80\x81");
  EXPECT_EQ(ToNarrowAlloc(u"\u0100", 0), "A");  // best fit
  EXPECT_EQ(ToNarrowAlloc(u"\u4e2d", 0), "?");
  EXPECT_EQ(ToNarrowAlloc(u"a\u00e9\U0001F600", 65001), "a\xc3\xa9\xf0\x9f\x98\x80");
  std::u16string lone = u"x";
  lone += static_cast<char16_t>(0xD800);
  EXPECT_EQ(ToNarrowAlloc(lone, 65001), "x\xef\xbf\xbd");
}

}  // namespace

// The ASCII fast paths work on blocks of units: the text's length and where
// its first non-ASCII unit stands decide which of their branches run. Every
// combination must give what the platform's conversion gives unit by unit.
TEST(AsciiFastPaths, AgreeWithThePlatformAtEveryLengthAndPosition) {
  const struct {
    unsigned codePage;
    const char* special;  // one character in that code page
  } cases[] = {{0, "\xE9"}, {0, "\x80"}, {65001, "\xC3\xA9"}, {65001, "\xE2\x82\xAC"}};
  for (const auto& c : cases) {
    for (std::size_t n = 0; n <= 40; ++n) {
      for (std::size_t at = 0; at <= n; ++at) {  // at == n: all ASCII
        std::string bytes(n, 'k');
        if (at < n)
          bytes.replace(at, 1, c.special);
        std::u16string expected(bytes.size(), u'\0');
        expected.resize(platform::MultiByteToWide(c.codePage, bytes.data(), bytes.size(),
                                                  expected.data(), expected.size()));
        std::u16string wide;
        ToWide(bytes.data(), bytes.size(), c.codePage, wide);
        ASSERT_EQ(wide, expected) << n << " " << at;
        EXPECT_EQ(ToNarrowAlloc(wide, c.codePage), bytes) << n << " " << at;
      }
    }
  }
}

TEST(AsciiFastPaths, ClassifierAndUnitPairingAtEveryPosition) {
  for (std::size_t n = 1; n <= 40; ++n) {
    for (std::size_t at = 0; at < n; ++at) {
      std::string text(n, 'k');
      std::string multi = text;
      multi.replace(at, 1, "\xC3\xA9");
      std::string broken = text;
      broken[at] = '\x80';
      std::string zero = text;
      zero[at] = '\0';
      EXPECT_EQ(ClassifyUtf8(text.c_str()), 7);
      EXPECT_EQ(ClassifyUtf8(multi.c_str()), 8) << n << " " << at;
      EXPECT_EQ(ClassifyUtf8(broken.c_str()), 0) << n << " " << at;
      Utf8Classifier classifier;
      classifier.Feed(zero.data(), zero.size());
      EXPECT_TRUE(classifier.SawZeroByte()) << n << " " << at;
      EXPECT_EQ(classifier.Result(), 7);

      // The same positions as units: 0x4E2D stored both ways, and a unit 0.
      std::string le(2 * n, 'k');
      for (std::size_t i = 1; i < le.size(); i += 2)
        le[i] = '\0';
      le[2 * at] = '\x2D';
      le[2 * at + 1] = '\x4E';
      std::string be(le.rbegin(), le.rend());
      std::u16string units(n, u'k');
      units[at] = u'\u4e2d';
      std::u16string reversed(units.rbegin(), units.rend());
      std::u16string out(n, u'\0');
      UnitsSeen seen = UnitsFromBytes(le.data(), n, false, out.data());
      EXPECT_FALSE(seen.zero || seen.surrogate);
      EXPECT_EQ(out, units) << n << " " << at;
      seen = UnitsFromBytes(be.data(), n, true, out.data());
      EXPECT_FALSE(seen.zero || seen.surrogate);
      EXPECT_EQ(out, reversed) << n << " " << at;
      // Every surrogate is told, and the units on either side of their range
      // are not.
      for (char16_t unit : {u'\xd800', u'\xdbff', u'\xdc00', u'\xdfff', u'\xd7ff', u'\xe000'}) {
        le[2 * at] = static_cast<char>(unit & 0xFF);
        le[2 * at + 1] = static_cast<char>(unit >> 8);
        seen = UnitsFromBytes(le.data(), n, false, out.data());
        bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
        EXPECT_TRUE(seen.surrogate == surrogate && !seen.zero)
            << n << " " << at << " " << static_cast<unsigned>(unit);
      }
      le[2 * at] = le[2 * at + 1] = '\0';
      seen = UnitsFromBytes(le.data(), n, false, out.data());
      EXPECT_TRUE(seen.zero && !seen.surrogate) << n << " " << at;
    }
  }
}

TEST(AsciiFastPaths, ClassifierSequencesSpanChunksAtEveryCut) {
  const struct {
    const char* sequence;
    int expected;
  } cases[] = {{"\xE2\x82\xAC", 8}, {"\xF0\x9F\x98\x80", 8}, {"\xE2\x82", 0}, {"\xAC", 0}};
  for (const auto& c : cases) {
    for (std::size_t at = 0; at <= 36; at += 3) {
      std::string text = std::string(at, 'k') + c.sequence + std::string(36 - at, 'k');
      for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        Utf8Classifier classifier;
        classifier.Feed(text.data(), cut);
        classifier.Feed(text.data() + cut, text.size() - cut);
        EXPECT_EQ(classifier.Result(), c.expected) << c.sequence << " " << at << " " << cut;
      }
    }
  }
}

// The classifier lets overlong forms, surrogates and values beyond U+10FFFF
// pass as UTF-8; SawIllFormed tells them as decoding and encoding again does,
// wherever they stand in a block and however the bytes are cut.
TEST(AsciiFastPaths, IllFormedSequencesAsARoundTripTellsThem) {
  const char* sequences[] = {
      "\xC2\x80",         "\xC0\x80",         "\xC1\xBF",         "\xDF\xBF",
      "\xE0\xA0\x80",     "\xE0\x9F\xBF",     "\xE1\x80\x80",     "\xED\x9F\xBF",
      "\xED\xA0\x80",     "\xEF\xBF\xBD",     "\xF0\x90\x80\x80", "\xF0\x8F\xBF\xBF",
      "\xF4\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF7\xBF\xBF\xBF",
  };
  for (const char* sequence : sequences) {
    std::string bytes = sequence;
    std::u16string wide;
    ToWide(bytes.data(), bytes.size(), platform::kUtf8CodePage, wide);
    bool illFormed = ToNarrowAlloc(wide, platform::kUtf8CodePage) != bytes;
    for (std::size_t at = 0; at <= 35; ++at) {
      std::string text = std::string(at, 'k') + bytes + std::string(35 - at, 'k');
      for (std::size_t cut = 0; cut <= text.size(); cut += at % 4 + 1) {
        Utf8Classifier classifier;
        classifier.Feed(text.data(), cut);
        classifier.Feed(text.data() + cut, text.size() - cut);
        EXPECT_EQ(classifier.Result(), 8) << at << " " << cut;
        EXPECT_EQ(classifier.SawIllFormed(), illFormed)
            << ::testing::PrintToString(bytes) << " " << at << " " << cut;
        EXPECT_FALSE(classifier.RuledOut());
      }
    }
  }
}

// UTF-8 is encoded here up to a surrogate, and by the platform from there:
// every mix of one-, two- and three-byte characters, surrogate pairs and lone
// surrogates gives what the platform gives for the whole text.
TEST(AsciiFastPaths, Utf8EncodingAgreesWithThePlatform) {
  const std::u16string pieces[] = {u"k",      u"abcd",   u"\u00e9",     u"\u07ff", u"\u0800",
                                   u"\u4e2d", u"\uffff", u"\U0001F600", u"\xd800", u"\xdfff"};
  for (std::size_t a = 0; a < std::size(pieces); ++a) {
    for (std::size_t b = 0; b < std::size(pieces); ++b) {
      for (std::size_t c = 0; c < std::size(pieces); ++c) {
        std::u16string text = u"\u00e9" + pieces[a] + pieces[b] + u"xyz" + pieces[c];
        std::string expected(platform::MaxNarrowBytes(text.size()), '\0');
        expected.resize(static_cast<std::size_t>(platform::WideToMultiByte(
            platform::kUtf8CodePage, text.data(), text.size(), expected.data(), expected.size())));
        EXPECT_EQ(ToNarrowAlloc(text, platform::kUtf8CodePage), expected) << a << b << c;
      }
    }
  }
}

// The same over longer texts, which the vector paths take by blocks: every
// length up to a few blocks, each unit drawn from ASCII, two- and three-byte
// characters, the edges of their ranges, surrogate pairs and lone surrogates.
TEST(AsciiFastPaths, Utf8EncodingAgreesWithThePlatformAtEveryLength) {
  const char16_t units[] = {u'a',   u'~',   0x7F,   0x80,   0xE9,   0x7FF, 0x800,
                            0x4E2D, 0xD7FF, 0xE000, 0xFFFF, 0x20AC, 0x3B1, 0};
  std::mt19937 engine(7);
  auto random = [&engine] { return static_cast<std::size_t>(engine()); };
  for (std::size_t length = 0; length <= 70; ++length) {
    for (int round = 0; round < 60; ++round) {
      std::u16string text;
      // Some texts keep to one kind of character, as real lines do.
      int kinds = round % 3 == 0 ? 1 : static_cast<int>(std::size(units));
      std::size_t only = random() % std::size(units);
      while (text.size() < length) {
        std::size_t pick = random() % 40;
        if (round % 4 == 3 && pick == 0) {
          text += u"\U0001F600";  // a pair
        } else if (round % 8 == 7 && pick == 1) {
          text += static_cast<char16_t>(random() % 2 ? 0xD800 : 0xDC00);  // lone
        } else {
          text += units[kinds == 1 ? only : random() % std::size(units)];
        }
      }
      std::string expected(platform::MaxNarrowBytes(text.size()), '\0');
      expected.resize(static_cast<std::size_t>(platform::WideToMultiByte(
          platform::kUtf8CodePage, text.data(), text.size(), expected.data(), expected.size())));
      // Into a buffer of exactly the room promised, so that a write past it shows.
      std::vector<char> out(platform::MaxNarrowBytes(text.size()));
      std::size_t written = ToNarrow(text, platform::kUtf8CodePage, out.data());
      ASSERT_EQ(std::string(out.data(), written), expected) << length << " " << round;
    }
  }
}

TEST(AsciiFastPaths, FindLineFeedOrZeroAtEveryPosition) {
  for (std::size_t n = 0; n <= 40; ++n) {
    std::string bytes(n, 'k');
    EXPECT_EQ(FindLineFeedOrZero(bytes.data(), n), n);
    EXPECT_EQ(FindLineFeedOrNonAscii(bytes.data(), n), n);
    for (std::size_t at = 0; at < n; ++at) {
      for (char hit : {'\n', '\0', '\x80', '\xff'}) {
        std::string text = bytes;
        text[at] = hit;
        if (at + 1 < n)
          text[n - 1] = '\n';  // a later hit does not count
        // A byte above 0x7F is no line end: the search goes on to the line feed.
        std::size_t lineEnd = hit == '\n' || hit == '\0' ? at : at + 1 < n ? n - 1 : n;
        EXPECT_EQ(FindLineFeedOrZero(text.data(), n), lineEnd) << n << " " << at;
        EXPECT_EQ(FindLineFeedOrNonAscii(text.data(), n), at) << n << " " << at;
      }
    }
  }
}
