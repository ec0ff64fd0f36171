#include "engine/UninstallRecord.h"

#include <stdio.h>
#include <string.h>

#include "context/Globals.h"
#include "context/InstallContext.h"
#include "engine/FileInstall.h"
#include "fileio/handles/Handles.h"
#include "format/InstallOutcome.h"
#include "engine/InstallSettings.h"
#include "engine/PathMacros.h"
#include "engine/ProgressState.h"
#include "format/ProjectName.h"
#include "engine/ScriptFile.h"
#include "format/RunLog.h"
#include "engine/Shortcuts.h"
#include "context/WorkFiles.h"
#include "fileio/DiskFile.h"
#include "fileio/MessageBox.h"
#include "fileio/SystemView.h"
#include "fileio/Text.h"

namespace {

// The new script copy is written whole beside the old one (copyBesideSuffix)
// and only then moved over it, so an earlier record stays as it was until the
// new one is complete. Opened without sharing: two installs of one product at
// once never write into one file.

// The record file of projectName with suffix in the record folder, expanded;
// empty and false when the name writes no record, or the path (with room for
// the suffix of the copy written beside it) does not fit.
bool RecordFilePath(char* path, const char* suffix) {
  char name[MAX_PATH];
  if (!RecordFileName(InstallSettings::projectName, suffix, name, sizeof name) ||
      !CopyText(path, MAX_PATH, RecordFolderMacro()) || !AppendText(path, MAX_PATH, name) ||
      !ExpandPathMacros(path) || strlen(path) + sizeof copyBesideSuffix > MAX_PATH) {
    path[0] = '\0';
    return false;
  }
  return true;
}

// A failed write leaves the writer failed, and every later write does
// nothing: the writer is checked once, at the end.
void WriteText(DiskFileWriter& writer, const char* text, bool lineEnd) {
  if (writer.Write(text, static_cast<DWORD>(strlen(text))) && lineEnd) static_cast<void>(writer.Write("\r\n", 2));
}

// The copy is made line by line, every line read with the keyword-line
// limit and ended with CR LF; the line after each line that spells
// "[Install To]" is replaced by the confirmed, expanded install folder.
bool IsInstallToLine(const char* line) {
  const ScriptKeyword* keyword = FindScriptKeyword(line);
  return keyword != nullptr && keyword->kind == InstallToCommand;
}

void WriteScriptCopy(ScriptReader& script, DiskFileWriter& copy) {
  char line[keywordLineLimit + 1];
  while (copy.Ok() && script.ReadLine(line, keywordLineLimit)) {
    WriteText(copy, line, true);
    if (!IsInstallToLine(line)) continue;
    char discarded[keywordLineLimit + 1];
    script.ReadLine(discarded, keywordLineLimit);
    WriteText(copy, InstallSettings::installTo, true);
  }
}

// A line of a command as read, ended with CR LF unless it was cut at its
// limit (the rest then follows as the next line).
void WriteCommandLines(DiskFileWriter& copy, const ScriptCommand& command) {
  WriteText(copy, command.line, !command.lineCut);
  if (command.keyword == nullptr) return;
  for (int i = 0; i < command.argumentsPresent; ++i) WriteText(copy, command.arguments[i], !command.argumentCut[i]);
}

// The copy for an install that stopped at command number stoppedAt, read
// and counted as the worker read and counted it: every line before it, and
// after it only "[Project Name]", "[Install To]", "[Architecture]" and
// "[Scope]" with their lines, so that the uninstaller removes only what was
// put in place, and finds it where it was put (a 64-bit product's folders
// and registry view, a per-user product's root). The line after
// "[Install To]" is the folder.
void WriteStoppedScriptCopy(ScriptReader& script, DiskFileWriter& copy, int32_t stoppedAt) {
  ScriptCommand command;
  const ScriptKeyword* header = nullptr;  // the header line just written
  for (int32_t number = 0; copy.Ok() && script.ReadCommand(command, ActedOnByWorker); ++number) {
    const ScriptKeyword* before = header;
    header = nullptr;
    if (before != nullptr && before->kind == InstallToCommand) {
      WriteText(copy, InstallSettings::installTo, true);
      if (command.keyword == nullptr) continue;  // the script's own folder line
    } else if (before != nullptr && command.keyword == nullptr) {
      WriteCommandLines(copy, command);  // the project's name
      continue;
    }
    const ScriptKeyword* spelt = command.keyword == nullptr && !command.lineCut ? FindScriptKeyword(command.line) : nullptr;
    if (spelt != nullptr && spelt->kind != ProjectNameCommand && spelt->kind != InstallToCommand &&
        spelt->kind != ArchitectureCommand && spelt->kind != ScopeCommand) {
      spelt = nullptr;
    }
    if (number >= stoppedAt && spelt == nullptr) continue;
    WriteCommandLines(copy, command);
    header = spelt;
  }
  if (header != nullptr && header->kind == InstallToCommand) WriteText(copy, InstallSettings::installTo, true);
}

// What the product's entry in the list of installed programs shows beyond
// the three first values, read from the script before any of it is written.
struct EntryDetails {
  char publisher[argumentLineLimit + 1];
  char displayVersion[argumentLineLimit + 1];
  char helpLink[argumentLineLimit + 1];
  char displayIcon[MAX_PATH];           // macros expanded; empty when refused
  unsigned long long installedBytes;   // sizes of the [CopyFile] destinations now
};

// The optional lines (the last of each kind wins) and the installed files.
void ReadEntryDetails(ScriptReader& script, EntryDetails& details) {
  details = EntryDetails{};
  ScriptCommand command;
  while (script.ReadCommand(command, ActedOnByRecord | ActedOnByWorker)) {
    if (command.keyword == nullptr) continue;
    const char* argument = command.arguments[0];
    switch (command.keyword->kind) {
      case PublisherCommand:
        CopyText(details.publisher, sizeof details.publisher, argument);
        break;
      case DisplayVersionCommand:
        CopyText(details.displayVersion, sizeof details.displayVersion, argument);
        break;
      case HelpLinkCommand:
        CopyText(details.helpLink, sizeof details.helpLink, argument);
        break;
      case DisplayIconCommand:
        if (!CopyText(details.displayIcon, sizeof details.displayIcon, argument) ||
            !ExpandPathMacros(details.displayIcon)) {
          details.displayIcon[0] = '\0';
        }
        break;
      case CopyFileCommand: {
        char destination[MAX_PATH];
        if (CopyText(destination, sizeof destination, command.arguments[1]) &&
            ExpandPathMacros(destination)) {
          // A 64-bit product's file in the 64-bit system folder.
          NativeFileView view(InstallSettings::product64 && IsInRedirectedSystemFolder(destination));
          details.installedBytes += FileSizeOfPath(destination);
        }
        break;
      }
      default:
        break;
    }
  }
}

void SetText(HKEY key, const char* valueName, const char* text) {
  RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(strlen(text) + 1));
}

