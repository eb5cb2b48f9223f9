// The seal's core from several threads at once: every file's processing owns
// all it works with, so threads sealing and checking their own files in one
// process get exactly what each would alone. Run under ThreadSanitizer too.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "seal/file_seal.h"

namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// An INI text of the kind's bytes, different for each seed, large enough that
// small store blocks hand most of it to the sealed file while it is read.
std::string IniText(int seed, bool utf16) {
  std::string ascii = "0x1\n";
  for (int i = 0; i < 400; ++i) {
    ascii += i % 9 == 0 ? "; note " : "  key";
    ascii += std::to_string(seed) + "_" + std::to_string(i) + " = value\n";
  }
  if (!utf16)
    return ascii;
  std::string wide = "\xFF\xFE";
  for (char c : ascii) {
    wide += c;
    wide += '\0';
  }
  return wide;
}

struct Job {
  fs::path path;
  std::string input;
  FileAction action;
  FileOutcome expected;
  std::string expectedBytes;
};

SealSettings SmallBlocks() {
  SealSettings settings;
  settings.firstBlockBytes = 256;
  settings.sealedFile.ownThreadWriteBytes = 512;  // some blocks on a thread of their own
  return settings;
}

FileOutcome Process(const Job& job) {
  WriteBytes(job.path, job.input);
  FileRequest request;
  request.action = job.action;
  return ProcessFile(platform::RealFileSystem(), job.path.u16string(), request, SmallBlocks());
}

TEST(Threads, SealAndCheckDifferentFilesAtOnce) {
  fs::path dir = fs::temp_directory_path() /
                 ("iniseal-threads-" + std::to_string(platform::CurrentProcessId()));
  fs::create_directories(dir);
  std::vector<Job> jobs;
  for (int i = 0; i < 4; ++i) {
    Job job;
    job.path = dir / std::to_string(i);
    job.path += ".ini";
    job.input = IniText(i, i % 2 == 1);
    job.action = i < 3 ? FileAction::Seal : FileAction::Read;
    // What each gives alone, one after the other.
    job.expected = Process(job);
    ASSERT_EQ(job.expected.status, FileStatus::Done) << i;
    job.expectedBytes = ReadBytes(job.path);
    jobs.push_back(job);
  }

  std::vector<std::thread> threads;
  std::vector<int> mismatches(jobs.size(), 0);
  for (std::size_t t = 0; t < jobs.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        FileOutcome outcome = Process(jobs[t]);
        if (outcome.status != FileStatus::Done || outcome.checksum != jobs[t].expected.checksum ||
            outcome.firstLine != jobs[t].expected.firstLine ||
            ReadBytes(jobs[t].path) != jobs[t].expectedBytes)
          ++mismatches[t];
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  for (std::size_t t = 0; t < jobs.size(); ++t)
    EXPECT_EQ(mismatches[t], 0) << jobs[t].path;
  // Every temporary file was removed or put in place.
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().rfind("lic.$$$", 0) == 0)
      left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{});
  fs::remove_all(dir);
}

}  // namespace
