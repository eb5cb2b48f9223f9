#include "platform/win32/security.h"

namespace platform::win32 {

namespace {

// Whether file security here is Unix permission bits under an emulation
// (Wine) rather than Windows access lists: there a copied access list widens
// the file (the owner's entry becomes the owner's and the group's bits, full
// access includes execute), so none is copied.
bool AccessListsAreUnixModes() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The process's TOKEN_USER, which holds its user's SID; empty when it cannot
// be told.
std::vector<unsigned char> CurrentUser() {
  std::vector<unsigned char> user;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
    return user;
  DWORD need = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &need);
  user.resize(need);
  bool ok = need != 0 && GetTokenInformation(token, TokenUser, user.data(), need, &need);
  CloseHandle(token);
  if (!ok)
    user.clear();
  return user;
}

PSID UserSid(std::vector<unsigned char>& user) {
  return reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
}

}  // namespace

OwnerOnlySecurity::OwnerOnlySecurity() : m_user(CurrentUser()) {
  if (m_user.empty())
    return;
  PSID sid = UserSid(m_user);
  m_acl.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
  auto* acl = reinterpret_cast<ACL*>(m_acl.data());
  m_ready = InitializeAcl(acl, static_cast<DWORD>(m_acl.size()), ACL_REVISION) &&
            AddAccessAllowedAce(acl, ACL_REVISION, FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE,
                                sid) &&
            InitializeSecurityDescriptor(&m_descriptor, SECURITY_DESCRIPTOR_REVISION) &&
            SetSecurityDescriptorDacl(&m_descriptor, TRUE, acl, FALSE) &&
            SetSecurityDescriptorControl(&m_descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  m_attributes.nLength = sizeof m_attributes;
  m_attributes.lpSecurityDescriptor = &m_descriptor;
  m_attributes.bInheritHandle = FALSE;
}

bool OwnedByCurrentUser(HANDLE handle) {
  std::vector<unsigned char> user = CurrentUser();
  if (user.empty())
    return false;
  DWORD need = 0;
  GetKernelObjectSecurity(handle, OWNER_SECURITY_INFORMATION, nullptr, 0, &need);
  if (need == 0)
    return false;
  std::vector<unsigned char> descriptor(need);
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  return GetKernelObjectSecurity(handle, OWNER_SECURITY_INFORMATION, descriptor.data(), need,
                                 &need) &&
         GetSecurityDescriptorOwner(descriptor.data(), &owner, &defaulted) && owner != nullptr &&
         EqualSid(owner, UserSid(user));
}

// Gives source the access list of the input it replaces, read from the open
// input, so that the sealed file is open to whom the input was, no more. The
// temporary file was made for its owner alone until now.
Error CopyAccessList(HANDLE input, const std::u16string& source) {
  if (AccessListsAreUnixModes())
    return {};
  const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION;
  DWORD need = 0;
  GetKernelObjectSecurity(input, what, nullptr, 0, &need);
  if (need == 0)
    return {};  // a volume without access lists has nothing to copy
  std::vector<unsigned char> descriptor(need);
  if (!GetKernelObjectSecurity(input, what, descriptor.data(), need, &need))
    return {};
  if (!SetFileSecurityW(W(source), what, descriptor.data()))
    return Error::System(static_cast<int>(GetLastError()));
  return {};
}

}  // namespace platform::win32
