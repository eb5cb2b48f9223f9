// Bytes in memory as a file open for reading: input that can be read only
// once (standard input, a pipe, a FIFO), read whole first, since reading may
// go back to its start as sniffing its encoding does; or a library caller's
// buffer, which is not copied. Nothing writes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"

class MemoryInput final : public platform::File {
 public:
  // Borrows bytes, which must outlive it.
  explicit MemoryInput(std::string_view bytes) : m_bytes(bytes) {}
  // Owns bytes.
  explicit MemoryInput(std::string&& bytes) : m_owned(std::move(bytes)), m_bytes(m_owned) {}
  MemoryInput(const MemoryInput&) = delete;
  MemoryInput& operator=(const MemoryInput&) = delete;

  platform::Result<std::size_t> Read(void* buffer, std::size_t n) override;
  platform::Error Rewind() override;
  platform::Result<std::int64_t> Size() override;
  platform::Result<std::size_t> ReadAt(std::int64_t offset, void* buffer, std::size_t n) override;
  platform::Result<platform::FileIdentity> Identify() override;
  std::u16string RealPath() override { return {}; }
  // It is read only: what would write it fails.
  platform::Error Write(const void*, std::size_t) override { return ReadOnly(); }
  platform::Error WriteAt(std::int64_t, const void*, std::size_t) override { return ReadOnly(); }
  platform::Error Truncate(std::int64_t) override { return ReadOnly(); }
  void StartWriteBack(std::int64_t, std::int64_t) override {}
  platform::Error Sync() override { return ReadOnly(); }
  platform::Error Close() override { return {}; }

 private:
  static platform::Error ReadOnly() {
    return platform::Error::Of(platform::ErrorKind::AccessDenied);
  }

  std::string m_owned;
  std::string_view m_bytes;
  std::size_t m_pos = 0;
};

// Reads stream to its end into memory; the error of the read that failed.
platform::Result<std::unique_ptr<MemoryInput>> ReadWhole(platform::File& stream);
