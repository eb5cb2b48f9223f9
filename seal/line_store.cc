#include "seal/line_store.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "platform/text.h"
#include "seal/checksum.h"
#include "textfile/convert.h"

// Stored lines live in large blocks: one allocation per line would cost more
// than the line itself. Blocks grow, so that a small file costs little and a
// large one few blocks, which the platform may back with large pages. A line
// never spans two blocks.
class LineStore::Blocks {
 public:
  explicit Blocks(std::size_t firstBlockBytes)
      : m_firstBlockBytes(firstBlockBytes), m_nextBlock(firstBlockBytes) {}
  // Whether maxBytes fit in the room left in the last block.
  bool HasRoom(std::size_t maxBytes) const {
    return !m_blocks.empty() && m_blocks.back().size - m_blocks.back().used >= maxBytes;
  }

  // Where up to maxBytes may be written; Commit keeps what was used of them.
  char* Reserve(std::size_t maxBytes) {
    if (!HasRoom(maxBytes))
      Grow(maxBytes);
    Block& block = m_blocks.back();
    return block.data.get() + block.used;
  }

  void Commit(std::size_t usedBytes) { m_blocks.back().used += usedBytes; }

  void Clear() {
    m_blocks.clear();
    m_aside.clear();
    m_nextBlock = m_firstBlockBytes;
  }

  // Puts every block aside, as the outlet may still be reading them, and goes
  // on in a block put aside the time before, which it is done with.
  void SetAside() {
    for (Block& block : m_aside)
      block.used = 0;
    std::swap(m_blocks, m_aside);
    if (m_blocks.size() > 1)
      m_blocks.erase(m_blocks.begin() + 1, m_blocks.end());
  }

 private:
  static constexpr std::size_t kLastBlockBytes = 64 << 20;

  struct Block {
    std::unique_ptr<char[]> data;
    std::size_t size;
    std::size_t used;
  };

  void Grow(std::size_t atLeast) {
    std::size_t size = atLeast > m_nextBlock ? atLeast : m_nextBlock;
    m_blocks.push_back(
        Block{std::unique_ptr<char[]>(new char[size]), size, 0});  // throws when memory runs out
    platform::AdviseLargePages(m_blocks.back().data.get(), size);
    if (m_nextBlock < kLastBlockBytes)
      m_nextBlock *= 2;
  }

  std::vector<Block> m_blocks;
  std::vector<Block> m_aside;  // blocks handed on, which the outlet may still read
  std::size_t m_firstBlockBytes;
  std::size_t m_nextBlock;
};

namespace {

constexpr std::size_t kNodeAlign = alignof(LineNode);

}  // namespace

LineStore::LineStore(const LineStoreSettings& settings, BodyOutlet* outlet)
    : m_settings(settings),
      m_outlet(outlet),
      m_blocks(std::make_unique<Blocks>(settings.firstBlockBytes)) {}

LineStore::~LineStore() {
  if (m_outletState == OutletState::Open)
    m_outlet->Drop();
}

// Counts a line as the chain counts it with its terminating zero byte, at any
// length.
void LineStore::Fold(const char* bytes, std::size_t length) {
  std::uint32_t sum =
      ChecksumBytes(reinterpret_cast<const unsigned char*>(bytes), length, m_runningChecksum);
  m_runningChecksum = sum ^ kChecksumMask;
}

// Hands the stored lines to the outlet, if there is one that takes them, and
// empties the store for the lines that follow.
void LineStore::HandOn() {
  if (m_outlet == nullptr || m_outletState == OutletState::Declined)
    return;
  if (m_outletState == OutletState::Unasked) {
    bool open = m_outlet->Open();
    m_outletState = open ? OutletState::Open : OutletState::Declined;
    if (!open)
      return;
  }
  for (const LineNode* node = m_head; node != nullptr; node = node->next)
    m_outlet->Take(node->text());
  m_head = nullptr;
  m_tail = nullptr;
  m_blocks->SetAside();
}

// Where the text of a line of up to maxBytes bytes goes. A line follows the
// last one in its block, as part of the same node; one that does not fit there
// starts a new node at the start of a new block. Nodes stay few, and the body
// is one run of bytes for each block.
char* LineStore::ReserveText(std::size_t maxBytes) {
  std::size_t textBytes = maxBytes + 2;  // and CR LF
  if (m_tail != nullptr && m_blocks->HasRoom(textBytes))
    return m_blocks->Reserve(textBytes);
  if (m_tail != nullptr)
    HandOn();  // the block is full
  char* start = m_blocks->Reserve(kNodeAlign + sizeof(LineNode) + textBytes);
  std::size_t pad =
      (kNodeAlign - reinterpret_cast<std::uintptr_t>(start) % kNodeAlign) % kNodeAlign;
  auto* node = new (start + pad) LineNode{nullptr, 0};
  m_blocks->Commit(pad + sizeof(LineNode));
  if (m_head == nullptr) {
    m_head = node;
  } else {
    m_tail->next = node;
  }
  m_tail = node;
  return m_blocks->Reserve(textBytes);  // right after the node
}

// Counts the length bytes at text, written by ReserveText's caller, and ends
// them with CR LF as part of the last node.
void LineStore::CommitText(char* text, std::size_t length, bool counted) {
  if (counted)
    Fold(text, length);
  text[length] = '\r';
  text[length + 1] = '\n';
  m_tail->length += length + 2;
  m_blocks->Commit(length + 2);
}

// Converts the line straight into the stored text.
void LineStore::StoreLine(std::u16string_view line, bool counted) {
  char* text = ReserveText(MaxNarrowBytes(line.size()));
  CommitText(text, ToNarrow(line, m_codePage, text), counted);
}

void LineStore::StoreLineBytes(std::string_view line, bool counted) {
  char* text = ReserveText(line.size());
  std::memcpy(text, line.data(), line.size());
  CommitText(text, line.size(), counted);
}

void LineStore::CountLine(std::u16string_view line) {
  std::size_t room = MaxNarrowBytes(line.size());
  if (m_scratch.size() < room)
    m_scratch.resize(room);
  Fold(m_scratch.data(), ToNarrow(line, m_codePage, m_scratch.data()));
}

void LineStore::AbsorbLine(std::u16string_view line, bool counted) {
  if (m_settings.storeLines) {
    StoreLine(line, counted);
  } else if (counted) {
    CountLine(line);
  }
}

void LineStore::AbsorbLineBytes(std::string_view line, bool counted) {
  if (m_settings.storeLines) {
    StoreLineBytes(line, counted);
  } else if (counted) {
    Fold(line.data(), line.size());
  }
}

void LineStore::ResetLines() {
  // The outlet first: it may still be reading the blocks.
  if (m_outletState == OutletState::Open)
    m_outlet->Drop();
  m_outletState = OutletState::Unasked;
  m_blocks->Clear();
  m_head = nullptr;
  m_tail = nullptr;
  m_runningChecksum = 0;
}
