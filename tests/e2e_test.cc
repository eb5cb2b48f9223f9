// Runs every end-to-end case against the tool named by the environment (see
// tool_runner.h), by default the native build.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "tests/e2e_cases.h"
#include "tests/tool_runner.h"

namespace {

// Each loop searches again from the start after every replacement, so all occurrences go; "{tool}"
// becomes the tool directory as the tool itself names it.
std::string Expand(std::string text, const Scratch& scratch) {
  const std::string separator = TestedTool().windows ? "\\" : "/";
  const std::string toolDir = scratch.ToolPath(scratch.ToolDir());
  for (std::size_t at; (at = text.find("{tool}")) != std::string::npos;)
    text.replace(at, 6, toolDir);
  for (std::size_t at; (at = text.find("{/}")) != std::string::npos;)
    text.replace(at, 3, separator);
  return text;
}

// A file's name with "{bare}" and "{other}" put for the build tested.
std::string FileName(std::string name, const Scratch& scratch) {
  // bare is the last component of BareDir and other is its opposite: with BareDir ending in
  // "tool", "{bare}/a" gives "tool/a" and "{other}/a" gives "work/a".
  const std::string bare = scratch.BareDir().filename().string();
  const std::string other = bare == "tool" ? "work" : "tool";
  if (name.starts_with("{bare}"))
    name.replace(0, 6, bare);
  if (name.starts_with("{other}"))
    name.replace(0, 7, other);
  return name;
}

// The expected output as a pattern in which "{e}" matches any error number,
// "{date}" a date as dd/mm/yy and "{...}" any text.
bool OutputMatches(const std::string& expected, const std::string& actual) {
  static const std::pair<std::string, std::string> kPlaceholders[] = {
      {"{e}", "-?[0-9]+"},
      {"{date}", "[0-9]{2}/[0-9]{2}/[0-9]{2}"},
      {"{...}", "[\\s\\S]*"},
  };
  // Builds a regex from expected: placeholders become their patterns, regex metacharacters are
  // escaped and everything else is copied, so "x{e}." becomes "x-?[0-9]+\.".
  std::string pattern;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    auto placeholder = std::find_if(
        std::begin(kPlaceholders), std::end(kPlaceholders),
        [&](const auto& p) { return expected.compare(i, p.first.size(), p.first) == 0; });
    if (placeholder != std::end(kPlaceholders)) {
      pattern += placeholder->second;
      // Skips the rest of the placeholder, less the one that the loop's own increment adds.
      i += placeholder->first.size() - 1;
    } else if (std::string("\\^$.|?*+()[]{}").find(expected[i]) != std::string::npos) {
      pattern += '\\';
      pattern += expected[i];
    } else {
      pattern += expected[i];
    }
  }
  // regex_match needs the whole output to match, not just a part of it.
  return std::regex_match(actual, std::regex(pattern));
}

class EndToEnd : public ::testing::TestWithParam<E2eCase> {};

TEST_P(EndToEnd, Case) {
  const E2eCase& c = GetParam();
  if (c.nativeOnly && TestedTool().windows)
    GTEST_SKIP() << "a POSIX difference";
  if (c.windowsOnly && !TestedTool().windows)
    GTEST_SKIP() << "a Windows rule";
  Scratch scratch;
  for (const E2eFile& f : c.before)
    scratch.Write(FileName(f.name, scratch), f.bytes);
  // The listing after the run must equal this one: every file written from before, minus the ones
  // the case expects to be removed.
  std::vector<std::string> namesBefore = scratch.Files();
  for (const std::string& name : c.removed)
    std::erase(namesBefore, FileName(name, scratch));

  std::vector<std::string> args;
  for (const std::string& a : c.args)
    args.push_back(Expand(a, scratch));
  // Arguments are expanded only after the files are written, because the scratch directories are
  // known by then.
  ToolRun run = RunInScratch(scratch, args);

  EXPECT_EQ(run.exitCode, c.exitCode) << run.output << run.errors;
  std::string expected = Expand(c.output, scratch);
  EXPECT_TRUE(OutputMatches(expected, run.output)) << "expected:\n"
                                                   << expected << "\nactual:\n"
                                                   << run.output;
  if (c.errors) {
    std::string expectedErrors = Expand(*c.errors, scratch);
    EXPECT_TRUE(OutputMatches(expectedErrors, run.errors)) << "expected on standard error:\n"
                                                           << expectedErrors << "\nactual:\n"
                                                           << run.errors;
  }
  // Fails on any extra file left behind, such as a temporary file, and on any file that vanished
  // unexpectedly.
  EXPECT_EQ(scratch.Files(), namesBefore) << "files appeared or vanished";
  for (const E2eFile& f : c.before) {
    // After entries are matched on their unexpanded names, so they must spell placeholders exactly
    // as before does.
    auto changed = std::find_if(c.after.begin(), c.after.end(),
                                [&](const E2eFile& a) { return a.name == f.name; });
    const std::string name = FileName(f.name, scratch);
    // Skips the removed files, which the listing check has already covered.
    if (!scratch.Exists(name))
      continue;
    EXPECT_EQ(scratch.Read(name), changed == c.after.end() ? f.bytes : changed->bytes) << name;
  }
}

// The case name becomes the test name, so names must be unique and use only letters, digits and
// underscores.
std::string CaseName(const ::testing::TestParamInfo<E2eCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Table, EndToEnd, ::testing::ValuesIn(E2eCases()), CaseName);

}  // namespace
