#include "platform/win32/replace.h"

#include "platform/win32/interrupt.h"
#include "platform/win32/security.h"

#include <string>

namespace platform::win32 {

namespace {

// The attributes a sealed file keeps from the one it replaces.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

constexpr int kMoveAttempts = 100;
constexpr DWORD kMoveRetryMilliseconds = 20;

Result<ReplaceOutcome> Failed(Error error) {
  return {ReplaceOutcome::Failed, error};
}

bool IsInPlace(ReplaceOutcome outcome) {
  return outcome == ReplaceOutcome::Replaced || outcome == ReplaceOutcome::ReplacedUnconfirmed;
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

// The part of path up to and including its last separator; empty when it has
// none.
std::u16string DirectoryPrefix(const std::u16string& path) {
  std::size_t sep = path.find_last_of(u"\\/");
  return sep == std::u16string::npos ? std::u16string() : path.substr(0, sep + 1);
}

// A rename over the target: at every moment the name holds the old file or the
// new one (ReplaceFileW does not promise that everywhere: under Wine a kill in
// the middle of it has left an empty file). Windows refuses to replace a file
// that another process holds open without sharing its deletion, such as a
// virus scanner: the move is tried again for a couple of seconds first.
Error MoveIntoPlace(const std::u16string& source, const std::u16string& target) {
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(W(source), W(target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return {};
    Error error = LastCallError();
    bool busy = error.Code() == ERROR_ACCESS_DENIED || error.Code() == ERROR_SHARING_VIOLATION;
    if (!busy || attempt == kMoveAttempts)
      return error;
    Sleep(kMoveRetryMilliseconds);
  }
}

// A copy of the temporary file beside the input, open until it is moved into
// place: while it is, no other run can take it for left over.
struct SiblingCopy {
  std::u16string path;
  HANDLE held = INVALID_HANDLE_VALUE;
};

// Copies source beside target under a name of siblingName and a number, and
// flushes the copy, which stays open (deletion shared, for the move).
Result<SiblingCopy> CopyBeside(const std::u16string& source, const std::u16string& target,
                               std::u16string_view siblingName) {
  std::u16string dir = DirectoryPrefix(target);
  std::u16string pid;
  for (char c : std::to_string(GetCurrentProcessId()))
    pid += static_cast<char16_t>(c);
  Error error = Error::Of(ErrorKind::FileExists);  // when every name is taken
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::u16string sibling = dir + std::u16string(siblingName) + u'.' + pid + u'.';
    for (char c : std::to_string(attempt))
      sibling += static_cast<char16_t>(c);
    if (CopyFileW(W(source), W(sibling), TRUE)) {
      HANDLE handle = CreateFileW(W(sibling), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      bool flushed = handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) != 0;
      error = flushed ? Error() : LastCallError();
      if (flushed)
        return {{sibling, handle}};
      if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
      DeleteFileW(W(sibling));
      return {{}, error};
    }
    error = LastCallError();
    if (error.Kind() != ErrorKind::FileExists) {
      // A copy that fails part way, on a full disk say, can leave what it
      // wrote; the name was free before, so that is ours to remove.
      DeleteFileW(W(sibling));
      break;
    }
  }
  return {{}, error};
}

// Renames from over to, provided the file at to is still the input as it was
// opened; the input's handle is let go for it.
Result<ReplaceOutcome> MoveOverInput(const std::u16string& from, const std::u16string& to,
                                     const FileIdentity& opened, Win32File& input) {
  FileIdentity now;
  if (!IdentifyPath(to, &now) || !(now == opened))
    return {ReplaceOutcome::InputChanged};
  FileIdentity moving;
  bool movingKnown = IdentifyPath(from, &moving);
  // Nobody could write the input while it was held; a rename over it needs
  // it let go.
  input.Close();
  if (Error error = MoveIntoPlace(from, to); error.Failed()) {
    // The move is done, but its write-through reported a failure: in place,
    // not confirmed on disk.
    if (movingKnown && IdentifyPath(to, &now) && now.volume == moving.volume &&
        now.index == moving.index)
      return {ReplaceOutcome::ReplacedUnconfirmed, error};
    // Another program that replaced the file meanwhile makes the call fail
    // too: say so rather than report its error.
    if (IdentifyPath(to, &now) && now == opened)
      return Failed(error);
    return {ReplaceOutcome::InputChanged};
  }
  return {ReplaceOutcome::Replaced};
}

}  // namespace

Result<ReplaceOutcome> ReplaceInput(const std::u16string& source, const FileIdentity& written,
                                    Win32File& input, std::u16string_view siblingName) {
  FileIdentity opened;
  if (input.RealPath().empty() || !input.Opened(&opened))
    return Failed(Error::System(ERROR_INVALID_PARAMETER));
  std::u16string to = input.RealPath();
  DWORD attrs = GetFileAttributesW(W(to));
  if (attrs == INVALID_FILE_ATTRIBUTES)
    return Failed(LastCallError());
  if ((attrs & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0)
    return Failed(Error::Of(ErrorKind::AccessDenied));
  FileIdentity now;
  if (!IdentifyPath(source, &now) || !(now == written))
    return {ReplaceOutcome::SourceChanged};
  // The attributes go on the file first: the replace keeps those of the file
  // it replaces only where the system does (not under every emulation).
  DWORD kept = attrs & kKeptAttributes;
  if (!SetFileAttributesW(W(source), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL))
    return Failed(LastCallError());

  // A replace across volumes would copy onto the target in place, which is
  // not atomic: the source is first copied beside the target.
  std::u16string from = source;
  HANDLE copyHeld = INVALID_HANDLE_VALUE;
  if (written.volume != opened.volume) {
    Result<SiblingCopy> copy = CopyBeside(source, to, siblingName);
    if (copy.Failed())
      return Failed(copy.error);
    from = copy.value.path;
    copyHeld = copy.value.held;
  }
  Result<ReplaceOutcome> result;
  if (Error error = CopyAccessList(input.Handle(), from); error.Failed()) {
    result = Failed(error);
  } else {
    InterruptLock lock;
    result = MoveOverInput(from, to, opened, input);
    if (IsInPlace(result.value) && from == source)
      ForgetInterruptPath();
  }
  if (copyHeld != INVALID_HANDLE_VALUE)
    CloseHandle(copyHeld);
  if (from != source) {
    if (IsInPlace(result.value)) {
      ForgetOnInterrupt(source.c_str());
      DeleteFileW(W(source));
    } else {
      SetFileAttributesW(W(from), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(W(from));
    }
  }
  return result;
}

}  // namespace platform::win32
