#include "uninstall/Removal.h"

#include <string.h>

#include <objbase.h>
#include <shlobj.h>

#include "fileio/handles/Handles.h"
#include "engine/InstallSettings.h"
#include "engine/PathMacros.h"
#include "format/ProjectName.h"
#include "engine/SelfRegistration.h"
#include "fileio/PathRule.h"
#include "fileio/Paths.h"
#include "fileio/SystemLibrary.h"
#include "fileio/SystemView.h"
#include "fileio/Text.h"
#include "format/ScriptFormat.h"

namespace {


// A path the record may name for removal: a full path by the path rule (a
// drive or share, no character Windows refuses in names, no device).
bool IsRemovablePath(const char* path) {
  return CheckFullPath(path, MAX_PATH - 1, PathTarget::folder).problem == PathProblem::none;
}

// A drive root (C:\) or a share root (\\server\share\), which are never removed.
bool IsRoot(const char* folder) {
  size_t length = strlen(folder);
  if (length > 0 && folder[length - 1] == '\\') --length;
  if (IsDrivePath(folder) || (length == 2 && folder[1] == ':')) return length <= 2;
  if (folder[0] == '\\' && folder[1] == '\\') {
    int separators = 0;
    for (size_t i = 2; i < length; ++i) separators += folder[i] == '\\';
    return separators < 2;
  }
  return length == 0;
}

// Full path of an absolute path: "." and ".." resolved, forward slashes turned
// into backslashes. False when it does not fit.
bool FullPathOf(const char* path, char* full) {
  char* namePart = nullptr;
  DWORD length = GetFullPathNameA(path, MAX_PATH, full, &namePart);
  if (length == 0 || length >= MAX_PATH) {
    full[0] = '\0';
    return false;
  }
  return true;
}

// Whether path lies strictly below folder (folder ends with a backslash).
bool IsInside(const char* path, const char* folder) {
  size_t folderLength = strlen(folder);
  if (folderLength == 0 || strlen(path) <= folderLength) return false;
  return CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, path,
                        static_cast<int>(folderLength), folder,
                        static_cast<int>(folderLength)) == CSTR_EQUAL;
}

// The folder that holds path, ending in a backslash; empty for a root.
void ParentFolder(const char* path, char* parent) {
  char trimmed[MAX_PATH];
  if (!CopyText(trimmed, sizeof trimmed, path)) {
    parent[0] = '\0';
    return;
  }
  size_t length = strlen(trimmed);
  if (length > 0 && trimmed[length - 1] == '\\') trimmed[length - 1] = '\0';
  if (IsRoot(trimmed) || strchr(trimmed, '\\') == nullptr) {
    parent[0] = '\0';
    return;
  }
  DirectoryPart(trimmed, parent);
}

// The value of one of this machine's folder macros (never "<Destination>"),
// full path with a final backslash; empty when the macro has no value here.
void MacroFolder(const char* macro, char* folder) {
  char value[MAX_PATH];
  folder[0] = '\0';
  if (!CopyText(value, sizeof value, macro)) return;
  if (!ExpandPathMacrosWith(value, "") || value[0] == '\0' || !IsFullPath(value) || !FullPathOf(value, folder) ||
      !AppendBackslash(folder)) {
    folder[0] = '\0';
  }
}

// Whether every item in folder is scheduled for deletion already.
bool HoldsOnlyPending(const char* folder, const UninstallReport& report) {
  DirectoryScan scan("*", folder);
  while (scan.Next()) {
    const char* item = scan.FullPath();
    if (item[0] == '\0' || !report.IsPending(item)) return false;
  }
  return true;
}

bool PendingInside(const char* folder, const UninstallReport& report) {
  for (int i = 0; i < report.PendingCount(); ++i) {
    if (IsInside(report.Pending(i), folder)) return true;
  }
  return false;
}

}  // namespace

bool IsProtectedFolder(const RemovalScope& scope, const char* folder) {
  if (IsRoot(folder)) return true;
  for (int i = 0; i < scope.protectedCount; ++i) {
    if (SamePath(scope.protectedFolders[i], folder)) return true;
  }
  for (int i = 0; i < shortcutRootCount; ++i) {
    if (scope.shortcutRoots[i][0] != '\0' && SamePath(scope.shortcutRoots[i], folder)) return true;
  }
  return false;
}

