// UTF-8, the encoding of names and console text on POSIX, for the files of the
// POSIX layer; the stand-ins for the Windows conversions (text.cc) share the
// decoder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::posix {

// The longest path this layer handles, in bytes or units.
inline constexpr std::size_t kLongestPath = 4096;

// Decodes n bytes into out (room for n units always suffices), replacing
// ill-formed input as the Win32 conversion does; returns the units written.
std::size_t DecodeUtf8(const unsigned char* s, std::size_t n, char16_t* out);

// Encodes n units into out (room for 3 * n bytes always suffices); a lone
// surrogate becomes U+FFFD. Returns the bytes written.
std::size_t EncodeUtf8(const char16_t* s, std::size_t n, unsigned char* out);

// The bytes EncodeUtf8 writes for the n units.
std::size_t Utf8Length(const char16_t* s, std::size_t n);

// Names (paths, arguments, what the console shows of them) are bytes that
// are mostly UTF-8. A byte that is not part of a well-formed sequence stands
// for itself as the lone surrogate U+DC80 to U+DCFF, so that every name comes
// back to the bytes it was given as. DecodeName writes at most n units;
// EncodeName at most 3 * n bytes.
std::size_t DecodeName(const unsigned char* s, std::size_t n, char16_t* out);
std::size_t EncodeName(const char16_t* s, std::size_t n, unsigned char* out);

// A name's bytes and back.
std::string ToUtf8(std::u16string_view s);
std::u16string FromUtf8(const std::string& s);

// Heap-free names, for the assertion path. DecodeWhole decodes n bytes (n <
// kLongestPath) whole into out and returns the units, or leaves out empty.
// EncodeWhole encodes a NUL-terminated text with its terminator; false when it
// does not fit cap bytes.
std::size_t DecodeWhole(const char* bytes, std::size_t n, char16_t* out, std::size_t cap);
bool EncodeWhole(const char16_t* text, char* out, std::size_t cap);

}  // namespace platform::posix
