#include "engine/PathMacros.h"

#include <shlobj.h>
#include <string.h>

#include "app/Globals.h"
#include "app/InstallContext.h"
#include "fileio/handles/Handles.h"
#include "engine/InstallSettings.h"
#include "fileio/Paths.h"
#include "fileio/Text.h"

namespace {

enum MacroSource { SystemFolder, WindowsFolder, Destination, ProgramFiles, Startup, StartPrograms, Source };

struct Macro {
  const char* name;
  MacroSource source;
};

// Substitution order: a value inserted for one macro is still searched for
// the macros after it, never for those before it.
const Macro macroTable[] = {
    {"<System>", SystemFolder},     {"<Windows>", WindowsFolder},
    {"<Destination>", Destination}, {"<Program Files>", ProgramFiles},
    {"<Startup>", Startup},         {"<Start Programs>", StartPrograms},
    {"<Source>", Source},
};

// A directory from a GetSystemDirectoryA-like call; empty when it does not
// fit (the call then returns the size it needs).
void StoreDirectory(UINT length, char* value) {
  if (length == 0 || length >= MAX_PATH) value[0] = '\0';
}

// The shell's special folder; empty when the shell cannot resolve it.
void ReadSpecialFolder(int folder, char* value) {
  value[0] = '\0';
  ShellItemList items;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, folder, items.Receive())) || !items.Holds()) return;
  if (!SHGetPathFromIDListA(items.Get(), value)) value[0] = '\0';
}

// The macro's current value into a MAX_PATH buffer. False when the value
// exists but cannot fit a path buffer (only installTo can be that long).
bool ReadMacroValue(MacroSource source, char* value) {
  value[0] = '\0';
  switch (source) {
    case SystemFolder:
      StoreDirectory(GetSystemDirectoryA(value, MAX_PATH), value);
      return true;
    case WindowsFolder:
      StoreDirectory(GetWindowsDirectoryA(value, MAX_PATH), value);
      return true;
    case Destination:
      return CopyText(value, MAX_PATH, InstallSettings::installTo);
    case ProgramFiles:
      ReadRegistryString(value, MAX_PATH, "ProgramFilesDir", HKEY_LOCAL_MACHINE,
                         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion");
      return true;
    case Startup:
      ReadSpecialFolder(CSIDL_STARTUP, value);
      return true;
    case StartPrograms:
      ReadSpecialFolder(CSIDL_PROGRAMS, value);
      return true;
    case Source:
      if (CurrentContext != nullptr) CurrentContext->WorkPath(value);
      return true;
  }
  return true;
}

// Every occurrence, left to right; inserted text is not searched again for
// the same macro. False when a replacement would not fit.
bool ReplaceEveryOccurrence(char* path, const char* macro, char* value) {
  size_t position = 0;
  size_t next = 0;
  bool tooLong = false;
  while (ReplaceMacro(path, macro, value, position, next, tooLong)) position = next;
  return !tooLong;
}

// From the third character on, the second of two adjacent backslashes goes;
// the scan goes on after the kept one. The first two characters stay, so a
// network path keeps its leading pair.
void ReduceDoubledBackslashes(char* path) {
  size_t length = strlen(path);
  if (length <= 2) return;
  size_t write = 2;
  for (size_t read = 2; read < length; ++read) {
    path[write++] = path[read];
    if (path[read] == '\\' && path[read + 1] == '\\') ++read;
  }
  path[write] = '\0';
}

}  // namespace

bool ReplaceMacro(char* path, const char* macro, char* value, size_t searchFrom, size_t& next,
                  bool& tooLong) {
  tooLong = false;
  // A value with no room for its backslash cannot be part of a path either.
  if (value[0] != '\0' && !AppendBackslash(value)) {
    tooLong = strstr(path, macro) != nullptr;
    return false;
  }
  size_t length = strlen(path);
  if (searchFrom > length) return false;
  const char* found = strstr(path + searchFrom, macro);
  if (found == nullptr) return false;
  size_t at = static_cast<size_t>(found - path);
  size_t macroLength = strlen(macro);
  size_t valueLength = strlen(value);
  size_t total = length - macroLength + valueLength;
  if (total >= MAX_PATH) {
    tooLong = true;
    return false;
  }
  char scratch[MAX_PATH];
  memcpy(scratch, path, at);
  memcpy(scratch + at, value, valueLength);
  memcpy(scratch + at + valueLength, found + macroLength, length - at - macroLength + 1);
  memcpy(path, scratch, total + 1);
  next = at + valueLength;
  return true;
}

bool ExpandPathMacros(char* path) {
  // A buffer without a terminator in its 260 bytes is no path; it is left alone.
  if (memchr(path, '\0', MAX_PATH) == nullptr) return false;
  char original[MAX_PATH];
  memcpy(original, path, strlen(path) + 1);
  for (const Macro& macro : macroTable) {
    // A macro the path does not hold (by now) would change nothing, so its
    // source is not asked: the shell's folders are slow to resolve.
    if (strstr(path, macro.name) == nullptr) continue;
    char value[MAX_PATH];
    bool fits = ReadMacroValue(macro.source, value);
    if (!fits || !ReplaceEveryOccurrence(path, macro.name, value)) {
      memcpy(path, original, strlen(original) + 1);
      return false;
    }
  }
  ReduceDoubledBackslashes(path);
  return true;
}

void ReadRegistryString(char* buffer, DWORD size, const char* valueName, HKEY root,
                        const char* keyPath) {
  if (size == 0) return;
  buffer[0] = '\0';
  RegistryKey key;
  DWORD disposition = 0;
  if (RegCreateKeyExA(root, keyPath, 0, const_cast<char*>("REG_SZ"), 0, KEY_QUERY_VALUE, nullptr,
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
