// The tool in scripts and pipelines: standard input and output, FIFOs, a
// seal into another file, files left alone when sealed already, the per-file
// report and a run with nothing to do.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/tool_runner.h"

namespace fs = std::filesystem;

namespace {

const std::string kBanner = "Generate checksum for .INI file\n";
const std::string kInput = "0x1\n[s]\nkey=1\n";
const std::string kSealed = "0xa6bd9812\r\n[s]\r\nkey=1\r\n";

bool Native() {
  return !TestedTool().windows;
}

TEST(StandardInput, IsReadLikeAFileAndSealedToStandardOutput) {
  if (!Native())
    GTEST_SKIP() << "standard input is tested with the native tool";
  Scratch scratch;
  ToolRun check = RunInScratch(scratch, {"/S", "-"}, {.input = kInput});
  EXPECT_EQ(check.exitCode, 0);
  EXPECT_EQ(check.output, kBanner + "Checksum is: 0xa6bd9812\n");

  ToolRun verify = RunInScratch(scratch, {"/V", "-"}, {.input = kSealed});
  EXPECT_EQ(verify.exitCode, 0);
  EXPECT_EQ(verify.output, kBanner + "Checksum is: 0xa6bd9812\nSeal matches: -\n");

  // A filter: standard output carries the sealed file's bytes and nothing
  // else, the messages go to standard error, and no file is written.
  ToolRun seal = RunInScratch(scratch, {"-"}, {.input = kInput});
  EXPECT_EQ(seal.exitCode, 0) << seal.errors;
  EXPECT_EQ(seal.outputBytes, kSealed);
  EXPECT_TRUE(seal.errors.starts_with(kBanner)) << seal.errors;
  EXPECT_EQ(scratch.Files(), std::vector<std::string>{});

  ToolRun quiet = RunInScratch(scratch, {"/Q", "-"}, {.input = kInput});
  EXPECT_EQ(quiet.outputBytes, kSealed);
  EXPECT_EQ(quiet.errors, "");

  ToolRun empty = RunInScratch(scratch, {"-"}, {.input = ""});
  EXPECT_EQ(empty.exitCode, 132);
  EXPECT_EQ(empty.outputBytes, "");
}

// The filter's bytes are the in-place seal's, for every kind of input.
TEST(StandardInput, FilterGivesTheBytesOfTheSealInPlace) {
  if (!Native())
    GTEST_SKIP() << "standard input is tested with the native tool";
  const std::string inputs[] = {
      "old\r\n[s]\r\n  key = caf\xc3\xa9\r\n",                   // UTF-8
      "old\n[s]\nkey=caf\xe9\n",                                 // ANSI
      std::string("\xff\xfeo\0l\0d\0\n\0k\0=\0\xe9\0\n\0", 18),  // UTF-16LE with a mark
  };
  for (const std::string& input : inputs) {
    Scratch scratch;
    scratch.Write("work/x.ini", input);
    ToolRun inPlace = RunInScratch(scratch, {"x.ini"});
    ASSERT_EQ(inPlace.exitCode, 0);
    ToolRun filter = RunInScratch(scratch, {"-"}, {.input = input});
    EXPECT_EQ(filter.exitCode, 0);
    EXPECT_EQ(filter.outputBytes, scratch.Read("work/x.ini"));
  }
}

// Checking and verifying read a FIFO; only a seal needs a regular file.
TEST(Fifo, IsCheckedAndVerifiedButNotSealed) {
  if (!Native())
    GTEST_SKIP() << "FIFOs are POSIX";
  Scratch scratch;
  fs::path fifo = scratch.WorkDir() / "pipe.ini";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string output;
  } cases[] = {
      {{"/S", "pipe.ini"}, 0, kBanner + "Checksum is: 0xa6bd9812\n"},
      {{"/V", "pipe.ini"}, 0, kBanner + "Checksum is: 0xa6bd9812\nSeal matches: pipe.ini\n"},
  };
  for (const Case& c : cases) {
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << kSealed; });
    ToolRun run = RunInScratch(scratch, c.args, {.seconds = 20});
    writer.join();
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.output, c.output);
  }
  ToolRun seal = RunInScratch(scratch, {"pipe.ini"}, {.seconds = 20});
  EXPECT_EQ(seal.exitCode, 255);
  EXPECT_EQ(seal.output, kBanner + "Cannot open input file pipe.ini: not a regular file\n");
}

