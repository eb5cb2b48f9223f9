// The process and its threads: ids, the login session, the thread name slot,
// the debugger and the message box, the time, the system's version, the
// immediate exit, and work on a thread of its own.
#pragma once

#include <memory>

namespace platform {

unsigned CurrentProcessId();
unsigned CurrentThreadId();

// The number of the login session the process runs in; 0 when it cannot be
// found.
int SessionId();

// The current thread's name slot: a wide text that something outside the tool
// may have stored for the thread; null when it has none.
const char16_t* ThreadNameSlot();

// Sends a line to an attached debugger (or where the platform has no such
// channel, to standard error).
void WriteDebuggerText(const char16_t* text);

// Shows text in a modal box with the caption, a single OK button and no icon,
// and waits until it is closed (or where there is no such box, writes the
// caption and the text to standard error).
void ShowMessageBox(const char16_t* text, const char16_t* caption);

struct LocalTime {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int milliseconds = 0;
};
LocalTime CurrentLocalTime();

struct OsVersion {
  int platformId = 0;    // Windows: 2 for the NT family; elsewhere 0
  char kernel[32] = {};  // elsewhere: the kernel's name, such as "Linux"; empty on Windows
  int major = 0;
  int minor = 0;
};
OsVersion CurrentOsVersion();

// Ends the process at once with the exit code, without the runtime's clean-up.
[[noreturn]] void ExitProcessNow(int exitCode);

// Work running on a thread of its own; destroying the task waits for it to
// end. Starting a thread is the starter's last word to it and its end is the
// task's last word back: whatever each wrote before is seen by the other.
class Task {
 public:
  virtual ~Task() = default;
};

// Starts work(context) on a new thread, which takes no signals; null when no
// thread can be started, and the caller does the work itself.
std::unique_ptr<Task> StartTask(void (*work)(void*), void* context);

}  // namespace platform
