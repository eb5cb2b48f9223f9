#include "seal/line_store.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "seal/checksum.h"

namespace {

std::uint32_t Chain(const std::string& bytes) {
  return ChecksumBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0);
}

class AbsorbLineTest : public ::testing::Test {
 protected:
  // A store that keeps its lines, or only counts them.
  void Reset(bool storeLines = true, unsigned codePage = 0) {
    m_store.emplace(LineStoreSettings{.storeLines = storeLines}, nullptr);
    m_store->SetChecksumCodePage(codePage);
  }
  void SetUp() override { Reset(); }

  LineStore& Store() { return *m_store; }

  std::uint32_t ChecksumOf(std::initializer_list<std::u16string_view> lines) {
    Store().ResetLines();
    for (std::u16string_view line : lines)
      Store().AbsorbLine(line, !line.empty() && line[0] != u';');
    return Store().RunningChecksum();
  }

  std::string StoredBody() {
    std::string body;
    for (const LineNode* node = Store().FirstStoredLine(); node != nullptr; node = node->next)
      body += node->text();
    return body;
  }

 private:
  std::optional<LineStore> m_store;
};

TEST_F(AbsorbLineTest, FoldsMaskedChainOverCountedLines) {
  // The first counted line: the chain over abc and its terminator, ^ mask.
  EXPECT_EQ(ChecksumOf({u"abc"}), 0x8C5348DBu ^ kChecksumMask);
  EXPECT_EQ(ChecksumOf({}), 0u);
}

TEST_F(AbsorbLineTest, BlankAndCommentLinesDoNotCount) {
  std::uint32_t plain = ChecksumOf({u"[s]", u"key=value"});
  EXPECT_EQ(ChecksumOf({u"[s]", u"", u";note", u"key=value"}), plain);
  EXPECT_NE(ChecksumOf({u"[s]", u"key=value "}), plain);  // trailing blanks count
  EXPECT_NE(ChecksumOf({u"key=value", u"[s]"}), plain);   // order counts
}

TEST_F(AbsorbLineTest, StoresEveryLineInUpdateMode) {
  ChecksumOf({u"a", u"", u";c"});
  EXPECT_EQ(StoredBody(), "a\r\n\r\n;c\r\n");
  // Lines longer than the blocks they start in, and many short ones, in order.
  std::u16string longLine(3 << 20, u'x');
  std::string expected;
  Store().ResetLines();
  for (int i = 0; i < 200000; ++i) {
    std::u16string line = i % 50000 == 7 ? longLine : std::u16string(i % 40 + 1, u'v');
    Store().AbsorbLine(line, true);
    expected.append(line.size(), line[0] == u'x' ? 'x' : 'v');
    expected.append("\r\n");
  }
  EXPECT_EQ(StoredBody(), expected);
  Reset(false);
  ChecksumOf({u"a"});
  EXPECT_EQ(Store().FirstStoredLine(), nullptr);
}

TEST_F(AbsorbLineTest, CodePageDecidesTheBytes) {
  Store().SetChecksumCodePage(0);
  std::uint32_t ansi = ChecksumOf({u"caf\u00e9"});
  Store().SetChecksumCodePage(65001);
  std::uint32_t utf8 = ChecksumOf({u"caf\u00e9"});
  EXPECT_NE(ansi, utf8);
  EXPECT_EQ(utf8, Chain("caf\xc3\xa9") ^ kChecksumMask);
}

// Taking a line as its bytes is the wide way without the conversion: the same
// chain, the same stored text. The line is a view into longer text whose next byte is
// never read: an odd last byte pairs with a zero as the line's terminator.
TEST_F(AbsorbLineTest, AsciiLinesCountAndStoreAsWideLines) {
  const std::string text = "k=0123456789abcdefghijklm\r\n";
  for (bool store : {true, false}) {
    Reset(store);
    for (std::size_t n = 0; n <= 24; ++n) {
      std::string_view line(text.data(), n);
      std::u16string wide(line.begin(), line.end());
      Store().ResetLines();
      Store().AbsorbLineBytes(line, true);
      Store().AbsorbLineBytes(line, false);
      std::uint32_t ascii = Store().RunningChecksum();
      std::string stored = StoredBody();
      Store().ResetLines();
      Store().AbsorbLine(wide, true);
      Store().AbsorbLine(wide, false);
      EXPECT_EQ(ascii, Store().RunningChecksum()) << n;
      // The line with its terminating zero, in whole words.
      std::string terminated(line);
      terminated.push_back('\0');
      terminated.resize(terminated.size() / 2 * 2);
      EXPECT_EQ(ascii, Chain(terminated) ^ kChecksumMask) << n;
      std::string expected = store ? std::string(line) + "\r\n" + std::string(line) + "\r\n" : "";
      EXPECT_EQ(stored, expected) << n;
    }
  }
}

TEST_F(AbsorbLineTest, LongLinesCountEveryByte) {
  std::u16string a(10000, u'x');
  std::u16string b = a;
  b.back() = u'y';
  EXPECT_NE(ChecksumOf({a}), ChecksumOf({b}));
  std::u16string c(40000, u'x');  // more words than a 15-bit count holds
  std::u16string d = c;
  d.back() = u'y';
  EXPECT_NE(ChecksumOf({c}), ChecksumOf({d}));
}

// Collects what the store hands on.
class RecordingOutlet final : public BodyOutlet {
 public:
  explicit RecordingOutlet(bool opens) : m_opens(opens) {}
  bool Open() override {
    ++opened;
    return m_opens;
  }
  void Take(std::string_view body) override { taken += body; }
  void Drop() override {
    ++dropped;
    taken.clear();
  }
  int opened = 0;
  int dropped = 0;
  std::string taken;

 private:
  bool m_opens;
};

// Beyond the first block, lines go to an outlet that opens, in order and
// whole; one that declines is asked once, and the store keeps every line.
// Forgetting the lines makes the outlet forget them too.
TEST_F(AbsorbLineTest, LinesBeyondTheFirstBlockGoToTheOutlet) {
  for (bool opens : {true, false}) {
    RecordingOutlet outlet(opens);
    std::string expected;
    {
      LineStore store(LineStoreSettings{.firstBlockBytes = 64}, &outlet);
      for (int i = 0; i < 500; ++i) {
        std::u16string line(static_cast<std::size_t>(i % 30), u'a' + static_cast<char16_t>(i % 26));
        store.AbsorbLine(line, true);
        expected += std::string(line.begin(), line.end()) + "\r\n";
      }
      EXPECT_EQ(outlet.opened, 1);
      std::string kept;
      for (const LineNode* node = store.FirstStoredLine(); node != nullptr; node = node->next)
        kept += node->text();
      if (opens) {
        EXPECT_GT(outlet.taken.size(), expected.size() / 2);
        EXPECT_LT(kept.size(), 128u);
      }
      EXPECT_EQ(outlet.taken + kept, expected) << opens;
      store.ResetLines();
      EXPECT_EQ(outlet.dropped, opens ? 1 : 0);
      EXPECT_EQ(outlet.taken, "");
      // Once more, and then the store goes: the outlet stops reading its blocks.
      store.AbsorbLine(std::u16string(100, u'z'), true);
      store.AbsorbLine(std::u16string(100, u'z'), true);
    }
    EXPECT_EQ(outlet.dropped, opens ? 2 : 0);
  }
}

}  // namespace
