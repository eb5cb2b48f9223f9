// The real file system with faults to order: each step the rewrite takes can
// be made to fail with a chosen error, without root and without a full disk,
// and another program's work can be done at the last moment before the replace.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/errors.h"
#include "platform/files.h"

struct Faults {
  int openForReading = 0;  // error code, or 0 for none
  int createNew = 0;
  std::int64_t writableBytes = -1;  // the writes beyond this many bytes fail with ENOSPC
  int sync = 0;
  int close = 0;
  int takeAttributes = 0;
  int replace = 0;
  // The replace is done, then reported as not confirmed on disk with this
  // error, as a failed flush of the directory after the rename would be.
  int confirm = 0;
  // Runs before each write to the temporary file, with its path.
  std::function<void(const std::u16string& temp)> beforeWrite = nullptr;
  // Runs between the write and the replace, with the temporary file's path
  // and the input's own path (links resolved), as another program would.
  std::function<void(const std::u16string& temp, const std::u16string& input)> beforeReplace =
      nullptr;
};

class FaultyFileSystem : public platform::FileSystem {
 public:
  explicit FaultyFileSystem(Faults faults) : m_faults(std::move(faults)) {}

  platform::Result<std::unique_ptr<platform::File>> OpenForReading(
      const std::u16string& path) override {
    if (m_faults.openForReading != 0)
      return {nullptr, Fault(m_faults.openForReading)};
    return Real().OpenForReading(path);
  }
  platform::Result<std::unique_ptr<platform::File>> CreateNew(const std::u16string& path) override {
    if (m_faults.createNew != 0)
      return {nullptr, Fault(m_faults.createNew)};
    platform::Result<std::unique_ptr<platform::File>> file = Real().CreateNew(path);
    if (file.Failed())
      return file;
    return {std::make_unique<FaultyFile>(std::move(file.value), m_faults, path)};
  }
  platform::Error TakeAttributes(platform::File& temporary, platform::File& original) override {
    if (m_faults.takeAttributes != 0)
      return Fault(m_faults.takeAttributes);
    auto* faulty = dynamic_cast<FaultyFile*>(&temporary);
    return Real().TakeAttributes(faulty != nullptr ? faulty->Inner() : temporary, original);
  }
  void RemoveStaleTemporaryFiles(const std::u16string& directory,
                                 std::u16string_view baseName) override {
    Real().RemoveStaleTemporaryFiles(directory, baseName);
  }
  platform::Result<platform::ReplaceOutcome> Replace(const std::u16string& source,
                                                     const platform::FileIdentity& written,
                                                     platform::File& original,
                                                     std::u16string_view siblingName) override {
    if (m_faults.beforeReplace)
      m_faults.beforeReplace(source, original.RealPath());
    if (m_faults.replace != 0)
      return {platform::ReplaceOutcome::Failed, Fault(m_faults.replace)};
    platform::Result<platform::ReplaceOutcome> result =
        Real().Replace(source, written, original, siblingName);
    if (m_faults.confirm != 0 && result.value == platform::ReplaceOutcome::Replaced)
      return {platform::ReplaceOutcome::ReplacedUnconfirmed, Fault(m_faults.confirm)};
    return result;
  }
  platform::Result<platform::ReplaceOutcome> PutNew(const std::u16string& source,
                                                    const platform::FileIdentity& written,
                                                    const std::u16string& target) override {
    if (m_faults.replace != 0)
      return {platform::ReplaceOutcome::Failed, Fault(m_faults.replace)};
    return Real().PutNew(source, written, target);
  }
  platform::Error Remove(const std::u16string& path) override { return Real().Remove(path); }
  bool SameFile(const std::u16string& a, const std::u16string& b) override {
    return Real().SameFile(a, b);
  }

 private:
  class FaultyFile : public platform::File {
   public:
    FaultyFile(std::unique_ptr<platform::File> inner, const Faults& faults, std::u16string path)
        : m_inner(std::move(inner)), m_faults(faults), m_path(std::move(path)) {}
    platform::File& Inner() { return *m_inner; }
    platform::Result<std::size_t> Read(void* buffer, std::size_t n) override {
      return m_inner->Read(buffer, n);
    }
    platform::Error Write(const void* data, std::size_t n) override {
      if (m_faults.beforeWrite)
        m_faults.beforeWrite(m_path);
      if (platform::Error error = Take(n); error.Failed())
        return error;
      return m_inner->Write(data, n);
    }
    platform::Result<std::size_t> ReadAt(std::int64_t offset, void* buffer,
                                         std::size_t n) override {
      return m_inner->ReadAt(offset, buffer, n);
    }
    platform::Error WriteAt(std::int64_t offset, const void* data, std::size_t n) override {
      if (m_faults.beforeWrite)
        m_faults.beforeWrite(m_path);
      // As on a disk, only what grows the file takes room.
      std::int64_t end = offset + static_cast<std::int64_t>(n);
      std::int64_t size = m_inner->Size().value;
      if (platform::Error error = Take(end > size ? static_cast<std::size_t>(end - size) : 0);
          error.Failed())
        return error;
      return m_inner->WriteAt(offset, data, n);
    }
    platform::Error Truncate(std::int64_t size) override { return m_inner->Truncate(size); }
    void StartWriteBack(std::int64_t offset, std::int64_t length) override {
      m_inner->StartWriteBack(offset, length);
    }
    platform::Error Rewind() override { return m_inner->Rewind(); }
    platform::Result<std::int64_t> Size() override { return m_inner->Size(); }
    platform::Error Sync() override {
      if (m_faults.sync != 0)
        return Fault(m_faults.sync);
      return m_inner->Sync();
    }
    platform::Error Close() override {
      platform::Error closed = m_inner->Close();
      if (m_faults.close != 0)
        return Fault(m_faults.close);
      return closed;
    }
    platform::Result<platform::FileIdentity> Identify() override { return m_inner->Identify(); }
    std::u16string RealPath() override { return m_inner->RealPath(); }

   private:
    // Counts n more bytes written, or fails as a full disk would.
    platform::Error Take(std::size_t n) {
      if (m_faults.writableBytes >= 0 &&
          m_written + static_cast<std::int64_t>(n) > m_faults.writableBytes)
        return platform::Error::Of(platform::ErrorKind::NoSpace);
      m_written += static_cast<std::int64_t>(n);
      return {};
    }

    std::unique_ptr<platform::File> m_inner;
    const Faults& m_faults;
    std::u16string m_path;
    std::int64_t m_written = 0;
  };

  static platform::FileSystem& Real() { return platform::RealFileSystem(); }
  // The error a fault set to code makes the step fail with.
  static platform::Error Fault(int code) { return platform::Error::System(code); }

  Faults m_faults;
};
