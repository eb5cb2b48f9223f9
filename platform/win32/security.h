// Access lists of the Win32 layer's files: the temporary file's own, and the
// input's, which the sealed file takes on.
#pragma once

#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/win32/win32.h"

namespace platform::win32 {

// An access list that lets the current user alone read and write: the new
// file shows nobody else what it holds while it is written. In the end it has
// the access of the file it replaces, which the replace keeps.
class OwnerOnlySecurity {
 public:
  OwnerOnlySecurity();
  OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
  OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

  // Null when the user cannot be told: the file then takes its directory's.
  SECURITY_ATTRIBUTES* attributes() { return m_ready ? &m_attributes : nullptr; }

 private:
  std::vector<unsigned char> m_user;
  std::vector<unsigned char> m_acl;
  SECURITY_DESCRIPTOR m_descriptor{};
  SECURITY_ATTRIBUTES m_attributes{};
  bool m_ready = false;
};

// Whether the file open at handle (with READ_CONTROL) is owned by the user
// this process runs as.
bool OwnedByCurrentUser(HANDLE handle);

// Gives the file at path the access list of the open input it replaces; no
// error also where there is none to copy.
Error CopyAccessList(HANDLE input, const std::u16string& path);

}  // namespace platform::win32
