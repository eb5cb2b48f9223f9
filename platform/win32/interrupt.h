// Removing the temporary file when the console ends the process (Ctrl+C,
// Ctrl+Break, the window closed): a console control handler deletes the path
// remembered here, and the replace holds the lock while it gives the name up.
#pragma once

#include <string_view>

namespace platform::win32 {

// Held while the remembered path changes or the file behind it is renamed.
class InterruptLock {
 public:
  InterruptLock();
  ~InterruptLock();
  InterruptLock(const InterruptLock&) = delete;
  InterruptLock& operator=(const InterruptLock&) = delete;
};

// Both are called with the lock held.
void RememberInterruptPath(std::u16string_view path);
void ForgetInterruptPath();

}  // namespace platform::win32
