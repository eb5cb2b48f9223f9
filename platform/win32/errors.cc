// Win32 errors: GetLastError() numbers and the kinds the tool tells apart.

#include "platform/errors.h"

#include "platform/testing.h"
#include "platform/win32/win32.h"

#include <string>

namespace platform {

Error Error::System(int code) {
  switch (code) {
    case ERROR_ACCESS_DENIED:
      return {ErrorKind::AccessDenied, code};
    case ERROR_FILE_EXISTS:
      return {ErrorKind::FileExists, code};
    case ERROR_DISK_FULL:
      return {ErrorKind::NoSpace, code};
    default:
      return {ErrorKind::System, code};
  }
}

Error Error::Of(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::None:
      return {};
    case ErrorKind::NotRegularFile:
      return {kind, ERROR_BAD_FILE_TYPE};
    case ErrorKind::FileExists:
      return {kind, ERROR_FILE_EXISTS};
    // Never made here: Windows' own permissions keep others from renaming the
    // temporary file, so no directory is refused for it.
    case ErrorKind::UnsafeDirectory:
      return {kind, -1};
    case ErrorKind::AccessDenied:
      return {kind, ERROR_ACCESS_DENIED};
    case ErrorKind::NoSpace:
      return {kind, ERROR_DISK_FULL};
    case ErrorKind::System:
      break;
  }
  return {ErrorKind::System, -1};
}

std::u16string ErrorText(int code) {
  wchar_t buffer[512];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(code), 0, buffer, 512, nullptr);
  std::u16string text(reinterpret_cast<const char16_t*>(buffer), n);
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u'.' ||
                           text.back() == u' '))
    text.pop_back();
  if (text.empty()) {
    text = u"error ";
    for (char c : std::to_string(code))
      text += static_cast<char16_t>(c);
  }
  return text;
}

int ThreadErrorNumber() {
  return static_cast<int>(GetLastError());
}

// For tests (testing.h).
void SetThreadErrorNumber(int code) {
  SetLastError(static_cast<DWORD>(code));
}

}  // namespace platform