TEST(Output, SealsIntoANewOrExistingFileAndLeavesTheInput) {
  Scratch scratch;
  scratch.Write(scratch.BareFile("in.ini"), kInput);
  std::string out = scratch.ToolPath(scratch.root() / "work" / "out.ini");

  ToolRun created = RunInScratch(
      scratch, {"--output=" + out, scratch.ToolPath(scratch.root() / scratch.BareFile("in.ini"))});
  EXPECT_EQ(created.exitCode, 0) << created.output << created.errors;
  EXPECT_EQ(scratch.Read(scratch.BareFile("in.ini")), kInput);
  EXPECT_EQ(scratch.Read("work/out.ini"), kSealed);
  EXPECT_NE(created.output.find("Output is in file: " + out + "\n"), std::string::npos);

  scratch.Write("work/out.ini", "something else\n");
  ToolRun replaced = RunInScratch(
      scratch, {"--output=" + out, scratch.ToolPath(scratch.root() / scratch.BareFile("in.ini"))});
  EXPECT_EQ(replaced.exitCode, 0);
  EXPECT_EQ(scratch.Read("work/out.ini"), kSealed);
  EXPECT_EQ(TempFilesIn(scratch.WorkDir()), std::vector<std::string>{});

  // One input only, and a seal only.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--output=o.ini", "a.ini", "b.ini"},
        std::vector<std::string>{"--output=o.ini"},
        std::vector<std::string>{"/V", "--output=o.ini", "a.ini"}}) {
    ToolRun refused = RunInScratch(scratch, args);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.output, "");
  }
}

// A write that fails leaves no part of the output behind.
TEST(Output, AFailedWriteLeavesNoFile) {
  if (!Native())
    GTEST_SKIP() << "ulimit -f is POSIX";
  Scratch scratch;
  std::string big = "0x1\n";
  while (big.size() < (64 << 10))
    big += "key=" + std::string(60, 'v') + "\n";
  scratch.Write("work/in.ini", big);
  ToolRun run = RunInScratch(scratch, {"--output=out.ini", "in.ini"}, {.fileSizeKib = 16});
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_FALSE(scratch.Exists("work/out.ini"));
  EXPECT_EQ(TempFilesIn(scratch.WorkDir()), std::vector<std::string>{});
  EXPECT_EQ(scratch.Read("work/in.ini"), big);
}

// A file sealed as it would be is left alone: the same inode and times.
TEST(Unchanged, SealedFileIsNotRewritten) {
  if (!Native())
    GTEST_SKIP() << "inodes are POSIX";
  Scratch scratch;
  scratch.Write("work/x.ini", kSealed);
  struct stat before;
  ASSERT_EQ(stat((scratch.WorkDir() / "x.ini").c_str(), &before), 0);
  ToolRun run = RunInScratch(scratch, {"--report", "x.ini"});
  struct stat after;
  ASSERT_EQ(stat((scratch.WorkDir() / "x.ini").c_str(), &after), 0);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "UNCHANGED 0xa6bd9812 x.ini\n");
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  // Sealing again as a plain run says what a seal says.
  ToolRun again = RunInScratch(scratch, {"x.ini"});
  EXPECT_EQ(again.output, kBanner + "Checksum is: 0xa6bd9812\nOutput is in file: x.ini\n");
}

