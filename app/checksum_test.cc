/*
 * Checks ChecksumWords against fixed results, checks that only the low 15 bits of the word count
 * matter, and checks that the seed reaches the result when there are words to chain.
 */
#include "app/checksum.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct WordsCase {
  std::string bytes;
  unsigned words;
  std::uint32_t seed;
  std::uint32_t expected;
};

TEST(ChecksumWords, KnownVectors) {
  const WordsCase cases[] = {
      {std::string("abc\0\0", 5), 2, 0, 0x8C5348DB},
      {std::string("a\0\0", 3), 1, 0, 0x00008CDB},  // the odd chain never ran
      {"", 0, 0, 1},
      {"", 0, 0xDEADBEEF, 1},  // no words: the seed is not used
  };
  for (const WordsCase& c : cases) {
    EXPECT_EQ(ChecksumWords(c.bytes.data(), c.words, c.seed), c.expected) << c.bytes;
  }
}

TEST(ChecksumWords, UsesOnlyFifteenBitsOfTheCount) {
  std::string bytes("abcd", 4);
  // 0x8002 masked to its low 15 bits is 2, so both calls chain the same two words of "abcd" with
  // seed 7.
  EXPECT_EQ(ChecksumWords(bytes.data(), 0x8002, 7), ChecksumWords(bytes.data(), 2, 7));
}

TEST(ChecksumWords, SeedChangesTheResult) {
  std::string bytes("key=value", 10);
  EXPECT_NE(ChecksumWords(bytes.data(), 5, 0), ChecksumWords(bytes.data(), 5, 0x12345678));
}

}  // namespace
