#include "uninstall/Uninstaller.h"

#include <stdio.h>
#include <string.h>

#include "fileio/handles/Handles.h"
#include "engine/InstallSettings.h"
#include "format/ProjectName.h"
#include "format/RunLog.h"
#include "engine/Shortcuts.h"
#include "fileio/MessageBox.h"
#include "fileio/Paths.h"
#include "fileio/SystemView.h"
#include "fileio/Text.h"
#include "uninstall/OtherProducts.h"
#include "uninstall/Removal.h"
#include "uninstall/UninstallScript.h"
#include "format/ScriptFormat.h"

const char* const uninstallerCaption = "Uninstaller";

static_assert(uninstallPathSize == MAX_PATH, "the script copy is a path");

namespace {

const int commandLimit = 1000;

// A silent run shows nothing; its log still says what would have been shown.
void Say(const UninstallCommand& command, const char* text, UINT icon) {
  if (command.silent) {
    LogLine("Message (%s, not shown): %s", uninstallerCaption, text);
    return;
  }
  ShowMessage(text, uninstallerCaption, MB_OK | icon, nullptr);
}

void Tell(const UninstallCommand& command, const char* format, const char* path, UINT icon) {
  char text[commandLimit + 1];
  snprintf(text, sizeof text, format, path);
  Say(command, text, icon);
}


// The banner copy beside the script copy, named as it is: by the project
// name's file-name part, or (records of earlier installers) by the name.
void BannerCopyPath(const char* scriptCopy, const char* projectName, char* banner) {
  char name[MAX_PATH];
  char copyName[MAX_PATH];
  char expected[MAX_PATH];
  DirectoryPart(scriptCopy, banner);
  FileNamePart(scriptCopy, copyName);
  bool current = RecordFileName(projectName, scriptCopySuffix, expected, sizeof expected) &&
                 SameName(copyName, expected);
  bool named = current ? RecordFileName(projectName, bannerCopySuffix, name, sizeof name)
                       : UninstallRecordName(projectName, bannerCopySuffix, name, sizeof name);
  if (!named || !AppendText(banner, MAX_PATH, name)) banner[0] = '\0';
}

// Each action runs as "[RunAndWaitFile]" runs during an install, and is waited
// for. Actions that name the installer's archive or work directory cannot run
// any more and are passed over.
void RunUninstallActions(const UninstallScript& script) {
  for (int i = 0; i < script.ActionCount(); ++i) {
    const ScriptAction& action = script.Action(i);
    if (NamesInstallerOnly(action.file)) continue;
    char file[MAX_PATH];
    if (!CopyText(file, sizeof file, action.file)) continue;
    LaunchFileWith(file, action.arguments, true, script.installTo);
  }
}

bool NeedsNativeView(const char* path) {
  return InstallSettings::product64 && IsInRedirectedSystemFolder(path);
}

// Files and shortcuts first, every one of them, then the folders: a folder
// shared by two items is empty only once both are gone. A file that another
// installed product names too, or that the system's list of shared files
// counts, stays; so do the uninstaller and the script copy, which are removed
// as records at the end.
void RemoveNamedItems(const UninstallScript& script, const UninstallCommand& command,
                      const UninstallerPlace& place, UninstallReport& report) {
  OtherProducts others;
  others.Load(command.scriptCopy);
  RemovalScope scope;
  LoadRemovalScope(script.installTo, scope);
  for (int i = 0; i < script.earlierCount; ++i) AddEarlierInstallFolder(scope, script.earlierInstallTo[i]);
  int count = script.ItemCount();
  if (count == 0 || static_cast<DWORD>(count) > 0x7FFFFFFFu / (sizeof(PlannedItem) + 1)) return;
  HeapBytes planBytes(
      AllocateHeapBytes(static_cast<DWORD>(sizeof(PlannedItem) + 1) * static_cast<DWORD>(count)));
  if (planBytes.Get() == nullptr) return;
  // One record per item, then one "usable" flag per item.
  PlannedItem* plan = reinterpret_cast<PlannedItem*>(planBytes.Get());
  bool* usable = reinterpret_cast<bool*>(plan + count);
  for (int i = 0; i < count; ++i) {
    usable[i] = PlanItem(scope, script.Item(i).path, script.installTo, plan[i]) && !others.Name(plan[i].path) &&
                !SamePath(plan[i].path, place.uninstallerPath) &&
                !SamePath(plan[i].path, command.scriptCopy) && !IsRegisteredSharedFile(plan[i].path);
    if (!usable[i]) continue;
    // A 64-bit product's files in the system folder are in the 64-bit one.
    NativeFileView view(NeedsNativeView(plan[i].path));
    UnregisterIfSelfRegistering(plan[i].path);
    RemoveNamedFile(plan[i].path, report);
  }
  for (int i = 0; i < count; ++i) {
    if (!usable[i]) continue;
    NativeFileView view(NeedsNativeView(plan[i].path));
    PruneFolders(scope, plan[i], report);
  }
}

}  // namespace

