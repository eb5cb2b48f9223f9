// Win32 files and the file system: opening, creating, removing, telling two
// names of one file, and the report file's append. The open file is in
// file.cc, the replace in replace.cc, the clean-up when the console ends the
// process in interrupt.cc.

#include "platform/files.h"

#include "platform/paths.h"
#include "platform/win32/file.h"
#include "platform/win32/interrupt.h"
#include "platform/win32/long_path.h"
#include "platform/win32/replace.h"
#include "platform/win32/security.h"
#include "platform/win32/win32.h"

#include <memory>
#include <string>
#include <string_view>

namespace platform {

namespace {

using win32::IdentifyHandle;
using win32::FullPathName;
using win32::InterruptLock;
using win32::LastCallError;
using win32::OwnerOnlySecurity;
using win32::RememberInterruptPath;
using win32::SystemPath;
using win32::W;
using win32::Win32File;

bool IsDirectory(const std::u16string& path) {
  DWORD attrs = GetFileAttributesW(W(SystemPath(path)));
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

// The full path of the file open at handle, in the form the file calls take
// at any length; for a link, the path of the file it points to, so that the
// file behind it is replaced and the link stays.
std::u16string RealPathOf(HANDLE handle, const std::u16string& path) {
  DWORD attrs = GetFileAttributesW(W(SystemPath(path)));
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
  return SystemPath(FullPathName(path));
}

// Why CREATE_NEW failed: a name that is being deleted (its last handle not yet
// closed) is refused as access denied, but is taken all the same.
Error NewFileError(const std::u16string& path) {
  Error error = LastCallError();
  if (error.Code() == ERROR_ACCESS_DENIED &&
      (GetFileAttributesW(W(path)) != INVALID_FILE_ATTRIBUTES ||
       GetLastError() == ERROR_ACCESS_DENIED))
    return Error::Of(ErrorKind::FileExists);
  return error;
}

using SetFileInformationFunction = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);

// Systems before Vista lack SetFileInformationByHandle: there nothing left
// over is removed.
SetFileInformationFunction SetFileInformationCall() {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  FARPROC proc = kernel != nullptr ? GetProcAddress(kernel, "SetFileInformationByHandle") : nullptr;
  return reinterpret_cast<SetFileInformationFunction>(reinterpret_cast<void (*)()>(proc));
}

// Removes the file at path if it is a temporary file of this user that no
// live run holds: opened for this call alone (no sharing at all), which fails
// while any run has it open, a plain file with one name, owned by this user,
// and deleted through that handle, so that the file checked is the file removed.
void RemoveIfStale(const std::u16string& path) {
  SetFileInformationFunction setInformation = SetFileInformationCall();
  if (setInformation == nullptr)
    return;
  HANDLE handle = CreateFileW(W(path), DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES, 0, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return;
  BY_HANDLE_FILE_INFORMATION info;
  constexpr DWORD kNotPlain =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
  if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
      (info.dwFileAttributes & kNotPlain) == 0 && info.nNumberOfLinks == 1 &&
      win32::OwnedByCurrentUser(handle)) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    setInformation(handle, FileDispositionInfo, &disposition, sizeof disposition);
  }
  CloseHandle(handle);
}

class Win32FileSystem final : public FileSystem {
 public:
  Result<std::unique_ptr<File>> OpenForReading(const std::u16string& path) override {
    // No write sharing: nobody else may change the file while it is sealed.
    // Deletion is shared, as the replace needs it.
    HANDLE handle =
        CreateFileW(W(SystemPath(path)), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      Error error = LastCallError();
      // A directory cannot be opened as a file: say what it is.
      if (error.Code() == ERROR_ACCESS_DENIED && IsDirectory(path))
        error = Error::Of(ErrorKind::NotRegularFile);
      return {nullptr, error};
    }
    if (!IsRegularDiskFile(handle)) {
      CloseHandle(handle);
      return {nullptr, Error::Of(ErrorKind::NotRegularFile)};
    }
    return {std::make_unique<Win32File>(handle, RealPathOf(handle, path))};
  }

