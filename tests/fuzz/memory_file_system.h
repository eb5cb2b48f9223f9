// A platform::FileSystem held in memory, for driving whole runs of the tool in a
// fuzzer: no disk, no leftovers, and any write or replace can be made to fail.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "tests/memory_file.h"

class MemoryFileSystem : public platform::FileSystem {
 public:
  std::map<std::u16string, std::string> files;
  std::int64_t writableBytes = -1;  // writes beyond this many bytes in all fail with ENOSPC
  bool failReplace = false;
  bool failSync = false;

  std::unique_ptr<platform::File> OpenForReading(const std::u16string& path) override {
    auto it = files.find(path);
    if (it == files.end()) {
      platform::SetLastError(2);
      return nullptr;
    }
    auto file = std::make_unique<MemoryFile>(it->second, m_readChunk);
    file->realPath = path;
    return file;
  }

  std::unique_ptr<platform::File> CreateNew(const std::u16string& path) override {
    if (files.count(path) != 0) {
      platform::SetLastError(platform::ErrorFileExists());
      return nullptr;
    }
    files[path];
    return std::make_unique<NewFile>(*this, path);
  }

  platform::ReplaceResult Replace(const std::u16string& source,
                                  const platform::FileIdentity& written, platform::File& original,
                                  std::u16string_view) override {
    std::u16string target = original.RealPath();
    if (failReplace || files.count(source) == 0 || files.count(target) == 0) {
      platform::SetLastError(platform::ErrorAccessDenied());
      return platform::ReplaceResult::Failed;
    }
    // Only the size tells a memory file from another; enough to catch a
    // replace of a file other than the one written.
    if (static_cast<std::int64_t>(files[source].size()) != written.size)
      return platform::ReplaceResult::SourceChanged;
    files[target] = std::move(files[source]);
    files.erase(source);
    return platform::ReplaceResult::Replaced;
  }

  bool Remove(const std::u16string& path) override { return files.erase(path) != 0; }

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
    std::ptrdiff_t Read(void*, std::size_t) override { return -1; }
    // Writes where the last write ended, or at the start after Rewind.
    bool Write(const void* data, std::size_t n) override {
      if (!WriteAt(static_cast<std::int64_t>(m_writePos), data, n))
        return false;
      m_writePos += n;
      return true;
    }
    std::ptrdiff_t ReadAt(std::int64_t offset, void* buffer, std::size_t n) override {
      return ReadBytesAt(m_fs.files[m_path], offset, buffer, n);
    }
    bool WriteAt(std::int64_t offset, const void* data, std::size_t n) override {
      std::string& bytes = m_fs.files[m_path];
      auto at = static_cast<std::size_t>(offset);
      // As on a disk, only what grows the file takes room.
      if (!Take(at + n > bytes.size() ? at + n - bytes.size() : 0))
        return false;
      WriteBytesAt(bytes, offset, data, n);
      return true;
    }
    bool Truncate(std::int64_t size) override {
      m_fs.files[m_path].resize(static_cast<std::size_t>(size));
      return true;
    }
    void StartWriteBack(std::int64_t, std::int64_t) override {}
    bool Rewind() override {
      m_writePos = 0;
      return true;
    }
    std::int64_t Size() override { return static_cast<std::int64_t>(m_fs.files[m_path].size()); }
    bool Identify(platform::FileIdentity* out) override {
      *out = {};
      out->size = Size();
      return true;
    }
    std::u16string RealPath() override { return m_path; }
    bool Sync() override {
      if (m_fs.failSync)
        platform::SetLastError(5);
      return !m_fs.failSync;
    }
    bool Close() override { return true; }

   private:
    // Counts n more bytes written, or fails as a full disk would.
    bool Take(std::size_t n) {
      if (m_fs.writableBytes >= 0 &&
          m_fs.m_written + static_cast<std::int64_t>(n) > m_fs.writableBytes) {
        platform::SetLastError(platform::ErrorNoSpace());
        return false;
      }
      m_fs.m_written += static_cast<std::int64_t>(n);
      return true;
    }

    MemoryFileSystem& m_fs;
    std::u16string m_path;
    std::size_t m_writePos = 0;
  };

  std::size_t m_readChunk = SIZE_MAX;
  std::int64_t m_written = 0;
};
