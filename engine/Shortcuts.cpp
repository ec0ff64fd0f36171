#include "engine/Shortcuts.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <string.h>

#include "context/Globals.h"
#include "context/InstallContext.h"
#include "engine/FileInstall.h"
#include "engine/FileReplace.h"
#include "format/InstallOutcome.h"
#include "format/ScriptFormat.h"
#include "engine/InstallSettings.h"
#include "engine/PathMacros.h"
#include "fileio/MessageBox.h"
#include "fileio/PathRule.h"
#include "fileio/Paths.h"
#include "fileio/ShellStart.h"
#include "fileio/SystemView.h"
#include "fileio/handles/Handles.h"
#include "fileio/TempFileName.h"
#include "fileio/Text.h"

namespace {

const char* const runFailedText = "Error whilst running '%s'.";
const char* const runTooLongText = "Error whilst running '%s': its path is too long.";
const char* const runDeviceText = "Error whilst running '%s': it names a device.";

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

// The working folder, expanded; an empty one is the folder that holds the
// (expanded) target, without its final backslash unless it is a root (C:\).
bool ExpandLinkFolder(ShortcutOptions& options) {
  char* folder = options.workingDirectory;
  if (folder[0] != '\0') return ExpandPathMacros(folder);
  if (strchr(options.target, '\\') != nullptr) DirectoryPart(options.target, folder);
  size_t length = strlen(folder);
  if (length > 3 && folder[length - 1] == '\\') folder[length - 1] = '\0';
  return true;
}

bool IsExeFile(const char* path) {
  char extension[MAX_PATH];
  ExtensionPart(path, extension);
  return lstrcmpiA(extension, ".exe") == 0;
}

}  // namespace

HRESULT CreateShortcut(char* shortcutPath, ShortcutOptions& options) {
  // A path whose macros did not fit is no path: no shortcut leads to it, and
  // none is made under a name Windows would take as a device.
  bool expanded = ExpandPathMacros(shortcutPath);
  expanded = ExpandPathMacros(options.target) && expanded;
  expanded = ExpandPathMacros(options.arguments) && expanded;
  if (options.mask & shortcutWorkingDirectory) expanded = ExpandLinkFolder(options) && expanded;
  if (options.mask & shortcutIcon) {
    if (options.iconPath[0] == '\0') CopyText(options.iconPath, sizeof options.iconPath, options.target);
    expanded = ExpandPathMacros(options.iconPath) && expanded;
  }
  if (!expanded || CheckFullPath(shortcutPath, MAX_PATH - 1, PathTarget::file).problem != PathProblem::none)
    return E_INVALIDARG;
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
  if (FindDevicePart(path).problem != PathProblem::none || !PathExists(path)) return false;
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

bool RunProgram(const char* applicationName, char* commandLine, bool wait, DWORD* exitCode) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(applicationName, commandLine, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                      nullptr, nullptr, &startup, &process)) {
    return false;
  }
  KernelHandle processHandle(process.hProcess);
  KernelHandle threadHandle(process.hThread);
  if (wait) WaitForSingleObject(process.hProcess, INFINITE);
  return exitCode == nullptr || GetExitCodeProcess(process.hProcess, exitCode);
}

bool QuotedCommandLine(const char* program, const char* arguments, char* commandLine, size_t size) {
  if (!CopyText(commandLine, size, "\"") || !AppendText(commandLine, size, program) ||
      !AppendText(commandLine, size, "\"")) {
    return false;
  }
  if (arguments[0] == '\0') return true;
  return AppendText(commandLine, size, " ") && AppendText(commandLine, size, arguments);
}

namespace {

// The program is always quoted, so "C:\safe x\my dest\app.exe" can never
// start "C:\safe x\my.exe"; a full path is also the application name, which
// Windows takes as it is.
bool StartProgram(const char* program, const char* arguments, bool wait) {
  char commandLine[1 + MAX_PATH + 2 + MAX_PATH + 1];
  if (!QuotedCommandLine(program, arguments, commandLine, sizeof commandLine)) return false;
  const char* applicationName = IsExeFile(program) && IsFullPath(program) ? program : nullptr;
  // A 64-bit product's program in the 64-bit system folder starts from there.
  NativeFileView view(InstallSettings::product64 && IsInRedirectedSystemFolder(program));
  return RunProgram(applicationName, commandLine, wait);
}

// A document opened with its program; a wait is on the process the shell
// started, when it started one (a viewer that hands the file to a copy
// already running gives none). COM is up on this thread for the shell.
// False when the shell could not open it (a missing document, no program
// for its kind).
bool OpenDocument(const char* path, bool wait) {
  ComScope com;
  HANDLE started = nullptr;
  if (!ShellStart("open", path, nullptr, nullptr, &started)) return false;
  KernelHandle process(started);
  if (wait && process.Get() != nullptr) WaitForSingleObject(process.Get(), INFINITE);
  return true;
}

// A launched copy that another program may still hold (a [RunFile] program,
// a viewer that returned at once) is removed at the next start as well.
void RemoveLaunchCopy(const char* copyPath, bool tryNow) {
  if (tryNow && DeleteFileA(copyPath)) return;
  // A copy that can be neither deleted nor scheduled stays in the temporary
  // folder; the launch itself is told as it went.
  static_cast<void>(ScheduleDeleteOnRestart(copyPath));
}

}  // namespace

void LaunchFile(char* fileLine, const char* arguments, bool wait) {
  LaunchFileWith(fileLine, arguments, wait, InstallSettings::installTo);
}

void LaunchFileWith(char* fileLine, const char* arguments, bool wait, const char* destination) {
  TempFileName placeholder;
  char copyPath[MAX_PATH] = "";
  KernelHandle copyHold;
  if (strstr(fileLine, tempInstallPrefix) != nullptr) {
    if (!ExtractTemporaryCopy(fileLine, placeholder, copyPath)) return;
    // Held against writing, renaming and deleting until it is started, so
    // nothing else can put another file in its place.
    copyHold.Reset(CreateFileA(copyPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    CopyText(fileLine, MAX_PATH, copyPath);
  }
  // Only a path whose macros were all expanded is run, and never a device
  // (a launched copy's own path is neither).
  if (!ExpandPathMacrosWith(fileLine, destination)) {
    char name[MAX_PATH];
    FileNamePart(fileLine, name);
    ShowLaunchMessage(runTooLongText, name);
    return;
  }
  if (FindDevicePart(fileLine).problem != PathProblem::none) {
    ShowLaunchMessage(runDeviceText, fileLine);
    return;
  }
  bool isProgram = IsExeFile(fileLine) || arguments[0] != '\0';
  if (isProgram) {
    if (!StartProgram(fileLine, arguments, wait)) {
      copyHold.Reset(nullptr);
      ShowLaunchMessage(runFailedText, fileLine);
      if (copyPath[0] != '\0') DeleteFileA(copyPath);
      return;
    }
    copyHold.Reset(nullptr);
  } else {
    copyHold.Reset(nullptr);  // the document's program may want more than reading
    // A document that cannot be opened is a failed command, as a program
    // that cannot be started is.
    if (!OpenDocument(fileLine, wait)) {
      ShowLaunchMessage(runFailedText, fileLine);
      if (copyPath[0] != '\0') DeleteFileA(copyPath);
      return;
    }
  }
  // A document is only ever removed now after a wait, and then also at the
  // next start; a program's copy goes now unless it is still running.
  if (copyPath[0] != '\0') RemoveLaunchCopy(copyPath, isProgram || wait);
}