namespace {

// folder as a scope: full, with a final backslash; false when it cannot be one.
bool ScopeFolder(const RemovalScope& scope, const char* folder, char* full) {
  full[0] = '\0';
  if (!IsRemovablePath(folder) || !FullPathOf(folder, full) || !AppendBackslash(full) ||
      IsProtectedFolder(scope, full)) {
    full[0] = '\0';
    return false;
  }
  return true;
}

}  // namespace

void SetInstallFolder(RemovalScope& scope, const char* installTo) {
  ScopeFolder(scope, installTo, scope.installTo);
}

void AddEarlierInstallFolder(RemovalScope& scope, const char* folder) {
  const int room = sizeof scope.earlierInstallTo / sizeof scope.earlierInstallTo[0];
  if (scope.earlierCount < room && ScopeFolder(scope, folder, scope.earlierInstallTo[scope.earlierCount])) {
    ++scope.earlierCount;
  }
}

namespace {

void AddProtectedFolder(RemovalScope& scope, const char* folder) {
  const int room = sizeof scope.protectedFolders / sizeof scope.protectedFolders[0];
  if (scope.protectedCount >= room || folder[0] == '\0' || !IsFullPath(folder)) return;
  char* slot = scope.protectedFolders[scope.protectedCount];
  if (FullPathOf(folder, slot) && AppendBackslash(slot)) {
    ++scope.protectedCount;
  } else {
    slot[0] = '\0';
  }
}

// Folders that hold the user's and the system's own things; a user may well
// pick one of them as the install folder, and an empty one still must stay.
const int userFolders[] = {
    CSIDL_DESKTOPDIRECTORY, CSIDL_PERSONAL,      CSIDL_PROFILE,       CSIDL_APPDATA,
    CSIDL_LOCAL_APPDATA,    CSIDL_STARTMENU,     CSIDL_FAVORITES,     CSIDL_MYMUSIC,
    CSIDL_MYPICTURES,       CSIDL_TEMPLATES,     CSIDL_FONTS,         CSIDL_COMMON_DESKTOPDIRECTORY,
    CSIDL_COMMON_PROGRAMS,  CSIDL_COMMON_STARTMENU, CSIDL_COMMON_STARTUP, CSIDL_COMMON_APPDATA,
    CSIDL_COMMON_DOCUMENTS, CSIDL_PROGRAM_FILES_COMMON};

}  // namespace

void LoadRemovalScope(const char* installTo, RemovalScope& scope) {
  memset(&scope, 0, sizeof scope);
  // The Start menu's Programs folder before the Startup folder inside it.
  const char* const shellMacros[shortcutRootCount] = {"<Start Programs>", "<Startup>",       "<Desktop>",
                                                      "<Common Desktop>", "<Common Start Programs>",
                                                      "<AppData>",        "<Local AppData>", "<Common AppData>"};
  for (int i = 0; i < shortcutRootCount; ++i) MacroFolder(shellMacros[i], scope.shortcutRoots[i]);
  char folder[MAX_PATH];
  const char* const protectedMacros[] = {"<Windows>", "<System>", "<Program Files>", "<System (x86)>"};
  for (const char* macro : protectedMacros) {
    MacroFolder(macro, folder);
    AddProtectedFolder(scope, folder);
  }
  // "<System>" is the folder's native name; the name this 32-bit program
  // reaches it by (on 64-bit Windows another one) is protected as well.
  UINT systemLength = GetSystemDirectoryA(folder, MAX_PATH);
  if (systemLength > 0 && systemLength < MAX_PATH) AddProtectedFolder(scope, folder);
  DWORD length = GetTempPathA(MAX_PATH, folder);
  if (length > 0 && length < MAX_PATH) AddProtectedFolder(scope, folder);
  for (int csidl : userFolders) {
    ReadSpecialFolder(csidl, folder);
    AddProtectedFolder(scope, folder);
  }
  SetInstallFolder(scope, installTo);
}

