// An in-memory platform::File for tests: reads from and writes to a string,
// and can be told to fail.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/errors.h"
#include "platform/files.h"

// Reads and writes at an offset of bytes, as a file of those bytes would.
inline platform::Result<std::size_t> ReadBytesAt(const std::string& bytes, std::int64_t offset,
                                                 void* buffer, std::size_t n) {
  auto at = static_cast<std::size_t>(offset);
  std::size_t take = at < bytes.size() ? std::min(n, bytes.size() - at) : 0;
  std::memcpy(buffer, bytes.data() + at, take);
  return {take};
}
inline void WriteBytesAt(std::string& bytes, std::int64_t offset, const void* data, std::size_t n) {
  auto at = static_cast<std::size_t>(offset);
  if (bytes.size() < at + n)
    bytes.resize(at + n);
  bytes.replace(at, n, static_cast<const char*>(data), n);
}

class MemoryFile : public platform::File {
 public:
  explicit MemoryFile(std::string content = {}, std::size_t chunk = SIZE_MAX)
      : m_content(std::move(content)), m_chunk(chunk) {}

  platform::Result<std::size_t> Read(void* buffer, std::size_t n) override {
    if (failReads)
      return {0, platform::Error::System(5)};
    std::size_t take = std::min({n, m_chunk, m_content.size() - m_pos});
    std::memcpy(buffer, m_content.data() + m_pos, take);
    m_pos += take;
    return {take};
  }
  // Writes where the last write ended, or at the start after Rewind.
  platform::Error Write(const void* data, std::size_t n) override {
    if (platform::Error error = WriteAt(static_cast<std::int64_t>(m_writePos), data, n);
        error.Failed())
      return error;
    m_writePos += n;
    return {};
  }
  // Reads what was written; writes at an offset into it.
  platform::Result<std::size_t> ReadAt(std::int64_t offset, void* buffer, std::size_t n) override {
    return ReadBytesAt(written, offset, buffer, n);
  }
  platform::Error WriteAt(std::int64_t offset, const void* data, std::size_t n) override {
    if (static_cast<std::size_t>(offset) + n > writeLimit)
      return platform::Error::Of(platform::ErrorKind::NoSpace);
    WriteBytesAt(written, offset, data, n);
    return {};
  }
  platform::Error Truncate(std::int64_t size) override {
    written.resize(static_cast<std::size_t>(size));
    return {};
  }
  void StartWriteBack(std::int64_t, std::int64_t) override {}
  platform::Error Rewind() override {
    m_pos = 0;
    m_writePos = 0;
    return {};
  }
  platform::Result<std::int64_t> Size() override {
    return {static_cast<std::int64_t>(m_content.size())};
  }
  platform::Error Sync() override { return {}; }
  platform::Error Close() override { return {}; }
  platform::Result<platform::FileIdentity> Identify() override {
    platform::FileIdentity identity;
    identity.size = static_cast<std::int64_t>(m_content.size());
    return {identity};
  }
  std::u16string RealPath() override { return realPath; }

  std::string written;
  std::u16string realPath;  // as the file system that opened it would say
  std::size_t writeLimit = SIZE_MAX;
  bool failReads = false;

 private:
  std::string m_content;
  std::size_t m_chunk;  // the most one Read delivers
  std::size_t m_pos = 0;
  std::size_t m_writePos = 0;
};
