#include "fileio/SystemView.h"

#include <string.h>

#include "fileio/SystemLibrary.h"
#include "fileio/Text.h"

namespace {

typedef UINT(WINAPI* SystemWow64DirectoryFunction)(LPSTR, UINT);
typedef BOOL(WINAPI* RedirectionFunction)(PVOID*);

// The 32-bit system folder's length in folder, 0 when this is no WOW64:
// 32-bit Windows answers the call with 0, the 95 family lacks it.
UINT Wow64Directory(char* folder) {
  SystemWow64DirectoryFunction wow64Directory =
      reinterpret_cast<SystemWow64DirectoryFunction>(KernelFunction("GetSystemWow64DirectoryA"));
  UINT length = wow64Directory != nullptr ? wow64Directory(folder, MAX_PATH) : 0;
  return length < MAX_PATH ? length : 0;
}

// Below the system folder, these are reached unredirected by 32-bit programs
// too, so their names need no translation. One text, the names ended by NUL.
const char unredirectedFolders[] =
    "catroot\\\0catroot2\\\0driverstore\\\0drivers\\etc\\\0logfiles\\\0spool\\\0";

bool StartsWithIgnoringCase(const char* text, const char* prefix, size_t length) {
  return strnlen(text, length) == length &&
         CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, text, static_cast<int>(length), prefix,
                        static_cast<int>(length)) == CSTR_EQUAL;
}

// Set while this process has turned redirection off on some thread; the
// engine does so on one thread at a time.
volatile LONG redirectionOff = 0;

}  // namespace

UINT SystemFolderNativeName(char* folder) {
  UINT length = Wow64Directory(folder);
  return length != 0 ? length : GetSystemDirectoryA(folder, MAX_PATH);
}

bool RunsUnderWow64() {
  char folder[MAX_PATH];
  return Wow64Directory(folder) != 0;
}

bool Wow64SystemFolder(char* folder) {
  UINT length = SystemFolderNativeName(folder);
  if (length == 0 || length >= MAX_PATH) {
    folder[0] = '\0';
    return false;
  }
  if (length > 3 && folder[length - 1] == '\\') folder[length - 1] = '\0';
  return true;
}

// The length of the system folder's name that path begins with (up to its
// backslash), 0 when path is not inside it or inside an unredirected folder.
static size_t RedirectedPrefix(const char* path) {
  char system[MAX_PATH];
  size_t length = GetSystemDirectoryA(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH - 1) return 0;
  if (system[length - 1] == '\\') --length;
  if (!StartsWithIgnoringCase(path, system, length) || path[length] != '\\') return 0;
  for (const char* folder = unredirectedFolders; *folder != '\0'; folder += strlen(folder) + 1) {
    if (StartsWithIgnoringCase(path + length + 1, folder, strlen(folder))) return 0;
  }
  return length;
}

bool IsInRedirectedSystemFolder(const char* path) { return RedirectedPrefix(path) != 0; }

bool MakeNativePath(char* path) {
  char native[MAX_PATH];
  size_t prefix = 0;
  if (redirectionOff == 0 && Wow64Directory(native) != 0) prefix = RedirectedPrefix(path);
  if (prefix == 0) return true;
  size_t length = strlen(native);
  if (length > 0 && native[length - 1] == '\\') native[length - 1] = '\0';
  return AppendText(native, sizeof native, path + prefix) && CopyText(path, MAX_PATH, native);
}

NativeFileView::NativeFileView(bool off) : disabled(false), oldValue(nullptr) {
  if (!off) return;
  RedirectionFunction disable =
      reinterpret_cast<RedirectionFunction>(KernelFunction("Wow64DisableWow64FsRedirection"));
  if (disable != nullptr && RunsUnderWow64() && disable(&oldValue)) {
    disabled = true;
    InterlockedIncrement(&redirectionOff);
  }
}

NativeFileView::~NativeFileView() {
  if (!disabled) return;
  // Revert takes the old value itself, not its address.
  typedef BOOL(WINAPI * RevertFunction)(PVOID);
  RevertFunction revert = reinterpret_cast<RevertFunction>(KernelFunction("Wow64RevertWow64FsRedirection"));
  if (revert != nullptr) revert(oldValue);
  InterlockedDecrement(&redirectionOff);
}
