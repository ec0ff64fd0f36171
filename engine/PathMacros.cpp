#include "engine/PathMacros.h"

#include <shlobj.h>
#include <string.h>

#include "context/Globals.h"
#include "context/InstallContext.h"
#include "fileio/handles/Handles.h"
#include "engine/InstallSettings.h"
#include "fileio/Paths.h"
#include "fileio/SystemView.h"
#include "fileio/Text.h"

namespace {

// A directory from a GetSystemDirectoryA-like call; empty when it does not
// fit (the call then returns the size it needs).
void StoreDirectory(UINT length, char* value) {
  if (length == 0 || length >= MAX_PATH) value[0] = '\0';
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
      ReadRegistryString(value, MAX_PATH, "ProgramFilesDir", HKEY_LOCAL_MACHINE,
                         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion");
      return true;
    case MacroSource::Startup:
      ReadSpecialFolder(CSIDL_STARTUP, value);
      return true;
    case MacroSource::StartPrograms:
      ReadSpecialFolder(CSIDL_PROGRAMS, value);
      return true;
    case MacroSource::WorkFolder:
      if (CurrentContext != nullptr) CurrentContext->WorkPath(value);
      return true;
  }
  return true;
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
