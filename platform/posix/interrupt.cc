#include "platform/posix/interrupt.h"

#include "platform/files.h"
#include "platform/posix/utf8.h"

#include <errno.h>
#include <unistd.h>

namespace platform {

namespace posix {

namespace {

// Read by the handler: a path kept in a static buffer, no heap memory.
char g_interruptPath[kLongestPath];
volatile sig_atomic_t g_hasInterruptPath = 0;

extern "C" void RemoveAndReraise(int signal) {
  int saved = errno;
  if (g_hasInterruptPath)
    unlink(g_interruptPath);
  errno = saved;
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);  // delivered on return, as the process would have ended anyway
}

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

void InstallInterruptHandlers() {
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = RemoveAndReraise;
  sigemptyset(&action.sa_mask);
  for (int signal : kInterrupts)
    sigaddset(&action.sa_mask, signal);
  for (int signal : kInterrupts) {
    struct sigaction old {};
    // A signal ignored by whoever started the tool (nohup) stays ignored.
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
      sigaction(signal, &action, nullptr);
  }
  // Past a file size limit a write fails with EFBIG and is reported like any
  // failed write, instead of the signal ending the process mid-seal.
  signal(SIGXFSZ, SIG_IGN);
}

InterruptsHeld::InterruptsHeld() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kInterrupts)
    sigaddset(&set, signal);
  sigprocmask(SIG_BLOCK, &set, &m_old);
}

InterruptsHeld::~InterruptsHeld() {
  sigprocmask(SIG_SETMASK, &m_old, nullptr);
}

}  // namespace posix

void RemoveOnInterrupt(const char16_t* path) {
  posix::InstallInterruptHandlers();
  posix::g_hasInterruptPath = 0;
  if (path != nullptr &&
      posix::EncodeWhole(path, posix::g_interruptPath, sizeof posix::g_interruptPath))
    posix::g_hasInterruptPath = 1;
}

}  // namespace platform