void SetOptionalText(HKEY key, const char* valueName, const char* text) {
  if (text[0] != '\0') SetText(key, valueName, text);
}

void SetNumber(HKEY key, const char* valueName, DWORD number) {
  RegSetValueExA(key, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
}

// Publisher, version, link, icon, folder, size, the quiet command, and the
// marks that the product has no modify or repair of its own.
void WriteEntryDetails(HKEY key, const EntryDetails& details, const char* uninstallCommand) {
  SetOptionalText(key, "Publisher", details.publisher);
  SetOptionalText(key, "DisplayVersion", details.displayVersion);
  SetOptionalText(key, "URLInfoAbout", details.helpLink);
  SetOptionalText(key, "DisplayIcon", details.displayIcon);
  SetText(key, "InstallLocation", InstallSettings::installTo);
  unsigned long long kilobytes = (details.installedBytes + 1023) / 1024;
  SetNumber(key, "EstimatedSize", kilobytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(kilobytes));
  if (uninstallCommand[0] != '\0') {
    char quiet[2 * MAX_PATH + 48];
    if (FormatOneArgument(quiet, sizeof quiet, "%s <Silent>", uninstallCommand)) {
      SetText(key, "QuietUninstallString", quiet);
    }
  }
  SetNumber(key, "NoModify", 1);
  SetNumber(key, "NoRepair", 1);
}

void CopyBanner() {
  char banner[MAX_PATH];
  char bannerCopy[MAX_PATH];
  if (WorkFilePath(bannerFileName, banner) && UninstallBannerPath(bannerCopy)) {
    CopyFileA(banner, bannerCopy, FALSE);
  }
}

// The product's key, opened once for all its values.
void WriteUninstallKey(const char* uninstallerPath, const char* scriptCopyPath,
                       const EntryDetails& details) {
  char keyPath[2 * MAX_PATH];  // the key path and a project name of up to MAX_PATH
  if (!FormatOneArgument(keyPath, sizeof keyPath, uninstallKeyFormat, InstallSettings::projectName)) return;
  RegistryKey key;
  if (RegCreateKeyExA(ProductRegistryRoot(), keyPath, 0, const_cast<char*>("REG_SZ"), 0, KEY_WRITE | ProductRegistryView(),
                      nullptr, key.Receive(), nullptr) != ERROR_SUCCESS) {
    return;
  }
  SetText(key.Get(), "DisplayName", InstallSettings::projectName);
  char command[2 * MAX_PATH + 32];
  int length = snprintf(command, sizeof command, "\"%s\" %s%s", uninstallerPath, uninstallSwitch, scriptCopyPath);
  if (length > 0 && static_cast<size_t>(length) < sizeof command) {
    SetText(key.Get(), "UninstallString", command);
  } else {
    command[0] = '\0';
  }
  SetText(key.Get(), "InstallTo", InstallSettings::installTo);
  WriteEntryDetails(key.Get(), details, command);
}

// Why the script copy could not be put in place, from the system's error.
const char* CopyProblemText(DWORD error) {
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return "the disk is full";
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED) {
    return "another program has it open, or it may not be written";
  }
  return "it could not be written";
}

