/*
 * Runs the tool under test end to end through sh, optionally behind a runner program and shell
 * limits, inside a private scratch directory. TestedTool picks the binary, runner and Windows mode
 * once from environment variables. Scratch makes a randomly named root, copies the tool into its
 * tool directory, and deletes the whole tree when destroyed; ToolPath turns host paths into Wine
 * form for a Windows target. RunInScratch builds one shell command that enters the work directory,
 * applies limits and redirects the standard streams to per-run capture files. It then reads those
 * files back and deletes them.
 */
#include "tests/tool_runner.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#ifndef INISEAL_NATIVE_TOOL
#error "INISEAL_NATIVE_TOOL must name the native build of the tool"
#endif

namespace fs = std::filesystem;

namespace {

// Single quotes stop sh from expanding anything; each embedded quote closes the string, adds an
// escaped quote and reopens it, so it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Only a CR directly before LF is dropped: "a\r\nb\r" becomes "a\nb\r".
std::string WithoutCarriageReturns(std::string s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
      continue;
    out += s[i];
  }
  return out;
}

// A variable set to the empty string counts as unset, so INISEAL_TOOL= still falls back to the
// native build.
const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return (value != nullptr && *value != '\0') ? value : nullptr;
}

}  // namespace

std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

const ToolTarget& TestedTool() {
  // The static is initialised once per process, so changes to the environment after the first call
  // are ignored.
  static const ToolTarget target = [] {
    ToolTarget t;
    t.tool = Env("INISEAL_TOOL") ? Env("INISEAL_TOOL") : INISEAL_NATIVE_TOOL;
    t.runner = Env("INISEAL_RUNNER") ? Env("INISEAL_RUNNER") : "";
    // Only the exact value "1" selects Windows mode.
    t.windows = Env("INISEAL_WINDOWS") != nullptr && std::string(Env("INISEAL_WINDOWS")) == "1";
    return t;
  }();
  return target;
}

Scratch::Scratch(const ToolTarget& target) : m_target(target) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  // Short names: Wine silently runs a program whose current directory is
  // longer than 260 characters in C:\windows instead.
  fs::path base = fs::temp_directory_path();
  // create_directory returns false when the name already exists, so the loop draws another of the
  // 100000000 names until one is new.
  for (;;) {
    m_root = base / ("iniseal-e2e-" + std::to_string(random() % 100000000));
    if (fs::create_directory(m_root))
      break;
  }
  // Past that length Wine would not fail but quietly run in C:\windows, and
  // every case would test the wrong directory.
  if (target.windows && ToolPath(WorkDir()).size() >= 260) {
    // A constructor that throws never runs the destructor, so the root is removed here by hand.
    fs::remove(m_root);
    throw std::runtime_error("scratch directory too long for Wine: " + WorkDir().string());
  }
  fs::create_directory(ToolDir());
  fs::create_directory(WorkDir());
  fs::copy_file(target.tool, ToolFile());
}

fs::path Scratch::ToolFile() const {
  return ToolDir() / (m_target.windows ? "iniseal.exe" : "iniseal");
}

Scratch::~Scratch() {
  std::error_code ignored;
  // A test may leave read-only files behind; make them removable first.
  for (const auto& entry : fs::recursive_directory_iterator(m_root, ignored)) {
    // Errors are collected rather than thrown, so the destructor never throws even if the tree is
    // half gone.
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(m_root, ignored);
}

void Scratch::Write(const std::string& name, const std::string& bytes) const {
  fs::path path = m_root / name;
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string Scratch::Read(const std::string& name) const {
  return ReadWholeFile(m_root / name);
}

bool Scratch::Exists(const std::string& name) const {
  std::error_code ignored;
  // symlink_status makes a dangling symlink count as present.
  return fs::exists(fs::symlink_status(m_root / name, ignored));
}

std::vector<std::string> Scratch::Files() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(m_root)) {
    if (entry.is_directory())
      continue;
    // Names are relative to the root with forward slashes and sorted, so tests can compare them to
    // fixed lists; the copied tool is left out.
    std::string name = fs::relative(entry.path(), m_root).generic_string();
    if (name != "tool/iniseal" && name != "tool/iniseal.exe")
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Under Windows, /tmp/x/work becomes Z:\tmp\x\work; a relative path only has its slashes turned
// around.
std::string Scratch::ToolPath(const fs::path& path) const {
  std::string text = path.generic_string();
  if (!m_target.windows)
    return text;
  if (path.is_absolute())
    text = "Z:" + text;
  for (char& c : text) {
    if (c == '/')
      c = '\\';
  }
  return text;
}

std::vector<std::string> TempFilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    // rfind from position 0 matches only names that begin with the prefix.
    if (name.rfind("lic.$$$", 0) == 0)
      names.push_back(name);
  }
  return names;
}

