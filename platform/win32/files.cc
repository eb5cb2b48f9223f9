// Win32 files and the file system: opening, creating, the atomic replace
// (across volumes too) and the report file's append.

#include "platform/platform.h"

#include "platform/win32/win32.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

namespace {

using win32::W;

class Win32File final : public File {
 public:
  explicit Win32File(HANDLE handle) : m_handle(handle) {}
  ~Win32File() override {
    if (m_handle != INVALID_HANDLE_VALUE)
      CloseHandle(m_handle);
  }

  std::ptrdiff_t Read(void* buffer, std::size_t n) override {
    DWORD want = static_cast<DWORD>(n < kMaxIo ? n : kMaxIo);
    DWORD got = 0;
    if (!ReadFile(m_handle, buffer, want, &got, nullptr))
      return -1;
    return static_cast<std::ptrdiff_t>(got);
  }

  bool Write(const void* data, std::size_t n) override {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
      DWORD want = static_cast<DWORD>(n < kMaxIo ? n : kMaxIo);
      DWORD put = 0;
      if (!WriteFile(m_handle, p, want, &put, nullptr))
        return false;
      if (put == 0) {
        ::SetLastError(ERROR_DISK_FULL);
        return false;
      }
      p += put;
      n -= put;
    }
    return true;
  }

  bool Rewind() override {
    LARGE_INTEGER zero{};
    return SetFilePointerEx(m_handle, zero, nullptr, FILE_BEGIN) != 0;
  }

  std::int64_t Size() override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(m_handle, &size))
      return -1;
    return size.QuadPart;
  }

  bool Sync() override { return FlushFileBuffers(m_handle) != 0; }

  bool Close() override {
    HANDLE handle = m_handle;
    m_handle = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) != 0;
  }

 private:
  static constexpr std::size_t kMaxIo = 1u << 30;
  HANDLE m_handle;
};

bool IsDirectory(const std::u16string& path) {
  DWORD attrs = GetFileAttributesW(W(path));
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Whether an open handle is a plain file on a disk: not a device such as NUL
// or CON, not a pipe, not a directory.
bool IsRegularDiskFile(HANDLE handle) {
  if (GetFileType(handle) != FILE_TYPE_DISK)
    return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info))
    return false;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

using GetFinalPathFunction = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);

// Systems before file links lack GetFinalPathNameByHandleW, so it is looked up
// by name and the exe still starts there.
GetFinalPathFunction FinalPathCall() {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  FARPROC proc = kernel != nullptr ? GetProcAddress(kernel, "GetFinalPathNameByHandleW") : nullptr;
  return reinterpret_cast<GetFinalPathFunction>(reinterpret_cast<void (*)()>(proc));
}

// The path a link finally points to, so that the file behind it is replaced
// and the link stays; the path itself when it is no link or cannot be followed.
std::u16string ResolveLink(const std::u16string& path, DWORD attrs) {
  GetFinalPathFunction finalPath = FinalPathCall();
  if ((attrs & FILE_ATTRIBUTE_REPARSE_POINT) == 0 || finalPath == nullptr)
    return path;
  HANDLE handle = CreateFileW(W(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return path;
  std::u16string resolved(kMaxPath, u'\0');
  DWORD n = finalPath(handle, W(resolved.data()), static_cast<DWORD>(resolved.size()),
                      FILE_NAME_NORMALIZED);
  if (n >= resolved.size()) {
    resolved.resize(n + 1);
    n = finalPath(handle, W(resolved.data()), static_cast<DWORD>(resolved.size()),
                  FILE_NAME_NORMALIZED);
  }
  CloseHandle(handle);
  if (n == 0 || n >= resolved.size())
    return path;
  resolved.resize(n);
  return resolved;
}

// Gives source the target's access rules, so that the replacement is no more
// open than the file it replaces. A volume without them has nothing to copy.
bool CopySecurity(const std::u16string& target, const std::u16string& source) {
  const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION;
  DWORD need = 0;
  GetFileSecurityW(W(target), what, nullptr, 0, &need);
  if (need == 0)
    return true;
  std::vector<unsigned char> descriptor(need);
  if (!GetFileSecurityW(W(target), what, descriptor.data(), need, &need))
    return true;
  return SetFileSecurityW(W(source), what, descriptor.data()) != 0;
}

// The attributes a sealed file keeps from the one it replaces.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

constexpr DWORD kMoveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

// Windows refuses to replace a file that another process holds open, such as a
// second run reading it or a virus scanner: the move is tried again for a
// couple of seconds before it counts as failed.
constexpr int kMoveAttempts = 100;
constexpr DWORD kMoveRetryMilliseconds = 20;

bool MoveIntoPlace(const std::u16string& source, const std::u16string& target) {
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(W(source), W(target), kMoveFlags))
      return true;
    DWORD error = GetLastError();
    bool busy = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
    if (!busy || attempt == kMoveAttempts)
      return false;
    Sleep(kMoveRetryMilliseconds);
    ::SetLastError(error);
  }
}