const char* UninstallExitCodeMeaning(int exitCode) {
  switch (exitCode) {
    case exitRemoved: return "removed";
    case exitDeclined: return "declined; nothing touched";
    case exitIncomplete: return "something stayed";
    case exitNoRecord: return "no usable uninstall information";
    case exitBadCommand: return "command line refused";
  }
  return "ended";
}

void LoadUninstallerPlace(UninstallerPlace& place) {
  DWORD length = GetModuleFileNameA(nullptr, place.uninstallerPath, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) place.uninstallerPath[0] = '\0';
  // Both by their native names: an uninstaller started by a 64-bit program
  // (the list of installed programs) is named by the 32-bit system folder's
  // own name, and one started through the redirected name is the same file.
  if (!MakeNativePath(place.uninstallerPath)) place.uninstallerPath[0] = '\0';
  if (!Wow64SystemFolder(place.systemDirectory)) place.systemDirectory[0] = '\0';
}

int RunUninstall(const UninstallCommand& command, const UninstallerPlace& place,
                 ConfirmFunction confirm, void* context, UninstallReport& report) {
  UninstallScript script;
  if (!script.Read(command.scriptCopy)) {
    Tell(command, "The uninstall information '%s' cannot be read. Nothing was removed.",
         command.scriptCopy, MB_ICONERROR);
    return exitNoRecord;
  }
  if (!script.HasProjectName()) {
    Tell(command, "'%s' holds no uninstall information. Nothing was removed.", command.scriptCopy,
         MB_ICONERROR);
    return exitNoRecord;
  }
  // The record's file names and the product's folders are those of the
  // install being undone; its install folder is handed to each expansion.
  CopyText(InstallSettings::projectName, sizeof InstallSettings::projectName, script.projectName);
  InstallSettings::product64 = script.product64;
  InstallSettings::perUser = script.perUser;

  char banner[MAX_PATH];
  BannerCopyPath(command.scriptCopy, script.projectName, banner);
  if (!command.silent && (confirm == nullptr || !confirm(script.projectName, banner, context))) {
    return exitDeclined;
  }

  RunUninstallActions(script);
  RemoveNamedItems(script, command, place, report);
  // The records stay while anything could not be removed at all, so that the
  // product keeps its entry and the uninstall can be run again.
  if (report.LeftCount() == 0) {
    char key[MAX_PATH + 100];
    if (!RemoveUninstallKey(script.projectName) && script.projectName[0] != '\0') {
      snprintf(key, sizeof key, "%s\\%s\\%s", script.perUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE",
               uninstallKeyPath, script.projectName);
      report.AddLeft(key);
    }
  }
  if (report.LeftCount() == 0) {
    RemoveRecordFiles(command.scriptCopy, script.projectName, report);
    // A per-user product's uninstaller lies beside its records.
    char recordFolder[MAX_PATH];
    DirectoryPart(command.scriptCopy, recordFolder);
    RemoveUninstallerIfUnused(place.uninstallerPath, script.perUser ? recordFolder : place.systemDirectory, report);
  }

  char text[commandLimit + 1];
  report.FinalText(script.projectName, text, sizeof text);
  Say(command, text, report.Complete() ? MB_ICONINFORMATION : MB_ICONWARNING);
  return report.Complete() ? exitRemoved : exitIncomplete;
}
