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
// stored. The nodes' texts one after the other are the sealed file's body, or
// what of it was not yet handed on to the body outlet.
const LineNode* FirstStoredLine();
// Forgets the stored lines and sets the running checksum back to 0; an outlet
// that took lines forgets them too.
void ResetLines();

// Where stored lines may go while the file is still being read: the sealed
// file, written before the checksum that heads it is known. A large file then
// need not fit in memory, and the disk works while the input is read.
class BodyOutlet {
 public:
  virtual ~BodyOutlet() = default;
  // Asked once, before the first lines are handed on; false when the outlet
  // cannot take them, and the store keeps every line itself.
  virtual bool Open() = 0;
  // Takes the next bytes of the body, whole lines, which it may go on reading
  // until it is called again: the store leaves them as they are until then. A
  // failure is the outlet's to report once the whole file has been read.
  virtual void Take(std::string_view body) = 0;
  // Forgets all it took, and reads none of it any more: the lines are about
  // to be absorbed again.
  virtual void Drop() = 0;
};

// Lines stored beyond the first block go to outlet; null: none. Set while a
// file is read in update mode.
void SetBodyOutlet(BodyOutlet* outlet);
// The size of the first block of stored lines, beyond which they go to the
// outlet, from the next ResetLines on; a test makes it small to hand on small
// files.
void SetFirstBlockBytes(std::size_t bytes);
