// Sealing under failure: every step of the rewrite that can fail leaves the
// input as it was, another program's work done during a seal is never lost,
// and real runs keep permissions, links and each other's work.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <thread>

#include "app/run.h"
#include "platform/errors.h"
#include "seal/file_seal.h"
#include "seal/line_store.h"
#include "tests/faulty_file_system.h"
#include "tests/tool_runner.h"

namespace fs = std::filesystem;

namespace {

const std::string kInput = "0x1\r\n[s]\r\nkey=1\r\n";
const std::string kSealed = "0xa6bd9812\r\n[s]\r\nkey=1\r\n";

struct FaultCase {
  const char* name;
  Faults faults;
  const char* message;  // a pattern for what follows the banner
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class SealFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SealFaults, InputIsKept) {
  const FaultCase& c = GetParam();
  Scratch scratch;
  scratch.Write("tool/hostcfg.ini", kInput);
  scratch.Write("tool/hostcfgu.ini", kInput);
  FaultyFileSystem faulty(c.faults);
  std::u16string program = (scratch.ToolDir() / "iniseal").u16string();
  std::u16string input = (scratch.ToolDir() / "hostcfg.ini").u16string();

  ::testing::internal::CaptureStdout();
  int exitCode = RunTool({program, input}, faulty, program);
  std::string output = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(exitCode, 255);
  const std::string banner = "Generate checksum for .INI file\n";
  ASSERT_EQ(output.substr(0, banner.size()), banner);
  EXPECT_TRUE(std::regex_search(output.substr(banner.size()), std::regex(c.message))) << output;
  EXPECT_EQ(scratch.Read("tool/hostcfg.ini"), kInput);
  EXPECT_EQ(scratch.Read("tool/hostcfgu.ini"), kInput) << "the run must stop at the first file";
  EXPECT_EQ(TempFilesIn(scratch.ToolDir()), std::vector<std::string>{});
}

const int kIoError = 5;

INSTANTIATE_TEST_SUITE_P(
    EachStep, SealFaults,
    ::testing::Values(
        FaultCase{"CreateTemporary",
                  {.createNew = platform::Error::Of(platform::ErrorKind::AccessDenied).Code()},
                  "^Cannot open output file lic\\.\\$\\$\\$\\n$"},
        FaultCase{
            "DiskFull", {.writableBytes = 5}, "^Error writing .*lic\\.\\$\\$\\$, e=[0-9]+\\n$"},
        FaultCase{"Flush", {.sync = kIoError}, "^Error writing .*lic\\.\\$\\$\\$, e=5\\n$"},
        FaultCase{"Close", {.close = kIoError}, "^Error writing .*lic\\.\\$\\$\\$, e=5\\n$"},
        FaultCase{"TakeAttributes",
                  {.takeAttributes = kIoError},
                  "^Error renaming .*lic\\.\\$\\$\\$ to .*hostcfg\\.ini, e=5\\n$"},
        FaultCase{"Replace",
                  {.replace = kIoError},
                  "^Error renaming .*lic\\.\\$\\$\\$ to .*hostcfg\\.ini, e=5\\n$"}),
    [](const auto& param) { return std::string(param.param.name); });

// The file is in place but its directory did not reach the disk: no success,
// and the run stops there as after any failure.
TEST(SealUnconfirmed, SaysSoAndFails) {
  Scratch scratch;
  scratch.Write("tool/hostcfg.ini", kInput);
  scratch.Write("tool/hostcfgu.ini", kInput);
  FaultyFileSystem faulty({.confirm = kIoError});
  std::u16string program = (scratch.ToolDir() / "iniseal").u16string();
  std::string input = (scratch.ToolDir() / "hostcfg.ini").string();

  ::testing::internal::CaptureStdout();
  int exitCode = RunTool({program, fs::path(input).u16string()}, faulty, program);
  std::string output = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(exitCode, 255);
  EXPECT_EQ(output, "Generate checksum for .INI file\nChecksum is: 0xa6bd9812\nSealed " + input +
                        ", but it could not be confirmed on disk, e=5\n");
  EXPECT_EQ(scratch.Read("tool/hostcfg.ini"), kSealed);
  EXPECT_EQ(scratch.Read("tool/hostcfgu.ini"), kInput) << "the run must stop at the first file";
  EXPECT_EQ(TempFilesIn(scratch.ToolDir()), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------
// The body written while the input is read

// Stored lines go to the temporary file beyond the first block of the line
// store; small blocks make small files take that way.
// Writes of the body go to a thread of their own from a size on; small ones
// make small files take that way too.
SealSettings SmallStoreBlocks(std::size_t bytes, bool ownThreadWrites) {
  SealSettings settings;
  if (bytes != 0) {
    settings.firstBlockBytes = bytes;
    settings.sealedFile.ownThreadWriteBytes = ownThreadWrites ? 1 : 256 << 10;
  }
  return settings;
}

struct SealedRun {
  int exitCode;
  std::string output;
  std::string file;
  std::vector<std::string> tempFiles;
};

// Seals name, holding bytes, in-process, with the line store's first block of
// blockBytes (0: as shipped).
SealedRun SealInProcess(const std::string& name, const std::string& bytes, std::size_t blockBytes,
                        Faults faults = {}, bool ownThreadWrites = false) {
  Scratch scratch;
  scratch.Write("tool/" + name, bytes);
  FaultyFileSystem faulty(std::move(faults));
  std::u16string program = (scratch.ToolDir() / "iniseal").u16string();
  std::u16string input = (scratch.ToolDir() / name).u16string();
  ::testing::internal::CaptureStdout();
  int exitCode =
      RunTool({program, input}, faulty, program, SmallStoreBlocks(blockBytes, ownThreadWrites));
  std::string output = ::testing::internal::GetCapturedStdout();
  output = std::regex_replace(output, std::regex(scratch.root().string()), "ROOT");
  return {exitCode, output, scratch.Read("tool/" + name), TempFilesIn(scratch.ToolDir())};
}

// An INI text of lines key<salt>_<i>=value, LF ends, whose seal's checksum
// line is shorter than the longest when shortChecksum.
std::string IniText(int lines, bool shortChecksum) {
  for (int salt = 0;; ++salt) {
    std::string text = "0x1\n";
    LineStore store(LineStoreSettings{.storeLines = false}, nullptr);
    for (int i = 0; i < lines; ++i) {
      std::string key = std::to_string(salt) + "_" + std::to_string(i) + "=value";
      if (i % 7 == 0) {
        text += "  ; note " + key + "\n";
      } else {
        text += "key" + key + "\n";
        store.AbsorbLineBytes("key" + key, true);
      }
    }
    bool shortLine = store.RunningChecksum() < 0x10000000;
    if (shortLine == shortChecksum)
      return text;
  }
}

std::string Utf16Le(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

struct BodyCase {
  const char* name;
  std::string file;
  std::string (*bytes)();  // made when the test runs, as it runs the tool
};

void PrintTo(const BodyCase& c, std::ostream* os) {
  *os << c.name;
}

class SealWhileReading : public ::testing::TestWithParam<BodyCase> {};

// Whatever the blocks, and wherever the line store hands lines on, the seal is
// the one made with the whole body in memory.
TEST_P(SealWhileReading, SameSealAsFromMemory) {
  const BodyCase& c = GetParam();
  const std::string bytes = c.bytes();
  SealedRun inMemory = SealInProcess(c.file, bytes, 0);
  ASSERT_EQ(inMemory.exitCode, 0) << inMemory.output;
  for (bool ownThreadWrites : {false, true}) {
    for (std::size_t blockBytes : {1, 24, 100, 4096}) {
      SealedRun handedOn = SealInProcess(c.file, bytes, blockBytes, {}, ownThreadWrites);
      std::string where = std::to_string(blockBytes) + (ownThreadWrites ? ", own thread" : "");
      EXPECT_EQ(handedOn.exitCode, 0) << where;
      EXPECT_EQ(handedOn.output, inMemory.output) << where;
      EXPECT_EQ(handedOn.file, inMemory.file) << where;
      EXPECT_EQ(handedOn.tempFiles, std::vector<std::string>{}) << where;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SealWhileReading,
    ::testing::Values(BodyCase{"LongestChecksumLine", "a.ini", [] { return IniText(300, false); }},
                      BodyCase{"ShorterChecksumLine", "a.ini", [] { return IniText(300, true); }},
                      BodyCase{"Utf8", "a.ini",
                               [] {
                                 return IniText(200, false) + std::string(40, 'x') +
                                        "=\u00e9t\u00e9\n";
                               }},
                      // Read line by line after the first pass, and converted.
                      BodyCase{"Utf16", "a.ini", [] { return Utf16Le(IniText(200, true)); }},
                      // The first pass hands lines on, then finds they must be converted:
                      // they go again.
                      BodyCase{"ForcedCodePageFoundLate", "hostcfgu.ini",
                               [] { return IniText(200, false) + "k=caf\xE9\n"; }}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(SealWhileReadingFaults, InputIsKept) {
  std::string text = IniText(300, false);
  const std::string zeroByteLine("k=\0\n", 4);
  struct {
    const char* name;
    std::string bytes;
    Faults faults;
    const char* message;
  } cases[] = {
      {"DiskFull", text, {.writableBytes = 200}, "^Error writing .*lic\\.\\$\\$\\$, e=[0-9]+\\n$"},
      // The read fault is reported, not the write that failed before it.
      {"DiskFullThenZeroByte",
       text + zeroByteLine,
       {.writableBytes = 200},
       "^Cannot read .*: it holds a zero character"},
      {"ZeroByteAtTheEnd", text + zeroByteLine, {}, "^Cannot read .*: it holds a zero character"},
      {"IllFormedUtf8AtTheEnd",
       "\xEF\xBB\xBF" + text + "k=\xE9\x80\n",
       {},
       "not valid in its encoding"},
      {"Flush", text, {.sync = kIoError}, "^Error writing .*lic\\.\\$\\$\\$, e=5\\n$"},
  };
  const std::string banner = "Generate checksum for .INI file\n";
  for (bool ownThreadWrites : {false, true}) {
    for (const auto& c : cases) {
      SealedRun run = SealInProcess("a.ini", c.bytes, 64, c.faults, ownThreadWrites);
      std::string where = std::string(c.name) + (ownThreadWrites ? ", own thread" : "");
      EXPECT_EQ(run.exitCode, 255) << where;
      EXPECT_TRUE(std::regex_search(run.output.substr(banner.size()), std::regex(c.message)))
          << where << ": " << run.output;
      EXPECT_EQ(run.file, c.bytes) << where;
      EXPECT_EQ(run.tempFiles, std::vector<std::string>{}) << where;
    }
  }
}

// ---------------------------------------------------------------------------
// Another program at work between the write and the replace

fs::path Native(const std::u16string& path) {
  return fs::path(path);
}

struct RaceCase {
  const char* name;
  // Lays out the scratch; the tool is run on "tool/" + input.
  std::function<void(const Scratch&)> setUp;
  std::string input;
  std::function<void(const Scratch&, const fs::path& temp, const fs::path& real)> meanwhile;
  int exitCode;
  const char* message;                       // a pattern for what follows the banner
  std::map<std::string, std::string> after;  // files as they must be afterwards
};

void PrintTo(const RaceCase& c, std::ostream* os) {
  *os << c.name;
}

// In-process runs take a bare name from the current directory, as the Linux
// build does: these put it in the tool's directory for the length of a run.
class InDirectory {
 public:
  explicit InDirectory(const fs::path& dir) : m_saved(fs::current_path()) { fs::current_path(dir); }
  ~InDirectory() { fs::current_path(m_saved); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  fs::path m_saved;
};

class SealRaces : public ::testing::TestWithParam<RaceCase> {};

TEST_P(SealRaces, NothingIsLost) {
  const RaceCase& c = GetParam();
  Scratch scratch;
  c.setUp(scratch);
  FaultyFileSystem faulty(
      {.beforeReplace = [&](const std::u16string& temp, const std::u16string& real) {
        c.meanwhile(scratch, Native(temp), Native(real));
      }});
  std::u16string program = (scratch.ToolDir() / "iniseal").u16string();

  ::testing::internal::CaptureStdout();
  int exitCode;
  {
    InDirectory inTool(scratch.ToolDir());
    exitCode = RunTool({program, fs::path(c.input).u16string()}, faulty, program);
  }
  std::string output = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(exitCode, c.exitCode) << output;
  const std::string banner = "Generate checksum for .INI file\n";
  ASSERT_EQ(output.substr(0, banner.size()), banner);
  EXPECT_TRUE(std::regex_search(output.substr(banner.size()), std::regex(c.message))) << output;
  for (const auto& [name, bytes] : c.after)
    EXPECT_EQ(scratch.Read(name), bytes) << name;
  EXPECT_EQ(TempFilesIn(scratch.ToolDir()), std::vector<std::string>{});
  EXPECT_EQ(TempFilesIn(scratch.WorkDir()), std::vector<std::string>{});
}

void PutInput(const Scratch& scratch) {
  scratch.Write("tool/x.ini", kInput);
}

void Append(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

const char* const kChanged =
    "^Cannot seal x\\.ini: it changed while it was being sealed, and was not replaced\\n$";
const char* const kTempChanged =
    "^Cannot seal x\\.ini: another program changed its temporary file .*lic\\.\\$\\$\\$, and it "
    "was not replaced\\n$";
const std::string kOther = "0x1\r\n[s]\r\nkey=2\r\n";  // what another program saves

INSTANTIATE_TEST_SUITE_P(
    Meanwhile, SealRaces,
    ::testing::Values(
        RaceCase{"Append",
                 PutInput,
                 "x.ini",
                 [](const Scratch&, const fs::path&, const fs::path& real) {
                   Append(real, "more=1\r\n");
                 },
                 255,
                 kChanged,
                 {{"tool/x.ini", kInput + "more=1\r\n"}}},
        RaceCase{"EditorSavesOver",
                 PutInput,
                 "x.ini",
                 [](const Scratch& s, const fs::path&, const fs::path& real) {
                   s.Write("tool/x.ini.new", kOther);
                   fs::rename(s.ToolDir() / "x.ini.new", real);
                 },
                 255,
                 kChanged,
                 {{"tool/x.ini", kOther}}},
        RaceCase{"WrittenInPlaceSameSize",
                 PutInput,
                 "x.ini",
                 [](const Scratch& s, const fs::path&, const fs::path&) {
                   // Past the clock tick of the open, whose times it would
                   // otherwise share: a same-size write shows only in them.
                   std::this_thread::sleep_for(std::chrono::milliseconds(20));
                   s.Write("tool/x.ini", kOther);
                 },
                 255,
                 kChanged,
                 {{"tool/x.ini", kOther}}},
        // The link is resolved once, when the file is opened: the file read is
        // the file sealed, and the link keeps pointing where it was turned.
        RaceCase{"LinkRepointed",
                 [](const Scratch& s) {
                   s.Write("work/a.ini", kInput);
                   s.Write("work/b.ini", kOther);
                   fs::create_symlink("../work/a.ini", s.ToolDir() / "x.ini");
                 },
                 "x.ini",
                 [](const Scratch& s, const fs::path&, const fs::path&) {
                   fs::remove(s.ToolDir() / "x.ini");
                   fs::create_symlink("../work/b.ini", s.ToolDir() / "x.ini");
                 },
                 0,
                 "^Checksum is: 0xa6bd9812\\nOutput is in file: x\\.ini\\n$",
                 {{"work/a.ini", kSealed}, {"work/b.ini", kOther}, {"tool/x.ini", kOther}}},
        RaceCase{"TemporaryNameSwappedForALink",
                 PutInput,
                 "x.ini",
                 [](const Scratch& s, const fs::path& temp, const fs::path&) {
                   s.Write("work/victim", "victim's own");
                   fs::remove(temp);
                   fs::create_symlink(s.WorkDir() / "victim", temp);
                 },
                 255,
                 kTempChanged,
                 {{"tool/x.ini", kInput}, {"work/victim", "victim's own"}}},
        RaceCase{"TemporaryNameSwappedForAFile",
                 PutInput,
                 "x.ini",
                 [](const Scratch& s, const fs::path& temp, const fs::path&) {
                   s.Write("tool/forged", kSealed);
                   fs::rename(s.ToolDir() / "forged", temp);
                 },
                 255,
                 kTempChanged,
                 {{"tool/x.ini", kInput}}}),
    [](const auto& param) { return std::string(param.param.name); });

// The temporary file shows nobody else what it holds while it is written; the
// input's permissions come before its flush, when it lies beside the input
// with the input's content.
TEST(SealRaces, TemporaryFileIsTheOwnersAloneWhileWritten) {
  Scratch scratch;
  scratch.Write("tool/x.ini", kInput);
  fs::permissions(scratch.ToolDir() / "x.ini", fs::perms(0644));
  fs::perms whileWritten = fs::perms::none;
  fs::perms beforeReplace = fs::perms::unknown;
  FaultyFileSystem faulty({.beforeWrite =
                               [&](const std::u16string& temp) {
                                 whileWritten |= fs::status(Native(temp)).permissions();
                               },
                           .beforeReplace =
                               [&](const std::u16string& temp, const std::u16string&) {
                                 beforeReplace = fs::status(Native(temp)).permissions();
                               }});
  std::u16string program = (scratch.ToolDir() / "iniseal").u16string();
  ::testing::internal::CaptureStdout();
  int exitCode;
  {
    InDirectory inTool(scratch.ToolDir());
    exitCode = RunTool({program, u"x.ini"}, faulty, program);
  }
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(exitCode, 0);
  EXPECT_NE(whileWritten, fs::perms::none) << "no write seen";
  EXPECT_EQ(whileWritten & fs::perms(077), fs::perms::none);
  EXPECT_EQ(beforeReplace, fs::perms(0644));
  EXPECT_EQ(fs::status(scratch.ToolDir() / "x.ini").permissions(), fs::perms(0644));
  EXPECT_EQ(scratch.Read("tool/x.ini"), kSealed);
}

// What a shell command prints; empty when it fails.
std::string ShellOutput(const std::string& command) {
  std::string text;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr)
    return text;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    text.append(buffer, n);
  return pclose(pipe) == 0 ? text : std::string();
}

bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

bool IsWindowsTool() {
  return TestedTool().windows;
}

TEST(SealRuns, ReadOnlyInputIsNotReplaced) {
  Scratch scratch;
  scratch.Write(scratch.BareFile("x.ini"), kInput);
  fs::permissions(scratch.BareDir() / "x.ini", fs::perms::owner_read | fs::perms::group_read);
  ToolRun run = RunInScratch(scratch, {"x.ini"});
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_TRUE(
      std::regex_search(run.output, std::regex("Error renaming .* to .*x\\.ini, e=[0-9]+\\n")))
      << run.output;
  EXPECT_EQ(scratch.Read(scratch.BareFile("x.ini")), kInput);
  EXPECT_EQ(TempFilesIn(scratch.ToolDir()), std::vector<std::string>{});
}

// The seal of ASCII text with LF ends, worked out line by line.
std::string ExpectedSeal(const std::string& text) {
  std::string body;
  LineStore store(LineStoreSettings{.storeLines = false}, nullptr);
  std::size_t start = text.find('\n') + 1;  // the first line is dropped
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string_view line(text.data() + start, end - start);
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    store.AbsorbLineBytes(line, !line.empty() && line[0] != ';');
    body += std::string(line) + "\r\n";
  }
  std::uint32_t checksum = store.RunningChecksum();
  char head[16];
  std::snprintf(head, sizeof head, "0x%x\r\n", static_cast<unsigned>(checksum));
  return head + body;
}

// A file larger than the line store's first block goes to the temporary file
// while it is read, with room kept for the checksum line, on every platform.
TEST(SealRuns, LargeFileIsSealedWhileItIsRead) {
  for (bool shortChecksum : {false, true}) {
    Scratch scratch;
    std::string text = IniText(200000, shortChecksum);
    ASSERT_GT(text.size(), 2u << 20);
    scratch.Write(scratch.BareFile("big.ini"), text);
    ToolRun run = RunInScratch(scratch, {"big.ini"});
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    std::string sealed = scratch.Read(scratch.BareFile("big.ini"));
    std::string expected = ExpectedSeal(text);
    EXPECT_EQ(sealed.substr(0, sealed.find('\n')), expected.substr(0, expected.find('\n')));
    EXPECT_TRUE(sealed == expected) << "sizes " << sealed.size() << " and " << expected.size();
    EXPECT_EQ(TempFilesIn(scratch.ToolDir()), std::vector<std::string>{});
    EXPECT_EQ(TempFilesIn(scratch.BareDir()), std::vector<std::string>{});
  }
}

TEST(SealRuns, PermissionsAreKept) {
  if (IsWindowsTool())
    GTEST_SKIP() << "POSIX permission bits";
  Scratch scratch;
  scratch.Write(scratch.BareFile("x.ini"), kInput);
  fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(scratch.BareDir() / "x.ini", mode);
  ASSERT_EQ(RunInScratch(scratch, {"x.ini"}).exitCode, 0);
  EXPECT_EQ(scratch.Read(scratch.BareFile("x.ini")), kSealed);
  EXPECT_EQ(fs::status(scratch.BareDir() / "x.ini").permissions(), mode);
}

TEST(SealRuns, LinkStaysALink) {
  if (IsWindowsTool())
    GTEST_SKIP() << "POSIX links";
  Scratch scratch;
  scratch.Write("data/real.ini", kInput);
  fs::create_symlink("../data/real.ini", scratch.BareDir() / "link.ini");
  ASSERT_EQ(RunInScratch(scratch, {"link.ini"}).exitCode, 0);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(scratch.BareDir() / "link.ini")));
  EXPECT_EQ(scratch.Read("data/real.ini"), kSealed);
}

TEST(SealRuns, InputOnAnotherFileSystem) {
  // /dev/shm is usually a file system of its own; where it is not, this is an
  // ordinary seal and still must hold. Under Wine it is another volume too.
  if (!fs::is_directory("/dev/shm"))
    GTEST_SKIP() << "needs /dev/shm";
  Scratch scratch;
  fs::path other = fs::path("/dev/shm") / scratch.root().filename();
  fs::create_directory(other);
  { std::ofstream(other / "x.ini", std::ios::binary) << kInput; }
  ToolRun run = RunInScratch(scratch, {scratch.ToolPath(other / "x.ini")});
  std::ifstream in(other / "x.ini", std::ios::binary);
  std::string sealed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> leftovers = TempFilesIn(other);
  fs::remove_all(other);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(sealed, kSealed);
  EXPECT_EQ(leftovers, std::vector<std::string>{});
  EXPECT_EQ(TempFilesIn(scratch.ToolDir()), std::vector<std::string>{});
}

// Runs that seal the same file at once: each either seals it or, finding that
// another run replaced it after it was read, leaves it alone and says so.
TEST(SealRuns, ConcurrentRunsKeepEachOthersWork) {
  const int kRounds = IsWindowsTool() ? 2 : 15;
  const int kRuns = 8;
  Scratch scratch;
  for (int round = 0; round < kRounds; ++round) {
    scratch.Write(scratch.BareFile("shared.ini"), kInput);
    for (int i = 0; i < kRuns; ++i)
      scratch.Write(scratch.BareFile("own" + std::to_string(i) + ".ini"), kInput);
    std::vector<ToolRun> runs(kRuns);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRuns; ++i) {
      // Half of the runs seal the same file, half a file of their own.
      std::string name = i % 2 == 0 ? "shared.ini" : "own" + std::to_string(i) + ".ini";
      threads.emplace_back([&, i, name] { runs[i] = RunInScratch(scratch, {name}); });
    }
    for (std::thread& t : threads)
      t.join();
    for (int i = 0; i < kRuns; ++i) {
      // The Windows build replaces with ReplaceFileW, which Windows does by
      // renaming over the file; Wine's leaves the name missing for a moment,
      // so there a run may find no file to open and leave it alone.
      bool missing = IsWindowsTool() &&
                     runs[i].output.find("Cannot open input file shared.ini") != std::string::npos;
      bool refused =
          runs[i].exitCode == 255 && i % 2 == 0 &&
          (runs[i].output.find("changed while it was being sealed") != std::string::npos ||
           missing);
      EXPECT_TRUE(runs[i].exitCode == 0 || refused)
          << "round " << round << " run " << i << ": " << runs[i].output;
    }
    EXPECT_EQ(scratch.Read(scratch.BareFile("shared.ini")), kSealed);
    for (int i = 1; i < kRuns; i += 2)
      EXPECT_EQ(scratch.Read(scratch.BareFile("own" + std::to_string(i) + ".ini")), kSealed);
    EXPECT_EQ(TempFilesIn(scratch.ToolDir()), std::vector<std::string>{});
    EXPECT_EQ(TempFilesIn(scratch.BareDir()), std::vector<std::string>{});
  }
}

// The input is told from the tool's temporary files by name alone, never by
// file identity: other runs create and rename "lic.$$$" all the time, and a
// freed file's identity is soon reused. A file that shares its identity with a
// stale "lic.$$$" is therefore sealed like any other, and the stale one stays.
TEST(SealRuns, FileLinkedToAStaleTemporaryFileIsSealed) {
  Scratch scratch;
  scratch.Write("tool/lic.$$$", kInput);
  fs::create_hard_link(scratch.ToolDir() / "lic.$$$", scratch.BareDir() / "x.ini");
  ToolRun run = RunInScratch(scratch, {"x.ini"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(scratch.Read(scratch.BareFile("x.ini")), kSealed);
  EXPECT_EQ(scratch.Read("tool/lic.$$$"), kInput);
  EXPECT_EQ(TempFilesIn(scratch.ToolDir()), std::vector<std::string>{"lic.$$$"});
}

// What a killed run left in the directory the temporary file goes to is
// removed by the next seal there; nothing else is.
TEST(SealRuns, StaleTemporaryFilesAreRemoved) {
  struct {
    const char* name;
    bool posixOnly;
    std::function<void(const fs::path& dir)> setUp;
    std::map<std::string, bool> removed;  // by name, in the temporary file's directory
  } cases[] = {
      {"LeftBehind",
       false,
       [](const fs::path& dir) {
         std::ofstream(dir / "lic.$$$") << kInput;
         std::ofstream(dir / "lic.$$$.4242.7") << kInput;
       },
       {{"lic.$$$", true}, {"lic.$$$.4242.7", true}}},
      {"OtherNames",
       false,
       [](const fs::path& dir) {
         for (const char* name : {"lic.$$$.old", "lic.$$$.1.2.3", "lic.$$$1", "lic.$$"})
           std::ofstream(dir / name) << kInput;
       },
       {{"lic.$$$.old", false}, {"lic.$$$.1.2.3", false}, {"lic.$$$1", false}, {"lic.$$", false}}},
      {"ALinkAndADirectory",
       true,
       [](const fs::path& dir) {
         std::ofstream(dir / "target") << kInput;
         fs::create_symlink(dir / "target", dir / "lic.$$$");
         fs::create_directory(dir / "lic.$$$.1.1");
         std::ofstream(dir / "lic.$$$.2.2") << kInput;
         fs::create_hard_link(dir / "lic.$$$.2.2", dir / "other");
       },
       {{"lic.$$$", false}, {"target", false}, {"lic.$$$.1.1", false}, {"lic.$$$.2.2", false}}},
  };
  for (const auto& c : cases) {
    if (c.posixOnly && IsWindowsTool())
      continue;
    Scratch scratch;
    scratch.Write(scratch.BareFile("x.ini"), kInput);
    // Where the temporary file goes: beside the input on Linux, the tool on Windows.
    fs::path dir = IsWindowsTool() ? scratch.ToolDir() : scratch.BareDir();
    c.setUp(dir);
    ToolRun run = RunInScratch(scratch, {"x.ini"});
    EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.output;
    EXPECT_EQ(scratch.Read(scratch.BareFile("x.ini")), kSealed) << c.name;
    for (const auto& [name, removed] : c.removed)
      EXPECT_EQ(fs::exists(fs::symlink_status(dir / name)), !removed) << c.name << ": " << name;
  }
}

// A file of the tool's own name that another user owns, or that a live run
// holds locked, is never removed, and the seal takes another name.
TEST(SealRuns, OthersAndLiveTemporaryFilesStay) {
  if (IsWindowsTool())
    GTEST_SKIP() << "POSIX owners and locks";
  Scratch scratch;
  scratch.Write("work/x.ini", kInput);
  std::ofstream(scratch.WorkDir() / "lic.$$$") << "live\n";
  int live = open((scratch.WorkDir() / "lic.$$$").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(live, 0);
  ASSERT_EQ(flock(live, LOCK_EX), 0);
  const passwd* nobody = getpwnam("nobody");
  bool chowned = false;
  if (geteuid() == 0 && nobody != nullptr) {
    std::ofstream(scratch.WorkDir() / "lic.$$$.1.1") << "theirs\n";
    chowned =
        chown((scratch.WorkDir() / "lic.$$$.1.1").c_str(), nobody->pw_uid, nobody->pw_gid) == 0;
  }
  ToolRun run = RunInScratch(scratch, {"x.ini"});
  close(live);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(scratch.Read("work/x.ini"), kSealed);
  EXPECT_EQ(scratch.Read("work/lic.$$$"), "live\n");
  if (chowned) {
    EXPECT_EQ(scratch.Read("work/lic.$$$.1.1"), "theirs\n");
  }
}

// A directory its user may write but not read cannot be opened to flush it:
// the file is sealed, but that is not confirmed.
TEST(SealRuns, DirectoryThatCannotBeFlushedLeavesTheSealUnconfirmed) {
  if (IsWindowsTool())
    GTEST_SKIP() << "POSIX directory permissions";
  const passwd* nobody = getpwnam("nobody");
  if (geteuid() == 0 && (nobody == nullptr || !Shell("setpriv --version")))
    GTEST_SKIP() << "as root, needs the user nobody and setpriv";
  Scratch scratch;
  scratch.Write("work/locked/x.ini", kInput);
  fs::path locked = scratch.WorkDir() / "locked";
  RunLimits limits;
  if (geteuid() == 0) {
    fs::permissions(scratch.root(), fs::perms(0755));
    fs::permissions(scratch.WorkDir(), fs::perms(0755));
    ASSERT_EQ(chown(locked.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(chown((locked / "x.ini").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    limits.user = "nobody";
  }
  fs::permissions(locked, fs::perms(0300));
  ToolRun run = RunInScratch(scratch, {"locked/x.ini"}, limits);
  fs::permissions(locked, fs::perms(0700));
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_NE(run.output.find("Checksum is: 0xa6bd9812\nSealed locked/x.ini, but it could not be "
                            "confirmed on disk, e=13\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(scratch.Read("work/locked/x.ini"), kSealed);
  EXPECT_EQ(TempFilesIn(locked), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------
// What a sealed file keeps, on a real POSIX file system

struct AttributeCase {
  const char* name;
  bool needsRoot;
  const char* setUp;  // a shell command run in work/, where x.ini lies
  const char* show;   // a shell command whose output must not change
};

void PrintTo(const AttributeCase& c, std::ostream* os) {
  *os << c.name;
}

class SealAttributes : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(SealAttributes, Kept) {
  const AttributeCase& c = GetParam();
  if (IsWindowsTool())
    GTEST_SKIP() << "POSIX attributes";
  if (c.needsRoot && geteuid() != 0)
    GTEST_SKIP() << "needs root";
  Scratch scratch;
  scratch.Write("work/x.ini", kInput);
  std::string in = "cd '" + scratch.WorkDir().string() + "' && ";
  if (!Shell(in + c.setUp))
    GTEST_SKIP() << "cannot set up (no acl/attr tools, or no support here): " << c.setUp;
  std::string before = ShellOutput(in + c.show);
  ASSERT_FALSE(before.empty()) << c.show;

  ToolRun run = RunInScratch(scratch, {"./x.ini"});

  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(scratch.Read("work/x.ini"), kSealed);
  EXPECT_EQ(ShellOutput(in + c.show), before);
}

INSTANTIATE_TEST_SUITE_P(
    EachKind, SealAttributes,
    ::testing::Values(
        AttributeCase{"AccessListNamedEntriesAndMask", false,
                      "chmod 640 x.ini && setfacl -m u:nobody:rw,g:users:r,m::r x.ini",
                      "getfacl -n x.ini; stat -c %a x.ini"},
        AttributeCase{"NoAccessListFromTheDirectory", false,
                      "chmod 600 x.ini && setfacl -d -m u:nobody:rw .",
                      "getfacl -n x.ini; stat -c %a x.ini"},
        AttributeCase{"UserExtendedAttributes", false,
                      "setfattr -n user.origin -v deploy x.ini && setfattr -n user.empty x.ini",
                      "getfattr -d x.ini"},
        AttributeCase{"OwnerGroupAndSetIdBits", true,
                      "chown nobody:users x.ini && chmod 6664 x.ini", "stat -c '%U %G %a' x.ini"},
        AttributeCase{"StickyBit", false, "chmod 1640 x.ini", "stat -c %a x.ini"}),
    [](const auto& param) { return std::string(param.param.name); });

// The input's directory takes the temporary file: one whose names anybody may
// rename is refused, as the file put in place could then be someone else's.
TEST(SealAttributes, DirectoryOthersMayWriteIsRefusedWithoutStickyBit) {
  if (IsWindowsTool())
    GTEST_SKIP() << "POSIX directories";
  struct DirCase {
    fs::perms mode;
    int exitCode;
  };
  for (DirCase c :
       {DirCase{fs::perms(0777), 255}, DirCase{fs::perms(01777), 0}, DirCase{fs::perms(0775), 0}}) {
    Scratch scratch;
    scratch.Write("work/shared/x.ini", kInput);
    fs::permissions(scratch.WorkDir() / "shared", c.mode);
    ToolRun run = RunInScratch(scratch, {"shared/x.ini"});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_EQ(scratch.Read("work/shared/x.ini"), c.exitCode == 0 ? kSealed : kInput);
    if (c.exitCode != 0) {
      EXPECT_NE(run.output.find("Cannot seal shared/x.ini: others may rename files in its "
                                "directory, which lacks the sticky bit\n"),
                std::string::npos)
          << run.output;
    }
    EXPECT_EQ(TempFilesIn(scratch.WorkDir() / "shared"), std::vector<std::string>{});
  }
}

// Installed where its user may not write (a root-owned directory), the tool
// seals an ordinary user's shared file: a member of the file's group keeps it
// in that group, with its permissions.
TEST(SealAttributes, OrdinaryUserWithToolInRootOwnedDirectory) {
  if (IsWindowsTool())
    GTEST_SKIP() << "POSIX users";
  const passwd* nobody = getpwnam("nobody");
  const group* users = getgrnam("users");
  if (geteuid() != 0 || nobody == nullptr || users == nullptr || !Shell("setpriv --version"))
    GTEST_SKIP() << "needs root, the users nobody and group users, and setpriv";
  Scratch scratch;
  fs::permissions(scratch.root(), fs::perms(0755));
  fs::permissions(scratch.ToolDir(), fs::perms(0755));
  scratch.Write("work/shared/x.ini", kInput);
  fs::path shared = scratch.WorkDir() / "shared";
  ASSERT_EQ(chown(shared.c_str(), 0, users->gr_gid), 0);
  fs::permissions(shared, fs::perms(02775));
  ASSERT_EQ(chown((shared / "x.ini").c_str(), 0, users->gr_gid), 0);
  fs::permissions(shared / "x.ini", fs::perms(0664));

  RunLimits asNobody;
  asNobody.user = "nobody";
  asNobody.groups = "users";
  ToolRun run = RunInScratch(scratch, {"shared/x.ini"}, asNobody);

  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(scratch.Read("work/shared/x.ini"), kSealed);
  struct stat st {};
  ASSERT_EQ(stat((shared / "x.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, users->gr_gid);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(TempFilesIn(scratch.ToolDir()), std::vector<std::string>{});
  EXPECT_EQ(TempFilesIn(shared), std::vector<std::string>{});
}

}  // namespace
