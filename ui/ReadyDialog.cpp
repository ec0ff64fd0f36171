// The ready-to-install page: reads the project name and the proposed folder
// from setup.dat, shows the folder with its free space, lets the user change
// it, and leads through the terms page when setup.lic was shipped.
#include "ui/ReadyDialog.h"

#include <shlobj.h>
#include <stdio.h>
#include <string.h>

#include "context/Globals.h"
#include "context/InstallContext.h"
#include "format/InstallOutcome.h"
#include "engine/InstallSettings.h"
#include "engine/InstallState.h"
#include "engine/InstallSpace.h"
#include "engine/PathMacros.h"
#include "engine/ScriptDestinations.h"
#include "engine/ScriptFile.h"
#include "engine/Shortcuts.h"
#include "engine/UninstallRecord.h"
#include "fileio/handles/Handles.h"
#include "fileio/DiskFile.h"
#include "fileio/FolderCheck.h"
#include "fileio/MessageBox.h"
#include "fileio/Paths.h"
#include "fileio/SystemView.h"
#include "fileio/Text.h"
#include "ui/BannerImage.h"
#include "ui/PageLook.h"
#include "ui/ProgressDialog.h"
#include "ui/TermsDialog.h"
#include "context/WorkFiles.h"
#include "ui/resource.h"
#include "format/ScriptFormat.h"

namespace {

const char nextCaption[] = "Next >>";
const char installCaption[] = "Install >>";
const char needs64BitText[] = "This program needs a 64-bit version of Windows.";

PageBitmap folderPicture;
PageBitmap readyBanner;

// [LocateInstall]: the folder of an existing shortcut's target. True when a
// shortcut was located.
bool LocateInstall(const char* shortcut) {
  char target[MAX_PATH];
  target[0] = '\0';
  if (!ResolveShortcut(shortcut, target) || target[0] == '\0') return false;
  // A target that is no usable path (a shortcut made to an unexpanded
  // "<Destination>\..." by an older installer) locates nothing.
  char folder[MAX_PATH];
  DirectoryPart(target, folder);
  // Proposed as a folder is typed: without the final backslash (a drive
  // root keeps it).
  size_t length = strlen(folder);
  if (length > 3 && folder[length - 1] == '\\') folder[length - 1] = '\0';
  if (CheckInstallFolder(folder) != folderUsable) return false;
  CopyText(InstallSettings::installTo, sizeof InstallSettings::installTo, folder);
  return true;
}

}  // namespace

// Header keywords of setup.dat, in file order. The install folder is
// expanded once the whole header is read: "[Architecture]" and "[Scope]"
// decide what its "<Program Files>" is, wherever they stand.
bool ReadScriptHeader() {
  InstallSettings::product64 = false;
  InstallSettings::perUser = false;
  ScriptFile script;
  if (!script.OpenInstallScript()) return false;
  ScriptReader reader(script.Source());
  ScriptCommand command;
  bool located = false;
  while (reader.ReadCommand(command, ActedOnByReadyPage)) {
    if (command.keyword == nullptr) continue;
    const char* value = command.arguments[0];
    switch (command.keyword->kind) {
      case ProjectNameCommand:
        CopyText(InstallSettings::projectName, sizeof InstallSettings::projectName, value);
        break;
      case InstallToCommand:
        CopyText(InstallSettings::installTo, sizeof InstallSettings::installTo, value);
        break;
      case ArchitectureCommand:
        InstallSettings::product64 = IsArchitecture64(value);
        break;
      case ScopeCommand:
        InstallSettings::perUser = IsPerUserScope(value);
        break;
      case LocateInstallCommand:
        if (LocateInstall(value)) located = true;
        break;
      case LaunchWhenDoneCommand:
        CopyText(InstallSettings::launchFile, sizeof InstallSettings::launchFile, value);
        CopyText(InstallSettings::launchArguments, sizeof InstallSettings::launchArguments, command.arguments[1]);
        break;
      default:
        break;
    }
  }
  // A folder that does not expand is refused when the main button judges it.
  static_cast<void>(ExpandPathMacros(InstallSettings::installTo));
  return located;
}

