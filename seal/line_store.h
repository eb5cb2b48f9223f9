// The store of a file's lines, kept for the sealed file, and the running
// checksum they are folded into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A node of the singly linked list of stored lines. The text follows the node
// in memory, already as the sealed file holds it: one or more lines in a row,
// each its bytes in the checksum code page (the code page the sealed file is
// written in) and CR LF.
struct LineNode {
  LineNode* next;
  std::size_t length;  // in bytes, CR LF included
  std::string_view text() const { return {reinterpret_cast<const char*>(this + 1), length}; }
};

// Where stored lines may go while the file is still being read: the sealed
// file, written before the checksum that heads it is known. A large file then
// need not fit in memory, and the disk works while the input is read.
class BodyOutlet {
 public:
  // Asked once, before the first lines are handed on; false when the outlet
  // cannot take them, and the store keeps every line itself.
  virtual bool Open() = 0;
  // Takes the next bytes of the body, whole lines, which it may go on reading
  // until it is called again: the store leaves them as they are until then. A
  // failure is the outlet's to report once the whole file has been read.
  virtual void Take(std::string_view body) = 0;
  // Forgets all it took, and reads none of it any more: the lines are about
  // to be absorbed again, or the store is going away.
  virtual void Drop() = 0;

 protected:
  ~BodyOutlet() = default;
};

// How the store takes a file's lines. The first block's size is what a test
// makes small to hand on small files.
struct LineStoreSettings {
  bool storeLines = true;  // sealing: keep every line for the sealed file
  std::size_t firstBlockBytes = std::size_t{1} << 20;  // beyond it, lines go to the outlet
};

class LineStore {
 public:
  // outlet (may be null) takes the lines stored beyond the first block, and
  // must outlive the store.
  LineStore(const LineStoreSettings& settings, BodyOutlet* outlet);
  // Makes the outlet stop reading the store's blocks before they are freed.
  ~LineStore();
  LineStore(const LineStore&) = delete;
  LineStore& operator=(const LineStore&) = delete;

  // Takes in a line after the first, its leading blanks and controls removed:
  // when storing, keeps it, and if counted folds it into the running checksum.
  void AbsorbLine(std::u16string_view line, bool counted);
  // The same for a line given as its bytes in the checksum code page, as the
  // sealed file holds them: plain ASCII in every code page, or the line of an
  // 8-bit file whose bytes are already its text in that code page.
  void AbsorbLineBytes(std::string_view line, bool counted);

  // The code page lines are counted and stored in: the sealed file's. Set
  // once the file's kind is known, before the first wide line.
  void SetChecksumCodePage(unsigned codePage) { m_codePage = codePage; }

  std::uint32_t RunningChecksum() const { return m_runningChecksum; }
  // The node of the first stored lines, in reading order; null when none is
  // stored. The nodes' texts one after the other are the sealed file's body,
  // or what of it was not yet handed on to the outlet.
  const LineNode* FirstStoredLine() const { return m_head; }

  // Forgets the stored lines and sets the running checksum back to 0; an
  // outlet that took lines forgets them too.
  void ResetLines();

 private:
  class Blocks;
  enum class OutletState { Unasked, Open, Declined };

  void Fold(const char* bytes, std::size_t length);
  void HandOn();
  char* ReserveText(std::size_t maxBytes);
  void CommitText(char* text, std::size_t length, bool counted);
  void StoreLine(std::u16string_view line, bool counted);
  void StoreLineBytes(std::string_view line, bool counted);
  void CountLine(std::u16string_view line);

  LineStoreSettings m_settings;
  BodyOutlet* m_outlet;
  OutletState m_outletState = OutletState::Unasked;
  std::unique_ptr<Blocks> m_blocks;
  LineNode* m_head = nullptr;
  LineNode* m_tail = nullptr;
  std::uint32_t m_runningChecksum = 0;
  unsigned m_codePage = 0;
  std::string m_scratch;  // a counted line's bytes when lines are not stored; only grows
};
