// An open file of the Win32 layer, shared by the file system (files.cc) and
// the replace (replace.cc), which needs the input's handle and how it stood.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files.h"
#include "platform/win32/win32.h"

namespace platform::win32 {

// The error GetLastError() holds for the call that just failed.
inline Error LastCallError() {
  return Error::System(static_cast<int>(GetLastError()));
}

// Which file the handle is open on and how it stands; false when the system
// cannot say.
bool IdentifyHandle(HANDLE handle, FileIdentity* out);

class Win32File final : public File {
 public:
  explicit Win32File(HANDLE handle, std::u16string realPath = {});
  ~Win32File() override;
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  Result<std::size_t> Read(void* buffer, std::size_t n) override;
  Error Write(const void* data, std::size_t n) override;
  Result<std::size_t> ReadAt(std::int64_t offset, void* buffer, std::size_t n) override;
  Error WriteAt(std::int64_t offset, const void* data, std::size_t n) override;
  Error Truncate(std::int64_t size) override;
  // Windows writes a file's cached data out on its own schedule; there is no
  // call that starts it without waiting.
  void StartWriteBack(std::int64_t, std::int64_t) override {}
  Error Rewind() override;
  Result<std::int64_t> Size() override;
  Error Sync() override;
  Error Close() override;
  Result<FileIdentity> Identify() override;
  std::u16string RealPath() override { return m_realPath; }

  HANDLE Handle() const { return m_handle; }
  // Keeps hold, a second handle on the same file, open until the object goes,
  // past Close: while it is open no other run can open the file for itself
  // alone, and so never takes it for left over.
  void HoldPastClose(HANDLE hold) { m_hold = hold; }
  // How the file stood when it was opened; false when that is not known.
  bool Opened(FileIdentity* out) const {
    *out = m_opened;
    return m_known;
  }

 private:
  HANDLE m_handle;
  HANDLE m_hold = INVALID_HANDLE_VALUE;
  std::u16string m_realPath;
  FileIdentity m_opened;
  bool m_known = false;
};

}  // namespace platform::win32
