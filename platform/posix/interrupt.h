// Removing the temporary file when a signal ends the process (an interrupt, a
// termination, a hang-up): a handler unlinks the path RemoveOnInterrupt
// remembers, then lets the signal end the process.
#pragma once

#include <signal.h>

namespace platform::posix {

// Sets up the handlers once; a signal its starter ignored stays ignored.
// Also ignores SIGXFSZ, so that a write past a file size limit fails with
// EFBIG and is reported like any failed write.
void InstallInterruptHandlers();

// Holds back the interrupts while the temporary file's name is being taken
// or given up, so that a handler never removes a name that is not ours.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t m_old;
};

}  // namespace platform::posix
