// The Windows build's names as a Windows user gives them, under Wine: wildcards
// that the shell passes on (run through cmd, as a user would), both slashes,
// drives, long paths, and names on a console.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/tool_runner.h"

#ifndef INISEAL_WINE_RUNNER
#error "INISEAL_WINE_RUNNER must name the command that runs Windows programs"
#endif
#ifndef INISEAL_WINE_CMD
#error "INISEAL_WINE_CMD must name the Windows shell of the exe's processor"
#endif

namespace fs = std::filesystem;

namespace {

const std::string kBanner = "Generate checksum for .INI file\n";
// Inputs and their checksums, as in the end-to-end table.
const std::string kSealed = "0x7ec462d\r\n[section]\r\nkey=1\r\n; comment\r\n\r\nname = value \r\n";
const std::string kEdited = "0x7ec462d\r\n[section]\r\nkey=2\r\n; comment\r\n\r\nname = value \r\n";
const std::string kEditedChecksum = "0x7eceae1";
const std::string kUtf8Sealed = "0xf0f4b6b9\r\n[s]\r\nk=caf\xc3\xa9\r\n";
const std::string kUnsealed = "old\r\nk=caf\xe9\r\n";  // ANSI, checksum 0x14adb66b
const std::string kUnsealedSealed = "0x14adb66b\r\nk=caf\xe9\r\n";

Scratch WindowsScratch() {
  return Scratch(ToolTarget{INISEAL_WINDOWS_TOOL, INISEAL_WINE_RUNNER, true});
}

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string WithoutCarriageReturns(const std::string& s) {
  return std::regex_replace(s, std::regex("\r\n"), "\n");
}

// Runs shellCommand (sh) in dir, standard output and error to files; the
// exit code and both outputs.
ToolRun RunShell(const Scratch& scratch, const fs::path& dir, const std::string& shellCommand) {
  fs::path out = scratch.root() / ".out";
  fs::path err = scratch.root() / ".err";
  std::string command = "cd " + Quote(dir.string()) + " && " + shellCommand + " > " +
                        Quote(out.string()) + " 2> " + Quote(err.string()) + " < /dev/null";
  ToolRun run;
  int status = std::system(command.c_str());
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.output = WithoutCarriageReturns(ReadWholeFile(out));
  run.errors = WithoutCarriageReturns(ReadWholeFile(err));
  fs::remove(out);
  fs::remove(err);
  return run;
}

// Runs a command line through the Windows shell, as a user types it: the
// shell passes "*" and "?" on to the program as they are.
ToolRun RunThroughCmd(const Scratch& scratch, const fs::path& dir, const std::string& line) {
  return RunShell(
      scratch, dir,
      std::string(INISEAL_WINE_RUNNER) + " " + Quote(INISEAL_WINE_CMD) + " /c " + Quote(line));
}

// A pattern's files show by their full paths; the pair's partner by its name.
std::string Verified(const std::string& checksum, const std::string& shown,
                     const std::string& verdict) {
  return "Checksum is: " + checksum + " (" + shown + ")\n" + verdict + shown + "\n";
}

// "/V *.ini" over sealed, edited and never sealed files and the pair: each
// matched file once (the pair's partner, which the pattern matches too, is
// not verified twice), in name order whatever the case, directories and other
// names left out; the exit code tells that a seal does not match.
TEST(WineNames, WildcardVerifiesEachMatchingFileOnce) {
  Scratch scratch = WindowsScratch();
  scratch.Write("tool/b.ini", kEdited);
  scratch.Write("tool/A.ini", kSealed);
  scratch.Write("tool/c.INI", kUnsealed);
  scratch.Write("tool/hostcfg.ini", kSealed);
  scratch.Write("tool/hostcfgu.ini", kUtf8Sealed);
  scratch.Write("tool/notes.txt", kUnsealed);
  fs::create_directory(scratch.ToolDir() / "dir.ini");
  scratch.Write("work/w.ini", kUnsealed);  // a bare pattern looks beside the tool
  std::vector<std::string> before = scratch.Files();

  ToolRun run = RunThroughCmd(scratch, scratch.WorkDir(), "..\\tool\\iniseal.exe /V *.ini");
  const std::string tool = scratch.ToolPath(scratch.ToolDir()) + "\\";
  EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
  EXPECT_EQ(run.output, kBanner + Verified("0x7ec462d", tool + "A.ini", "Seal matches: ") +
                            Verified(kEditedChecksum, tool + "b.ini", "Seal does not match: ") +
                            "Checksum is: 0x14adb66b (" + tool + "c.INI)\nSeal does not match: " +
                            tool + "c.INI (its first line is no checksum)\n" +
                            Verified("0x7ec462d", tool + "hostcfg.ini", "Seal matches: ") +
                            Verified("0xf0f4b6b9", "hostcfgu.ini", "Seal matches: "));
  EXPECT_EQ(scratch.Files(), before);
  EXPECT_EQ(scratch.Read("tool/b.ini"), kEdited);
}

struct PatternCase {
  std::string name;
  std::string line;  // the command line, run in the work directory
  int exitCode;
  std::string output;  // "{work}" for the work directory's full path
  std::vector<std::pair<std::string, std::string>> after;  // files that changed
};

void PrintTo(const PatternCase& c, std::ostream* os) {
  *os << c.name;
}

class WinePatterns : public ::testing::TestWithParam<PatternCase> {};

// Patterns relative to the current directory, sealing, and what matches
// nothing: each file named by its full path, a file matched once though two
// patterns match it, a name without a match taken as it stands.
TEST_P(WinePatterns, SealWhatMatches) {
  const PatternCase& c = GetParam();
  Scratch scratch = WindowsScratch();
  scratch.Write("work/a.ini", kUnsealed);
  scratch.Write("work/b.ini", kSealed);
  scratch.Write("work/sub/x.ini", kUnsealed);
  scratch.Write("tool/a.ini", kUnsealed);
  ToolRun run = RunThroughCmd(scratch, scratch.WorkDir(), c.line);
  std::string work = std::regex_replace(scratch.ToolPath(scratch.WorkDir()) + "\\",
                                        std::regex("[\\\\.$]"), "\\$&");
  std::string expected = std::regex_replace(c.output, std::regex("\\{work\\}"), work);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.output << run.errors;
  EXPECT_TRUE(std::regex_match(run.output, std::regex(expected))) << "expected:\n"
                                                                  << expected << "\nactual:\n"
                                                                  << run.output;
  std::vector<std::pair<std::string, std::string>> files = {{"work/a.ini", kUnsealed},
                                                            {"work/b.ini", kSealed},
                                                            {"work/sub/x.ini", kUnsealed},
                                                            {"tool/a.ini", kUnsealed}};
  for (auto& [name, bytes] : files) {
    for (const auto& [changed, now] : c.after) {
      if (changed == name)
        bytes = now;
    }
    EXPECT_EQ(scratch.Read(name), bytes) << name;
  }
}

// The expected outputs are regular expressions: "." and "\" escaped.
INSTANTIATE_TEST_SUITE_P(
    Cases, WinePatterns,
    ::testing::Values(PatternCase{"CurrentDirectory",
                                  "..\\tool\\iniseal.exe .\\*.INI",
                                  0,
                                  "Generate checksum for \\.INI file\n"
                                  "Checksum is: 0x14adb66b \\({work}a\\.ini\\)\n"
                                  "Output is in file: {work}a\\.ini\n"
                                  "Checksum is: 0x7ec462d \\({work}b\\.ini\\)\n"
                                  "Output is in file: {work}b\\.ini\n",
                                  {{"work/a.ini", kUnsealedSealed}}},
                      PatternCase{"QuestionMarkAndForwardSlash",
                                  "..\\tool\\iniseal.exe /S sub/?.ini",
                                  0,
                                  "Generate checksum for \\.INI file\n"
                                  "Checksum is: 0x14adb66b\n",
                                  {}},
                      PatternCase{"MatchedTwiceProcessedOnce",
                                  "..\\tool\\iniseal.exe /S .\\a* .\\*.ini",
                                  0,
                                  "Generate checksum for \\.INI file\n"
                                  "Checksum is: 0x14adb66b \\({work}a\\.ini\\)\n"
                                  "Checksum is: 0x7ec462d \\({work}b\\.ini\\)\n",
                                  {}},
                      PatternCase{"NoMatchIsTakenAsGiven",
                                  "..\\tool\\iniseal.exe .\\*.none .\\b.ini",
                                  255,
                                  "Generate checksum for \\.INI file\n"
                                  "Cannot open input file \\.\\\\\\*\\.none, e=[0-9]+\n"
                                  "Checksum is: 0x7ec462d \\(\\.\\\\b\\.ini\\)\n"
                                  "Output is in file: \\.\\\\b\\.ini\n",
                                  {}}),
    [](const ::testing::TestParamInfo<PatternCase>& param) { return param.param.name; });

// "/" separates like "\", and a drive makes a path: each form seals the file it
// names, never the one of that name beside the tool; a pair named with "/"
// brings its partner from the same directory.
TEST(WineNames, BothSlashesAndDrivesNameThePath) {
  struct Form {
    std::string name;
    std::string arg;  // "{work}" for the work directory's path with "/" in it
  };
  const std::vector<Form> forms = {
      {"DriveAndForwardSlashes", "{work}/dir/a.ini"},
      {"MixedSlashes", "{workback}\\dir/a.ini"},
      {"RelativeForwardSlash", "dir/a.ini"},
  };
  for (const Form& form : forms) {
    Scratch scratch = WindowsScratch();
    scratch.Write("work/dir/a.ini", kUnsealed);
    scratch.Write("tool/a.ini", kUnsealed);
    scratch.Write("tool/dir/a.ini", kUnsealed);
    std::string workBack = scratch.ToolPath(scratch.WorkDir());
    std::string work = std::regex_replace(workBack, std::regex("\\\\"), "/");
    std::string arg = form.arg;
    if (arg.starts_with("{work}"))
      arg = work + arg.substr(6);
    if (arg.starts_with("{workback}"))
      arg = workBack + arg.substr(10);
    ToolRun run = RunInScratch(scratch, {arg});
    EXPECT_EQ(run.exitCode, 0) << form.name << "\n" << run.output;
    EXPECT_EQ(run.output, kBanner + "Checksum is: 0x14adb66b\nOutput is in file: " + arg + "\n")
        << form.name;
    EXPECT_EQ(scratch.Read("work/dir/a.ini"), kUnsealedSealed) << form.name;
    EXPECT_EQ(scratch.Read("tool/a.ini"), kUnsealed) << form.name;
    EXPECT_EQ(scratch.Read("tool/dir/a.ini"), kUnsealed) << form.name;
  }

  Scratch scratch = WindowsScratch();
  scratch.Write("work/dir/hostcfg.ini", kUnsealed);
  scratch.Write("work/dir/hostcfgu.ini", kUnsealed);
  ToolRun run = RunInScratch(scratch, {"dir/hostcfg.ini"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(scratch.Read("work/dir/hostcfg.ini"), kUnsealedSealed);
  EXPECT_EQ(scratch.Read("work/dir/hostcfgu.ini"), "0x73e3026b\r\nk=caf\xc3\xa9\r\n");
}

// Paths beyond 260 units, given plainly and in the "\\?\" form, seal: the
// input, the pair's partner and, with a pattern, the files it matches.
TEST(WineNames, LongPathsSeal) {
  Scratch scratch = WindowsScratch();
  const std::string deep = "work/" + std::string(150, 'd') + "/" + std::string(150, 'e');
  scratch.Write(deep + "/a.ini", kUnsealed);
  scratch.Write(deep + "/b.ini", kUnsealed);
  scratch.Write(deep + "/hostcfg.ini", kUnsealed);
  scratch.Write(deep + "/hostcfgu.ini", kUnsealed);
  const std::string dir = scratch.ToolPath(scratch.root() / deep);
  ASSERT_GT(dir.size(), 300u);

  ToolRun plain = RunInScratch(scratch, {"/Q", dir + "\\a.ini"});
  EXPECT_EQ(plain.exitCode, 0) << plain.errors;
  EXPECT_EQ(scratch.Read(deep + "/a.ini"), kUnsealedSealed);

  ToolRun prefixed = RunInScratch(scratch, {"/Q", "\\\\?\\" + dir + "\\b.ini"});
  EXPECT_EQ(prefixed.exitCode, 0) << prefixed.errors;
  EXPECT_EQ(scratch.Read(deep + "/b.ini"), kUnsealedSealed);

  ToolRun pair = RunInScratch(scratch, {"/Q", "\\\\?\\" + dir + "\\hostcfg.ini"});
  EXPECT_EQ(pair.exitCode, 0) << pair.errors;
  EXPECT_EQ(scratch.Read(deep + "/hostcfg.ini"), kUnsealedSealed);
  EXPECT_EQ(scratch.Read(deep + "/hostcfgu.ini"), "0x73e3026b\r\nk=caf\xc3\xa9\r\n");

  ToolRun matched = RunInScratch(scratch, {"/V", dir + "\\*.ini"});
  EXPECT_EQ(matched.exitCode, 0) << matched.output;
  EXPECT_EQ(std::count(matched.output.begin(), matched.output.end(), '\n'), 1 + 2 * 4)
      << matched.output;
  EXPECT_EQ(TempFilesIn(scratch.root() / deep), std::vector<std::string>{});
  EXPECT_EQ(TempFilesIn(scratch.ToolDir()), std::vector<std::string>{});
}

// With the tool's directory read-only, the temporary file lies beside the
// input, here beyond 260 units too.
TEST(WineNames, TemporaryFileBesideALongPath) {
  Scratch scratch = WindowsScratch();
  std::string tool = Quote(scratch.ToolDir().string());
  std::string mount = "mount --bind " + tool + " " + tool +
                      " 2>/dev/null && mount -o remount,ro,bind " + tool + " " + tool;
  if (geteuid() != 0 || std::system(mount.c_str()) != 0)
    GTEST_SKIP() << "needs root to make the tool's directory a read-only mount";
  const std::string deep = "work/" + std::string(150, 'd') + "/" + std::string(150, 'e');
  scratch.Write(deep + "/a.ini", kUnsealed);
  ToolRun run = RunInScratch(scratch, {scratch.ToolPath(scratch.root() / deep / "a.ini")});
  [[maybe_unused]] int status = std::system(("umount " + tool + " || umount -l " + tool).c_str());
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(scratch.Read(deep + "/a.ini"), kUnsealedSealed);
  EXPECT_EQ(TempFilesIn(scratch.root() / deep), std::vector<std::string>{});
}

// A bare name lies beside the tool, and there it may reach past 260 units.
TEST(WineNames, BareNameBeyondTheClassicLimitSealsBesideTheTool) {
  Scratch scratch = WindowsScratch();
  const std::string name = std::string(240, 'b') + ".ini";
  scratch.Write("tool/" + name, kUnsealed);
  ASSERT_GT(scratch.ToolPath(scratch.ToolDir() / name).size(), 260u);
  ToolRun run = RunInScratch(scratch, {"/Q", name});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(scratch.Read("tool/" + name), kUnsealedSealed);
}

// A name no file system takes (a part longer than 255 units) cannot be formed
// at any length: refused as too long, as ever.
TEST(WineNames, PathWithAnOverlongPartIsTooLong) {
  Scratch scratch = WindowsScratch();
  const std::string name = ".\\" + std::string(300, 'a') + ".ini";
  ToolRun run = RunInScratch(scratch, {name});
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_TRUE(run.output.starts_with(kBanner + "Path too long: .\\aaa")) << run.output;
}

// The text a console shows: a terminal stands in for it (Wine gives a program
// whose handles are a terminal a console, and writes what reaches that
// console to the terminal as UTF-8). Every character of a name shows, those
// outside the ANSI code page too; redirected, the same run writes ANSI bytes,
// with best fit for those outside, as ever.
TEST(WineNames, ConsoleShowsEveryCharacterOfAName) {
  if (std::system("command -v script > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs script(1) to give the tool a terminal";
  Scratch scratch = WindowsScratch();
  const std::vector<std::string> names = {"caf\xc3\xa9.ini",
                                          "\xc3\xbc"
                                          "ber.ini",
                                          "\xc5\x81\xc3\xb3"
                                          "d\xc5\xba.ini"};  // café, über, Łódź
  std::vector<std::string> args = {"/S"};
  for (const std::string& name : names) {
    scratch.Write("work/" + name, kUnsealed);
    args.push_back(".\\" + name);
  }
  std::string command = ToolCommand(scratch, args);
  fs::path script = scratch.root() / "run.sh";
  {
    std::ofstream(script) << "cd " << Quote(scratch.WorkDir().string()) << " && " << command
                          << " 2>&1\n";
  }
  fs::path seen = scratch.root() / "seen";
  std::string onTerminal = "script -qec " + Quote("sh " + Quote(script.string())) +
                           " /dev/null < /dev/null > " + Quote(seen.string());
  ASSERT_EQ(std::system(onTerminal.c_str()), 0);
  // What the terminal shows: cursor moves as blanks, other controls dropped.
  std::string shown = ReadWholeFile(seen);
  shown = std::regex_replace(shown, std::regex("\x1b\\[1C"), " ");
  shown = std::regex_replace(shown, std::regex("\x1b\\[[0-9;?]*[A-Za-z]"), "");
  std::erase(shown, '\r');
  for (const std::string& name : names)
    EXPECT_NE(shown.find("Checksum is: 0x14adb66b (.\\" + name + ")\n"), std::string::npos)
        << name << " in:\n"
        << shown;

  ToolRun redirected = RunInScratch(scratch, args);
  EXPECT_EQ(redirected.output, kBanner + "Checksum is: 0x14adb66b (.\\caf\xe9.ini)\n" +
                                   "Checksum is: 0x14adb66b (.\\\xfc"
                                   "ber.ini)\n" +
                                   "Checksum is: 0x14adb66b (.\\L\xf3"
                                   "dz.ini)\n");
}

}  // namespace
