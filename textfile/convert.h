// Conversions between bytes in a code page and UTF-16, with fast paths for
// ASCII, and the UTF-8 classifier used to sniff files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/text.h"

// Classifies bytes fed in chunks as UTF-8 or not; a zero byte is noted, not an
// end. Overlong forms, surrogates and leads F5 to F7 are not rejected.
class Utf8Classifier {
 public:
  void Feed(const char* bytes, std::size_t n);
  bool SawZeroByte() const { return m_sawZero; }
  // Whether the bytes fed so far already rule UTF-8 out, whatever follows.
  bool RuledOut() const { return m_invalid; }
  // Whether a sequence let pass is not well-formed UTF-8: an overlong form, a
  // surrogate or a value above U+10FFFF, which decodes to U+FFFD.
  bool SawIllFormed() const { return m_illFormed; }
  // For everything fed, were it zero-free: 0 when it is not UTF-8, 8 when it
  // holds a multi-byte sequence, 7 when it is pure ASCII (also when empty).
  int Result() const;

 private:
  std::size_t FeedBytes(const unsigned char* s, std::size_t from, std::size_t n);
  std::size_t FeedBlocks(const unsigned char* s, std::size_t from, std::size_t n);

  int m_pending = 0;    // continuation bytes still expected
  unsigned m_lead = 0;  // the lead just taken, whose next byte has a range of its own
  bool m_invalid = false;
  bool m_illFormed = false;
  bool m_sawMultiByte = false;
  bool m_sawZero = false;
};

// Converts n bytes in codePage to UTF-16 into out, which has room for n units
// (no byte yields more than one), and returns the units written. A UTF-8
// sequence that is not valid becomes U+FFFD.
std::size_t ToWide(const char* bytes, std::size_t n, unsigned codePage, char16_t* out);

// The same, replacing out's content.
void ToWide(const char* bytes, std::size_t n, unsigned codePage, std::u16string& out);

// Converts UTF-16 text to codePage into out, which has room for
// MaxNarrowBytes(text.size()) bytes, and returns the bytes written: best fit
// and "?" for the ANSI code page, U+FFFD for a lone surrogate in UTF-8.
std::size_t ToNarrow(std::u16string_view text, unsigned codePage, char* out);

// The same, replacing out's content.
void ToNarrow(std::u16string_view text, unsigned codePage, std::string& out);

// Converts UTF-16 text to codePage in a new buffer of its own.
std::string ToNarrowAlloc(std::u16string_view text, unsigned codePage);

// The most bytes ToNarrow can produce for n units.
inline std::size_t MaxNarrowBytes(std::size_t n) {
  return platform::MaxNarrowBytes(n);
}

// Where the first line feed or zero byte among the n bytes stands, or n.
std::size_t FindLineFeedOrZero(const char* bytes, std::size_t n);

// Where the first byte that is a line feed, zero or not ASCII stands, or n.
std::size_t FindLineFeedOrNonAscii(const char* bytes, std::size_t n);

// What pairing bytes into units saw among them.
struct UnitsSeen {
  bool zero = false;
  bool surrogate = false;  // high or low
};

// Pairs the bytes of `units` UTF-16 units, little- or big-endian as stored,
// into out, and says whether any of them is 0 or a surrogate.
UnitsSeen UnitsFromBytes(const char* bytes, std::size_t units, bool bigEndian, char16_t* out);