// The part of path up to and including its last separator; empty when it has
// none.
std::u16string DirectoryPrefix(const std::u16string& path) {
  std::size_t sep = path.find_last_of(u"\\/");
  return sep == std::u16string::npos ? std::u16string() : path.substr(0, sep + 1);
}

// A move that would copy onto the target in place is not atomic, so a source
// on another volume is copied beside the target first, named siblingName and a
// number, and then moved.
bool ReplaceAcrossVolumes(const std::u16string& source, const std::u16string& target,
                          std::u16string_view siblingName) {
  std::u16string dir = DirectoryPrefix(target);
  std::u16string sibling;
  bool copied = false;
  std::u16string pid;
  for (char c : std::to_string(GetCurrentProcessId()))
    pid += static_cast<char16_t>(c);
  for (int attempt = 0; attempt < 100 && !copied; ++attempt) {
    sibling = dir + std::u16string(siblingName) + u'.' + pid + u'.';
    for (char c : std::to_string(attempt))
      sibling += static_cast<char16_t>(c);
    copied = CopyFileW(W(source), W(sibling), TRUE) != 0;
    if (!copied && GetLastError() != ERROR_FILE_EXISTS) {
      // A copy that fails part way, on a full disk say, can leave what it
      // wrote; the name was free before, so that is ours to remove.
      DWORD error = GetLastError();
      DeleteFileW(W(sibling));
      ::SetLastError(error);
      break;
    }
  }
  if (!copied)
    return false;
  HANDLE handle = CreateFileW(W(sibling), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  bool ok = handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) != 0;
  if (handle != INVALID_HANDLE_VALUE)
    CloseHandle(handle);
  ok = ok && MoveIntoPlace(sibling, target);
  if (!ok) {
    DWORD error = GetLastError();
    SetFileAttributesW(W(sibling), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(W(sibling));
    ::SetLastError(error);
    return false;
  }
  DeleteFileW(W(source));
  return true;
}

class Win32FileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> OpenForReading(const std::u16string& path) override {
    HANDLE handle = CreateFileW(
        W(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      // A directory cannot be opened as a file: say what it is.
      if (GetLastError() == ERROR_ACCESS_DENIED && IsDirectory(path)) {
        ::SetLastError(ErrorNotRegularFile());
      }
      return nullptr;
    }
    if (!IsRegularDiskFile(handle)) {
      CloseHandle(handle);
      ::SetLastError(ErrorNotRegularFile());
      return nullptr;
    }
    return std::make_unique<Win32File>(handle);
  }

  std::unique_ptr<File> CreateNew(const std::u16string& path) override {
    HANDLE handle =
        CreateFileW(W(path), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
      return nullptr;
    return std::make_unique<Win32File>(handle);
  }

  bool Replace(const std::u16string& source, const std::u16string& target,
               std::u16string_view siblingName) override {
    DWORD attrs = GetFileAttributesW(W(target));
    if (attrs == INVALID_FILE_ATTRIBUTES)
      return false;
    std::u16string to = ResolveLink(target, attrs);
    if (to != target) {
      attrs = GetFileAttributesW(W(to));
      if (attrs == INVALID_FILE_ATTRIBUTES)
        return false;
    }
    if ((attrs & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
      ::SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    if (!CopySecurity(to, source))
      return false;
    DWORD kept = attrs & kKeptAttributes;
    if (!SetFileAttributesW(W(source), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL))
      return false;
    if (MoveIntoPlace(source, to))
      return true;
    if (GetLastError() != ERROR_NOT_SAME_DEVICE)
      return false;
    return ReplaceAcrossVolumes(source, to, siblingName);
  }

  bool Remove(const std::u16string& path) override { return DeleteFileW(W(path)) != 0; }

  bool SameFile(const std::u16string& a, const std::u16string& b) override {
    BY_HANDLE_FILE_INFORMATION ia;
    BY_HANDLE_FILE_INFORMATION ib;
    if (!Identify(a, &ia) || !Identify(b, &ib))
      return false;
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
  }

 private:
  // Directories too, hence the backup-semantics flag; no access is asked for.
  static bool Identify(const std::u16string& path, BY_HANDLE_FILE_INFORMATION* info) {
    HANDLE handle = CreateFileW(W(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
      return false;
    bool ok = GetFileInformationByHandle(handle, info) != 0;
    CloseHandle(handle);
    return ok;
  }
};

}  // namespace

FileSystem& RealFileSystem() {
  static Win32FileSystem fs;
  return fs;
}

bool AppendToFile(const char16_t* path, const void* bytes, std::size_t n) {
  HANDLE handle = CreateFileW(W(path), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  Win32File file(handle);
  file.Write(bytes, n);
  return true;
}

}  // namespace platform