// The complete new copy in place of the old one: one replacing move; the
// 95 family, which has none (the call fails as not implemented there),
// deletes the old copy first.
bool MoveCopyIn(const char* beside, const char* copyPath) {
  if (MoveFileExA(beside, copyPath, MOVEFILE_REPLACE_EXISTING)) return true;
  if (GetLastError() != ERROR_CALL_NOT_IMPLEMENTED) return false;
  DeleteFileA(copyPath);  // if it stays, the move fails
  return MoveFileA(beside, copyPath) != FALSE;
}

// An upgrade: the uninstaller just put in place adds to the copy beside the
// record what the earlier record names and is still on disk. False when it
// did not say it did (one that does not know how refuses the command line).
bool KeepEarlierLines(const char* uninstallerPath, const char* copyPath) {
  char command[2 * MAX_PATH + 32];
  int length = snprintf(command, sizeof command, "\"%s\" %s %s\"%s\"", uninstallerPath, silentSwitch,
                        earlierRecordSwitch, copyPath);
  DWORD exitCode = 1;
  return length > 0 && static_cast<size_t>(length) < sizeof command &&
         RunProgram(uninstallerPath, command, true, &exitCode) && exitCode == 0;
}

// Writes the script copy beside copyPath, checks that every byte went
// out, has the earlier record's lines added when there is one, and moves it
// over copyPath: 0, or the error of the step that failed. On any failure the
// file beside is removed and copyPath is as it was.
DWORD PutScriptCopy(ScriptReader& reader, const char* copyPath, const char* uninstallerPath) {
  // RecordFilePath left room for the suffix.
  char beside[MAX_PATH];
  CopyText(beside, sizeof beside, copyPath);
  AppendText(beside, sizeof beside, copyBesideSuffix);
  DWORD error = 0;
  bool keepEarlier = GetFileAttributesA(copyPath) != INVALID_FILE_ATTRIBUTES;
  {
    DiskFile copy;
    if (!copy.Open(beside, GENERIC_WRITE, CREATE_ALWAYS, false, false)) return GetLastError();
    DiskFileWriter writer(copy);
    if (ProgressState::stoppedAtCommand >= 0) {
      WriteStoppedScriptCopy(reader, writer, ProgressState::stoppedAtCommand);
    } else {
      WriteScriptCopy(reader, writer);
    }
    if (!writer.Flush()) error = writer.Error();
  }
  // The copy beside is then either as written here or whole with the lines.
  if (error == 0 && keepEarlier && !KeepEarlierLines(uninstallerPath, copyPath)) {
    LogLine("Earlier record not carried over: files this version does not ship stay after an uninstall");
  }
  if (error == 0 && !MoveCopyIn(beside, copyPath)) error = GetLastError();
  if (error != 0) DeleteFileA(beside);
  return error;
}

// The install is complete but cannot be removed: say why, once (the log
// has it as every message), and record the outcome.
void ReportNoRecord(const char* what, const char* why, InstallExitCode outcome) {
  RecordOutcome(outcome);
  char text[messageTextSize];
  snprintf(text, sizeof text,
           "The files are installed, but no uninstall entry was written: %s%s. The uninstaller cannot remove them.",
           what, why);
  ShowMessage(text, installerCaption, MB_OK | MB_ICONWARNING, nullptr);
}

}  // namespace

bool UninstallScriptPath(char* path) { return RecordFilePath(path, scriptCopySuffix); }

bool UninstallBannerPath(char* path) { return RecordFilePath(path, bannerCopySuffix); }

