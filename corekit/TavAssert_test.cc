/*
 * Each test runs a failed check in a child process through EXPECT_EXIT, keeps that child's
 * standard error and reads the debugger line and the message box text from it. The report file is
 * read from the directories a ReportSandbox sets up. The sandbox chooses the program path and the
 * temporary directory. OverrideSessionId and SetThreadNameSlot steer the report name and the
 * identity text. The expected exit code 3 is ExitCode::AssertionFailed.
 */
#include "corekit/TavAssert.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "platform/process.h"
#include "platform/testing.h"
#include "tests/report_sandbox.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::Not;

// Registered with atexit in the child: AssertFailed ends the process through ExitProcessNow, and
// the test expects this text never to appear.
void SayCleanUpRan() {
  std::fputs("clean-up ran\n", stderr);
}

// Makes a failed check in a child and hands back its standard error.
std::string FailInChild(const char16_t* expression, const char* sourcePath, int line) {
  std::string err;
  // A failed EXPECT_EXIT is recorded in the calling test, but whatever standard error was kept is
  // still returned.
  EXPECT_EXIT(
      {
        platform::SetThreadErrorNumber(0);  // no error part unless a test asks for one
        AssertFailed(expression, sourcePath, line);
      },
      ExitedWithCode(3), KeepStandardError(&err));
  return err;
}

// "!!!!:" is 5 characters and the date and time 17, so a blank sits at index 22 and the version's
// 'V' at 23; the other tests slice the stamp at those places.
TEST(BuildStamp, HasItsFixedLayout) {
  EXPECT_TRUE(std::regex_match(
      GetBuildStamp(),
      std::regex(
          R"(!!!!:(0[1-9]|[12]\d|3[01])/(0[1-9]|1[0-2])/\d\d [0-2]\d:[0-5]\d:[0-6]\d V\d+\.\d+\.\d+)")))
      << GetBuildStamp();
}

TEST(AssertFailed, ReportsToDebuggerFileAndMessageThenExitsWith3) {
  ReportSandbox sandbox;
  fs::create_directory(sandbox.Bin() / "Support");
  std::string err;
  EXPECT_EXIT(
      {
        std::atexit(SayCleanUpRan);
        platform::SetThreadErrorNumber(0);
        AssertFailed(u"a==b", "src/corekit/x.cc", 12);
      },
      ExitedWithCode(3), KeepStandardError(&err));

  // The debugger line comes first; its thread= field is the whole identity text.
  std::smatch line;
  // The debugger line passes the whole identity as thread=. For thread 20 it reads "tid=14
  // thread=, tid=20 (x14)": the hex tid, then the decimal tid and the hex tid again.
  ASSERT_TRUE(std::regex_search(
      err, line,
      std::regex(
          R"(^Assert, tid=([0-9a-f]+) thread=, tid=(\d+) \(x([0-9a-f]+)\) exp=a==b @ src/corekit/x\.cc:12\n)")))
      << err;
  // Both hex fields and the decimal field must name one thread.
  EXPECT_EQ(line[1], line[3]);
  EXPECT_EQ(std::stoul(line[2]), std::stoul(line[3], nullptr, 16));
  std::string identity = ", tid=" + line[2].str() + " (x" + line[3].str() + ")";

  const std::string stamp = GetBuildStamp();
  // substr(23) starts at the 'V' and substr(5, 17) is the date and time, as the reporter reads
  // them with %hs and %.17hs.
  std::string message = "File x.cc, line 12" + identity + "\n\nBuild: " + stamp.substr(23) + " (" +
                        stamp.substr(5, 17) + ")\n\nExpression: a==b";
  EXPECT_THAT(err, HasSubstr("Assert failed - copied to tool.err\n" + message + "\n"));
  EXPECT_THAT(err, Not(HasSubstr("clean-up ran")));

  std::string report = ReportSandbox::Read(sandbox.Bin() / "Support" / "tool.err");
  // The message's own newlines become CR LF, and the "\n" and "\n\n" pieces after it add three
  // more CR LF.
  std::string body = std::regex_replace(message, std::regex("\n"), "\r\n") + "\r\n\r\n\r\n";
  // The first report line is the header: the time with milliseconds, then the operating system's
  // name and its major.minor.
  ASSERT_TRUE(
      std::regex_match(report.substr(0, report.find("\r\n") + 2),
                       std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}, \S+ \d+\.\d+\r\n)")))
      << report;
  EXPECT_EQ(report.substr(report.find("\r\n") + 2), body);
}

