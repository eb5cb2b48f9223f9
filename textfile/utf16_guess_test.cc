/*
 * Tests LooksLikeUtf16Ini on generated INI files. 8-bit files in ASCII, single-byte and UTF-8
 * text, each with one to eight zero bytes inserted, must never pass. UTF-16LE files without a
 * mark, in Latin, Greek, Cyrillic and CJK text, must always pass. Fixed seeds make the generated
 * files the same on every run. Small cases pin edge inputs, and a last test checks that a final
 * line cut off by the prefix is not judged.
 */
#include "textfile/utf16_guess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/utf16.h"

namespace {

bool Guess(const std::string& file) {
  // Gives the guess at most kUtf16GuessPrefixBytes, as a caller reading a file's head would, but
  // always the full size, so the guess knows whether its last line is whole.
  std::size_t n = std::min(file.size(), kUtf16GuessPrefixBytes);
  return LooksLikeUtf16Ini(reinterpret_cast<const unsigned char*>(file.data()), n,
                           static_cast<std::int64_t>(file.size()));
}

// Builds INI text from pieces of one script: sections, keys with values,
// comments, blank and indented lines, a seal line or a section first.
class IniMaker {
 public:
  explicit IniMaker(unsigned seed) : m_random(seed) {}

  template <typename String>
  String Make(const std::vector<String>& valueWords, const String& lineEnd) {
    // The first line is a seal-like "0x1234abcd" or "[general]". After it come 1 to 40 lines, and
    // half of them are plain key lines, because cases 4 to 7 fall to the default.
    String out = Pick(2) == 0 ? Literal<String>("0x1234abcd") : Literal<String>("[general]");
    out += lineEnd;
    int lines = 1 + Pick(40);
    for (int i = 0; i < lines; ++i) {
      switch (Pick(8)) {
        case 0:
          out += Literal<String>("[section") + Number<String>() + Literal<String>("]");
          break;
        case 1:
          out += Literal<String>("; ") + Words(valueWords);
          break;
        case 2:
          break;  // blank
        case 3:
          // An indented key with spaces around "="; the leading spaces are among the units
          // IsIniLine skips.
          out += Literal<String>("  key") + Number<String>() + Literal<String>(" = ") +
                 Words(valueWords);
          break;
        default:
          out +=
              Literal<String>("key") + Number<String>() + Literal<String>("=") + Words(valueWords);
          break;
      }
      out += lineEnd;
    }
    return out;
  }

  // Returns a uniform value from 0 to below - 1, so below must be at least 1.
  int Pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(m_random); }

 private:
  template <typename String>
  static String Literal(const char* ascii) {
    // Only ASCII literals come here, so widening each char gives the same characters in either
    // string type.
    return String(ascii, ascii + std::char_traits<char>::length(ascii));
  }

  template <typename String>
  String Number() {
    std::string digits = std::to_string(Pick(1000));
    return String(digits.begin(), digits.end());
  }

  template <typename String>
  String Words(const std::vector<String>& words) {
    String out;
    int count = 1 + Pick(12);
    for (int i = 0; i < count; ++i) {
      // Words are joined by a space two times in three and run together otherwise, so values also
      // hold long unbroken runs.
      if (i > 0 && Pick(3) != 0)
        out += static_cast<typename String::value_type>(' ');
      out += words[static_cast<std::size_t>(Pick(static_cast<int>(words.size())))];
    }
    return out;
  }

  std::mt19937 m_random;
};

TEST(Utf16GuessTest, EightBitIniFilesWithStrayZeroBytesAreNeverUtf16) {
  const std::vector<std::string> ascii = {"value", "path/to/file", "42", "true", "C:\\dir"};
  const std::vector<std::string> windows1252 = {"caf\xe9",
                                                "\xfc"
                                                "ber",
                                                "stra\xdf"
                                                "e",
                                                "\x80",
                                                "na\xefve",
                                                "plain"};
  const std::vector<std::string> utf8 = {"caf\xc3\xa9", "\xe2\x82\xac", "\xe4\xb8\xad\xe6\x96\x87",
                                         "\xce\xb1\xce\xb2", "plain"};
  const std::vector<const std::vector<std::string>*> scripts = {&ascii, &windows1252, &utf8};
  IniMaker maker(12345);
  int files = 0;
  int takenForUtf16 = 0;
  for (int i = 0; i < 3000; ++i) {
    // Files cycle through the three scripts in turn, and half of them use CR LF.
    std::string file = maker.Make(*scripts[static_cast<std::size_t>(i % 3)],
                                  maker.Pick(2) == 0 ? std::string("\r\n") : std::string("\n"));
    int zeros = 1 + maker.Pick(8);
    for (int z = 0; z < zeros; ++z) {
      // The insert point ranges over size + 1 places, so a zero can also land at the very end.
      // Each zero shifts the rest of the file by one byte and changes how bytes pair into units.
      std::size_t at = static_cast<std::size_t>(maker.Pick(static_cast<int>(file.size()) + 1));
      file.insert(at, 1, '\0');
    }
    ++files;
    if (Guess(file))
      ++takenForUtf16;
  }
  EXPECT_EQ(takenForUtf16, 0) << "of " << files << " files";
}