bool PlanFullPath(const RemovalScope& scope, const char* expandedPath, PlannedItem& item) {
  memset(&item, 0, sizeof item);
  if (!IsRemovablePath(expandedPath)) return false;
  if (!FullPathOf(expandedPath, item.path)) return false;
  size_t length = strlen(item.path);
  if (length == 0 || item.path[length - 1] == '\\') return false;  // names a folder
  item.reach = FileOnly;
  // The install folder first; an earlier one only for what lies outside it.
  const char* installFolder = IsInside(item.path, scope.installTo) ? scope.installTo : nullptr;
  for (int i = 0; installFolder == nullptr && i < scope.earlierCount; ++i) {
    if (IsInside(item.path, scope.earlierInstallTo[i])) installFolder = scope.earlierInstallTo[i];
  }
  if (installFolder != nullptr) {
    item.reach = UpToInstallFolder;
    ParentFolder(installFolder, item.boundary);
  } else {
    for (int i = 0; i < shortcutRootCount; ++i) {
      if (IsInside(item.path, scope.shortcutRoots[i])) {
        item.reach = UpToShortcutRoot;
        CopyText(item.boundary, sizeof item.boundary, scope.shortcutRoots[i]);
        break;
      }
    }
  }
  if (item.reach == FileOnly) DirectoryPart(item.path, item.boundary);
  return true;
}

bool NamesInstallerOnly(const char* scriptPath) {
  return strstr(scriptPath, "<Source>") != nullptr || strstr(scriptPath, tempInstallPrefix) != nullptr;
}

bool PlanItem(const RemovalScope& scope, const char* scriptPath, const char* destination,
              PlannedItem& item) {
  memset(&item, 0, sizeof item);
  if (NamesInstallerOnly(scriptPath)) return false;
  char expanded[MAX_PATH];
  if (!CopyText(expanded, sizeof expanded, scriptPath)) return false;
  if (!ExpandPathMacrosWith(expanded, destination)) return false;
  return PlanFullPath(scope, expanded, item);
}

bool ScheduleDeletion(const char* path) {
  OSVERSIONINFOA version;
  memset(&version, 0, sizeof version);
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExA(&version) || version.dwPlatformId != VER_PLATFORM_WIN32_NT) return false;
  char trimmed[MAX_PATH];
  if (!WithoutFinalBackslash(path, trimmed)) return false;
  // The boot-time code is native: it gets the name of the file itself.
  return MakeNativePath(trimmed) && MoveFileExA(trimmed, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}

// Whether a move to path waits for the next start: an install that met the
// file in use scheduled its replacement, which would bring the file back
// after the removal. Entries come in pairs (from, to); "to" may carry "!"
// (replace) and the "\??\" prefix.
static bool HasPendingMoveTo(const char* path) {
  // Registered under the file's native name (see ScheduleDeletion).
  char native[MAX_PATH];
  if (!CopyText(native, sizeof native, path) || !MakeNativePath(native)) native[0] = '\0';
  RegistryKey key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", 0,
                    KEY_QUERY_VALUE, key.Receive()) != ERROR_SUCCESS) {
    return false;
  }
  DWORD size = 0;
  if (RegQueryValueExA(key.Get(), "PendingFileRenameOperations", nullptr, nullptr, nullptr, &size) !=
          ERROR_SUCCESS ||
      size == 0) {
    return false;
  }
  HeapBytes data(AllocateHeapBytes(size + 2));
  char* text = reinterpret_cast<char*>(data.Get());
  if (text == nullptr || RegQueryValueExA(key.Get(), "PendingFileRenameOperations", nullptr, nullptr,
                                          data.Get(), &size) != ERROR_SUCCESS) {
    return false;
  }
  text[size] = '\0';
  text[size + 1] = '\0';
  const char* end = text + size;
  for (const char* from = text; from < end && *from != '\0';) {
    const char* to = from + strlen(from) + 1;
    if (to >= end) break;
    const char* target = to;
    if (*target == '!') ++target;
    if (strncmp(target, "\\??\\", 4) == 0) target += 4;
    if (*target != '\0' && (SamePath(target, path) || SamePath(target, native))) return true;
    from = to + strlen(to) + 1;
  }
  return false;
}

// A deletion registered now runs after every earlier pending operation, so
// it also removes what a pending replacement moves into place.
static void RemovePendingReplacement(const char* path, UninstallReport& report) {
  if (report.IsPending(path) || !HasPendingMoveTo(path)) return;
  if (ScheduleDeletion(path)) {
    report.AddPending(path);
  } else {
    report.AddLeft(path);
  }
}