// No Support directory exists here, so the report is appended beside the program. The child must
// end itself with code 0.
TEST(ReportAssertion, ReportsWithoutEndingTheProcess) {
  ReportSandbox sandbox;
  std::string err;
  EXPECT_EXIT(
      {
        ReportAssertion(u"x", "x.cc", 1);
        platform::ExitProcessNow(0);
      },
      ExitedWithCode(0), KeepStandardError(&err));
  EXPECT_THAT(err, HasSubstr("Assert failed - copied to tool.err\n"));
  EXPECT_TRUE(fs::exists(sandbox.Bin() / "tool.err"));
}

// Only the last dot is cut; a name without one keeps all of it, since rfind's npos is reduced to
// the name's size; a session of 0 adds no number.
TEST(AssertFailed, NamesTheReportAfterProgramAndSession) {
  const struct {
    const char* program;
    int session;
    const char* report;
  } cases[] = {
      {"tool.exe", 0, "tool.err"},
      {"tool.exe", 3, "tool.3.err"},
      {"tool", 3, "tool.3.err"},  // as if it ended in ".exe"
      {"my.tool.exe", 0, "my.tool.err"},
  };
  for (const auto& c : cases) {
    ReportSandbox sandbox;
    sandbox.UseProgram(sandbox.Bin() / c.program);
    platform::OverrideSessionId(c.session);
    std::string err = FailInChild(u"x", "x.cc", 1);
    EXPECT_THAT(err, HasSubstr(std::string("Assert failed - copied to ") + c.report + "\n"));
    EXPECT_TRUE(fs::exists(sandbox.Bin() / c.report)) << c.program << " " << c.session;
  }
}

// Each run leaves exactly one place usable. A program in a missing directory makes both attempts
// beside it fail, and a missing temporary directory as well yields the "NOT copied" caption.
TEST(AssertFailed, TriesSupportThenProgramDirectoryThenTemporaryDirectory) {
  enum Where { kSupport, kProgram, kTemp, kNowhere };
  for (Where expected : {kSupport, kProgram, kTemp, kNowhere}) {
    ReportSandbox sandbox;
    if (expected == kSupport)
      fs::create_directory(sandbox.Bin() / "Support");
    if (expected >= kTemp)
      sandbox.UseProgram(sandbox.Root() / "missing" / "tool.exe");
    if (expected == kNowhere)
      sandbox.UseTempDirectory(sandbox.Root() / "missing-too");
    std::string err = FailInChild(u"x", "x.cc", 1);

    const fs::path places[] = {sandbox.Bin() / "Support" / "tool.err", sandbox.Bin() / "tool.err",
                               sandbox.Tmp() / "tool.err"};
    // kNowhere is 3, so no index matches and no file may exist.
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(fs::exists(places[i]), i == expected) << places[i];
    EXPECT_THAT(err, HasSubstr(expected == kNowhere ? "Assert failed - NOT copied to disk\n"
                                                    : "Assert failed - copied to tool.err\n"));
  }
}

TEST(AssertFailed, ShowsTheLastErrorCodeWhenThereIsOne) {
  ReportSandbox sandbox;
  const struct {
    int code;
    const char* expected;
  } cases[] = {{0, "File x.cc, line 7, tid="},
               {20, "File x.cc, line 7, error code 20 (x14), tid="}};
  for (const auto& c : cases) {
    std::string err;
    EXPECT_EXIT(
        {
          platform::SetThreadErrorNumber(c.code);
          AssertFailed(u"x", "x.cc", 7);
        },
        ExitedWithCode(3), KeepStandardError(&err));
    EXPECT_THAT(err, HasSubstr(c.expected));
  }
}

