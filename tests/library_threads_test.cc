// The library from eight threads at once: each seals, checks and verifies
// files of its own and verifies one buffer they all share, and every answer is
// the one the same call gives alone. The tsan preset runs it under
// ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "iniseal/iniseal.h"

namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A different file for each seed, in the kind its seed picks; every fourth
// is large enough that its seal hands blocks to the sealed file's own writer
// while it is read.
std::string Input(int seed) {
  int lines = seed % 4 == 0 ? 60000 : 300;
  std::string text = "0x" + std::to_string(seed) + "\n";
  for (int i = 0; i < lines; ++i) {
    text += i % 7 == 0 ? "; note " : "  key";
    text += std::to_string(seed) + "_" + std::to_string(i) + " = caf\xc3\xa9\n";
  }
  switch (seed % 4) {
    case 1: {
      std::string wide = "\xff\xfe";  // UTF-16: Latin-1 units are enough here
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\xc3') {
          wide += static_cast<char>(0xE9);
          wide += '\0';
          ++i;
          continue;
        }
        wide += text[i];
        wide += '\0';
      }
      return wide;
    }
    case 2:
      return "\xef\xbb\xbf" + text;
    default:
      return text;
  }
}

// What one thread does with its file and the shared buffer, and what it got.
struct Answers {
  iniseal_status check, verify, seal, verifySealed, shared;
  iniseal_result checkResult, sealResult, sharedResult;
  std::string sealed;

  bool operator==(const Answers& o) const {
    auto same = [](const iniseal_result& a, const iniseal_result& b) {
      return a.checksum == b.checksum && a.first_line_is_checksum == b.first_line_is_checksum &&
             a.first_line_value == b.first_line_value && a.os_error == b.os_error;
    };
    return check == o.check && verify == o.verify && seal == o.seal &&
           verifySealed == o.verifySealed && shared == o.shared &&
           same(checkResult, o.checkResult) && same(sealResult, o.sealResult) &&
           same(sharedResult, o.sharedResult) && sealed == o.sealed;
  }
};

Answers Work(const fs::path& path, const std::string& input, const std::string& name,
             const std::string& shared) {
  WriteBytes(path, input);
  Answers a{};
  iniseal_result scratch;
  std::string file = path.string();
  a.check = iniseal_check_file(file.c_str(), &a.checkResult);
  a.verify = iniseal_verify_memory(input.data(), input.size(), name.c_str(), &scratch);
  a.seal = iniseal_seal_file(file.c_str(), &a.sealResult);
  a.verifySealed = iniseal_verify_file(file.c_str(), &scratch);
  a.shared = iniseal_verify_memory(shared.data(), shared.size(), "hostcfg.ini", &a.sharedResult);
  a.sealed = ReadBytes(path);
  return a;
}

TEST(LibraryThreads, EightThreadsAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 6;
  fs::path dir = fs::temp_directory_path() /
                 ("iniseal-library-threads-" + std::to_string(std::random_device{}() % 1000000));
  fs::create_directories(dir);
  const std::string shared = Input(5);

  std::vector<fs::path> paths;
  std::vector<std::string> names, inputs;
  std::vector<Answers> expected;
  for (int t = 0; t < kThreads; ++t) {
    // Two threads share a directory, so their temporary names meet; no two
    // hostcfg.ini share one.
    std::string name = "f";
    name += std::to_string(t);
    names.push_back(t % 3 == 0 ? "hostcfg.ini" : name + ".ini");
    fs::create_directories(dir / std::to_string(t / 2));
    paths.push_back(dir / std::to_string(t / 2) / names.back());
    inputs.push_back(Input(t));
    expected.push_back(Work(paths[t], inputs[t], names[t], shared));
    ASSERT_EQ(expected[t].seal, INISEAL_OK) << t;
    ASSERT_EQ(expected[t].verifySealed, INISEAL_OK) << t;
  }

  std::atomic<int> ready{0};
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // All start together, so that the calls overlap.
      ++ready;
      while (ready.load() < kThreads) {
      }
      for (int round = 0; round < kRounds; ++round) {
        if (!(Work(paths[t], inputs[t], names[t], shared) == expected[t]))
          ++mismatches[t];
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(mismatches[t], 0) << paths[t];

  // Every temporary file was removed or put in place.
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.path().filename().string().rfind("lic.$$$", 0) == 0)
      left.push_back(entry.path().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{});
  fs::remove_all(dir);
}

}  // namespace
