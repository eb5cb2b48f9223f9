/*
 * Wraps one Win32 handle as a File: sequential calls use the handle's own position, the At calls
 * pass an offset in an OVERLAPPED record, and writes loop until every byte is out. The identity is
 * read once at construction for Opened, while Identify asks again. The destructor closes the
 * handle and any held second handle.
 */
#include "platform/win32/file.h"

namespace platform::win32 {

namespace {

// ReadFile and WriteFile take a DWORD count, so each call moves at most 1 GiB; a 3 GiB write goes
// out in at least three calls.
constexpr std::size_t kMaxIo = 1u << 30;

DWORD PieceSize(std::size_t n) {
  return static_cast<DWORD>(n < kMaxIo ? n : kMaxIo);
}

// On a handle opened for synchronous access, an offset in the OVERLAPPED
// record makes ReadFile and WriteFile start there and return when done.
OVERLAPPED At(std::int64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return at;
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  FileIdentity id;
  id.volume = info.dwVolumeSerialNumber;
  id.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                      info.nFileSizeLow);
  // The last-write FILETIME, in 100-nanosecond ticks, joined from its two halves into one 64-bit
  // count.
  id.modified = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
      info.ftLastWriteTime.dwLowDateTime);
  return id;
}

// Writes all n bytes from p, at the offset when one is given.
Error WriteWhole(HANDLE handle, const char* p, std::size_t n, const std::int64_t* offset) {
  // Without an offset the handle's own position advances and at goes unused.
  std::int64_t at = offset != nullptr ? *offset : 0;
  while (n > 0) {
    DWORD put = 0;
    OVERLAPPED where = At(at);
    if (!WriteFile(handle, p, PieceSize(n), &put, offset != nullptr ? &where : nullptr))
      return LastCallError();
    // A call that succeeds yet writes nothing would loop forever; it is taken as a full disk.
    if (put == 0)
      return Error::Of(ErrorKind::NoSpace);
    p += put;
    at += put;
    n -= put;
  }
  return {};
}

}  // namespace

bool IdentifyHandle(HANDLE handle, FileIdentity* out) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info))
    return false;
  *out = IdentityOf(info);
  return true;
}

Win32File::Win32File(HANDLE handle, std::u16string realPath)
    : m_handle(handle), m_realPath(std::move(realPath)) {
  // If the query fails, m_known stays false and Opened reports the identity as unknown.
  m_known = IdentifyHandle(m_handle, &m_opened);
}

Win32File::~Win32File() {
  if (m_handle != INVALID_HANDLE_VALUE)
    CloseHandle(m_handle);
  if (m_hold != INVALID_HANDLE_VALUE)
    CloseHandle(m_hold);
}

Result<std::size_t> Win32File::Read(void* buffer, std::size_t n) {
  DWORD got = 0;
  if (!ReadFile(m_handle, buffer, PieceSize(n), &got, nullptr))
    return {0, LastCallError()};
  return {got};
}

Error Win32File::Write(const void* data, std::size_t n) {
  return WriteWhole(m_handle, static_cast<const char*>(data), n, nullptr);
}

Result<std::size_t> Win32File::ReadAt(std::int64_t offset, void* buffer, std::size_t n) {
  DWORD got = 0;
  OVERLAPPED at = At(offset);
  if (!ReadFile(m_handle, buffer, PieceSize(n), &got, &at)) {
    // Reading at or past the end fails with ERROR_HANDLE_EOF on a synchronous handle; that is
    // reported as zero bytes, not an error.
    if (GetLastError() == ERROR_HANDLE_EOF)
      return {0};
    return {0, LastCallError()};
  }
  return {got};
}

Error Win32File::WriteAt(std::int64_t offset, const void* data, std::size_t n) {
  return WriteWhole(m_handle, static_cast<const char*>(data), n, &offset);
}

Error Win32File::Truncate(std::int64_t size) {
  LARGE_INTEGER to;
  to.QuadPart = size;
  // Truncate leaves the file position at size, so a later Read or Write goes on from there.
  if (!SetFilePointerEx(m_handle, to, nullptr, FILE_BEGIN) || !SetEndOfFile(m_handle))
    return LastCallError();
  return {};
}

Error Win32File::Rewind() {
  LARGE_INTEGER zero{};
  return SetFilePointerEx(m_handle, zero, nullptr, FILE_BEGIN) ? Error() : LastCallError();
}

Result<std::int64_t> Win32File::Size() {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(m_handle, &size))
    return {-1, LastCallError()};
  return {size.QuadPart};
}

Error Win32File::Sync() {
  return FlushFileBuffers(m_handle) ? Error() : LastCallError();
}

Error Win32File::Close() {
  if (m_handle == INVALID_HANDLE_VALUE)
    return {};
  // Clearing the member first keeps the destructor from closing it twice and makes a second Close
  // return no error.
  HANDLE handle = m_handle;
  m_handle = INVALID_HANDLE_VALUE;
  return CloseHandle(handle) ? Error() : LastCallError();
}

Result<FileIdentity> Win32File::Identify() {
  Result<FileIdentity> identity;
  if (!IdentifyHandle(m_handle, &identity.value))
    identity.error = LastCallError();
  return identity;
}

}  // namespace platform::win32
