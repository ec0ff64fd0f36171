#include "engine/UninstallRecord.h"

#include <stdio.h>
#include <string.h>

#include "app/Globals.h"
#include "app/InstallContext.h"
#include "engine/FileInstall.h"
#include "fileio/handles/Handles.h"
#include "engine/InstallScript.h"
#include "engine/InstallSettings.h"
#include "engine/PathMacros.h"
#include "fileio/DiskFile.h"
#include "fileio/Text.h"

namespace {

const char* const uninstallerEntry = "TarvoUninstall.exe";
const char* const installToKeyword = "[Install To]";
const char* const uninstallKeyFormat = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s";

ExitWindowsFunction exitWindows = nullptr;

// A file name pattern with projectName, then expanded; empty and false when
// the name does not fit or the expansion is refused.
bool ProjectFilePath(char* path, const char* format) {
  if (!FormatOneArgument(path, MAX_PATH, format, InstallSettings::projectName) ||
      !ExpandPathMacros(path)) {
    path[0] = '\0';
    return false;
  }
  return true;
}

bool WorkFilePath(char* path, const char* name) {
  if (CurrentContext == nullptr) return false;
  CurrentContext->WorkPath(path);
  return AppendText(path, MAX_PATH, name);
}

bool OpenWorkScript(DiskFile& script) {
  char path[MAX_PATH];
  return WorkFilePath(path, "setup.dat") && script.Open(path, GENERIC_READ, OPEN_EXISTING, false, true);
}

bool WriteLine(DiskFile& file, const char* text) {
  return file.Write(text, static_cast<DWORD>(strlen(text))) && file.Write("\r\n", 2);
}

// The script line by line, each line ended with CR LF, the line after
// "[Install To]" replaced by the confirmed, expanded install folder.
void WriteScriptCopy(DiskFile& script, const char* copyPath) {
  DiskFile copy;
  if (!copy.Open(copyPath, GENERIC_WRITE, CREATE_ALWAYS, false, true)) return;
  char line[keywordLineLimit + 1];
  while (script.ReadLine(line, keywordLineLimit)) {
    if (strcmp(line, installToKeyword) == 0) {
      char discarded[keywordLineLimit + 1];
      script.ReadLine(discarded, keywordLineLimit);
      WriteLine(copy, installToKeyword);
      WriteLine(copy, InstallSettings::installTo);
    } else {
      WriteLine(copy, line);
    }
  }
}

void CopyBanner() {
  char banner[MAX_PATH];
  char bannerCopy[MAX_PATH];
  if (WorkFilePath(banner, "setup.bmp") && UninstallBannerPath(bannerCopy)) {
    CopyFileA(banner, bannerCopy, FALSE);
  }
}

void WriteUninstallKey(const char* uninstallerPath, const char* scriptCopyPath) {
  char keyPath[MAX_PATH + 64];
  if (!FormatOneArgument(keyPath, sizeof keyPath, uninstallKeyFormat, InstallSettings::projectName)) return;
  WriteRegistryString(InstallSettings::projectName, "DisplayName", HKEY_LOCAL_MACHINE, keyPath);
  char command[2 * MAX_PATH + 32];
  int length = snprintf(command, sizeof command, "\"%s\" <uninstall>%s", uninstallerPath, scriptCopyPath);
  if (length > 0 && static_cast<size_t>(length) < sizeof command) {
    WriteRegistryString(command, "UninstallString", HKEY_LOCAL_MACHINE, keyPath);
  }
  WriteRegistryString(InstallSettings::installTo, "InstallTo", HKEY_LOCAL_MACHINE, keyPath);
}

}  // namespace

bool UninstallScriptPath(char* path) { return ProjectFilePath(path, "<System>TarvoUninstall-%s.dat"); }

bool UninstallBannerPath(char* path) { return ProjectFilePath(path, "<System>TarvoUninstall-%s.bmp"); }

void WriteUninstallRecord() {
  if (CurrentContext == nullptr || !CurrentContext->Archive().Contains(uninstallerEntry)) return;
  char entryName[MAX_PATH] = "TarvoUninstall.exe";
  char uninstallerPath[MAX_PATH] = "<System>TarvoUninstall.exe";
  bool stopScript = false;
  InstallFile(entryName, uninstallerPath, stopScript);  // the record is written whatever happened
  char scriptCopyPath[MAX_PATH];
  bool haveScriptCopy = UninstallScriptPath(scriptCopyPath);
  DiskFile script;
  if (OpenWorkScript(script) && haveScriptCopy) WriteScriptCopy(script, scriptCopyPath);
  CopyBanner();
  WriteUninstallKey(uninstallerPath, scriptCopyPath);
}

void ReadPreviousInstallTo() {
  char copyPath[MAX_PATH];
  if (!UninstallScriptPath(copyPath)) return;
  DiskFile copy;
  if (!copy.Open(copyPath, GENERIC_READ, OPEN_EXISTING, false, true)) return;
  char line[keywordLineLimit + 1];
  while (copy.ReadLine(line, keywordLineLimit)) {
    if (strcmp(line, installToKeyword) != 0) continue;
    char folder[keywordLineLimit + 1];
    copy.ReadLine(folder, keywordLineLimit);
    // A folder too long for installTo is refused, not cut; the last one that
    // fits wins.
    CopyText(InstallSettings::installTo, sizeof InstallSettings::installTo, folder);
  }
}

void WriteRegistryString(const char* text, const char* valueName, HKEY root, const char* keyPath) {
  RegistryKey key;
  DWORD disposition = 0;
  if (RegCreateKeyExA(root, keyPath, 0, const_cast<char*>("REG_SZ"), 0, KEY_WRITE, nullptr,
                      key.Receive(), &disposition) != ERROR_SUCCESS) {
    return;
  }
  RegSetValueExA(key.Get(), valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                 static_cast<DWORD>(strlen(text) + 1));
}

void SetExitWindowsFunction(ExitWindowsFunction function) { exitWindows = function; }

void RestartWindows(UINT flags) {
  KernelHandle process(OpenProcess(PROCESS_ALL_ACCESS, FALSE, GetCurrentProcessId()));
  KernelHandle token;
  OpenProcessToken(process.Get(), TOKEN_ADJUST_PRIVILEGES, token.Receive());
  TOKEN_PRIVILEGES privileges = {};
  privileges.PrivilegeCount = 1;
  LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid);
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr);
  if (exitWindows != nullptr) {
    exitWindows(flags, 0);
  } else {
    ExitWindowsEx(flags, 0);
  }
  PostQuitMessage(0);
}
