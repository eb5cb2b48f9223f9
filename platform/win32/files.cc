// Win32 files and the file system: opening, creating, the atomic replace
// that keeps the replaced file's access list and attributes (across volumes
// too), removing the temporary file when the console ends the process, and the
// report file's append.

#include "platform/platform.h"

#include "platform/win32/interrupt.h"
#include "platform/win32/security.h"
#include "platform/win32/win32.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

namespace {

using win32::CopyAccessList;
using win32::ForgetInterruptPath;
using win32::InterruptLock;
using win32::OwnerOnlySecurity;
using win32::RememberInterruptPath;
using win32::W;

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  FileIdentity id;
  id.volume = info.dwVolumeSerialNumber;
  id.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                      info.nFileSizeLow);
  id.modified = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
      info.ftLastWriteTime.dwLowDateTime);
  return id;
}

bool IdentifyHandle(HANDLE handle, FileIdentity* out) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info))
    return false;
  *out = IdentityOf(info);
  return true;
}

// The file now at path (a link itself, not what it points to). No access is
// asked for and every sharing allowed, so that nobody is held up.
bool IdentifyPath(const std::u16string& path, FileIdentity* out) {
  HANDLE handle = CreateFileW(W(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  bool ok = IdentifyHandle(handle, out);
  CloseHandle(handle);
  return ok;
}

class Win32File final : public File {
 public:
  explicit Win32File(HANDLE handle, std::u16string realPath = {})
      : m_handle(handle), m_realPath(std::move(realPath)) {
    m_known = IdentifyHandle(m_handle, &m_opened);
  }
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

  std::ptrdiff_t ReadAt(std::int64_t offset, void* buffer, std::size_t n) override {
    DWORD want = static_cast<DWORD>(n < kMaxIo ? n : kMaxIo);
    DWORD got = 0;
    OVERLAPPED at = At(offset);
    if (!ReadFile(m_handle, buffer, want, &got, &at))
      return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return static_cast<std::ptrdiff_t>(got);
  }

  bool WriteAt(std::int64_t offset, const void* data, std::size_t n) override {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
      DWORD want = static_cast<DWORD>(n < kMaxIo ? n : kMaxIo);
      DWORD put = 0;
      OVERLAPPED at = At(offset);
      if (!WriteFile(m_handle, p, want, &put, &at))
        return false;
      if (put == 0) {
        ::SetLastError(ERROR_DISK_FULL);
        return false;
      }
      p += put;
      offset += put;
      n -= put;
    }
    return true;
  }

  bool Truncate(std::int64_t size) override {
    LARGE_INTEGER to;
    to.QuadPart = size;
    return SetFilePointerEx(m_handle, to, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(m_handle) != 0;
  }

  // Windows writes a file's cached data out on its own schedule; there is no
  // call that starts it without waiting.
  void StartWriteBack(std::int64_t, std::int64_t) override {}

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

  bool Identify(FileIdentity* out) override { return IdentifyHandle(m_handle, out); }

  HANDLE Handle() const { return m_handle; }

  std::u16string RealPath() override { return m_realPath; }

  // How the file stood when it was opened; false when that is not known.
  bool Opened(FileIdentity* out) const {
    *out = m_opened;
    return m_known;
  }

 private:
  static constexpr std::size_t kMaxIo = 1u << 30;

  // On a handle opened for synchronous access, an offset in the OVERLAPPED
  // record makes ReadFile and WriteFile start there and return when done.
  static OVERLAPPED At(std::int64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return at;
  }

  HANDLE m_handle;
  std::u16string m_realPath;
  FileIdentity m_opened;
  bool m_known = false;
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

// The attributes a sealed file keeps from the one it replaces.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

constexpr int kMoveAttempts = 100;
constexpr DWORD kMoveRetryMilliseconds = 20;

// The part of path up to and including its last separator; empty when it has
// none.
std::u16string DirectoryPrefix(const std::u16string& path) {
  std::size_t sep = path.find_last_of(u"\\/");
  return sep == std::u16string::npos ? std::u16string() : path.substr(0, sep + 1);
}

// The full path of the file open at handle; for a link, the path of the file
// it points to, so that the file behind it is replaced and the link stays.
std::u16string RealPathOf(HANDLE handle, const std::u16string& path) {
  DWORD attrs = GetFileAttributesW(W(path));
  GetFinalPathFunction finalPath = FinalPathCall();
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      finalPath != nullptr) {
    std::u16string resolved(kMaxPath, u'\0');
    DWORD n = finalPath(handle, W(resolved.data()), static_cast<DWORD>(resolved.size()),
                        FILE_NAME_NORMALIZED);
    if (n >= resolved.size()) {
      resolved.resize(n + 1);
      n = finalPath(handle, W(resolved.data()), static_cast<DWORD>(resolved.size()),
                    FILE_NAME_NORMALIZED);
    }
    if (n != 0 && n < resolved.size()) {
      resolved.resize(n);
      return resolved;
    }
  }
  std::u16string full(kMaxPath, u'\0');
  DWORD n = GetFullPathNameW(W(path), static_cast<DWORD>(full.size()), W(full.data()), nullptr);
  if (n >= full.size()) {
    full.resize(n + 1);
    n = GetFullPathNameW(W(path), static_cast<DWORD>(full.size()), W(full.data()), nullptr);
  }
  if (n == 0 || n >= full.size())
    return path;
  full.resize(n);
  return full;
}

// ---------------------------------------------------------------------------

// A rename over the target: at every moment the name holds the old file or the
// new one (ReplaceFileW does not promise that everywhere: under Wine a kill in
// the middle of it has left an empty file). Windows refuses to replace a file
// that another process holds open without sharing its deletion, such as a
// virus scanner: the move is tried again for a couple of seconds first.
bool MoveIntoPlace(const std::u16string& source, const std::u16string& target) {
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(W(source), W(target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    DWORD error = GetLastError();
    bool busy = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
    if (!busy || attempt == kMoveAttempts)
      return false;
    Sleep(kMoveRetryMilliseconds);
    ::SetLastError(error);
  }
}

// A replace across volumes would copy onto the target in place, which is not
// atomic: the source is first copied beside the target, named siblingName and
// a number. Returns the copy's path, or empty.
std::u16string CopyBeside(const std::u16string& source, const std::u16string& target,
                          std::u16string_view siblingName) {
  std::u16string dir = DirectoryPrefix(target);
  std::u16string pid;
  for (char c : std::to_string(GetCurrentProcessId()))
    pid += static_cast<char16_t>(c);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::u16string sibling = dir + std::u16string(siblingName) + u'.' + pid + u'.';
    for (char c : std::to_string(attempt))
      sibling += static_cast<char16_t>(c);
    if (CopyFileW(W(source), W(sibling), TRUE)) {
      HANDLE handle = CreateFileW(W(sibling), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
      bool flushed = handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) != 0;
      if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
      if (flushed)
        return sibling;
      DWORD error = GetLastError();
      DeleteFileW(W(sibling));
      ::SetLastError(error);
      return {};
    }
    if (GetLastError() != ERROR_FILE_EXISTS) {
      // A copy that fails part way, on a full disk say, can leave what it
      // wrote; the name was free before, so that is ours to remove.
      DWORD error = GetLastError();
      DeleteFileW(W(sibling));
      ::SetLastError(error);
      break;
    }
  }
  return {};
}

class Win32FileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> OpenForReading(const std::u16string& path) override {
    // No write sharing: nobody else may change the file while it is sealed.
    // Deletion is shared, as the replace needs it.
    HANDLE handle =
        CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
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
    return std::make_unique<Win32File>(handle, RealPathOf(handle, path));
  }

  std::unique_ptr<File> CreateNew(const std::u16string& path) override {
    OwnerOnlySecurity security;
    // From the moment it exists, the console handler removes it; deletion is
    // shared for that.
    InterruptLock lock;
    HANDLE handle = CreateFileW(W(path), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE,
                                security.attributes(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
      return nullptr;
    RememberInterruptPath(path);
    return std::make_unique<Win32File>(handle);
  }

  ReplaceResult Replace(const std::u16string& source, const FileIdentity& written, File& original,
                        std::u16string_view siblingName) override {
    auto* input = dynamic_cast<Win32File*>(&original);
    FileIdentity opened;
    if (input == nullptr || input->RealPath().empty() || !input->Opened(&opened)) {
      ::SetLastError(ERROR_INVALID_PARAMETER);
      return ReplaceResult::Failed;
    }
    std::u16string to = input->RealPath();
    DWORD attrs = GetFileAttributesW(W(to));
    if (attrs == INVALID_FILE_ATTRIBUTES)
      return ReplaceResult::Failed;
    if ((attrs & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
      ::SetLastError(ERROR_ACCESS_DENIED);
      return ReplaceResult::Failed;
    }
    FileIdentity now;
    if (!IdentifyPath(source, &now) || !(now == written))
      return ReplaceResult::SourceChanged;
    // The attributes go on the file first: the replace keeps those of the file
    // it replaces only where the system does (not under every emulation).
    DWORD kept = attrs & kKeptAttributes;
    if (!SetFileAttributesW(W(source), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL))
      return ReplaceResult::Failed;

    std::u16string from = source;
    if (written.volume != opened.volume) {
      from = CopyBeside(source, to, siblingName);
      if (from.empty())
        return ReplaceResult::Failed;
    }
    ReplaceResult result = ReplaceResult::Replaced;
    if (!CopyAccessList(input->Handle(), from)) {
      result = ReplaceResult::Failed;
    } else {
      InterruptLock lock;
      if (!IdentifyPath(to, &now) || !(now == opened)) {
        result = ReplaceResult::InputChanged;
      } else {
        // Nobody could write the input while it was held; a rename over it
        // needs it let go.
        input->Close();
        if (!MoveIntoPlace(from, to)) {
          // Another program that replaced the file meanwhile makes the call
          // fail too: say so rather than report its error.
          DWORD error = GetLastError();
          result = IdentifyPath(to, &now) && now == opened ? ReplaceResult::Failed
                                                           : ReplaceResult::InputChanged;
          ::SetLastError(error);
        } else if (from == source) {
          ForgetInterruptPath();
        }
      }
    }
    if (from != source) {
      DWORD error = GetLastError();
      if (result == ReplaceResult::Replaced) {
        RemoveOnInterrupt(nullptr);
        DeleteFileW(W(source));
      } else {
        SetFileAttributesW(W(from), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(W(from));
      }
      ::SetLastError(error);
    }
    return result;
  }

  bool Remove(const std::u16string& path) override {
    // A kept attribute such as read-only must not keep the file from going.
    SetFileAttributesW(W(path), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileW(W(path)) != 0;
  }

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

// The temporary file lies beside the tool, where its user expects it; the
// input's directory takes it only when the tool's cannot.
const bool kTemporaryBesideInput = false;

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
