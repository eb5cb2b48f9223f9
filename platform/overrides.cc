/*
 * Keeps one process-wide set of overrides that the Override setters write and TestOverrides reads,
 * where a null path or directory clears its override instead of setting it empty. CopyWhole copies
 * a path into the caller's buffer without heap memory.
 */
#include "platform/overrides.h"

#include <algorithm>

#include "platform/testing.h"

namespace platform {
namespace detail {

namespace {

// A function-local static is built on first use, so the overrides exist before any setter or
// reader runs, whatever the order of static initialization.
Overrides& MutableOverrides() {
  static Overrides overrides;
  return overrides;
}

}  // namespace

const Overrides& TestOverrides() {
  return MutableOverrides();
}

std::size_t CopyWhole(std::u16string_view text, char16_t* out, std::size_t cap) {
  if (cap == 0)
    return 0;
  // The terminator needs a unit too: a 5-unit text with cap 5 leaves out empty and returns 0,
  // while cap 6 copies it whole.
  if (text.size() >= cap) {
    out[0] = 0;
    return 0;
  }
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = 0;
  return text.size();
}

}  // namespace detail

void OverrideExecutablePath(const char16_t* path) {
  detail::Overrides& o = detail::MutableOverrides();
  o.hasExecutablePath = path != nullptr;
  o.executablePath = path != nullptr ? path : u"";
}

void OverrideTempDirectory(const char16_t* dir) {
  detail::Overrides& o = detail::MutableOverrides();
  o.hasTempDirectory = dir != nullptr;
  o.tempDirectory = dir != nullptr ? dir : u"";
}

void OverrideSessionId(int id) {
  detail::MutableOverrides().sessionId = id;
}

}  // namespace platform
