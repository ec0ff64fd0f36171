// The terms page: shows setup.lic as it is; "Install >>" accepts the terms.
#include "ui/TermsDialog.h"

#include <stdlib.h>

#include "context/Globals.h"
#include "context/InstallContext.h"
#include "engine/InstallSettings.h"
#include "engine/InstallState.h"
#include "fileio/DiskFile.h"
#include "ui/BannerImage.h"
#include "ui/PageLook.h"
#include "ui/ProgressDialog.h"
#include "context/WorkFiles.h"
#include "ui/resource.h"
#include "format/ScriptFormat.h"
#include "fileio/MessageBox.h"

namespace {

PageBitmap termsBanner;

// The whole of setup.lic into the text box; bytes after a NUL do not show.
void ShowTermsText(HWND dialog) {
  char path[MAX_PATH];
  if (!WorkFilePath(termsFileName, path)) return;
  DiskFile terms;
  if (!terms.Open(path, GENERIC_READ, OPEN_EXISTING, false, true)) return;
  DWORD size = static_cast<DWORD>(terms.Size());
  if (size == 0xFFFFFFFFu) return;
  char* text = static_cast<char*>(malloc(size + 1));
  if (!text) return;
  DWORD got = terms.Read(text, size, AtStart);
  text[got] = '\0';
  SetDlgItemTextA(dialog, IDC_TERMS_TEXT, text);
  free(text);
}

void OpenPage(HWND dialog) {
  ShowTermsText(dialog);
  char path[MAX_PATH];
  if (WorkFilePath(bannerFileName, path)) ShowPicture(dialog, IDC_BANNER, termsBanner, path, 0, false);
  ShowPageTitle(dialog, "", InstallSettings::projectName, " Installation");
}

}  // namespace

INT_PTR CALLBACK TermsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  InstallState* state = PageState(dialog, message, lParam);
  switch (message) {
    case WM_INITDIALOG:
      OpenPage(dialog);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        state->termsAccepted = true;
        EndDialog(dialog, -1);
      } else if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
      }
      return FALSE;
    case WM_CLOSE:
      EndDialog(dialog, 0);
      return TRUE;
    case WM_DESTROY:
      termsBanner.Reset(nullptr);
      return FALSE;
  }
  return FALSE;
}