void WriteUninstallRecord() {
  if (CurrentContext == nullptr || !CurrentContext->Archive().Contains(uninstallerEntryName)) return;
  // An install that stopped before it put anything in place leaves nothing
  // to uninstall.
  if (ProgressState::stoppedAtCommand >= 0 && !ProgressState::placedAnything) return;
  // A name that would be the Uninstall key itself, reach outside it or the
  // system folder, or not fit a key or the copy's path: the files stay
  // installed, without a record.
  char scriptCopyPath[MAX_PATH];
  ProjectNameProblem nameProblem = CheckProjectName(InstallSettings::projectName);
  if (!ProjectNameWritesNoRecord(nameProblem) && !UninstallScriptPath(scriptCopyPath)) nameProblem = ProjectNameTooLong;
  if (ProjectNameWritesNoRecord(nameProblem)) {
    ReportNoRecord("", ProjectNameMessage(nameProblem), InstallCompletedWithoutRecord);
    return;
  }
  char entryName[MAX_PATH];
  char uninstallerPath[MAX_PATH];
  CopyText(entryName, sizeof entryName, uninstallerEntryName);
  CopyText(uninstallerPath, sizeof uninstallerPath, RecordFolderMacro());
  AppendText(uninstallerPath, sizeof uninstallerPath, uninstallerEntryName);
  bool stopScript = false;
  // A memory of its own: what the script's files taught is only a shortcut,
  // and this one file goes to the record folder.
  FileInstallMemory memory;
  memory.Forget();
  InstallFile(entryName, uninstallerPath, stopScript, memory);  // the record is written whatever happened
  EntryDetails details = {};
  ScriptFile script;
  DWORD error = ERROR_FILE_NOT_FOUND;  // setup.dat cannot be opened
  if (script.OpenInstallScript()) {
    ScriptReader reader(script.Source());
    ReadEntryDetails(reader, details);
    if (reader.Rewind()) error = PutScriptCopy(reader, scriptCopyPath, uninstallerPath);
  }
  // The key names the copy: without the whole copy in place, neither the
  // key nor the banner copy is touched, and an earlier record stays whole.
  if (error != 0) {
    char what[MAX_PATH + 32];
    FormatOneArgument(what, sizeof what, "'%s' could not be saved, as ", scriptCopyPath);
    ReportNoRecord(what, CopyProblemText(error), InstallIncomplete);
    return;
  }
  CopyBanner();
  WriteUninstallKey(uninstallerPath, scriptCopyPath, details);
}

void ReadPreviousInstallTo() {
  char copyPath[MAX_PATH];
  if (!UninstallScriptPath(copyPath)) return;
  ScriptFile copy;
  if (!copy.Open(copyPath)) return;
  ScriptReader reader(copy.Source());
  char line[keywordLineLimit + 1];
  while (reader.ReadLine(line, keywordLineLimit)) {
    if (!IsInstallToLine(line)) continue;
    char folder[keywordLineLimit + 1];
    reader.ReadLine(folder, keywordLineLimit);
    // A folder too long for installTo is refused, not cut; the last one that
    // fits wins.
    CopyText(InstallSettings::installTo, sizeof InstallSettings::installTo, folder);
  }
}

void LogUpgradedInstall() {
  char keyPath[2 * MAX_PATH];
  char version[MAX_PATH];
  char folder[MAX_PATH];
  // Only with the earlier record in place, whose key is there too (a read
  // creates the key it reads).
  if (!UninstallScriptPath(folder) || GetFileAttributesA(folder) == INVALID_FILE_ATTRIBUTES ||
      !FormatOneArgument(keyPath, sizeof keyPath, uninstallKeyFormat, InstallSettings::projectName)) {
    return;
  }
  ReadRegistryString(folder, sizeof folder, "InstallTo", ProductRegistryRoot(), keyPath);
  ReadRegistryString(version, sizeof version, "DisplayVersion", ProductRegistryRoot(), keyPath);
  if (folder[0] != '\0') LogLine("Upgrading version '%s' in %s", version, folder);
}

void WriteRegistryString(const char* text, const char* valueName, HKEY root, const char* keyPath) {
  RegistryKey key;
  DWORD disposition = 0;
  if (RegCreateKeyExA(root, keyPath, 0, const_cast<char*>("REG_SZ"), 0, KEY_WRITE | ProductRegistryView(), nullptr,
                      key.Receive(), &disposition) != ERROR_SUCCESS) {
    return;
  }
  RegSetValueExA(key.Get(), valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                 static_cast<DWORD>(strlen(text) + 1));
}

void RestartWindows(UINT flags) {
  KernelHandle process(OpenProcess(PROCESS_ALL_ACCESS, FALSE, GetCurrentProcessId()));
  KernelHandle token;
  OpenProcessToken(process.Get(), TOKEN_ADJUST_PRIVILEGES, token.Receive());
  TOKEN_PRIVILEGES privileges = {};
  privileges.PrivilegeCount = 1;
  LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid);
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr);
  ExitWindowsEx(flags, 0);
  PostQuitMessage(0);
}
