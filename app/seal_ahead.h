// Several files sealed at once, ahead of the run that reports them in order:
// each is flushed to disk before it is put in place, as always, and the
// flushes of files sealed side by side overlap, which the file system then
// takes to the disk together.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "seal/file_seal.h"

class SealsAhead {
 public:
  // Seals each of paths, which names every file at most once, on a few
  // threads; waits for all before it returns.
  SealsAhead(platform::FileSystem& fs, const FileRequest& request, const SealSettings& settings,
             std::vector<std::u16string> paths);

  // The outcome of path, when it was sealed ahead and another seal of the same
  // file by another name did not get in its way; given out once.
  std::optional<FileOutcome> Take(const std::u16string& path);

 private:
  static void Work(void* self);

  platform::FileSystem& m_fs;
  FileRequest m_request;
  const SealSettings& m_settings;
  std::vector<std::u16string> m_paths;
  std::vector<std::optional<FileOutcome>> m_outcomes;
  std::atomic<std::size_t> m_next{0};
};
