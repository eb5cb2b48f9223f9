// The library against the tool: for every input of the end-to-end table and
// for random files, under plain and pair names, the library's checksum,
// verdict, status and sealed bytes are the tool's, by file and by buffer.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "iniseal/iniseal.h"
#include "tests/e2e_cases.h"
#include "tests/tool_runner.h"

namespace {

struct Input {
  std::string label;  // where it comes from, for a failure's message
  std::string name;   // its file name: a pair name forces its code page
  std::string bytes;
};

// The status a tool run's exit code stands for; errors only as a class.
enum class Verdict { Ok, Mismatch, Empty, Error };

Verdict VerdictOfExit(int exitCode) {
  switch (exitCode) {
    case 0:
      return Verdict::Ok;
    case 1:
      return Verdict::Mismatch;
    case 132:
      return Verdict::Empty;
    default:
      return Verdict::Error;
  }
}

Verdict VerdictOfStatus(iniseal_status status) {
  switch (status) {
    case INISEAL_OK:
      return Verdict::Ok;
    case INISEAL_MISMATCH:
      return Verdict::Mismatch;
    case INISEAL_E_EMPTY:
      return Verdict::Empty;
    default:
      return Verdict::Error;
  }
}

std::optional<std::uint32_t> PrintedChecksum(const std::string& output) {
  static const std::regex kLine("Checksum is: 0x([0-9a-f]+)");
  std::smatch match;
  if (!std::regex_search(output, match, kLine))
    return std::nullopt;
  return static_cast<std::uint32_t>(std::stoul(match[1].str(), nullptr, 16));
}

// The file name a table file stands under.
std::string LastPart(const std::string& name) {
  return name.substr(name.rfind('/') + 1);
}

// Each distinct content of the table's files, under its own name and, when
// that is no pair name, also as hostcfg.ini and hostcfgu.ini.
std::vector<Input> TableInputs() {
  std::set<std::pair<std::string, std::string>> seen;
  std::vector<Input> inputs;
  for (const E2eCase& c : E2eCases()) {
    for (const E2eFile& file : c.before) {
      for (std::string name :
           {LastPart(file.name), std::string("hostcfg.ini"), std::string("hostcfgu.ini")}) {
        if (seen.insert({name, file.bytes}).second)
          inputs.push_back({c.name + ": " + file.name, name, file.bytes});
      }
    }
  }
  return inputs;
}

// Random INI-like files of every kind the reader tells apart, some with a
// fault that makes them unreadable.
class RandomFiles {
 public:
  explicit RandomFiles(unsigned seed) : m_random(seed) {}

  Input Next(int index) {
    static const char* const kNames[] = {"r.ini", "hostcfg.ini", "hostcfgu.ini", "HostCfg.INI"};
    std::string text = Text();
    std::string bytes;
    switch (Pick(7)) {
      case 0:
      case 1:
        bytes = text;  // ASCII, Windows-1252 or UTF-8 without a mark
        break;
      case 2:
        bytes = "\xef\xbb\xbf" + text;
        break;
      case 3:
        bytes = "\xff\xfe" + Utf16(text, false);
        break;
      case 4:
        bytes = "\xfe\xff" + Utf16(text, true);
        break;
      case 5:
        bytes = Utf16(text, false);  // without a mark
        break;
      default:
        bytes = text;
        Damage(bytes);
        break;
    }
    return {"random " + std::to_string(index), kNames[Pick(4)], bytes};
  }

 private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

  // Lines of keys, sections, comments and blanks, with ASCII, Windows-1252
  // or UTF-8 values, ended in LF or CR LF.
  std::string Text() {
    static const char* const kFirst[] = {"0x1234", "0XABCDEF01",  " 0x0 ",
                                         "[main]", "0x123456789", ""};
    static const char* const kValues[] = {
        "value", "caf\xe9", "caf\xc3\xa9", "\xe2\x82\xac 5", "\xe4\xb8\xad", "a;b", ""};
    static const char* const kLeads[] = {"", "", " ", "\t", "  \t"};
    int lines = Pick(12);
    std::string text = kFirst[Pick(6)];
    bool crlf = Pick(2) == 0;
    text += crlf ? "\r\n" : "\n";
    for (int i = 0; i < lines; ++i) {
      std::string line = kLeads[Pick(5)];
      switch (Pick(5)) {
        case 0:
          line += "[s" + std::to_string(i) + "]";
          break;
        case 1:
          line += "; note " + std::string(kValues[Pick(7)]);
          break;
        case 2:
          break;
        default:
          line += "k" + std::to_string(Pick(50)) + " = " + kValues[Pick(7)];
          break;
      }
      text += line;
      if (i + 1 < lines || Pick(4) != 0)
        text += crlf ? "\r\n" : "\n";
    }
    return text;
  }

