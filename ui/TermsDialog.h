#pragma once
// The terms page (dialog 103): shows setup.lic; "Install >>" accepts.
#include <windows.h>

// lParam of WM_INITDIALOG: the run's InstallState, whose termsAccepted the
// page sets when it ends with "Install >>" (result -1, which is also what
// DialogBoxParamA returns for a page that could not be shown).
INT_PTR CALLBACK TermsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
