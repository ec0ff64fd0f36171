#pragma once
// The terms page (dialog 103): shows setup.lic; "Install >>" accepts.
#include <windows.h>

INT_PTR CALLBACK TermsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
