// Which part of a line the checksum sees: its leading blanks and controls are
// skipped, and what is left counts unless it is empty or a comment.
#pragma once

#include <cstddef>
#include <string_view>

inline bool IsSkippedLeadingCharacter(char16_t c) {
  return c >= 1 && c <= 32;
}

// The number of leading characters of codes 1 to 32, for a line as wide text
// or as bytes in the checksum code page (where they are the same bytes).
template <typename Char>
std::size_t SkippedLeadingLength(std::basic_string_view<Char> line) {
  std::size_t skip = 0;
  while (skip < line.size() && IsSkippedLeadingCharacter(static_cast<char16_t>(line[skip])))
    ++skip;
  return skip;
}

// A line without its leading blanks and controls counts unless it is empty or
// a comment.
template <typename Char>
bool IsCounted(std::basic_string_view<Char> rest) {
  return !rest.empty() && rest[0] != ';';
}
