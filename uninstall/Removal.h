#pragma once
// What the uninstaller may remove, and the removal itself.
//
// Only what the script copy names is ever removed. A named path is one file
// (or shortcut). Folders are removed only when the removal of named files left
// them empty, and only inside two kinds of folder that the install made for
// the product: the install folder (which goes too when it ends up empty) and
// the folders that a shortcut or file path adds below a special folder of
// the shell (the special folder itself stays). A named path anywhere else, the system
// directory included, is removed as that one file and no folder around it.
#include <windows.h>

#include "format/ScriptFormat.h"
#include "uninstall/UninstallReport.h"

const int shortcutRootCount = 8;

// Where folder removal is allowed, and which folders are never removed.
struct RemovalScope {
  // The install folder, full path ending in a backslash; empty when it cannot
  // serve as a scope (missing, relative, a drive root or a protected folder).
  char installTo[MAX_PATH];
  // Install folders of earlier installs of the product, the same way.
  char earlierInstallTo[earlierFolderLimit][MAX_PATH];
  int earlierCount;
  // Special folders below which the folders that an install made may be
  // removed, each ending in a backslash: the folder macros of the shell
  // ("<Start Programs>", "<Startup>", "<Desktop>", "<AppData>", ...). The
  // special folder itself stays. Empty where this computer has none.
  char shortcutRoots[shortcutRootCount][MAX_PATH];
  // Folders never removed even when empty, each ending in a backslash: the
  // Windows and system directories, the program-files folder, the temporary
  // folder and the shell's special folders (desktop, documents, profile,
  // application data, Start menu, ...). Drive roots are never removed either.
  char protectedFolders[32][MAX_PATH];
  int protectedCount;
};

// Fills the scope from this machine's folders (through the path macros) and
// the install folder of the script copy.
void LoadRemovalScope(const char* installTo, RemovalScope& scope);
// Sets scope.installTo from an install folder, or leaves it empty when the
// folder cannot serve as a scope.
void SetInstallFolder(RemovalScope& scope, const char* installTo);
// Adds a folder an earlier install went to, within the same rules.
void AddEarlierInstallFolder(RemovalScope& scope, const char* folder);
bool IsProtectedFolder(const RemovalScope& scope, const char* folder);

// How far folder removal may go above one named path.
enum ItemReach {
  FileOnly,           // only the file itself
  UpToInstallFolder,  // empty folders up to and including the (or an earlier) install folder
  UpToShortcutRoot    // empty folders up to, not including, the special folder
};

struct PlannedItem {
  char path[MAX_PATH];      // full path: macros expanded, "." and ".." resolved
  ItemReach reach;
  char boundary[MAX_PATH];  // the first folder above path that is never removed
};

// Whether a path of the script copy names what only the running installer
// had: "<Source>" was its work directory, deleted when the install ended;
// "<TempInstall>" names an archive entry, and there is no archive here.
bool NamesInstallerOnly(const char* scriptPath);

// Expands one path of the script copy and decides how far its removal may
// reach. False when the path cannot name a file safely: empty, relative,
// with wildcards, with a macro that does not apply after the install (such
// as "<Source>") or left unexpanded, or too long. destination is the install
// folder of the product the path belongs to ("<Destination>").
bool PlanItem(const RemovalScope& scope, const char* scriptPath, const char* destination,
              PlannedItem& item);
// The same for a path that is already expanded (used by PlanItem).
bool PlanFullPath(const RemovalScope& scope, const char* expandedPath, PlannedItem& item);

// Deletes one named file. A folder is never deleted here, and a path that does
// not exist any more counts as removed. A file in use is scheduled for
// deletion at the next start and reported as pending; a file that cannot be
// deleted or scheduled is reported as left.
void RemoveNamedFile(const char* path, UninstallReport& report);

// Whether path is counted under the system's list of shared files
// (HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\SharedDLLs)
// with a count above zero: other programs declared that they use it.
bool IsRegisteredSharedFile(const char* path);

// Before a self-registering library (marked as the installer recognises it)
// is removed, its DllUnregisterServer is called when it exports one, so that
// no registration is left pointing at a file that is gone. Failures are
// silent, as they are for registration.
void UnregisterIfSelfRegistering(const char* path);

// Removes the empty folders above item, from its own folder upwards, within
// its reach. A folder that holds nothing but items scheduled for deletion is
// scheduled as well (after them, so it is empty by then).
void PruneFolders(const RemovalScope& scope, const PlannedItem& item, UninstallReport& report);

// Registers path (file or empty folder) for deletion at the next start of
// Windows. False on Windows of the 95 family, which have no such deletion.
bool ScheduleDeletion(const char* path);

// Deletes the values that the install wrote under the uninstall key of
// projectName ("DisplayName", "UninstallString", "InstallTo") and then the
// key itself when nothing else is left in it. Refuses an empty name or one
// with a backslash, which would name another key. True when none of those
// values is left.
bool RemoveUninstallKey(const char* projectName);

// Folder of the running uninstaller's own records: the script copy named on
// the command line. Deletes the script copy and the banner copy when the
// script copy carries the name the install gave it for projectName; returns
// false (nothing deleted) otherwise.
bool RemoveRecordFiles(const char* scriptCopyPath, const char* projectName, UninstallReport& report);

// The uninstaller is shared by every product installed with it: it removes
// itself only when it runs from recordFolder (the system directory, or a
// per-user product's record folder) under its installed name and no other
// product's script copy is left there. Its own running file
// cannot be deleted, so it is moved into the temporary folder and deleted from
// there at the next start (scheduled in place when it cannot be moved). True
// when it was deleted, or moved or scheduled.
// Script copies that are themselves scheduled for deletion do not count.
bool RemoveUninstallerIfUnused(const char* uninstallerPath, const char* recordFolder,
                               const UninstallReport& report);
