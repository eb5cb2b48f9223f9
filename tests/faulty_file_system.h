// The real file system with faults to order: each step the rewrite takes can
// be made to fail with a chosen error, without root and without a full disk,
// and another program's work can be done at the last moment before the replace.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"

struct Faults {
  int openForReading = 0;  // error code, or 0 for none
  int createNew = 0;
  std::int64_t writableBytes = -1;  // the writes beyond this many bytes fail with ENOSPC
  int sync = 0;
  int close = 0;
  int replace = 0;
  // Runs between the write and the replace, with the temporary file's path
  // and the input's own path (links resolved), as another program would.
  std::function<void(const std::u16string& temp, const std::u16string& input)> beforeReplace =
      nullptr;
};

class FaultyFileSystem : public platform::FileSystem {
 public:
  explicit FaultyFileSystem(Faults faults) : m_faults(std::move(faults)) {}

  std::unique_ptr<platform::File> OpenForReading(const std::u16string& path) override {
    if (Fail(m_faults.openForReading))
      return nullptr;
    return Real().OpenForReading(path);
  }
  std::unique_ptr<platform::File> CreateNew(const std::u16string& path) override {
    if (Fail(m_faults.createNew))
      return nullptr;
    std::unique_ptr<platform::File> file = Real().CreateNew(path);
    if (!file)
      return nullptr;
    return std::make_unique<FaultyFile>(std::move(file), m_faults);
  }
  platform::ReplaceResult Replace(const std::u16string& source,
                                  const platform::FileIdentity& written, platform::File& original,
                                  std::u16string_view siblingName) override {
    if (m_faults.beforeReplace)
      m_faults.beforeReplace(source, original.RealPath());
    if (Fail(m_faults.replace))
      return platform::ReplaceResult::Failed;
    return Real().Replace(source, written, original, siblingName);
  }
  bool Remove(const std::u16string& path) override { return Real().Remove(path); }
  bool SameFile(const std::u16string& a, const std::u16string& b) override {
    return Real().SameFile(a, b);
  }

 private:
  class FaultyFile : public platform::File {
   public:
    FaultyFile(std::unique_ptr<platform::File> inner, const Faults& faults)
        : m_inner(std::move(inner)), m_faults(faults) {}
    std::ptrdiff_t Read(void* buffer, std::size_t n) override { return m_inner->Read(buffer, n); }
    bool Write(const void* data, std::size_t n) override {
      if (!Take(n))
        return false;
      return m_inner->Write(data, n);
    }
    std::ptrdiff_t ReadAt(std::int64_t offset, void* buffer, std::size_t n) override {
      return m_inner->ReadAt(offset, buffer, n);
    }
    bool WriteAt(std::int64_t offset, const void* data, std::size_t n) override {
      // As on a disk, only what grows the file takes room.
      std::int64_t end = offset + static_cast<std::int64_t>(n);
      std::int64_t size = m_inner->Size();
      if (!Take(end > size ? static_cast<std::size_t>(end - size) : 0))
        return false;
      return m_inner->WriteAt(offset, data, n);
    }
    bool Truncate(std::int64_t size) override { return m_inner->Truncate(size); }
    void StartWriteBack(std::int64_t offset, std::int64_t length) override {
      m_inner->StartWriteBack(offset, length);
    }
    bool Rewind() override { return m_inner->Rewind(); }
    std::int64_t Size() override { return m_inner->Size(); }
    bool Sync() override { return !Fail(m_faults.sync) && m_inner->Sync(); }
    bool Close() override {
      bool closed = m_inner->Close();
      return !Fail(m_faults.close) && closed;
    }
    bool Identify(platform::FileIdentity* out) override { return m_inner->Identify(out); }
    std::u16string RealPath() override { return m_inner->RealPath(); }

   private:
    // Counts n more bytes written, or fails as a full disk would.
    bool Take(std::size_t n) {
      if (m_faults.writableBytes >= 0 &&
          m_written + static_cast<std::int64_t>(n) > m_faults.writableBytes) {
        platform::SetLastError(platform::ErrorNoSpace());
        return false;
      }
      m_written += static_cast<std::int64_t>(n);
      return true;
    }

    std::unique_ptr<platform::File> m_inner;
    const Faults& m_faults;
    std::int64_t m_written = 0;
  };

  static platform::FileSystem& Real() { return platform::RealFileSystem(); }
  static bool Fail(int error) {
    if (error == 0)
      return false;
    platform::SetLastError(error);
    return true;
  }

  Faults m_faults;
};
