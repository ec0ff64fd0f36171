#pragma once
// The ready-to-install page (dialog 102): project name, install folder with
// its free space, the folder browser and the way to the terms page.
#include <windows.h>

struct InstallState;

// lParam of WM_INITDIALOG: the run's InstallState.
INT_PTR CALLBACK ReadyDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Shows the ready page modally with no owner. True only when the page ended
// with the go-ahead to install (the user's, or the one "<Silent>" posts); a
// page that could not be shown at all (DialogBoxParamA returning -1 with no
// go-ahead given, e.g. no display or a missing template) is not a go-ahead.
bool RunReadyPage(InstallState& state);

// The ready page's decisions for an unattended run, which shows no page:
// the same project name and folder (state's command line included), checked
// as the main button checks them.
// True for the go-ahead; a refused name or folder has said why (to the run's
// message policy) and recorded exit code 6.
bool DecideWithoutReadyPage(const InstallState& state);

// Reads the header of the running install's setup.dat into InstallSettings
// (project name, proposed folder expanded, architecture, scope), as the page
// does when it opens. True when [LocateInstall] found an existing shortcut.
bool ReadScriptHeader();

// Shows installTo in the edit control and the free space of its drive.
void RefreshInstallFolder(HWND dialog);

// Where the folder browser opens for folder: the folder itself when it is an
// existing directory, else the nearest of its parents that is one; empty
// when none is (no drive or share, or nothing of it exists). start holds
// MAX_PATH bytes.
void NearestExistingFolder(const char* folder, char* start);

// "%dMB Free Disk Space" for the drive of folder's first character, or empty
// text when the free space cannot be had. text holds textSize bytes.
void FreeSpaceText(const char* folder, char* text, size_t textSize);