// Deletes the file, or schedules it when it is in use.
static void DeleteOrSchedule(const char* path, DWORD attributes, UninstallReport& report) {
  const DWORD guarded = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  if ((attributes & guarded) != 0) SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
  if (DeleteFileA(path)) return;
  DWORD error = GetLastError();
  bool inUse = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
               error == ERROR_ACCESS_DENIED;
  if (inUse && ScheduleDeletion(path)) {
    report.AddPending(path);
    return;
  }
  if ((attributes & guarded) != 0) SetFileAttributesA(path, attributes);
  report.AddLeft(path);
}

void RemoveNamedFile(const char* path, UninstallReport& report) {
  DWORD attributes = GetFileAttributesA(path);
  bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return;  // never a folder
  if (exists && !report.IsPending(path)) DeleteOrSchedule(path, attributes, report);
  RemovePendingReplacement(path, report);
}

bool IsRegisteredSharedFile(const char* path) {
  RegistryKey key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs", 0,
                    KEY_QUERY_VALUE, key.Receive()) != ERROR_SUCCESS) {
    return false;
  }
  DWORD type = 0;
  DWORD count = 0;
  DWORD size = sizeof count;
  if (RegQueryValueExA(key.Get(), path, nullptr, &type, reinterpret_cast<BYTE*>(&count), &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  return type != REG_DWORD || size != sizeof count || count > 0;
}

// The installer's own test decides what counts as self-registering.
void UnregisterIfSelfRegistering(const char* path) {
  if (!IsSelfRegistering(path)) return;
  // A 64-bit library, which this 32-bit program cannot load.
  if (NeedsNativeRegistration(path)) {
    RunNativeRegistration(path, true);
    return;
  }
  typedef HRESULT(STDAPICALLTYPE * UnregisterFunction)();
  ComScope com;
  LoadedLibrary library(LoadLibraryWithItsFolder(path));
  if (!library.Holds()) return;
  UnregisterFunction unregister =
      reinterpret_cast<UnregisterFunction>(GetProcAddress(library.Get(), "DllUnregisterServer"));
  if (unregister != nullptr) unregister();
}

// Walks up from the item's folder. RemoveDirectoryA only ever removes an
// empty folder, so a folder with anything of the user's in it stops the walk.
void PruneFolders(const RemovalScope& scope, const PlannedItem& item, UninstallReport& report) {
  if (item.reach == FileOnly) return;
  char folder[MAX_PATH];
  char parent[MAX_PATH];
  DirectoryPart(item.path, folder);
  while (IsInside(folder, item.boundary) && !IsProtectedFolder(scope, folder)) {
    DWORD attributes = GetFileAttributesA(folder);
    // A folder that something scheduled lies in is scheduled itself, even
    // when it looks empty now: a replacement waiting for the restart needs
    // its folder to move into before it is deleted.
    bool waitsForPending = PendingInside(folder, report);
    if (attributes != INVALID_FILE_ATTRIBUTES && (waitsForPending || !RemoveDirectoryA(folder))) {
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || !HoldsOnlyPending(folder, report)) break;
      if (!report.IsPending(folder)) {
        if (!ScheduleDeletion(folder)) break;
        char trimmed[MAX_PATH];
        static_cast<void>(WithoutFinalBackslash(folder, trimmed));  // shorter than folder: fits
        report.AddPending(trimmed);
      }
    }
    ParentFolder(folder, parent);
    if (!CopyText(folder, sizeof folder, parent)) break;
  }
}

// The key in the product's registry view: RegDeleteKeyA deletes in this
// program's own view only, RegDeleteKeyExA (looked up at run time: the 95
// family, 2000 and 32-bit XP lack it) in the one asked for.
static void DeleteProductKey(const char* keyPath) {
  typedef LONG(WINAPI * DeleteKeyExFunction)(HKEY, LPCSTR, REGSAM, DWORD);
  DeleteKeyExFunction deleteKeyEx = reinterpret_cast<DeleteKeyExFunction>(AdvapiFunction("RegDeleteKeyExA"));
  if (ProductRegistryView() != 0 && deleteKeyEx != nullptr) {
    deleteKeyEx(ProductRegistryRoot(), keyPath, ProductRegistryView(), 0);
  } else {
    RegDeleteKeyA(ProductRegistryRoot(), keyPath);
  }
}