std::string ToolCommand(const Scratch& scratch, const std::vector<std::string>& args) {
  std::string command;
  if (!scratch.target().runner.empty())
    command += scratch.target().runner + " ";
  command += Quote(scratch.ToolFile().string());
  for (const std::string& arg : args) {
    command += ' ';
    command += Quote(arg);
  }
  return command;
}

ToolRun RunInScratch(const Scratch& scratch, const std::vector<std::string>& args,
                     const RunLimits& limits) {
  const ToolTarget& target = scratch.target();
  // The steps are joined with &&, so a failed cd or ulimit keeps the tool from running.
  std::string command = "cd " + Quote(scratch.WorkDir().string()) + " && ";
  if (limits.virtualMemoryKib > 0)
    command += "ulimit -v " + std::to_string(limits.virtualMemoryKib) + " && ";
  // For example, fileSizeKib 100 becomes ulimit -f 200.
  if (limits.fileSizeKib > 0)  // sh counts 512-byte blocks
    command += "ulimit -f " + std::to_string(limits.fileSizeKib * 2) + " && ";
  if (limits.seconds > 0)
    command += "timeout -s KILL " + std::to_string(limits.seconds) + " ";
  if (!limits.user.empty()) {
    command += "setpriv --reuid=" + limits.user + " --regid=$(id -g " + limits.user + ") " +
               (limits.groups.empty() ? "--clear-groups " : "--groups=" + limits.groups + " ");
  }
  command += ToolCommand(scratch, args);
  // Runs may go on at the same time: each keeps its own capture files.
  static std::atomic<int> runCount{0};
  // The atomic counter gives every run in the process a distinct suffix, even when runs overlap
  // across threads.
  std::string id = std::to_string(runCount++);
  fs::path out = scratch.root() / (".stdout" + id);
  fs::path err = scratch.root() / (".stderr" + id);
  fs::path rc = scratch.root() / (".rc" + id);
  fs::path in = scratch.root() / (".stdin" + id);
  std::ofstream(in, std::ios::binary) << limits.input;
  // /dev/full makes every write to standard output fail as if the disk were full.
  command += " > " + (limits.outputFull ? std::string("/dev/full") : Quote(out.string())) + " 2> " +
             Quote(err.string()) + " < " + Quote(in.string());
  // The ; records the status even when the tool fails or is killed.
  command += "; echo $? > " + Quote(rc.string());
  ToolRun run;
  // Under an emulator a loaded machine now and then fails to start the
  // program at all. Without "/Q" the tool prints its banner before it touches
  // any file, so a failure with no output at all never ran it, and is tried again.
  bool quiet = std::any_of(args.begin(), args.end(), [](const std::string& a) {
    // A flag counts as quiet when it is / or - followed by q or Q, such as /Q or -q.
    return a.size() >= 2 && (a[0] == '/' || a[0] == '-') && (a[1] == 'q' || a[1] == 'Q');
  });
  for (int attempt = 0; attempt < 3; ++attempt) {
    // The tool's exit code is in the rc file; the shell's own status adds nothing.
    [[maybe_unused]] int status = std::system(("sh -c " + Quote(command)).c_str());
    run.exitCode = std::atoi(ReadWholeFile(rc).c_str());
    run.outputBytes = ReadWholeFile(out);
    run.output = WithoutCarriageReturns(run.outputBytes);
    run.errors = WithoutCarriageReturns(ReadWholeFile(err));
    // A retry happens only under a runner, without a quiet flag, after a nonzero exit with no
    // output, and for at most three attempts; the last attempt's results are kept.
    if (target.runner.empty() || quiet || run.exitCode == 0 || !run.output.empty())
      break;
  }
  std::error_code ignored;
  fs::remove(out, ignored);
  fs::remove(err, ignored);
  fs::remove(rc, ignored);
  fs::remove(in, ignored);
  return run;
}