TEST(AssertFailed, MessageShowsTheShortSourceNameAndTheDebuggerLineTheWholePath) {
  ReportSandbox sandbox;
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"C:\\work\\corekit\\TavString.cc", "TavString.cc"},
      {"/work/corekit/TavString.cc", "TavString.cc"},
      {"work\\sub/name.cc", "sub/name.cc"},  // a backslash wins over a later "/"
      {"name.cc", "name.cc"},
  };
  for (const auto& c : cases) {
    std::string err = FailInChild(u"x", c.path, 7);
    EXPECT_THAT(err, HasSubstr(std::string(" exp=x @ ") + c.path + ":7\n"));
    EXPECT_THAT(err, HasSubstr(std::string("\nFile ") + c.name + ", line 7, "));
  }
}

// Each child appends a header, its message and three CR LF to the same file. match_continuous pins
// the first report to the start, and regex_match makes the second consume the rest exactly.
TEST(AssertFailed, ReportsFromTwoRunsAppendToOneFile) {
  ReportSandbox sandbox;
  FailInChild(u"first", "x.cc", 1);
  FailInChild(u"second", "x.cc", 2);
  std::string report = ReportSandbox::Read(sandbox.Bin() / "tool.err");
  const std::regex one(
      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}, [^\r\n]+\r\nFile x\.cc, line (\d)[\s\S]*?Expression: (\w+)\r\n\r\n\r\n)");
  std::smatch first;
  ASSERT_TRUE(std::regex_search(report, first, one, std::regex_constants::match_continuous))
      << report;
  std::string rest = first.suffix();
  std::smatch second;
  ASSERT_TRUE(std::regex_match(rest, second, one)) << report;
  EXPECT_EQ(first[1].str() + first[2].str(), "1first");
  EXPECT_EQ(second[1].str() + second[2].str(), "2second");
}

// U+0100 stops only the expression piece. The "\n" and "\n\n" pieces that follow are still
// written.
TEST(AssertFailed, UnitAboveFfEndsOnlyThePieceOfTheReportItIsIn) {
  ReportSandbox sandbox;
  FailInChild(u"a\u0100b", "x.cc", 1);
  std::string report = ReportSandbox::Read(sandbox.Bin() / "tool.err");
  EXPECT_THAT(report, testing::EndsWith("\r\n\r\nExpression: a\r\n\r\n\r\n"));
}

TEST(AssertFailed, LongNamesAreCutAndLongDirectoriesPassedOver) {
  ReportSandbox sandbox;
  std::u16string name(200, u'n');
  platform::SetThreadNameSlot(name.c_str());
  std::string err = FailInChild(u"x", "x.cc", 1);
  platform::SetThreadNameSlot(nullptr);
  std::smatch identity;
  ASSERT_TRUE(std::regex_search(err, identity,
                                std::regex(R"(thread=(, tid=\d+ \(x[0-9a-f]+\), thread=n+) exp=)")))
      << err;
  // The 200-unit name is cut wherever the 60-unit identity buffer ends.
  EXPECT_EQ(identity[1].length(), 59);  // the identity text's 60 units, terminator included

  // A long program name keeps its report ending within the 64 units of the name.
  sandbox.UseProgram(sandbox.Bin() / (std::string(250, 't') + ".exe"));
  platform::OverrideSessionId(3);
  FailInChild(u"x", "x.cc", 1);
  EXPECT_TRUE(fs::exists(sandbox.Bin() / (std::string(57, 't') + ".3.err")));

  // A directory too long for the report path: the report goes to the temporary directory.
  sandbox.UseProgram(sandbox.Root() / std::string(250, 'd') / "tool.exe");
  FailInChild(u"x", "x.cc", 1);
  EXPECT_TRUE(fs::exists(sandbox.Tmp() / "tool.3.err"));
}

TEST(AssertFailed, ThreadNameJoinsTheIdentity) {
  ReportSandbox sandbox;
  platform::SetThreadNameSlot(u"worker");
  std::string err = FailInChild(u"x", "x.cc", 1);
  platform::SetThreadNameSlot(nullptr);
  // The thread name is appended after the tid fields of the identity.
  EXPECT_THAT(err, testing::ContainsRegex(R"(line 1, tid=[0-9]+ \(x[0-9a-f]+\), thread=worker)"));
}

}  // namespace
