// Removing the temporary files when a signal ends the process (an interrupt,
// a termination, a hang-up): a handler unlinks the paths RemoveOnInterrupt
// remembers, then lets the signal end the process (see platform/files.h).
#pragma once

#include <signal.h>

namespace platform::posix {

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
