#include "seal/checksum.h"

#include <bit>

namespace {

constexpr std::uint16_t kChecksumTable[32] = {
    0xC60C, 0x8DC6, 0xD68D, 0x0ED6, 0xE70E, 0x8FE7, 0xF78F, 0x00F7,  //
    0x0000, 0x8100, 0x1081, 0x0210, 0x2102, 0x8321, 0x3183, 0x0431,  //
    0x4204, 0x8542, 0x5285, 0x0652, 0x6306, 0x8763, 0x7387, 0x0873,  //
    0x8408, 0x8984, 0x9489, 0x0A94, 0xA50A, 0x8BA5, 0xB58B, 0xC6B5,  //
};

// One link of a chain. The step's latency bounds the checksum's speed, so it is
// kept to a table load and three one-cycle operations (the 16-bit rotate
// compiles to a single instruction).
inline std::uint16_t Step(std::uint16_t v, unsigned word) {
  return std::rotl(static_cast<std::uint16_t>((kChecksumTable[v & 31] ^ word) + v), 1);
}

}  // namespace

std::uint32_t ChecksumBytes(const unsigned char* b, std::size_t length, std::uint32_t seed) {
  if (length == 0)
    return 1;
  std::uint16_t d = static_cast<std::uint16_t>(seed & 0xFFFF);
  unsigned l = (seed >> 16) & 0xFF;
  unsigned h = (seed >> 24) & 0xFF;
  std::uint16_t c = static_cast<std::uint16_t>((((h - l) & 0xFF) << 8) + l);
  // Even words feed d and odd words feed c: two independent chains, four
  // words a round to keep the loop's own work off the chains' way.
  std::size_t words = length / 2;
  std::size_t k = 0;
  for (; k + 4 <= words; k += 4, b += 8) {
    d = Step(d, b[0] | b[1] << 8);
    c = Step(c, b[2] | b[3] << 8);
    d = Step(d, b[4] | b[5] << 8);
    c = Step(c, b[6] | b[7] << 8);
  }
  for (; k + 2 <= words; k += 2, b += 4) {
    d = Step(d, b[0] | b[1] << 8);
    c = Step(c, b[2] | b[3] << 8);
  }
  if (k < words) {
    d = Step(d, b[0] | b[1] << 8);
    b += 2;
  }
  if (length % 2 != 0) {
    if (words % 2 == 0) {
      d = Step(d, b[0]);
    } else {
      c = Step(c, b[0]);
    }
  }
  unsigned ch = c >> 8;
  unsigned cl = c & 0xFF;
  std::uint32_t result = (static_cast<std::uint32_t>(ch) << 24) | ((ch ^ cl) << 16) | d;
  return result == 0 ? 1 : result;
}
