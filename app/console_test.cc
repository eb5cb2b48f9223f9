/*
 * Captures what Console writes to standard output and standard error, and checks three behaviours:
 * how PrintMessage cuts a message longer than its 256-unit buffer, that a quiet console prints
 * neither messages nor notes, and that PrintChecksum names the file only after
 * SetNamedResults(true).
 */
#include "app/console.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kSmile = "\xf0\x9f\x98\x80";  // U+1F600, a surrogate pair in UTF-16

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += piece;
  return out;
}

// Appends rather than inserts: GCC 12 warns wrongly on "x" + std::string.
std::string Cat(std::string head, const std::string& body, const std::string& tail) {
  return head.append(body).append(tail);
}

std::u16string Smiles(int count) {
  std::u16string out;
  for (int i = 0; i < count; ++i)
    out += u"\U0001F600";
  return out;
}

struct CutCase {
  const char* name;
  const char16_t* format;
  std::u16string argument;
  std::string printed;  // as UTF-8
};

// Messages are formatted into 256 units: what does not fit is cut, but never
// the line end the format asks for, and never half a character.
TEST(PrintMessage, CutKeepsTheLineEndAndWholeCharacters) {
  // Each smile is two UTF-16 units. The ASCII case formats 15 + 300 units, so the cut keeps 254
  // units and puts the line end in the 255th, which leaves 239 'a's. "xx" plus 126 pairs ends on a
  // whole pair at unit 254. "x" plus 127 pairs would end at unit 254 on a high surrogate, which is
  // dropped, so 126 pairs are printed.
  const CutCase cases[] = {
      {"FitsWhole", u"x%s\n", Smiles(126), Cat("x", Repeat(kSmile, 126), "\n")},
      {"CutAsciiKeepsLineEnd", u"Path too long: %s\n", std::u16string(300, u'a'),
       Cat("Path too long: ", std::string(239, 'a'), "\n")},
      {"CutAfterWholePair", u"xx%s\n", Smiles(127), Cat("xx", Repeat(kSmile, 126), "\n")},
      {"CutInsidePairDropsItsHalf", u"x%s\n", Smiles(127), Cat("x", Repeat(kSmile, 126), "\n")},
      {"NoLineEndAskedNoneAdded", u"%s", std::u16string(300, u'a'), std::string(255, 'a')},
  };
  // One console serves every case, and standard output is captured afresh for each case.
  Console console(false);
  for (const CutCase& c : cases) {
    ::testing::internal::CaptureStdout();
    console.PrintMessage(c.format, c.argument.c_str());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed) << c.name;
  }
}

TEST(PrintMessage, QuietPrintsNothingOnEitherStream) {
  Console console(true);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  console.PrintMessage(u"message %s\n", u"x.ini");
  console.PrintNote(u"note %s\n", u"x.ini");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(PrintChecksum, NamesTheFileOnlyWhenResultsAreNamed) {
  Console console(false);
  ::testing::internal::CaptureStdout();
  console.PrintChecksum(0x7ec462d, u"a.ini");
  console.SetNamedResults(true);
  console.PrintChecksum(0x7ec462d, u"a.ini");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Checksum is: 0x7ec462d\nChecksum is: 0x7ec462d (a.ini)\n");
}

}  // namespace