namespace {

// A 64-bit product installs only where a 64-bit Windows runs this program
// (behind WOW64): elsewhere one message, the page (when there is one)
// closes, exit code 8, nothing done.
bool AcceptArchitecture(HWND dialog) {
  if (!InstallSettings::product64 || RunsUnderWow64()) return true;
  RecordOutcome(InstallNeeds64BitWindows);
  ShowMessage(needs64BitText, installerCaption, MB_OK | MB_ICONERROR, nullptr);
  if (dialog != nullptr) EndDialog(dialog, 0);
  return false;
}

// <InstallTo>"folder" (or /D=) on the command line replaces the proposed
// folder; it goes into the folder box and is checked there as a typed one.
void TakeCommandLineFolder(const InstallCommand& command) {
  if (command.installTo[0] == '\0') return;
  CopyText(InstallSettings::installTo, sizeof InstallSettings::installTo, command.installTo);
  static_cast<void>(ExpandPathMacros(InstallSettings::installTo));  // judged as a typed folder
}

// The project name, then the folder proposed by the script, found by
// [LocateInstall], kept from the last install or given on the command line:
// what the page shows. Any project name installs; one that cannot name an
// uninstall record is met by the record writer, which says so then. False
// when the product cannot install here.
bool ReadProjectAndFolder(HWND dialog, const InstallState& state) {
  bool located = ReadScriptHeader();
  if (!AcceptArchitecture(dialog)) return false;
  if (!located) ReadPreviousInstallTo();
  TakeCommandLineFolder(state.command);
  return true;
}

void OpenPage(HWND dialog, const InstallState& state) {
  char path[MAX_PATH];
  bool haveTerms = WorkFilePath(termsFileName, path) && PathExists(path);
  SetDlgItemTextA(dialog, IDOK, haveTerms ? nextCaption : installCaption);

  if (!ReadProjectAndFolder(dialog, state)) return;

  ShowPageTitle(dialog, "", InstallSettings::projectName, " Installation");
  SetFittedText(dialog, IDC_HEADING, "Ready To Install ", InstallSettings::projectName, "");

  RefreshInstallFolder(dialog);
  ShowPicture(dialog, IDC_FOLDER_PICTURE, folderPicture, nullptr, IDB_FOLDER, true);
  if (WorkFilePath(bannerFileName, path)) ShowPicture(dialog, IDC_BANNER, readyBanner, path, 0, false);

  if (state.command.silent) {
    SetDlgItemTextA(dialog, IDOK, installCaption);
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  }
}

// Runs the terms page; true when the user accepted the terms there.
bool AcceptTerms(HWND dialog, InstallState& state) {
  EnableWindow(dialog, FALSE);
  state.termsAccepted = false;
  // The page's result says less than termsAccepted: -1 for "Install >>" is
  // also what a terms page that could not be shown returns.
  DialogBoxParamA(InstanceHandle, MAKEINTRESOURCEA(IDD_TERMS), nullptr, TermsDialogProc,
                  reinterpret_cast<LPARAM>(&state));
  EnableWindow(dialog, TRUE);
  if (state.termsAccepted) return true;
  SetActiveWindow(dialog);
  return false;
}

// The drives that folder's check may count on: all of them, unless folder
// names a drive letter whose root Windows does not know. GetLogicalDrives
// is not asked: under Wine 8 it leaves out a drive linked into the prefix's
// dosdevices folder by hand, whose files open and whose root has a type.
unsigned long DrivesFor(const char* folder) {
  if (folder[0] == '\0' || folder[1] != ':') return everyDrive;
  char root[4] = {folder[0], ':', '\\', '\0'};
  return GetDriveTypeA(root) == DRIVE_NO_ROOT_DIR ? 0 : everyDrive;
}

// Whether folder can be installed into: a folder Windows can create, on a
// drive this computer has, with which every path of the script fits and none
// names a device or the work folder (engine/ScriptDestinations.h).
void JudgeInstallFolder(const char* folder, DestinationCheck& check) {
  static_assert(sizeof check.text >= folderProblemTextSize, "the folder's message fits");
  FolderProblemText(folder, check.text, sizeof check.text, DrivesFor(folder));
  if (check.text[0] != '\0') {
    check.usable = false;
    check.folderAtFault = true;
    return;
  }
  CheckScriptDestinations(folder, check);
}

// The folder typed or shown in the field goes to installTo only when it is
// one Windows can create; otherwise it is refused with a message naming the
// problem. On screen the page stays for a better folder; in silent mode
// nobody can give one, so the page ends without installing. The field is
// read with room to spare, so that a folder too long for installTo is
// refused rather than cut into another folder.
bool RefuseUnusableFolder(HWND dialog, const InstallState& state) {
  char typed[folderProblemTextSize];
  GetDlgItemTextA(dialog, IDC_INSTALL_TO, typed, sizeof typed);
  DestinationCheck check;
  JudgeInstallFolder(typed, check);
  if (check.usable) {
    CopyText(InstallSettings::installTo, sizeof InstallSettings::installTo, typed);
    return false;
  }
  ShowMessage(check.text, installerCaption, MB_OK | MB_ICONINFORMATION, dialog);
  if (state.command.silent || !check.folderAtFault) {
    RecordOutcome(InstallInvalidSetting);
    EndDialog(dialog, 0);
  } else {
    SetFocus(GetDlgItem(dialog, IDC_INSTALL_TO));
  }
  return true;
}

void PressMainButton(HWND dialog, InstallState& state) {
  if (RefuseUnusableFolder(dialog, state)) return;
  char caption[32];
  GetDlgItemTextA(dialog, IDOK, caption, sizeof caption);
  if (strcmp(caption, nextCaption) == 0 && !AcceptTerms(dialog, state)) return;
  state.installChosen = true;
  EndDialog(dialog, -1);
}

// Once the browser is up, select the folder it should open at (lpData, a
// path; empty selects nothing and the browser stays at its root).
int CALLBACK SelectStartFolder(HWND browser, UINT message, LPARAM, LPARAM lpData) {
  const char* start = reinterpret_cast<const char*>(lpData);
  if (message == BFFM_INITIALIZED && start != nullptr && start[0] != '\0')
    SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, lpData);
  return 0;
}

