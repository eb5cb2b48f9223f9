// The end-to-end cases: what a user runs, the files before, and what must come out.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct E2eFile {
  // Relative to the scratch root: "tool/..." beside the tool, "work/..." in the current
  // directory, "{bare}/..." where a bare name points on the build tested (beside a Windows tool,
  // in the current directory of a POSIX one) and "{other}/..." the other of the two.
  std::string name;
  std::string bytes;
};

struct E2eCase {
  std::string name;
  // "{tool}" stands for the tool's directory and "{/}" for the path separator.
  std::vector<std::string> args;
  std::vector<E2eFile> before;
  int exitCode;
  // Standard output with LF line ends; "{e}" stands for any error number, "{date}" for a
  // date as dd/mm/yy and "{...}" for any text.
  std::string output;
  // Files whose bytes must have changed to these; every other file stays as it was.
  std::vector<E2eFile> after;
  bool nativeOnly = false;   // a POSIX difference
  bool windowsOnly = false;  // a Windows rule: 260-unit paths
  // Standard error as a pattern like output; not looked at when absent.
  std::optional<std::string> errors = std::nullopt;
  // Files of before that must be gone afterwards.
  std::vector<std::string> removed = {};
};

const std::vector<E2eCase>& E2eCases();

// Test output names a case rather than dumping its bytes.
inline void PrintTo(const E2eCase& c, std::ostream* os) {
  *os << c.name;
}
