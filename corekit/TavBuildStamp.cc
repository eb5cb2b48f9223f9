// The build stamp, made from the project version that the build passes in as
// INISEAL_VERSION and the build time: INISEAL_BUILD_TIME ("dd/mm/yy hh:mm:ss")
// where the build fixes it, for builds that must give the same bytes each time,
// and otherwise the compiler's date and time of this file.

#include <array>
#include <cstddef>
#include <string_view>

#include "corekit/TavAssert.h"

#ifndef INISEAL_VERSION
#error "INISEAL_VERSION must be defined by the build"
#endif

namespace {

constexpr char kVersion[] = INISEAL_VERSION;
constexpr std::size_t kStampSize = kBuildStampVersionOffset + 1 + sizeof kVersion;

// The month of a date such as "Jan  5 2024" as two digits.
constexpr const char* MonthDigits(const char* date) {
  constexpr const char* kNames = "JanFebMarAprMayJunJulAugSepOctNovDec";
  constexpr const char* kDigits = "010203040506070809101112";
  for (int m = 0; m < 12; ++m) {
    if (kNames[3 * m] == date[0] && kNames[3 * m + 1] == date[1] && kNames[3 * m + 2] == date[2]) {
      return kDigits + 2 * m;
    }
  }
  return "??";
}

using DateTime = std::array<char, kBuildStampTimeLength>;

// "dd/mm/yy hh:mm:ss" from "Mmm dd yyyy" and "hh:mm:ss".
constexpr DateTime FromCompiler(const char* date, const char* time) {
  DateTime out{};
  std::size_t n = 0;
  auto put = [&](std::string_view text) {
    for (char c : text)
      out[n++] = c;
  };
  put(date[4] == ' ' ? "0" : std::string_view(date + 4, 1));  // the day is padded with a blank
  put({date + 5, 1});
  put("/");
  put({MonthDigits(date), 2});
  put("/");
  put({date + 9, 2});
  put(" ");
  put({time, 8});
  return out;
}

// "!!!!:dd/mm/yy hh:mm:ss Vx.y.z".
constexpr std::array<char, kStampSize> MakeStamp(std::string_view dateTime) {
  std::array<char, kStampSize> stamp{};  // the terminator stays
  std::size_t n = 0;
  auto put = [&](std::string_view text) {
    for (char c : text)
      stamp[n++] = c;
  };
  put("!!!!:");
  put(dateTime);
  put(" V");
  put(kVersion);
  return stamp;
}

#ifdef INISEAL_BUILD_TIME
constexpr std::string_view kBuildTime = INISEAL_BUILD_TIME;
static_assert(kBuildTime.size() == static_cast<std::size_t>(kBuildStampTimeLength),
              "INISEAL_BUILD_TIME is dd/mm/yy hh:mm:ss");
#else
constexpr DateTime kCompilerTime = FromCompiler(__DATE__, __TIME__);
constexpr std::string_view kBuildTime(kCompilerTime.data(), kCompilerTime.size());
#endif

constexpr std::array<char, kStampSize> kStamp = MakeStamp(kBuildTime);

static_assert(kStamp[kBuildStampTimeOffset + kBuildStampTimeLength] == ' ');
static_assert(kStamp[kBuildStampVersionOffset] == 'V');

}  // namespace

const char* GetBuildStamp() {
  return kStamp.data();
}
