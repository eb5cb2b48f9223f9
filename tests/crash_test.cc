// Killed at any moment while it seals, the tool leaves the input whole: the old
// file or the sealed one, byte for byte, and the next run seals it. A killed
// run's temporary file is its owner's alone; one ended by an interrupt, a
// termination or a hang-up leaves none. A Windows build runs under Wine as one
// process, which is killed with its process group.
//
// INISEAL_CRASH_MIB sets the size of the input (default 8) and
// INISEAL_CRASH_KILLS the number of kills for each place the input can lie in
// (default 25). A tenth of the kills must land while the temporary file exists.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "tests/tool_runner.h"

namespace fs = std::filesystem;

namespace {

int EnvNumber(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

// Puts bytes at path in one step, as a fresh file.
void PutFile(const fs::path& path, const std::string& bytes) {
  fs::path staged = path.string() + ".staged";
  { std::ofstream(staged, std::ios::binary) << bytes; }
  fs::rename(staged, path);
}

std::string LargeInput(std::size_t bytes) {
  std::mt19937 random(7);
  std::string text = "0x1\n";
  text.reserve(bytes + 128);
  for (int i = 0; text.size() < bytes; ++i) {
    text += i % 50 == 0 ? "; comment\n" : "  key" + std::to_string(i) + "=";
    text.append(random() % 90, static_cast<char>('a' + i % 26));
    text += i % 3 == 0 ? "\r\n" : "\n";
  }
  return text;
}

// Starts the scratch's tool on input, through its runner where it has one, as
// the leader of a process group of its own, and returns its process id.
pid_t StartTool(const Scratch& scratch, const fs::path& input) {
  std::string command = "exec " + ToolCommand(scratch, {"/Q", scratch.ToolPath(input)});
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(pid, pid);  // also here, so that no kill can come before the child's own call
  return pid;
}

// Whether a temporary file of the tool has appeared in dir.
bool HasTempFile(const fs::path& dir) {
  return !TempFilesIn(dir).empty();
}

// Waits until the run has a temporary file beside the tool or the input, or
// has ended; returns how long that took. The sealed file is written from then
// on, so a kill aimed after it lands in the writing and the replace, not in the
// start of the process (which under Wine takes longer than the whole seal).
std::chrono::microseconds WaitForTempFile(pid_t pid, const fs::path& toolDir,
                                          const fs::path& inputDir) {
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (HasTempFile(toolDir) || HasTempFile(inputDir))
      break;
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid != 0)
      break;  // it ended (the caller reaps it)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start);
}

struct KillTally {
  int old = 0;
  int sealed = 0;
  int finished = 0;    // the run ended before the kill came
  int stale = 0;       // the kill left a temporary file behind
  int duringTemp = 0;  // the kill landed while the temporary file existed
};

// Removes what a killed run left in dir: temporary files of the tool, which
// must be all there is besides keep and at most one; returns how many. Where
// the file's mode is the tool's own, not an emulator's, such a file is its
// owner's alone, or has the input's own mode: the mode it takes on just before
// the rename, beside the input, when a kill can still come.
int RemoveStaleFiles(const fs::path& dir, const std::vector<fs::path>& keep, int kill,
                     bool checkPrivate) {
  const fs::perms inputMode = fs::status(keep.back()).permissions();
  int temporary = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (std::find(keep.begin(), keep.end(), entry.path()) != keep.end())
      continue;
    std::string name = entry.path().filename().string();
    if (name.rfind("lic.$$$", 0) == 0) {
      ++temporary;
      fs::perms mode = fs::status(entry.path()).permissions();
      if (checkPrivate) {
        EXPECT_TRUE((mode & fs::perms(077)) == fs::perms::none || mode == inputMode)
            << "kill " << kill << " left " << entry.path() << " readable by others";
      }
    } else {
      ADD_FAILURE() << "kill " << kill << " left " << entry.path();
    }
    fs::remove(entry.path());
  }
  EXPECT_LE(temporary, 1) << "kill " << kill << " in " << dir;
  return temporary;
}

// The test proves something only if kills land while the temporary file is
// written, flushed and put in place. Half the kills are aimed into that time,
// and the file exists for much of the rest of a seal too (it is made once the
// first megabyte is read). Load stretches a sleep or the run, pushing a kill
// past the rename, and under Wine the slow start of a run takes many of the
// kills spread over the whole of it. Of 25 kills on a shared 2-core machine,
// with two busy loops beside the test, 10 to 21 landed there natively and 7 to
// 18 under Wine. A tenth of the kills is far enough below that not to fail by
// chance, and still fails a test that lost its aim and lands almost none.
void ExpectKillsDuringTemp(const KillTally& tally, int kills) {
  EXPECT_GE(tally.duringTemp, kills / 10)
      << "too few kills landed while the temporary file existed: " << tally.duringTemp << " of "
      << kills;
}

