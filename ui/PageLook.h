#pragma once
// What every wizard page shows beside its controls: the program's icon on
// its window, and texts fitted to their controls so that their essential
// part is never cut off; and the run's state, which every page is given.
#include <windows.h>

struct InstallState;

// The InstallState a page was given as the lParam of its WM_INITDIALOG, kept
// with its window (DWL_USER) from then on: for WM_INITDIALOG it is stored and
// returned, for later messages read back. Null before WM_INITDIALOG.
InstallState* PageState(HWND page, UINT message, LPARAM lParam);

// The page's window caption, head + name + tail (name is the project name,
// up to 260 characters; head and tail are short texts of the pages), and
// the installer's own icon (IDI_PROGRAM, which a branded installer
// carries) on the window at the system's large icon size; the system's
// icon stays when the program has none.
void ShowPageTitle(HWND page, const char* head, const char* name, const char* tail);

// Sets control id of dialog to head + name + tail. When that does not fit
// the control (wrapped within its width, as a static text draws it), name is
// cut short and ends with "...", as much of it kept as fits; head and tail
// always stay whole.
void SetFittedText(HWND dialog, int id, const char* head, const char* name, const char* tail);