bool RemoveUninstallKey(const char* projectName) {
  if (projectName[0] == '\0' || strchr(projectName, '\\') != nullptr) return false;
  char keyPath[MAX_PATH + 100];
  if (!CopyText(keyPath, sizeof keyPath, uninstallKeyPath) || !AppendText(keyPath, sizeof keyPath, "\\") ||
      !AppendText(keyPath, sizeof keyPath, projectName)) {
    return false;
  }
  bool removed = true;
  DWORD subKeys = 1;
  DWORD valueCount = 1;
  {
    RegistryKey key;
    LONG opened = RegOpenKeyExA(ProductRegistryRoot(), keyPath, 0,
                                KEY_QUERY_VALUE | KEY_SET_VALUE | ProductRegistryView(), key.Receive());
    if (opened == ERROR_FILE_NOT_FOUND) return true;
    if (opened != ERROR_SUCCESS) return false;
    for (int i = 0; i < uninstallKeyValueCount; ++i) {
      LONG result = RegDeleteValueA(key.Get(), uninstallKeyValues[i]);
      if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) removed = false;
    }
    RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &valueCount,
                     nullptr, nullptr, nullptr, nullptr);
  }
  // The key is closed before it is deleted.
  if (removed && subKeys == 0 && valueCount == 0) DeleteProductKey(keyPath);
  return removed;
}

bool RemoveRecordFiles(const char* scriptCopyPath, const char* projectName,
                       UninstallReport& report) {
  // Records are named by the project name's file-name part; records of
  // earlier installers by the name itself.
  char expected[MAX_PATH];
  char plain[MAX_PATH];
  char name[MAX_PATH];
  bool named = RecordFileName(projectName, scriptCopySuffix, expected, sizeof expected);
  bool plainNamed = UninstallRecordName(projectName, scriptCopySuffix, plain, sizeof plain);
  FileNamePart(scriptCopyPath, name);
  bool isCurrent = named && SameName(name, expected);
  if (!isCurrent && !(plainNamed && SameName(name, plain))) return false;
  char banner[MAX_PATH];
  char bannerName[MAX_PATH];
  DirectoryPart(scriptCopyPath, banner);
  bool bannerNamed = isCurrent ? RecordFileName(projectName, bannerCopySuffix, bannerName, sizeof bannerName)
                               : UninstallRecordName(projectName, bannerCopySuffix, bannerName, sizeof bannerName);
  if (!bannerNamed || !AppendText(banner, sizeof banner, bannerName)) return false;
  RemoveNamedFile(banner, report);
  RemoveNamedFile(scriptCopyPath, report);
  return true;
}

bool RemoveUninstallerIfUnused(const char* uninstallerPath, const char* recordFolder,
                               const UninstallReport& report) {
  char folder[MAX_PATH];
  char name[MAX_PATH];
  DirectoryPart(uninstallerPath, folder);
  FileNamePart(uninstallerPath, name);
  if (!SamePath(folder, recordFolder) || !SameName(name, uninstallerEntryName)) return false;
  DirectoryScan scan(scriptCopyPattern, recordFolder);
  while (scan.Next()) {
    const char* other = scan.FullPath();
    if (!scan.IsDirectory() && !report.IsPending(other)) return false;
  }
  if (DeleteFileA(uninstallerPath)) return true;
  // A running program's file cannot be deleted, but it can be moved. Moved
  // out of the way into the temporary folder and deleted from there at the
  // next start, it leaves its installed name free at once: a product
  // installed again before the restart gets an uninstaller that the pending
  // deletion does not touch.
  char temporaryFolder[MAX_PATH];
  char movedTo[MAX_PATH];
  DWORD length = GetTempPathA(MAX_PATH, temporaryFolder);
  if (length > 0 && length < MAX_PATH && GetTempFileNameA(temporaryFolder, "TVU", 0, movedTo) != 0) {
    // A deletion at the next start is written to HKEY_LOCAL_MACHINE, which
    // a per-user product's uninstall may not write: its uninstaller stays
    // in the user's temporary folder.
    if (MoveFileExA(uninstallerPath, movedTo, MOVEFILE_REPLACE_EXISTING) &&
        (InstallSettings::perUser || ScheduleDeletion(movedTo))) {
      return true;
    }
    DeleteFileA(movedTo);  // the empty placeholder, when the move did not happen
  }
  return !InstallSettings::perUser && ScheduleDeletion(uninstallerPath);
}