void ChooseFolder(HWND dialog) {
  // The browser opens at the folder shown in the field, or at the nearest
  // of its parents that exists.
  char shown[MAX_PATH];
  GetDlgItemTextA(dialog, IDC_INSTALL_TO, shown, sizeof shown);
  char start[MAX_PATH];
  NearestExistingFolder(shown, start);
  char displayName[MAX_PATH];
  BROWSEINFOA browse = {};
  browse.hwndOwner = dialog;
  browse.pidlRoot = nullptr;
  browse.pszDisplayName = displayName;
  browse.lpszTitle = "Select Installation Folder...";
  browse.ulFlags = 0x50;  // BIF_USENEWUI: the new dialog style with an edit box
  browse.lpfn = SelectStartFolder;
  browse.lParam = reinterpret_cast<LPARAM>(start);
  ShellItemList chosen(SHBrowseForFolderA(&browse));
  if (!chosen.Get()) return;
  // The shell gives TRUE with "::{...}" for a virtual folder such as Network
  // and FALSE for My Computer: only a text that is a file-system folder (a
  // drive or \\server\share path) is taken; otherwise the field keeps what
  // it had.
  char picked[MAX_PATH] = "";
  if (!SHGetPathFromIDListA(chosen.Get(), picked) || CheckInstallFolder(picked) != folderUsable) return;
  CopyText(InstallSettings::installTo, sizeof InstallSettings::installTo, picked);
  RefreshInstallFolder(dialog);
}

}  // namespace

