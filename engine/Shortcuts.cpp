#include "engine/Shortcuts.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <string.h>

#include "app/Globals.h"
#include "app/InstallContext.h"
#include "engine/FileInstall.h"
#include "engine/InstallOutcome.h"
#include "engine/PathMacros.h"
#include "fileio/MessageBox.h"
#include "fileio/Paths.h"
#include "fileio/handles/Handles.h"
#include "fileio/TempFileName.h"
#include "fileio/Text.h"

const char* const tempInstallPrefix = "<TempInstall>";

namespace {

const size_t tempInstallPrefixLength = 13;
const char* const runFailedText = "Error whilst running '%s'.";

// The shell-link calls take the path in UTF-16, system code page.
void WidePath(const char* path, WCHAR* wide) {
  memset(wide, 0, MAX_PATH * sizeof(WCHAR));
  if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH) == 0) wide[0] = 0;
}

HRESULT CreateShellLink(ComReference<IShellLinkA>& link) {
  return CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                          InterfaceSlot(link));
}

// Target first, then the optional properties in their fixed order.
void ApplyShortcutOptions(IShellLinkA* link, const ShortcutOptions& options) {
  link->SetPath(options.target);
  if (options.mask & shortcutArguments) link->SetArguments(options.arguments);
  if (options.mask & shortcutDescription) link->SetDescription(options.description);
  if (options.mask & shortcutIcon) link->SetIconLocation(options.iconPath, options.iconIndex);
  if (options.mask & shortcutWorkingDirectory) link->SetWorkingDirectory(options.workingDirectory);
  if (options.mask & shortcutShowCommand) link->SetShowCmd(options.showCommand);
  if (options.mask & shortcutHotkey) link->SetHotkey(options.hotkey);
}

// Every launch message reports a command that did not complete.
void ShowLaunchMessage(const char* format, const char* argument) {
  RecordOutcome(InstallIncomplete);
  char text[messageTextSize];
  FormatOneArgument(text, sizeof text, format, argument);
  ShowMessage(text, installerCaption, MB_OK | MB_ICONERROR, nullptr);
}

// Extracts the entry named after the "<TempInstall>" prefix to a fresh
// temporary copy that keeps the entry's extension, and names it in copyPath.
// An entry without an extension is extracted into the temporary file
// itself: the name plus a lone dot would resolve to that same file, which
// would then be removed before the launch.
bool ExtractTemporaryCopy(const char* fileLine, TempFileName& placeholder, char* copyPath) {
  const char* entryName = fileLine + tempInstallPrefixLength;
  if (*entryName == '\\') ++entryName;
  char extension[MAX_PATH];
  ExtensionPart(entryName, extension);
  placeholder.Make("Ins");
  bool ownFile = strcmp(extension, ".") == 0;
  bool named = CopyText(copyPath, MAX_PATH, placeholder.Path()) && placeholder.Path()[0] != '\0' &&
               (ownFile || AppendText(copyPath, MAX_PATH, extension));
  bool extracted = named && CurrentContext != nullptr &&
                   CurrentContext->Archive().Extract(entryName, copyPath);
  if (!extracted) {
    if (named && !ownFile) DeleteFileA(copyPath);
    RecordOutcome(InstallCorrupted);
    ShowLaunchMessage(corruptedEntryText, entryName);
    return false;  // the placeholder's destructor removes the empty file
  }
  if (ownFile) {
    placeholder.Keep();  // it is the copy now; removed after the launch
  } else {
    placeholder.Delete();
  }
  return true;
}

bool IsExeFile(const char* path) {
  char extension[MAX_PATH];
  ExtensionPart(path, extension);
  return lstrcmpiA(extension, ".exe") == 0;
}

}  // namespace

HRESULT CreateShortcut(char* shortcutPath, ShortcutOptions& options) {
  ExpandPathMacros(shortcutPath);
  ExpandPathMacros(options.target);
  ExpandPathMacros(options.arguments);
  char folder[MAX_PATH];
  DirectoryPart(shortcutPath, folder);
  CreateDirectoryChain(folder);
  ComScope com;
  ComReference<IShellLinkA> link;
  HRESULT result = CreateShellLink(link);
  if (FAILED(result)) return result;
  ApplyShortcutOptions(link.Get(), options);
  ComReference<IPersistFile> file;
  result = link->QueryInterface(IID_IPersistFile, InterfaceSlot(file));
  if (SUCCEEDED(result)) {
    WCHAR wide[MAX_PATH];
    WidePath(shortcutPath, wide);
    result = file->Save(wide, TRUE);
  }
  return result;
}

bool ResolveShortcut(const char* shortcutPath, char* target) {
  target[0] = '\0';
  char path[MAX_PATH];
  if (!CopyText(path, sizeof path, shortcutPath) || !ExpandPathMacros(path)) return false;
  if (!PathExists(path)) return false;
  ComScope com;
  ComReference<IShellLinkA> link;
  if (FAILED(CreateShellLink(link))) return false;
  ComReference<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, InterfaceSlot(file)))) return false;
  WCHAR wide[MAX_PATH];
  WidePath(path, wide);
  file->Load(wide, STGM_READ);
  WIN32_FIND_DATAA findData;
  if (FAILED(link->GetPath(target, MAX_PATH, &findData, 0))) target[0] = '\0';
  target[MAX_PATH - 1] = '\0';
  return true;
}

bool RunProgram(char* commandLine, bool wait) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                      nullptr, &startup, &process)) {
    return false;
  }
  KernelHandle processHandle(process.hProcess);
  KernelHandle threadHandle(process.hThread);
  if (wait) WaitForSingleObject(process.hProcess, INFINITE);
  return true;
}

void LaunchFile(char* fileLine, const char* arguments, bool wait) {
  TempFileName placeholder;
  char copyPath[MAX_PATH] = "";
  if (strstr(fileLine, tempInstallPrefix) != nullptr) {
    if (!ExtractTemporaryCopy(fileLine, placeholder, copyPath)) return;
    CopyText(fileLine, MAX_PATH, copyPath);
  }
  ExpandPathMacros(fileLine);
  if (IsExeFile(fileLine) || arguments[0] != '\0') {
    // Quote marks only around a program that has arguments behind it.
    char commandLine[1 + MAX_PATH + 2 + MAX_PATH + 1];
    bool built = arguments[0] == '\0'
                     ? CopyText(commandLine, sizeof commandLine, fileLine)
                     : CopyText(commandLine, sizeof commandLine, "\"") &&
                           AppendText(commandLine, sizeof commandLine, fileLine) &&
                           AppendText(commandLine, sizeof commandLine, "\" ") &&
                           AppendText(commandLine, sizeof commandLine, arguments);
    if (!built || !RunProgram(commandLine, wait)) {
      ShowLaunchMessage(runFailedText, fileLine);
      if (copyPath[0] != '\0') DeleteFileA(copyPath);
      return;
    }
  } else {
    ShellExecuteA(nullptr, "open", fileLine, nullptr, nullptr, SW_SHOWNORMAL);
  }
  // After a waited run the copy goes; a program still running keeps its copy
  // in use, the deletion fails and the copy stays in the temporary folder.
  if (copyPath[0] != '\0') DeleteFileA(copyPath);
}