// Sends the signals in turn at random moments of a seal of input; every signal
// but SIGKILL must leave no temporary file.
KillTally KillAtRandomMoments(const Scratch& scratch, const fs::path& input, int kills,
                              const std::vector<int>& signals = {SIGKILL}) {
  const std::string original =
      LargeInput(static_cast<std::size_t>(EnvNumber("INISEAL_CRASH_MIB", 8)) << 20);
  const fs::path toolDir = scratch.ToolDir();
  const fs::path inputDir = input.parent_path();
  const std::vector<fs::path> keep = {scratch.ToolFile(), input};

  // One whole run gives the sealed bytes, how long a seal takes and how much
  // of it comes after the temporary file appears.
  PutFile(input, original);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = StartTool(scratch, input);
  auto untilTemp = WaitForTempFile(pid, toolDir, inputDir);
  int status = 0;
  waitpid(pid, &status, 0);
  auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string sealed = ReadWholeFile(input);
  EXPECT_EQ(sealed.substr(0, 2), "0x");
  EXPECT_NE(sealed, original);

  std::mt19937 random(std::random_device{}());
  long long wholeMicros = whole.count();
  long long writingMicros = std::max<long long>(wholeMicros - untilTemp.count(), 1000);
  KillTally tally;
  for (int i = 0; i < kills; ++i) {
    PutFile(input, original);
    // Half the moments spread over the whole run, half over the writing of the
    // sealed file, its flush and its replace.
    pid = StartTool(scratch, input);
    long long micros = 0;
    if (i % 2 == 0) {
      micros = std::uniform_int_distribution<long long>(0, wholeMicros + wholeMicros / 5)(random);
    } else {
      WaitForTempFile(pid, toolDir, inputDir);
      micros =
          std::uniform_int_distribution<long long>(0, writingMicros + writingMicros / 5)(random);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(micros));
    int signal = signals[static_cast<std::size_t>(i) % signals.size()];
    bool tempBeforeKill = HasTempFile(toolDir) || HasTempFile(inputDir);
    kill(-pid, signal);
    waitpid(pid, &status, 0);
    std::string now = ReadWholeFile(input);
    if (now == original) {
      ++tally.old;
    } else if (now == sealed) {
      ++tally.sealed;
    } else {
      ADD_FAILURE() << "kill " << i << ": the input is torn (" << now.size() << " bytes)";
    }
    if (WIFEXITED(status))
      ++tally.finished;
    bool checkPrivate = !scratch.target().windows;
    int stale = RemoveStaleFiles(toolDir, keep, i, checkPrivate);
    if (inputDir != toolDir)
      stale += RemoveStaleFiles(inputDir, keep, i, checkPrivate);
    if (stale > 0)
      ++tally.stale;
    // Only the rename ends the temporary file's life and replaces the input,
    // so one seen before the kill, with the input still the old one after it,
    // was there when the kill landed; a left temporary file tells the same.
    if (stale > 0 || (tempBeforeKill && now == original))
      ++tally.duringTemp;
    if (signal != SIGKILL) {
      EXPECT_EQ(stale, 0) << "signal " << signal << ", kill " << i;
    }
  }

  // Whatever a killed run left behind, the next run seals the file.
  PutFile(input, original);
  pid = StartTool(scratch, input);
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadWholeFile(input), sealed);
  ExpectKillsDuringTemp(tally, kills);
  return tally;
}

TEST(Crash, KillDuringSealKeepsInputWhole) {
  Scratch scratch;
  int kills = EnvNumber("INISEAL_CRASH_KILLS", 25);
  KillTally tally = KillAtRandomMoments(scratch, scratch.WorkDir() / "big.ini", kills);
  std::cout << "kills: " << kills << ", old file " << tally.old << ", sealed file " << tally.sealed
            << ", run done first " << tally.finished << ", temporary file left " << tally.stale
            << ", landed while it existed " << tally.duringTemp << "\n";
}

// The input on another file system than the tool: on Linux the temporary file
// lies beside the input anyway; on Windows the sealed file is copied beside the
// input before it is renamed into place.
TEST(Crash, KillDuringSealAcrossFileSystemsKeepsInputWhole) {
  if (!fs::is_directory("/dev/shm"))
    GTEST_SKIP() << "needs /dev/shm";
  Scratch scratch;
  // A short name, as the scratch's own: Wine reaches it as Z:\dev\shm\....
  fs::path other = fs::path("/dev/shm") / scratch.root().filename();
  fs::create_directory(other);
  int kills = EnvNumber("INISEAL_CRASH_KILLS", 25);
  KillTally tally = KillAtRandomMoments(scratch, other / "big.ini", kills);
  std::cout << "kills: " << kills << ", old file " << tally.old << ", sealed file " << tally.sealed
            << ", run done first " << tally.finished << ", temporary file left " << tally.stale
            << ", landed while it existed " << tally.duringTemp << "\n";
  fs::remove_all(other);
}

// Ctrl+C, a termination and a hang-up remove the temporary file before the
// tool ends.
TEST(Crash, InterruptedSealLeavesNoTemporaryFile) {
  Scratch scratch;
  if (scratch.target().windows)
    GTEST_SKIP() << "POSIX signals: under Wine they end the emulator, not a console control event";
  int kills = EnvNumber("INISEAL_CRASH_KILLS", 25);
  KillTally tally =
      KillAtRandomMoments(scratch, scratch.WorkDir() / "big.ini", kills, {SIGTERM, SIGINT, SIGHUP});
  std::cout << "signals: " << kills << ", old file " << tally.old << ", sealed file "
            << tally.sealed << ", run done first " << tally.finished
            << ", landed while the temporary file existed " << tally.duringTemp << "\n";
}

}  // namespace
