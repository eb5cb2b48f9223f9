// A platform::FileSystem held in memory, for driving whole runs of the tool in a
// fuzzer: no disk, no leftovers, and any write or replace can be made to fail.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "platform/errors.h"
#include "platform/files.h"
#include "tests/memory_file.h"

class MemoryFileSystem : public platform::FileSystem {
 public:
  std::map<std::u16string, std::string> files;
  std::int64_t writableBytes = -1;  // writes beyond this many bytes in all fail with ENOSPC
  bool failReplace = false;
  bool failSync = false;

  platform::Result<std::unique_ptr<platform::File>> OpenForReading(
      const std::u16string& path) override {
    auto it = files.find(path);
    if (it == files.end())
      return {nullptr, platform::Error::System(2)};
    auto file = std::make_unique<MemoryFile>(it->second, m_readChunk);
    file->realPath = path;
    return {std::move(file)};
  }

  platform::Result<std::unique_ptr<platform::File>> CreateNew(const std::u16string& path) override {
    if (files.count(path) != 0)
      return {nullptr, platform::Error::Of(platform::ErrorKind::FileExists)};
    files[path];
    return {std::make_unique<NewFile>(*this, path)};
  }

  platform::Result<platform::ReplaceOutcome> PutNew(const std::u16string& source,
                                                    const platform::FileIdentity&,
                                                    const std::u16string& target) override {
    if (failReplace || files.count(source) == 0 || files.count(target) != 0)
      return {platform::ReplaceOutcome::Failed, platform::Error::System(5)};
    files[target] = files[source];
    files.erase(source);
    return {platform::ReplaceOutcome::Replaced};
  }

  platform::Result<platform::ReplaceOutcome> Replace(const std::u16string& source,
                                                     const platform::FileIdentity& written,
                                                     platform::File& original,
                                                     std::u16string_view) override {
    std::u16string target = original.RealPath();
    if (failReplace || files.count(source) == 0 || files.count(target) == 0)
      return {platform::ReplaceOutcome::Failed,
              platform::Error::Of(platform::ErrorKind::AccessDenied)};
    // Only the size tells a memory file from another; enough to catch a
    // replace of a file other than the one written.
    if (static_cast<std::int64_t>(files[source].size()) != written.size)
      return {platform::ReplaceOutcome::SourceChanged};
    files[target] = std::move(files[source]);
    files.erase(source);
    return {platform::ReplaceOutcome::Replaced};
  }

  platform::Error TakeAttributes(platform::File&, platform::File&) override { return {}; }
  void RemoveStaleTemporaryFiles(const std::u16string&, std::u16string_view) override {}

  platform::Error Remove(const std::u16string& path) override {
    return files.erase(path) != 0 ? platform::Error() : platform::Error::System(2);
  }

  bool SameFile(const std::u16string& a, const std::u16string& b) override {
    return a == b && files.count(a) != 0;
  }

  // The most one Read delivers, to move where buffer refills fall.
  void SetReadChunk(std::size_t chunk) { m_readChunk = chunk; }

 private:
  // Its bytes reach the map as they are written, as on a real disk.
  class NewFile : public platform::File {
   public:
    NewFile(MemoryFileSystem& fs, std::u16string path) : m_fs(fs), m_path(std::move(path)) {}
    // Opened for writing only, as far as reading from the start goes.
    platform::Result<std::size_t> Read(void*, std::size_t) override {
      return {0, platform::Error::System(5)};
    }
    // Writes where the last write ended, or at the start after Rewind.
    platform::Error Write(const void* data, std::size_t n) override {
      if (platform::Error error = WriteAt(static_cast<std::int64_t>(m_writePos), data, n);
          error.Failed())
        return error;
      m_writePos += n;
      return {};
    }
    platform::Result<std::size_t> ReadAt(std::int64_t offset, void* buffer,
                                         std::size_t n) override {
      return ReadBytesAt(m_fs.files[m_path], offset, buffer, n);
    }
    platform::Error WriteAt(std::int64_t offset, const void* data, std::size_t n) override {
      std::string& bytes = m_fs.files[m_path];
      auto at = static_cast<std::size_t>(offset);
      // As on a disk, only what grows the file takes room.
      if (platform::Error error = Take(at + n > bytes.size() ? at + n - bytes.size() : 0);
          error.Failed())
        return error;
      WriteBytesAt(bytes, offset, data, n);
      return {};
    }
    platform::Error Truncate(std::int64_t size) override {
      m_fs.files[m_path].resize(static_cast<std::size_t>(size));
      return {};
    }
    void StartWriteBack(std::int64_t, std::int64_t) override {}
    platform::Error Rewind() override {
      m_writePos = 0;
      return {};
    }
    platform::Result<std::int64_t> Size() override {
      return {static_cast<std::int64_t>(m_fs.files[m_path].size())};
    }
    platform::Result<platform::FileIdentity> Identify() override {
      platform::FileIdentity identity;
      identity.size = Size().value;
      return {identity};
    }
    std::u16string RealPath() override { return m_path; }
    platform::Error Sync() override {
      return m_fs.failSync ? platform::Error::System(5) : platform::Error();
    }
    platform::Error Close() override { return {}; }

   private:
    // Counts n more bytes written, or fails as a full disk would.
    platform::Error Take(std::size_t n) {
      if (m_fs.writableBytes >= 0 &&
          m_fs.m_written + static_cast<std::int64_t>(n) > m_fs.writableBytes)
        return platform::Error::Of(platform::ErrorKind::NoSpace);
      m_fs.m_written += static_cast<std::int64_t>(n);
      return {};
    }

    MemoryFileSystem& m_fs;
    std::u16string m_path;
    std::size_t m_writePos = 0;
  };

  std::size_t m_readChunk = SIZE_MAX;
  std::int64_t m_written = 0;
};
