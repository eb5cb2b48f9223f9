// The POSIX process: ids, the login session, the thread name slot, where the
// debugger line and the message box go, the time, the kernel's version and the
// immediate exit.

#include "platform/process.h"

#include "platform/overrides.h"
#include "platform/posix/output.h"
#include "platform/testing.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

namespace platform {

namespace {

thread_local const char16_t* g_threadName = nullptr;

}  // namespace

using posix::WriteAll;
using posix::WriteWide;

unsigned CurrentProcessId() {
  return static_cast<unsigned>(getpid());
}

unsigned CurrentThreadId() {
#if defined(__linux__)
  return static_cast<unsigned>(gettid());
#else
  // Elsewhere: the thread's number in the order threads first ask.
  static std::atomic<unsigned> next{1};
  thread_local unsigned id = next++;
  return id;
#endif
}

int SessionId() {
  if (detail::TestOverrides().sessionId >= 0)
    return detail::TestOverrides().sessionId;
  // The audit login session; the kernel shows 4294967295 for "none".
  int fd = open("/proc/self/sessionid", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return 0;
  char text[16];
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0)
    return 0;
  long long id = 0;
  for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
    id = id * 10 + (text[i] - '0');
    if (id > INT_MAX)
      return 0;
  }
  return static_cast<int>(id);
}

const char16_t* ThreadNameSlot() {
  return g_threadName;
}

// For tests (testing.h): the tool only reads the slot.
void SetThreadNameSlot(const char16_t* name) {
  g_threadName = name;
}

void WriteDebuggerText(const char16_t* text) {
  WriteWide(STDERR_FILENO, text);
}

void ShowMessageBox(const char16_t* text, const char16_t* caption) {
  WriteWide(STDERR_FILENO, caption);
  WriteAll(STDERR_FILENO, "\n", 1);
  WriteWide(STDERR_FILENO, text);
  WriteAll(STDERR_FILENO, "\n", 1);
}

LocalTime CurrentLocalTime() {
  LocalTime now;
  struct timespec ts;
  struct tm parts;
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0 || localtime_r(&ts.tv_sec, &parts) == nullptr) {
    return now;
  }
  now.year = parts.tm_year + 1900;
  now.month = parts.tm_mon + 1;
  now.day = parts.tm_mday;
  now.hour = parts.tm_hour;
  now.minute = parts.tm_min;
  now.second = parts.tm_sec;
  now.milliseconds = static_cast<int>(ts.tv_nsec / 1000000);
  return now;
}

OsVersion CurrentOsVersion() {
  OsVersion version;
  struct utsname names;
  if (uname(&names) != 0) {
    std::strcpy(version.kernel, "POSIX");
    return version;
  }
  std::size_t n = strnlen(names.sysname, sizeof version.kernel - 1);
  std::memcpy(version.kernel, names.sysname, n);
  // The release begins with the major and minor numbers: "6.1.0-18-amd64".
  const char* p = names.release;
  int* fields[] = {&version.major, &version.minor};
  for (int* field : fields) {
    for (; *p >= '0' && *p <= '9'; ++p)
      *field = std::min(*field * 10 + (*p - '0'), 99999);
    if (*p != '.')
      break;
    ++p;
  }
  return version;
}

[[noreturn]] void ExitProcessNow(int exitCode) {
  _exit(exitCode);
}

namespace {

struct TaskStart {
  void (*work)(void*);
  void* context;
};

void* RunTask(void* start) {
  auto* task = static_cast<TaskStart*>(start);
  task->work(task->context);
  return nullptr;
}

class PosixTask final : public Task {
 public:
  explicit PosixTask(TaskStart start) : m_start(start) {}
  ~PosixTask() override {
    if (m_started)
      pthread_join(m_thread, nullptr);
  }
  PosixTask(const PosixTask&) = delete;
  PosixTask& operator=(const PosixTask&) = delete;

  bool Start() {
    // The signals the tool handles stay with the thread that set them up: the
    // new thread starts with every signal blocked.
    sigset_t all;
    sigset_t old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    m_started = pthread_create(&m_thread, nullptr, RunTask, &m_start) == 0;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return m_started;
  }

 private:
  TaskStart m_start;
  pthread_t m_thread{};
  bool m_started = false;
};

}  // namespace

std::unique_ptr<Task> StartTask(void (*work)(void*), void* context) {
  auto task = std::make_unique<PosixTask>(TaskStart{work, context});
  if (!task->Start())
    return nullptr;
  return task;
}

}  // namespace platform