void FreeSpaceText(const char* folder, char* text, size_t textSize) {
  text[0] = '\0';
  uint32_t freeKb = 0, cluster = 0;
  if (!DriveFreeSpace(folder, freeKb, cluster)) return;
  char line[64];
  snprintf(line, sizeof line, "%dMB Free Disk Space", static_cast<int>(freeKb >> 10));
  CopyText(text, textSize, line);
}

void NearestExistingFolder(const char* folder, char* start) {
  start[0] = '\0';
  char candidate[MAX_PATH];
  if (!CopyText(candidate, sizeof candidate, folder)) return;
  // Up one level at a time while the candidate still has a drive or share.
  for (;;) {
    FolderProblem problem = CheckInstallFolder(candidate);
    if (problem == folderEmpty || problem == folderNotFullPath) return;
    size_t length = strlen(candidate);
    // "C:\dir\" is looked up as "C:\dir"; a drive root keeps its backslash.
    if (length > 3 && candidate[length - 1] == '\\') {
      candidate[--length] = '\0';
      continue;
    }
    DWORD attributes = problem == folderUsable ? GetFileAttributesA(candidate)
                                               : INVALID_FILE_ATTRIBUTES;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      CopyText(start, MAX_PATH, candidate);
      return;
    }
    char* lastBackslash = strrchr(candidate, '\\');
    if (lastBackslash == nullptr || length <= 3) return;
    lastBackslash[1] = '\0';  // the parent, with its backslash
  }
}

// The free space follows the folder in the field: setting the field (here,
// or the user typing) shows the space of the drive it names, asked again
// only when the drive letter changes (not on every key: a slow drive would
// make each key wait).
void RefreshInstallFolder(HWND dialog) {
  SetDlgItemTextA(dialog, IDC_INSTALL_TO, InstallSettings::installTo);
}

static void FollowFolderField(HWND dialog, InstallState& state) {
  char typed[2];
  GetDlgItemTextA(dialog, IDC_INSTALL_TO, typed, sizeof typed);
  if (typed[0] == state.freeSpaceDrive) return;
  state.freeSpaceDrive = typed[0];
  char text[64];
  FreeSpaceText(typed, text, sizeof text);
  SetDlgItemTextA(dialog, IDC_FREE_SPACE, text);
}

INT_PTR CALLBACK ReadyDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  InstallState* state = PageState(dialog, message, lParam);
  switch (message) {
    case WM_INITDIALOG:
      OpenPage(dialog, *state);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: PressMainButton(dialog, *state); break;
        case IDCANCEL: EndDialog(dialog, 0); break;
        case IDC_CHANGE: ChooseFolder(dialog); break;
        // A template with a text in the field would change it before
        // WM_INITDIALOG, when the page has no state yet.
        case IDC_INSTALL_TO:
          if (HIWORD(wParam) == EN_CHANGE && state != nullptr) FollowFolderField(dialog, *state);
          break;
      }
      return FALSE;
    case WM_CLOSE:
      EndDialog(dialog, 0);
      return TRUE;
    case WM_DESTROY:
      // The page owns its two pictures; the static controls do not delete them.
      folderPicture.Reset(nullptr);
      readyBanner.Reset(nullptr);
      return FALSE;
  }
  return FALSE;
}

bool DecideWithoutReadyPage(const InstallState& state) {
  if (!ReadProjectAndFolder(nullptr, state)) return false;
  DestinationCheck check;
  JudgeInstallFolder(InstallSettings::installTo, check);
  if (check.usable) return true;
  ShowMessage(check.text, installerCaption, MB_OK | MB_ICONINFORMATION, nullptr);
  RecordOutcome(InstallInvalidSetting);
  return false;
}

bool RunReadyPage(InstallState& state) {
  state.installChosen = false;
  state.freeSpaceDrive = '\1';
  // The page's result says less than installChosen: -1 for the go-ahead is
  // also what a page that could not be shown returns.
  DialogBoxParamA(InstanceHandle, MAKEINTRESOURCEA(IDD_READY), nullptr, ReadyDialogProc,
                  reinterpret_cast<LPARAM>(&state));
  return state.installChosen;
}
