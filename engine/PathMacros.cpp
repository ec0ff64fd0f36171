#include "engine/PathMacros.h"

#include <shlobj.h>
#include <string.h>

#include "context/Globals.h"
#include "context/InstallContext.h"
#include "fileio/handles/Handles.h"
#include "engine/InstallSettings.h"
#include "fileio/Paths.h"
#include "fileio/SystemLibrary.h"
#include "fileio/SystemView.h"
#include "fileio/Text.h"

namespace {

// A directory from a GetSystemDirectoryA-like call; empty when it does not
// fit (the call then returns the size it needs).
void StoreDirectory(UINT length, char* value) {
  if (length == 0 || length >= MAX_PATH) value[0] = '\0';
}

// The user's own programs folder: the shell's known folder where it has one
// (Windows 7 on; looked up at run time), else "Programs" in the user's local
// application data, where Windows 7 puts it. Empty when the system knows
// neither (the 95 family without a profile).
void ReadUserProgramsFolder(char* value) {
  typedef HRESULT(WINAPI * KnownFolderFunction)(const GUID&, DWORD, HANDLE, LPITEMIDLIST*);
  // FOLDERID_UserProgramFiles; the folder need not exist yet (KF_FLAG_DONT_VERIFY).
  static const GUID userPrograms = {0x5cd7aee2, 0x2219, 0x4a67, {0xb8, 0x5d, 0x6c, 0x9c, 0xe1, 0x56, 0x60, 0xcb}};
  const DWORD dontVerify = 0x4000;
  KnownFolderFunction known = reinterpret_cast<KnownFolderFunction>(ShellFunction("SHGetKnownFolderIDList"));
  ShellItemList items;
  if (known != nullptr && SUCCEEDED(known(userPrograms, dontVerify, nullptr, items.Receive())) && items.Holds() &&
      SHGetPathFromIDListA(items.Get(), value)) {
    return;
  }
  ReadSpecialFolder(CSIDL_LOCAL_APPDATA, value);
  if (value[0] != '\0' && !AppendText(value, MAX_PATH, "\\Programs")) value[0] = '\0';
}

// The shell's folder of a macro, and the one that stands in where the
// shell has none: the 95 family keeps no folders for every user and no
// local application data, and there what one user has is what every user
// has. Both are the same where nothing stands in.
struct ShellFolder {
  unsigned char folder;
  unsigned char standIn;
};

ShellFolder ShellFolderOf(MacroSource source) {
  switch (source) {
    case MacroSource::Startup: return {CSIDL_STARTUP, CSIDL_STARTUP};
    case MacroSource::StartPrograms: return {CSIDL_PROGRAMS, CSIDL_PROGRAMS};
    case MacroSource::Desktop: return {CSIDL_DESKTOPDIRECTORY, CSIDL_DESKTOPDIRECTORY};
    case MacroSource::CommonDesktop: return {CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOPDIRECTORY};
    case MacroSource::CommonStartPrograms: return {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS};
    case MacroSource::AppData: return {CSIDL_APPDATA, CSIDL_APPDATA};
    case MacroSource::LocalAppData: return {CSIDL_LOCAL_APPDATA, CSIDL_APPDATA};
    case MacroSource::CommonAppData: return {CSIDL_COMMON_APPDATA, CSIDL_APPDATA};
    default: return {0, 0};
  }
}

// The macro's current value into a MAX_PATH buffer. False when the value
// exists but cannot fit a path buffer (only the destination can be that long).
// context is the destination folder.
bool ReadMacroValue(MacroSource source, char* value, void* context) {
  value[0] = '\0';
  switch (source) {
    case MacroSource::SystemFolder:
      // By its native name: on 64-bit Windows the 32-bit system folder
      // itself, which the boot-time operations, the list of installed
      // programs and the shell (all native code) find under that name.
      StoreDirectory(InstallSettings::product64 ? GetSystemDirectoryA(value, MAX_PATH) : SystemFolderNativeName(value),
                     value);
      return true;
    case MacroSource::SystemFolder32:
      StoreDirectory(SystemFolderNativeName(value), value);
      return true;
    case MacroSource::WindowsFolder:
      StoreDirectory(GetWindowsDirectoryA(value, MAX_PATH), value);
      return true;
    case MacroSource::Destination:
      return CopyText(value, MAX_PATH, static_cast<const char*>(context));
    case MacroSource::ProgramFiles:
      // Where a per-user product's folder cannot be known, the machine's.
      if (InstallSettings::perUser) ReadUserProgramsFolder(value);
      if (value[0] == '\0') ReadRegistryString(value, MAX_PATH, "ProgramFilesDir", HKEY_LOCAL_MACHINE,
                         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion");
      return true;
    case MacroSource::WorkFolder:
      if (CurrentContext != nullptr) CurrentContext->WorkPath(value);
      return true;
    default: {
      ShellFolder shell = ShellFolderOf(source);
      ReadSpecialFolder(shell.folder, value);
      if (value[0] == '\0') ReadSpecialFolder(shell.standIn, value);
      return true;
    }
  }
}

}  // namespace

bool ExpandPathMacrosWith(char* path, const char* destination) {
  static_assert(macroPathSize == MAX_PATH, "path macros expand in path buffers");
  return ReplacePathMacros(path, ReadMacroValue, const_cast<char*>(destination));
}

bool ExpandPathMacros(char* path) { return ExpandPathMacrosWith(path, InstallSettings::installTo); }

void ReadSpecialFolder(int csidl, char* folder) {
  folder[0] = '\0';
  ShellItemList items;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, items.Receive())) || !items.Holds()) return;
  if (!SHGetPathFromIDListA(items.Get(), folder)) folder[0] = '\0';
}

void ReadRegistryString(char* buffer, DWORD size, const char* valueName, HKEY root,
                        const char* keyPath) {
  if (size == 0) return;
  buffer[0] = '\0';
  RegistryKey key;
  DWORD disposition = 0;
  // A 64-bit product's folders are those of the 64-bit registry view.
  if (RegCreateKeyExA(root, keyPath, 0, const_cast<char*>("REG_SZ"), 0, KEY_QUERY_VALUE | ProductRegistryView(), nullptr,
                      key.Receive(), &disposition) != ERROR_SUCCESS) {
    return;
  }
  DWORD type = 0;
  DWORD bytes = size;
  if (RegQueryValueExA(key.Get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                       &bytes) != ERROR_SUCCESS) {
    buffer[0] = '\0';
    return;
  }
  // A value stored without its terminator is ended here when there is room,
  // and refused when it fills the whole buffer.
  if (bytes > size || memchr(buffer, '\0', bytes) == nullptr) {
    if (bytes < size) {
      buffer[bytes] = '\0';
    } else {
      buffer[0] = '\0';
    }
  }
}
