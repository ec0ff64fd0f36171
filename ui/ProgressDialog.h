#pragma once
// The progress page (dialog 101) and RunInstall, which starts the install
// worker, shows the page until the install is over, then writes the uninstall
// record or reports the cancellation, and waits for the worker to end.
#include <windows.h>

struct InstallState;

// lParam of WM_INITDIALOG: the run's InstallState.
INT_PTR CALLBACK ProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The install of an unattended run, without a page: the script runs on this
// thread, then the uninstall record is written and a needed restart noted
// (to the run's message policy), as the progress page's end does. Nothing
// can cancel it.
void RunInstallWithoutPage(InstallState& state);

// Returns when the install is over and the worker has finished. A progress
// page that cannot be created counts as a failed install: the worker is told
// to stop and no uninstall record is written.
void RunInstall(InstallState& state);

// The action line for an action text and the file counter: "%s, File %d of %d"
// when the text contains "Installing" and fileCount is not 0 (position then
// receives fileIndex * 100 / fileCount and the result is true), else the text
// unchanged (position untouched, result false). line holds lineSize bytes.
bool FormatActionLine(const char* actionText, int fileIndex, int fileCount, char* line,
                      size_t lineSize, int* position);

// Buffer size: an action text of up to 260 characters plus the fixed texts
// put around it.
const size_t actionLineSize = 261 + 64;