  Result<std::unique_ptr<File>> CreateNew(const std::u16string& path) override {
    OwnerOnlySecurity security;
    // From the moment it exists, the console handler removes it and the
    // replace renames it; deletion is shared for that. Reading is shared with
    // the hold below and a copy to another volume.
    InterruptLock lock;
    std::u16string systemPath = SystemPath(path);
    HANDLE handle = CreateFileW(W(systemPath), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, security.attributes(),
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
      return {nullptr, NewFileError(systemPath)};
    auto file = std::make_unique<Win32File>(handle);
    HANDLE hold =
        CreateFileW(W(systemPath), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hold == INVALID_HANDLE_VALUE) {
      Error error = LastCallError();
      file.reset();
      DeleteFileW(W(systemPath));
      return {nullptr, error};
    }
    file->HoldPastClose(hold);
    RememberInterruptPath(systemPath);
    return {std::move(file)};
  }

  // The attributes and the access list go on in the replace (replace.cc).
  Error TakeAttributes(File&, File&) override { return {}; }

  void RemoveStaleTemporaryFiles(const std::u16string& directory,
                                 std::u16string_view baseName) override {
    std::u16string prefix = directory;
    if (!prefix.empty() && prefix.back() != u'\\' && prefix.back() != u'/')
      prefix += u'\\';
    WIN32_FIND_DATAW found;
    HANDLE search =
        FindFirstFileW(W(SystemPath(prefix + std::u16string(baseName) + u'*')), &found);
    if (search == INVALID_HANDLE_VALUE)
      return;
    do {
      std::u16string_view name(reinterpret_cast<const char16_t*>(found.cFileName));
      if (IsTemporaryFileName(name, baseName))
        RemoveIfStale(SystemPath(prefix + std::u16string(name)));
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }

  Result<ReplaceOutcome> Replace(const std::u16string& source, const FileIdentity& written,
                                 File& original, std::u16string_view siblingName) override {
    auto* input = dynamic_cast<Win32File*>(&original);
    if (input == nullptr)
      return {ReplaceOutcome::Failed, Error::System(ERROR_INVALID_PARAMETER)};
    return win32::ReplaceInput(SystemPath(source), written, *input, siblingName);
  }

  Result<ReplaceOutcome> PutNew(const std::u16string& source, const FileIdentity& written,
                                const std::u16string& target) override {
    // Held open, without following a link, while it is checked: the file at
    // the name is the one written.
    HANDLE handle =
        CreateFileW(W(SystemPath(source)), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
      return {ReplaceOutcome::Failed, LastCallError()};
    FileIdentity now;
    bool same = IdentifyHandle(handle, &now) && now == written;
    CloseHandle(handle);
    if (!same)
      return {ReplaceOutcome::SourceChanged};
    // Without MOVEFILE_REPLACE_EXISTING: a target that exists is refused.
    if (!MoveFileExW(W(SystemPath(source)), W(SystemPath(target)),
                     MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH))
      return {ReplaceOutcome::Failed, LastCallError()};
    ForgetOnInterrupt(source.c_str());
    return {ReplaceOutcome::Replaced};
  }

  Error Remove(const std::u16string& path) override {
    // A kept attribute such as read-only must not keep the file from going.
    std::u16string systemPath = SystemPath(path);
    SetFileAttributesW(W(systemPath), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileW(W(systemPath)) ? Error() : LastCallError();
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
    HANDLE handle =
        CreateFileW(W(SystemPath(path)), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
      return false;
    bool ok = GetFileInformationByHandle(handle, info) != 0;
    CloseHandle(handle);
    return ok;
  }
};

}  // namespace

namespace {

Result<std::unique_ptr<File>> DuplicateOf(DWORD which) {
  HANDLE process = GetCurrentProcess();
  HANDLE copy = nullptr;
  if (!DuplicateHandle(process, GetStdHandle(which), process, &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    return {nullptr, LastCallError()};
  return {std::make_unique<Win32File>(copy)};
}

}  // namespace

Result<std::unique_ptr<File>> StandardInput() {
  return DuplicateOf(STD_INPUT_HANDLE);
}

Result<std::unique_ptr<File>> StandardOutput() {
  return DuplicateOf(STD_OUTPUT_HANDLE);
}

FileSystem& RealFileSystem() {
  static Win32FileSystem fs;
  return fs;
}

Error AppendToFile(const char16_t* path, const void* bytes, std::size_t n) {
  HANDLE handle = CreateFileW(W(path), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return LastCallError();
  Win32File file(handle);
  file.Write(bytes, n);
  return {};
}

}  // namespace platform
