#include "fileio/PrivateFolder.h"

#include <stdio.h>

#include "fileio/SystemLibrary.h"
#include "fileio/handles/Handles.h"

namespace {

// Windows 2000 and later; looked up so that the programs still start where
// advapi32 lacks them.
typedef BOOL(WINAPI* StringToDescriptorFunction)(LPCSTR, DWORD, PSECURITY_DESCRIPTOR*, PULONG);
typedef BOOL(WINAPI* SidToStringFunction)(PSID, LPSTR*);
typedef BOOL(WINAPI* TokenMembershipFunction)(HANDLE, PSID, PBOOL);

const DWORD descriptorRevision = 1;  // SDDL_REVISION_1

bool IsAdministrator() {
  TokenMembershipFunction isMember =
      reinterpret_cast<TokenMembershipFunction>(AdvapiFunction("CheckTokenMembership"));
  if (isMember == nullptr) return false;
  SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  if (!AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0,
                                0, 0, 0, 0, &administrators)) {
    return false;
  }
  // The null token means the caller's own. Only an enabled group counts, so an administrator
  // running without elevation is not a member here, and the list then names the user, who could
  // not open the folder through the group.
  BOOL member = FALSE;
  if (!isMember(nullptr, administrators, &member)) member = FALSE;
  FreeSid(administrators);
  return member != FALSE;
}

// "S-1-5-21-..." of the process's user into text; false when unknown.
bool OwnUserSid(char* text, size_t size) {
  SidToStringFunction toString = reinterpret_cast<SidToStringFunction>(AdvapiFunction("ConvertSidToStringSidA"));
  if (toString == nullptr) return false;
  KernelHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return false;
  unsigned char buffer[256];
  DWORD length = 0;
  // The SID that User.Sid points to lies inside buffer, so buffer must last until the conversion
  // to text is done.
  if (!GetTokenInformation(token.Get(), TokenUser, buffer, sizeof buffer, &length)) return false;
  char* sid = nullptr;
  if (!toString(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) return false;
  LocalBlock sidText(sid);
  int written = snprintf(text, size, "%s", sid);
  return written > 0 && static_cast<size_t>(written) < size;
}

// The access list in SDDL: protected (P), one full-control entry each,
// inherited by files and folders created inside (OICI): SYSTEM, and the
// Administrators group (BA) or the process's own user.
bool PrivateDescriptorText(char* text, size_t size) {
  char second[184] = "BA";
  if (!IsAdministrator() && !OwnUserSid(second, sizeof second)) return false;
  int written = snprintf(text, size, "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;%s)", second);
  return written > 0 && static_cast<size_t>(written) < size;
}

}  // namespace

bool CreatePrivateFolder(const char* path) {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  StringToDescriptorFunction toDescriptor = reinterpret_cast<StringToDescriptorFunction>(
      AdvapiFunction("ConvertStringSecurityDescriptorToSecurityDescriptorA"));
  char text[256];
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // The order matters: toDescriptor is tested before it is called, and text is filled before it is
  // converted. If GetVersionExA fails, the platform stays 0 and the plain folder is made.
  if (version.dwPlatformId != VER_PLATFORM_WIN32_NT || toDescriptor == nullptr ||
      !PrivateDescriptorText(text, sizeof text) || !toDescriptor(text, descriptorRevision, &descriptor, nullptr)) {
    // No access lists (95 family), or none that can be built here.
    return CreateDirectoryA(path, nullptr) != FALSE;
  }
  // attributes only points to the descriptor, so the block must live until CreateDirectoryA
  // returns. That call also fails for a folder that already exists, whose access list stays
  // unchanged.
  LocalBlock descriptorBlock(descriptor);
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
  return CreateDirectoryA(path, &attributes) != FALSE;
}
