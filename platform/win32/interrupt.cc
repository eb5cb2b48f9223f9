#include "platform/win32/interrupt.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/win32/win32.h"

namespace platform::win32 {

namespace {

CRITICAL_SECTION g_interruptLock;
// The path, in the form the file calls take. Its room is taken from the heap
// when a path is remembered, never in the handler; a static buffer for the
// longest path would add 64 KiB to the exe's data.
wchar_t* g_interruptPath = nullptr;
std::size_t g_interruptRoom = 0;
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
  if (path.size() >= g_interruptRoom) {
    std::size_t room = std::max(path.size() + 1, kMaxPath);
    auto* grown = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, room * sizeof(wchar_t)));
    if (grown == nullptr)
      return;
    if (g_interruptPath != nullptr)
      HeapFree(GetProcessHeap(), 0, g_interruptPath);
    g_interruptPath = grown;
    g_interruptRoom = room;
  }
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

// One file at a time is remembered: the last one created.
void RemoveOnInterrupt(const char16_t* path) {
  win32::InterruptLock lock;
  win32::RememberInterruptPath(path);
}

void ForgetOnInterrupt(const char16_t*) {
  win32::InterruptLock lock;
  win32::ForgetInterruptPath();
}

void InstallInterruptHandlers() {
  win32::InterruptLock lock;  // sets up the console handler
}

}  // namespace platform
