// The pages' icon and fitted texts.
#include "ui/PageLook.h"

#include <stdio.h>
#include <string.h>

#include "context/Globals.h"
#include "ui/resource.h"

InstallState* PageState(HWND page, UINT message, LPARAM lParam) {
  if (message == WM_INITDIALOG) SetWindowLongA(page, DWL_USER, lParam);
  return reinterpret_cast<InstallState*>(GetWindowLongA(page, DWL_USER));
}

void ShowPageTitle(HWND page, const char* head, const char* name, const char* tail) {
  char caption[261 + 32];
  snprintf(caption, sizeof caption, "%s%s%s", head, name, tail);
  SetWindowTextA(page, caption);
  // The large icon at the system's size; the system makes the small one
  // from it where it needs one. Without one (no icon resource) the page
  // keeps the system's.
  SendMessageA(page, WM_SETICON, ICON_BIG,
               reinterpret_cast<LPARAM>(LoadImageA(InstanceHandle, MAKEINTRESOURCEA(IDI_PROGRAM), IMAGE_ICON, 0, 0,
                                                   LR_DEFAULTSIZE)));
}

void SetFittedText(HWND dialog, int id, const char* head, const char* name, const char* tail) {
  // A project name and an action text are up to 260 characters each.
  char text[600];
  HWND control = GetDlgItem(dialog, id);
  RECT client;
  GetClientRect(control, &client);
  // A common device context: its attributes, the font selected here
  // included, are set afresh by the next GetDC, so nothing is put back.
  HDC dc = GetDC(control);
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0)));
  // The longest start of name with which the text, word-wrapped as a static
  // control draws it, fits the control; one character less at a time.
  int whole = static_cast<int>(strlen(name));
  for (int length = whole;; length--) {
    // Always fits: head and tail are short texts of the pages.
    snprintf(text, sizeof text, "%s%.*s%s%s", head, length, name, length < whole ? "..." : "", tail);
    RECT needed = client;
    DrawTextA(dc, text, -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
    if (length == 0 || (needed.right <= client.right && needed.bottom <= client.bottom)) break;
  }
  ReleaseDC(control, dc);
  SetWindowTextA(control, text);
}
