#include "seal/checksum.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::uint32_t Checksum(const std::string& bytes, std::uint32_t seed) {
  return ChecksumBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), seed);
}

struct ChainCase {
  std::string bytes;
  std::uint32_t seed;
  std::uint32_t expected;
};

TEST(ChecksumBytes, KnownVectors) {
  const ChainCase cases[] = {
      {std::string("abc\0", 4), 0, 0x8C5348DB},
      {std::string("abc", 3), 0, 0x8C5348DB},  // an odd last byte pairs with a zero
      {std::string("a\0", 2), 0, 0x00008CDB},  // the odd chain never ran
      {"", 0, 1},
      {"", 0xDEADBEEF, 1},  // no words: the seed is not used
  };
  for (const ChainCase& c : cases)
    EXPECT_EQ(Checksum(c.bytes, c.seed), c.expected) << c.bytes;
}

TEST(ChecksumBytes, SeedChangesTheResult) {
  EXPECT_NE(Checksum("key=value", 0), Checksum("key=value", 0x12345678));
}

}  // namespace