  // UTF-16 of 8-bit text, taken as UTF-8 where it is, else as Latin-1.
  static std::string Utf16(const std::string& text, bool bigEndian) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      auto c = static_cast<unsigned char>(text[i]);
      unsigned unit = c;
      if (c >= 0xE0 && i + 2 < text.size()) {
        unit = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
               (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
        i += 2;
      } else if (c >= 0xC0 && i + 1 < text.size()) {
        unit = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
        i += 1;
      }
      char high = static_cast<char>(unit >> 8);
      char low = static_cast<char>(unit & 0xFF);
      out += bigEndian ? high : low;
      out += bigEndian ? low : high;
    }
    return out;
  }

  // A zero byte, lines ended in CR alone, a lone continuation byte after a
  // mark, or nothing but a mark.
  void Damage(std::string& bytes) {
    switch (Pick(4)) {
      case 0:
        bytes.insert(bytes.size() / 2, 1, '\0');
        break;
      case 1:
        for (char& c : bytes) {
          if (c == '\n')
            c = '\r';
        }
        break;
      case 2:
        bytes = "\xef\xbb\xbf" + bytes + "k=\x80\n";
        break;
      default:
        bytes = Pick(2) == 0 ? "\xff\xfe" : "";
        break;
    }
  }

  std::mt19937 m_random;
};

std::vector<Input> AllInputs() {
  std::vector<Input> inputs = TableInputs();
  RandomFiles random(20240611);
  for (int i = 0; i < 250; ++i)
    inputs.push_back(random.Next(i));
  return inputs;
}

// What the tool gives for one file in one mode.
struct ToolAnswer {
  Verdict verdict;
  std::optional<std::uint32_t> checksum;
  std::string after;  // the file's bytes after the run
};

class LibraryAgainstTool : public ::testing::Test {
 protected:
  ToolAnswer RunTool(const Input& input, const std::string& option) {
    std::string relative = "c" + std::to_string(m_next++) + "/" + input.name;
    m_scratch.Write("work/" + relative, input.bytes);
    std::vector<std::string> args;
    if (!option.empty())
      args.push_back(option);
    args.push_back(relative);
    ToolRun run = RunInScratch(m_scratch, args);
    return {VerdictOfExit(run.exitCode), PrintedChecksum(run.output),
            m_scratch.Read("work/" + relative)};
  }

  // A file of input's bytes for the library, in a directory of its own.
  std::string LibraryFile(const Input& input) {
    std::string relative = "lib" + std::to_string(m_next++) + "/" + input.name;
    m_scratch.Write(relative, input.bytes);
    return (m_scratch.root() / relative).string();
  }

  Scratch m_scratch;
  int m_next = 0;
};

void ExpectSameResult(const iniseal_result& a, const iniseal_result& b) {
  EXPECT_EQ(a.checksum, b.checksum);
  EXPECT_EQ(a.first_line_is_checksum, b.first_line_is_checksum);
  EXPECT_EQ(a.first_line_value, b.first_line_value);
  EXPECT_EQ(a.os_error, b.os_error);
}

TEST_F(LibraryAgainstTool, ChecksumVerdictAndSealedBytes) {
  int kinds[4] = {};
  for (const Input& input : AllInputs()) {
    SCOPED_TRACE(input.label + " as " + input.name);
    std::string path = LibraryFile(input);

    // Check: the tool's /S.
    ToolAnswer tool = RunTool(input, "/S");
    iniseal_result fileResult;
    iniseal_status status = iniseal_check_file(path.c_str(), &fileResult);
    EXPECT_EQ(VerdictOfStatus(status), tool.verdict) << iniseal_status_text(status);
    if (status == INISEAL_OK) {
      EXPECT_EQ(std::optional<std::uint32_t>(fileResult.checksum), tool.checksum);
    }
    iniseal_result memoryResult;
    EXPECT_EQ(iniseal_check_memory(input.bytes.data(), input.bytes.size(), input.name.c_str(),
                                   &memoryResult),
              status);
    ExpectSameResult(memoryResult, fileResult);

    // Verify: the tool's /V.
    tool = RunTool(input, "/V");
    status = iniseal_verify_file(path.c_str(), &fileResult);
    EXPECT_EQ(VerdictOfStatus(status), tool.verdict) << iniseal_status_text(status);
    ++kinds[static_cast<int>(tool.verdict)];
    if (status == INISEAL_OK || status == INISEAL_MISMATCH) {
      EXPECT_EQ(std::optional<std::uint32_t>(fileResult.checksum), tool.checksum);
    }
    EXPECT_EQ(iniseal_verify_memory(input.bytes.data(), input.bytes.size(), input.name.c_str(),
                                    &memoryResult),
              status);
    ExpectSameResult(memoryResult, fileResult);

    // Seal: the tool without an option, on its own copy.
    tool = RunTool(input, "");
    status = iniseal_seal_file(path.c_str(), &fileResult);
    EXPECT_EQ(VerdictOfStatus(status), tool.verdict) << iniseal_status_text(status);
    EXPECT_EQ(ReadWholeFile(path), tool.after);
    if (status != INISEAL_OK) {
      EXPECT_EQ(tool.after, input.bytes);
    }
  }
  // The inputs cover every verdict.
  for (int count : kinds)
    EXPECT_GT(count, 0);
}

}  // namespace
