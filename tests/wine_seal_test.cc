// Sealing with the Windows build under Wine, where Windows has its own notion
// of what a file keeps: its attributes stand in for POSIX permission bits.
//
// Links cannot be tried here: Wine shows a Unix link as a plain file, not as
// a reparse point, so the Windows build replaces the link itself. Nor can the
// write lock on the input be: Wine keeps Windows' sharing rules among Windows
// programs only.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tool_runner.h"

#ifndef INISEAL_WINE_RUNNER
#error "INISEAL_WINE_RUNNER must name the command that runs Windows programs"
#endif

namespace fs = std::filesystem;

namespace {

const std::string kInput = "0x1\r\n[s]\r\nkey=1\r\n";

// The attribute letters Windows' attrib shows for the file, such as "A  SH".
std::string Attributes(const Scratch& scratch, const std::string& name, const std::string& change) {
  std::string command = "cd '" + scratch.ToolDir().string() + "' && " + INISEAL_WINE_RUNNER +
                        " cmd /c attrib " + change + " " + name + " > '" +
                        (scratch.root() / "attrib").string() + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::string line = ReadWholeFile(scratch.root() / "attrib");
  std::size_t drive = line.find(":\\");
  return drive == std::string::npos || drive < 1 ? line : line.substr(0, drive - 1);
}

TEST(WineSeal, HiddenAndSystemAttributesAreKept) {
  Scratch scratch(ToolTarget{INISEAL_WINDOWS_TOOL, INISEAL_WINE_RUNNER, true});
  scratch.Write("tool/x.ini", kInput);
  // One flag a call: Wine's attrib takes only the last of several.
  Attributes(scratch, "x.ini", "+h");
  Attributes(scratch, "x.ini", "+s");
  std::string before = Attributes(scratch, "x.ini", "");
  ASSERT_NE(before.find('H'), std::string::npos) << before;
  ASSERT_NE(before.find('S'), std::string::npos) << before;
  ASSERT_EQ(RunInScratch(scratch, {"x.ini"}).exitCode, 0);
  EXPECT_EQ(scratch.Read("tool/x.ini"), "0xa6bd9812\r\n[s]\r\nkey=1\r\n");
  EXPECT_EQ(Attributes(scratch, "x.ini", ""), before);
}

// Wine maps a file's access list to Unix permission bits, the owner's entry
// to both the owner and the group bits: writing back the list it shows for a
// 0600 file gave 0770. The sealed file takes no access list from the tool, so
// it never gains execute bits nor opens to others.
TEST(WineSeal, AccessIsNotWidenedForOthers) {
  for (fs::perms mode : {fs::perms(0600), fs::perms(0640), fs::perms(0644)}) {
    Scratch scratch(ToolTarget{INISEAL_WINDOWS_TOOL, INISEAL_WINE_RUNNER, true});
    scratch.Write("tool/x.ini", kInput);
    fs::permissions(scratch.ToolDir() / "x.ini", mode);
    ASSERT_EQ(RunInScratch(scratch, {"x.ini"}).exitCode, 0);
    fs::perms sealed = fs::status(scratch.ToolDir() / "x.ini").permissions();
    EXPECT_EQ(sealed & fs::perms(0111), fs::perms::none) << static_cast<int>(mode);
    EXPECT_EQ(sealed & fs::perms(0007) & ~mode, fs::perms::none) << static_cast<int>(mode);
    EXPECT_EQ(sealed & fs::perms(0600), fs::perms(0600)) << static_cast<int>(mode);
  }
}

// A tool on a medium it cannot write to puts the temporary file beside the
// input instead of failing.
TEST(WineSeal, ReadOnlyToolDirectoryFallsBackToTheInputsDirectory) {
  Scratch scratch(ToolTarget{INISEAL_WINDOWS_TOOL, INISEAL_WINE_RUNNER, true});
  std::string tool = scratch.ToolDir().string();
  tool.insert(tool.begin(), '\'');
  tool.push_back('\'');
  std::string mount = "mount --bind " + tool + " " + tool;
  mount += " 2>/dev/null && mount -o remount,ro,bind " + tool + " " + tool;
  if (geteuid() != 0 || std::system(mount.c_str()) != 0)
    GTEST_SKIP() << "needs root to make the tool's directory a read-only mount";
  scratch.Write("work/x.ini", kInput);
  ToolRun run = RunInScratch(scratch, {".\\x.ini"});
  [[maybe_unused]] int status = std::system(("umount " + tool + " || umount -l " + tool).c_str());
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(scratch.Read("work/x.ini"), "0xa6bd9812\r\n[s]\r\nkey=1\r\n");
  EXPECT_EQ(TempFilesIn(scratch.WorkDir()), std::vector<std::string>{});
}

}  // namespace
