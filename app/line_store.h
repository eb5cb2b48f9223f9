// The store of lines read, kept for the rewrite, and the running checksum
// they are folded into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Takes in a line after the first, its leading blanks and controls removed: in
// update mode stores it, and if counted folds it into the running checksum.
void AbsorbLine(std::u16string_view line, bool counted);
// The same for a line given as its bytes in the checksum code page, as the
// sealed file holds them: plain ASCII in every code page, or the line of an
// 8-bit file whose bytes are already its text in that code page.
void AbsorbLineBytes(std::string_view line, bool counted);

std::uint32_t RunningChecksum();
// The code page lines are counted and stored in: the sealed file's.
void SetChecksumCodePage(unsigned codePage);
// Whether AbsorbLine keeps the lines it takes in (update mode).
void SetStoreLines(bool store);
// Stored lines, a node of the singly linked list of the lines read. The text
// follows the node in memory, already as the sealed file holds it: one or more
// lines in a row, each its bytes in the checksum code page (the code page the
// sealed file is written in) and CR LF.
struct LineNode {
  LineNode* next;
  std::size_t length;  // in bytes, CR LF included
  std::string_view text() const { return {reinterpret_cast<const char*>(this + 1), length}; }
};

// The node of the first stored lines, in reading order; null when none is
// stored. The nodes' texts one after the other are the sealed file's body.
const LineNode* FirstStoredLine();
// Forgets the stored lines and sets the running checksum back to 0.
void ResetLines();
