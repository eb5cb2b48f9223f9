#include "platform/posix/interrupt.h"

#include "platform/files.h"
#include "platform/posix/utf8.h"

#include <errno.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace platform {

namespace posix {

namespace {

// The files remembered, read by the handler: paths kept in static buffers, no
// heap memory. A slot's path is written only while the slot is not armed;
// the lock keeps threads that remember and forget apart (never the handler,
// which takes no lock).
constexpr int kSlots = 32;
struct Slot {
  char path[kLongestPath];
  std::atomic<bool> armed{false};
};
Slot g_slots[kSlots];
std::mutex g_slotsLock;

extern "C" void RemoveAndReraise(int signal) {
  int saved = errno;
  for (Slot& slot : g_slots) {
    if (slot.armed.load(std::memory_order_acquire))
      unlink(slot.path);
  }
  errno = saved;
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);  // delivered on return, as the process would have ended anyway
}

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

InterruptsHeld::InterruptsHeld() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kInterrupts)
    sigaddset(&set, signal);
  pthread_sigmask(SIG_BLOCK, &set, &m_old);
}

InterruptsHeld::~InterruptsHeld() {
  pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
}

}  // namespace posix

void InstallInterruptHandlers() {
  struct sigaction action {};
  action.sa_handler = posix::RemoveAndReraise;
  sigemptyset(&action.sa_mask);
  for (int signal : posix::kInterrupts)
    sigaddset(&action.sa_mask, signal);
  for (int signal : posix::kInterrupts) {
    struct sigaction old {};
    // A signal ignored by whoever started the tool (nohup) stays ignored.
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
      sigaction(signal, &action, nullptr);
  }
  // Past a file size limit a write fails with EFBIG and is reported like any
  // failed write, instead of the signal ending the process mid-seal.
  signal(SIGXFSZ, SIG_IGN);
}

void RemoveOnInterrupt(const char16_t* path) {
  std::lock_guard<std::mutex> lock(posix::g_slotsLock);
  for (posix::Slot& slot : posix::g_slots) {
    if (slot.armed.load(std::memory_order_relaxed))
      continue;
    // A path too long for the buffer is not remembered; the file stays
    // behind an interrupt, as after a kill.
    if (posix::EncodeWhole(path, slot.path, sizeof slot.path))
      slot.armed.store(true, std::memory_order_release);
    return;
  }
}

void ForgetOnInterrupt(const char16_t* path) {
  char encoded[posix::kLongestPath];
  if (!posix::EncodeWhole(path, encoded, sizeof encoded))
    return;
  std::lock_guard<std::mutex> lock(posix::g_slotsLock);
  for (posix::Slot& slot : posix::g_slots) {
    if (slot.armed.load(std::memory_order_relaxed) && std::strcmp(slot.path, encoded) == 0) {
      slot.armed.store(false, std::memory_order_release);
      return;
    }
  }
}

}  // namespace platform
