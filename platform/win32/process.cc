// The Win32 process: ids, the session, the thread name slot, the debugger
// line, the message box, the time, the system's version and the immediate exit.

#include "platform/process.h"

#include "platform/overrides.h"
#include "platform/testing.h"
#include "platform/win32/win32.h"

#include <process.h>

#include <cstdlib>

namespace platform {

namespace {

using win32::W;

using ProcessIdToSessionIdFunction = BOOL(WINAPI*)(DWORD, DWORD*);

// Older systems lack ProcessIdToSessionId, so it is looked up by name.
bool SessionFromExport(DWORD* id) {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr)
    return false;
  FARPROC proc = GetProcAddress(kernel, "ProcessIdToSessionId");
  if (proc == nullptr)
    return false;
  auto lookUp = reinterpret_cast<ProcessIdToSessionIdFunction>(reinterpret_cast<void (*)()>(proc));
  return lookUp(GetCurrentProcessId(), id) != 0;
}

// Without the export: the session id kept in the process's token.
bool SessionFromToken(DWORD* id) {
  constexpr DWORD kQueryInformation = 0x0400;  // PROCESS_QUERY_INFORMATION
  HANDLE process = OpenProcess(kQueryInformation, FALSE, GetCurrentProcessId());
  if (process == nullptr)
    return false;
  HANDLE token = nullptr;
  bool ok = OpenProcessToken(process, TOKEN_QUERY, &token) != 0;
  if (ok) {
    DWORD size = 0;
    ok = GetTokenInformation(token, TokenSessionId, id, sizeof *id, &size) != 0;
    CloseHandle(token);
  }
  CloseHandle(process);
  return ok;
}

}  // namespace

unsigned CurrentProcessId() {
  return GetCurrentProcessId();
}

unsigned CurrentThreadId() {
  return GetCurrentThreadId();
}

int SessionId() {
  if (detail::TestOverrides().sessionId >= 0)
    return detail::TestOverrides().sessionId;
  DWORD id = 0;
  if (!SessionFromExport(&id) && !SessionFromToken(&id))
    return 0;
  return id <= static_cast<DWORD>(INT_MAX) ? static_cast<int>(id) : 0;
}

// The thread information block's arbitrary user pointer, where debuggers and
// tools may keep a thread's name.
const char16_t* ThreadNameSlot() {
  auto* tib = reinterpret_cast<NT_TIB*>(NtCurrentTeb());
  return static_cast<const char16_t*>(tib->ArbitraryUserPointer);
}

// For tests (testing.h): the tool only reads the slot.
void SetThreadNameSlot(const char16_t* name) {
  auto* tib = reinterpret_cast<NT_TIB*>(NtCurrentTeb());
  tib->ArbitraryUserPointer = const_cast<char16_t*>(name);
}

void WriteDebuggerText(const char16_t* text) {
  OutputDebugStringW(W(text));
}

void ShowMessageBox(const char16_t* text, const char16_t* caption) {
  MessageBoxW(nullptr, W(text), W(caption), MB_OK);
}

LocalTime CurrentLocalTime() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  LocalTime now;
  now.year = t.wYear;
  now.month = t.wMonth;
  now.day = t.wDay;
  now.hour = t.wHour;
  now.minute = t.wMinute;
  now.second = t.wSecond;
  now.milliseconds = t.wMilliseconds;
  return now;
}

OsVersion CurrentOsVersion() {
  OsVersion version;
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExW(&info))
    return version;
  version.platformId = static_cast<int>(info.dwPlatformId);
  version.major = static_cast<int>(info.dwMajorVersion);
  version.minor = static_cast<int>(info.dwMinorVersion);
  return version;
}

[[noreturn]] void ExitProcessNow(int exitCode) {
  ExitProcess(static_cast<UINT>(exitCode));
  for (;;) {
  }
}

namespace {

struct TaskStart {
  void (*work)(void*);
  void* context;
};

// The runtime's own thread start, so that what the work may ask of the C
// runtime is set up for the thread. The stack of a 32-bit thread is aligned to
// 4 bytes only.
__attribute__((force_align_arg_pointer)) unsigned __stdcall RunTask(void* start) {
  auto* task = static_cast<TaskStart*>(start);
  task->work(task->context);
  return 0;
}

class Win32Task final : public Task {
 public:
  explicit Win32Task(TaskStart start) : m_start(start) {}
  ~Win32Task() override {
    if (m_thread != nullptr) {
      WaitForSingleObject(m_thread, INFINITE);
      CloseHandle(m_thread);
    }
  }
  Win32Task(const Win32Task&) = delete;
  Win32Task& operator=(const Win32Task&) = delete;

  bool Start() {
    m_thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, RunTask, &m_start, 0, nullptr));
    return m_thread != nullptr;
  }

 private:
  TaskStart m_start;
  HANDLE m_thread = nullptr;
};

}  // namespace

std::unique_ptr<Task> StartTask(void (*work)(void*), void* context) {
  auto task = std::make_unique<Win32Task>(TaskStart{work, context});
  if (!task->Start())
    return nullptr;
  return task;
}

}  // namespace platform

// The runtime's default terminate handler names an escaping exception's type
// and so links in a whole demangler and printf, a quarter of the exe. The tool
// lets no exception escape; should one ever, ending at once is enough. It
// stands in this file because every program links it: a library member is
// linked only for a symbol asked of it, or else the runtime's own is linked.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
  std::abort();
}
}  // namespace __gnu_cxx
