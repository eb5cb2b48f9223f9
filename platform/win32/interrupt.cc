#include "platform/win32/interrupt.h"

#include <algorithm>
#include <iterator>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/win32/win32.h"

namespace platform::win32 {

namespace {

CRITICAL_SECTION g_interruptLock;
// Any path the file calls take: the longest one with its "\\?\UNC\" prefix.
wchar_t g_interruptPath[kMaxLongPath + 8];
bool g_hasInterruptPath = false;

// Runs on a thread of its own. The lock keeps it from removing the name while
// the replace gives it up.
BOOL WINAPI RemoveOnConsoleEnd(DWORD) {
  EnterCriticalSection(&g_interruptLock);
  if (g_hasInterruptPath)
    DeleteFileW(g_interruptPath);
  g_hasInterruptPath = false;
  LeaveCriticalSection(&g_interruptLock);
  return FALSE;  // the default handler then ends the process
}

void InstallConsoleHandler() {
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  InitializeCriticalSection(&g_interruptLock);
  SetConsoleCtrlHandler(RemoveOnConsoleEnd, TRUE);
}

}  // namespace

void RememberInterruptPath(std::u16string_view path) {
  g_hasInterruptPath = false;
  if (path.size() >= std::size(g_interruptPath))
    return;
  std::copy(path.begin(), path.end(), reinterpret_cast<char16_t*>(g_interruptPath));
  g_interruptPath[path.size()] = L'\0';
  g_hasInterruptPath = true;
}

void ForgetInterruptPath() {
  g_hasInterruptPath = false;
}

InterruptLock::InterruptLock() {
  InstallConsoleHandler();
  EnterCriticalSection(&g_interruptLock);
}

InterruptLock::~InterruptLock() {
  LeaveCriticalSection(&g_interruptLock);
}

}  // namespace platform::win32

namespace platform {

void RemoveOnInterrupt(const char16_t* path) {
  win32::InterruptLock lock;
  win32::ForgetInterruptPath();
  if (path != nullptr)
    win32::RememberInterruptPath(path);
}

}  // namespace platform
