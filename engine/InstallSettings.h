#pragma once
// Install-wide values in static storage, zero at start.
#include <windows.h>

struct InstallSettings {
  // The line after "[Project Name]": captions, uninstall file names, registry key.
  static char projectName[MAX_PATH + 1];
  // The install folder, value of the macro "<Destination>". Filled by the
  // ready page (or from a previous install) before the worker starts.
  static char installTo[MAX_PATH + 1];
  // A file in use will be replaced at the next start of Windows. Written by
  // file installation, read by the progress page after the worker finished.
  static bool restartNeeded;
  // The script's "[Architecture]" says x64: a 64-bit product (set by the
  // ready page's header reader and by the uninstaller from the script copy).
  static bool product64;
  // The script's "[Scope]" says per-user: installed for the user alone, with
  // no administrator's rights (set as product64 is).
  static bool perUser;
  // The lines of "[LaunchWhenDone]" (the last one): the file started after
  // Finish when the user leaves the finished page's box checked, and its
  // arguments. Empty when the script has none. Set by the header reader.
  static char launchFile[MAX_PATH + 1];
  static char launchArguments[MAX_PATH + 1];
};

// The registry view of the product's keys: the 64-bit one for a 64-bit
// product (KEY_WOW64_64KEY), the program's own otherwise (no flag, as on
// every Windows before).
inline REGSAM ProductRegistryView() { return InstallSettings::product64 ? 0x0100 : 0; }

// The registry root of the product's uninstall key: the user's own for a
// per-user product.
inline HKEY ProductRegistryRoot() { return InstallSettings::perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

// Where the uninstaller and the records of the product lie, as a path
// macro: the system folder (its 32-bit one: the uninstaller is a 32-bit
// program), or for a per-user product the user's own programs folder.
inline const char* RecordFolderMacro() { return InstallSettings::perUser ? "<Program Files>" : "<System (x86)>"; }