TEST(Report, OneLineForEachFileAndItsReasonOnStandardError) {
  if (!Native())
    GTEST_SKIP() << "names with a line feed are POSIX";
  Scratch scratch;
  scratch.Write("work/ok.ini", kSealed);
  scratch.Write("work/edited.ini", "0xa6bd9812\n[s]\nkey=2\n");
  scratch.Write("work/plain.ini", kInput.substr(4));
  scratch.Write("work/empty.ini", "");
  scratch.Write("work/zero.ini", std::string("0x1\nk\0v\n", 8));
  scratch.Write("work/a\\b\nc.ini", kSealed);

  ToolRun text = RunInScratch(scratch, {"--report", "/V", "ok.ini", "edited.ini", "plain.ini",
                                        "missing.ini", "empty.ini", "zero.ini", "a\\b\nc.ini"});
  EXPECT_EQ(text.exitCode, 1);  // as without the report: the first that failed
  EXPECT_EQ(text.output,
            "OK 0xa6bd9812 ok.ini\n"
            "MISMATCH 0xa6bd9810 edited.ini\n"
            "UNSEALED 0xac21ebb8 plain.ini\n"
            "ERROR - missing.ini\n"
            "ERROR - empty.ini\n"
            "ERROR - zero.ini\n"
            "\\OK 0xa6bd9812 a\\\\b\\nc.ini\n");
  EXPECT_TRUE(
      std::regex_search(text.errors, std::regex("^iniseal: missing\\.ini: cannot open it: .+\\n"
                                                "iniseal: empty\\.ini: it holds no line\\n"
                                                "iniseal: zero\\.ini: it holds a zero character")))
      << text.errors;

  ToolRun json = RunInScratch(scratch, {"--report=json", "/S", "ok.ini", "missing.ini"});
  EXPECT_EQ(json.exitCode, 255);
  EXPECT_TRUE(std::regex_match(
      json.output,
      std::regex("\\{\"name\": \"ok\\.ini\", \"status\": \"CHECKED\", \"checksum\": "
                 "\"0xa6bd9812\", \"error\": null\\}\\n"
                 "\\{\"name\": \"missing\\.ini\", \"status\": \"ERROR\", \"checksum\": null, "
                 "\"error\": \"cannot open it: [^\"]+\"\\}\\n")))
      << json.output;

  // Sealing: each named file a line, a missing partner none.
  scratch.Write("work/hostcfg.ini", kInput);
  ToolRun seal = RunInScratch(scratch, {"--report", "hostcfg.ini", "ok.ini"});
  EXPECT_EQ(seal.exitCode, 0);
  EXPECT_EQ(seal.output, "SEALED 0xa6bd9812 hostcfg.ini\nUNCHANGED 0xa6bd9812 ok.ini\n");
}

TEST(KeepFirstLine, KeepsAFirstLineThatIsNoChecksumAndCountsIt) {
  Scratch scratch;
  scratch.Write(scratch.BareFile("x.ini"), "[s]\nkey=1\n");
  ToolRun kept = RunInScratch(scratch, {"--keep-first-line", "x.ini"});
  EXPECT_EQ(kept.exitCode, 0);
  std::string sealed = scratch.Read(scratch.BareFile("x.ini"));
  EXPECT_TRUE(std::regex_match(sealed, std::regex("0x[0-9a-f]+\\r\\n\\[s\\]\\r\\nkey=1\\r\\n")))
      << sealed;
  EXPECT_EQ(kept.errors, "");  // nothing was replaced
  // A first line that is a checksum is replaced as always; the seal holds.
  ToolRun again = RunInScratch(scratch, {"--keep-first-line", "x.ini"});
  EXPECT_EQ(scratch.Read(scratch.BareFile("x.ini")), sealed);
  ToolRun verify = RunInScratch(scratch, {"/V", "x.ini"});
  EXPECT_EQ(verify.exitCode, 0) << verify.output;
}

TEST(NothingToDo, ARunWithoutArgumentsThatFindsNoFileSaysSo) {
  Scratch scratch;
  ToolRun run = RunInScratch(scratch, {});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, kBanner);
  EXPECT_TRUE(std::regex_match(run.errors,
                               std::regex("iniseal: neither hostcfg\\.ini nor hostcfgu\\.ini found "
                                          "in .+\\n")))
      << run.errors;
}

}  // namespace

namespace {

// Many files in one run are sealed side by side, and come out as each would
// alone, reported in the order named; one file named twice by two spellings
// is sealed, then found sealed.
TEST(ManyFiles, SealedSideBySideAsEachAlone) {
  Scratch scratch;
  std::vector<std::string> args;
  std::string expected = kBanner;
  for (int i = 0; i < 40; ++i) {
    // Appended rather than joined with +: GCC 12 warns wrongly on "x" + std::string.
    std::string name = std::to_string(i);
    name.append(".ini");
    scratch.Write(scratch.BareFile(name), kInput);
    args.push_back(name);
    expected.append("Checksum is: 0xa6bd9812 (").append(name).append(")\nOutput is in file: ");
    expected.append(name).append("\n");
  }
  scratch.Write(scratch.BareFile("twice.ini"), kInput);
  args.push_back("twice.ini");
  args.push_back(scratch.ToolPath(scratch.root() / scratch.BareFile("twice.ini")));
  ToolRun run = RunInScratch(scratch, args);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_TRUE(run.output.starts_with(expected)) << run.output;
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(scratch.Read(scratch.BareFile(std::to_string(i).append(".ini"))), kSealed) << i;
  EXPECT_EQ(scratch.Read(scratch.BareFile("twice.ini")), kSealed);
  EXPECT_EQ(TempFilesIn(scratch.BareDir()), std::vector<std::string>{});
}

}  // namespace
