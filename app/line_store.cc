#include "app/line_store.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/checksum.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "textfile/convert.h"

namespace {

// The first block's size; past it, lines go to the outlet.
std::size_t g_firstBlockBytes = 1 << 20;

// Stored lines live in large blocks: one allocation per line would cost more
// than the line itself. Blocks grow, so that a small file costs little and a
// large one few blocks, which the platform may back with large pages. A line
// never spans two blocks.
class BodyStore {
 public:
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
    m_nextBlock = g_firstBlockBytes;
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
  std::size_t m_nextBlock = g_firstBlockBytes;
};

enum class OutletState { Unasked, Open, Declined };

struct LineStore {
  std::uint32_t runningChecksum = 0;
  unsigned codePage = platform::kAnsiCodePage;
  bool storeLines = true;
  BodyStore body;
  LineNode* head = nullptr;
  LineNode* tail = nullptr;
  std::string scratch;  // a counted line's bytes in check mode; only grows
  BodyOutlet* outlet = nullptr;
  OutletState outletState = OutletState::Unasked;
};

LineStore& Store() {
  static LineStore store;
  return store;
}

// Counts a line as ChecksumWords counts it with its terminating zero byte, at
// any length.
void Fold(LineStore& store, const char* bytes, std::size_t length) {
  std::uint32_t sum =
      ChecksumBytes(reinterpret_cast<const unsigned char*>(bytes), length, store.runningChecksum);
  store.runningChecksum = sum ^ kChecksumMask;
}

constexpr std::size_t kNodeAlign = alignof(LineNode);

// Hands the stored lines to the outlet, if there is one that takes them, and
// empties the store for the lines that follow.
void HandOn(LineStore& store) {
  if (store.outlet == nullptr || store.outletState == OutletState::Declined)
    return;
  if (store.outletState == OutletState::Unasked) {
    bool open = store.outlet->Open();
    store.outletState = open ? OutletState::Open : OutletState::Declined;
    if (!open)
      return;
  }
  for (const LineNode* node = store.head; node != nullptr; node = node->next)
    store.outlet->Take(node->text());
  store.head = nullptr;
  store.tail = nullptr;
  store.body.SetAside();
}

// Where the text of a line of up to maxBytes bytes goes. A line follows the
// last one in its block, as part of the same node; one that does not fit there
// starts a new node at the start of a new block. Nodes stay few, and the body
// is one run of bytes for each block.
char* ReserveText(LineStore& store, std::size_t maxBytes) {
  std::size_t textBytes = maxBytes + 2;  // and CR LF
  if (store.tail != nullptr && store.body.HasRoom(textBytes))
    return store.body.Reserve(textBytes);
  if (store.tail != nullptr)
    HandOn(store);  // the block is full
  char* start = store.body.Reserve(kNodeAlign + sizeof(LineNode) + textBytes);
  std::size_t pad =
      (kNodeAlign - reinterpret_cast<std::uintptr_t>(start) % kNodeAlign) % kNodeAlign;
  auto* node = new (start + pad) LineNode{nullptr, 0};
  store.body.Commit(pad + sizeof(LineNode));
  if (store.head == nullptr) {
    store.head = node;
  } else {
    store.tail->next = node;
  }
  store.tail = node;
  return store.body.Reserve(textBytes);  // right after the node
}

// Counts the length bytes at text, written by ReserveText's caller, and ends
// them with CR LF as part of the last node.
void CommitText(LineStore& store, char* text, std::size_t length, bool counted) {
  if (counted)
    Fold(store, text, length);
  text[length] = '\r';
  text[length + 1] = '\n';
  store.tail->length += length + 2;
  store.body.Commit(length + 2);
}

// Converts the line straight into the stored text.
void StoreLine(LineStore& store, std::u16string_view line, bool counted) {
  char* text = ReserveText(store, MaxNarrowBytes(line.size()));
  CommitText(store, text, ToNarrow(line, store.codePage, text), counted);
}

void StoreLineBytes(LineStore& store, std::string_view line, bool counted) {
  char* text = ReserveText(store, line.size());
  std::memcpy(text, line.data(), line.size());
  CommitText(store, text, line.size(), counted);
}

void CountLine(LineStore& store, std::u16string_view line) {
  std::size_t room = MaxNarrowBytes(line.size());
  if (store.scratch.size() < room)
    store.scratch.resize(room);
  Fold(store, store.scratch.data(), ToNarrow(line, store.codePage, store.scratch.data()));
}

}  // namespace

void AbsorbLine(std::u16string_view line, bool counted) {
  LineStore& store = Store();
  if (store.storeLines) {
    StoreLine(store, line, counted);
  } else if (counted) {
    CountLine(store, line);
  }
}

void AbsorbLineBytes(std::string_view line, bool counted) {
  LineStore& store = Store();
  if (store.storeLines) {
    StoreLineBytes(store, line, counted);
  } else if (counted) {
    Fold(store, line.data(), line.size());
  }
}

std::uint32_t RunningChecksum() {
  return Store().runningChecksum;
}
void SetChecksumCodePage(unsigned codePage) {
  Store().codePage = codePage;
}
void SetStoreLines(bool store) {
  Store().storeLines = store;
}
const LineNode* FirstStoredLine() {
  return Store().head;
}

void ResetLines() {
  LineStore& store = Store();
  // The outlet first: it may still be reading the blocks.
  if (store.outletState == OutletState::Open)
    store.outlet->Drop();
  store.outletState = OutletState::Unasked;
  store.body.Clear();
  store.head = nullptr;
  store.tail = nullptr;
  store.runningChecksum = 0;
}

void SetBodyOutlet(BodyOutlet* outlet) {
  LineStore& store = Store();
  store.outlet = outlet;
  store.outletState = OutletState::Unasked;
}

void SetFirstBlockBytes(std::size_t bytes) {
  g_firstBlockBytes = bytes;
}
