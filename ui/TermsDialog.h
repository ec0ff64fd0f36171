#pragma once
// The terms page (dialog 103): shows setup.lic; "Install >>" accepts.
#include <windows.h>

INT_PTR CALLBACK TermsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Set when the page ended with "Install >>"; cleared when it opens. Tells
// that -1 from DialogBoxParamA was the user's acceptance and not a page that
// could not be shown.
bool& TermsAccepted();