TEST(Utf16GuessTest, Utf16IniFilesWithoutMarkAreUtf16) {
  const std::vector<std::vector<std::u16string>> scripts = {
      {u"value", u"path/to/file", u"42", u"true"},
      {u"caf\u00e9", u"\u00fcber", u"stra\u00dfe", u"na\u00efve", u"\u00c5ngstr\u00f6m"},
      {u"\u03b1\u03c1\u03c7\u03b5\u03af\u03bf",
       u"\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1"},
      {u"\u0444\u0430\u0439\u043b", u"\u041f\u0440\u0438\u0432\u0435\u0442",
       u"\u0421\u0435\u0440\u0432\u0435\u0440"},
      {u"\u4e2d\u6587\u4e0a\u4e0b\u4e00\u4e8c", u"\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8",
       u"\ud55c\uad6d\uc5b4", u"\u8a2d\u5b9a\u30d5\u30a1\u30a4\u30eb"},
  };
  IniMaker maker(54321);
  int missed = 0;
  int files = 0;
  for (int i = 0; i < 1000; ++i) {
    // Keys, sections and the first line stay ASCII while values come from the script, so even CJK
    // files begin each line with two ASCII characters.
    std::u16string text = maker.Make(scripts[static_cast<std::size_t>(i % scripts.size())],
                                     maker.Pick(2) == 0 ? std::u16string(u"\r\n") : u"\n");
    ++files;
    if (!Guess(Utf16Le(text)))
      ++missed;
  }
  EXPECT_EQ(missed, 0) << "of " << files << " files";
}

TEST(Utf16GuessTest, SmallCases) {
  struct Case {
    const char* what;
    std::string bytes;
    bool utf16;
  };
  const Case cases[] = {
      {"a zero byte before a line feed", std::string("0x1\r\n[S]\r\0\nkey=value\r\n", 22), false},
      {"a zero byte after a line feed", std::string("0x1\r\n\0[S]\r\nkey=value\r\n", 22), false},
      {"a zero byte at the start",
       std::string("\0"
                   "0x1\r\nk=v\r\n",
                   11),
       false},
      {"UTF-16 of one line without a line feed", Utf16Le(u"0x0"), true},
      {"UTF-16 of one line of CJK without a line feed", Utf16Le(u"\u4e2d\u6587"), false},
      {"UTF-16 with a zero unit", Utf16Le(std::u16string(u"0x1\nk=\0v\n", 9)), false},
      {"UTF-16 of odd length", Utf16Le(u"0x1\nk=v\n") + "x", false},
      {"UTF-16 whose CJK line has no key", Utf16Le(u"0x1\n\u4e2d\u6587\n"), false},
      {"UTF-16 with Greek keys", Utf16Le(u"[\u039a]\n\u039a\u03b1=\u03b1\n"), true},
      {"a lone byte", std::string("a"), false},
      {"empty", std::string(), false},
  };
  // "0x0" passes with no line feed only because every unit is ASCII. The CJK line fails because,
  // read whole, it has no ASCII start, no brackets and no key.
  for (const Case& c : cases)
    EXPECT_EQ(Guess(c.bytes), c.utf16) << c.what;
}

TEST(Utf16GuessTest, OnlyLinesSeenWholeCount) {
  // A file larger than the bytes looked at: its last line there is cut and
  // does not count against it.
  std::u16string text = u"0x1\r\nk=v\r\n";
  std::string file = Utf16Le(text + u"\u4e2d\u6587\u4e2d\u6587\r\n");
  // The text is 10 units, or 20 bytes, so the cut at 24 bytes keeps only two units of the CJK
  // line. That line is not whole, so it is not judged, while the whole file fails on it.
  std::size_t cut = Utf16Le(text).size() + 4;
  EXPECT_TRUE(LooksLikeUtf16Ini(reinterpret_cast<const unsigned char*>(file.data()), cut,
                                static_cast<std::int64_t>(file.size())));
  EXPECT_FALSE(LooksLikeUtf16Ini(reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                                 static_cast<std::int64_t>(file.size())));
}

}  // namespace
