// A caller's buffer as a file open for reading, for the memory functions. The
// bytes are the caller's and are never copied; nothing here writes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/platform.h"

class MemoryInput final : public platform::File {
 public:
  MemoryInput(const void* data, std::size_t size)
      : m_data(static_cast<const char*>(data)), m_size(size) {}

  std::ptrdiff_t Read(void* buffer, std::size_t n) override {
    std::ptrdiff_t got = ReadAt(static_cast<std::int64_t>(m_pos), buffer, n);
    m_pos += static_cast<std::size_t>(got);
    return got;
  }
  std::ptrdiff_t ReadAt(std::int64_t offset, void* buffer, std::size_t n) override {
    auto at = static_cast<std::size_t>(offset);
    std::size_t take = at < m_size ? std::min(n, m_size - at) : 0;
    if (take > 0)
      std::memcpy(buffer, m_data + at, take);
    return static_cast<std::ptrdiff_t>(take);
  }
  bool Rewind() override {
    m_pos = 0;
    return true;
  }
  std::int64_t Size() override { return static_cast<std::int64_t>(m_size); }
  bool Identify(platform::FileIdentity* out) override {
    *out = {};
    out->size = Size();
    return true;
  }
  std::u16string RealPath() override { return {}; }

  // Read-only: a write is refused as on a file opened for reading.
  bool Write(const void*, std::size_t) override { return Refused(); }
  bool WriteAt(std::int64_t, const void*, std::size_t) override { return Refused(); }
  bool Truncate(std::int64_t) override { return Refused(); }
  bool Sync() override { return Refused(); }
  void StartWriteBack(std::int64_t, std::int64_t) override {}
  bool Close() override { return true; }

 private:
  static bool Refused() {
    platform::SetLastError(platform::ErrorAccessDenied());
    return false;
  }

  const char* m_data;
  std::size_t m_size;
  std::size_t m_pos = 0;
};
