#include "uninstall/ConfirmPage.h"

#include <string.h>

#include "fileio/Text.h"
#include "ui/BannerImage.h"
#include "uninstall/resource.h"
#include "fileio/MessageBox.h"

namespace {

struct PageArguments {
  const char* projectName;
  const char* bannerPath;
  PageBitmap banner;
};

// Puts the question and the buttons below the banner and sizes the page to
// the wider of the banner and the page's own layout.
void LayOutBelowBanner(HWND page, HBITMAP banner) {
  int bannerWidth = 0;
  int bannerHeight = 0;
  BITMAP info;
  if (banner != nullptr && GetObjectA(banner, sizeof info, &info) == sizeof info) {
    bannerWidth = info.bmWidth;
    bannerHeight = info.bmHeight;
  }
  RECT units = {10, 10, 200, 24};  // margin, margin, least text width, text height
  MapDialogRect(page, &units);
  RECT button = {50, 14, 6, 0};    // button width, height, gap
  MapDialogRect(page, &button);
  int margin = units.left;
  // The page is as wide as the banner, as the installer's pages are; a page
  // without a banner (or with a narrow one) keeps a width of its own.
  int least = units.right + 2 * margin;
  int width = bannerWidth > least ? bannerWidth : least;
  int textTop = bannerHeight + margin;
  MoveWindow(GetDlgItem(page, IDC_UNINSTALL_QUESTION), margin, textTop, width - 2 * margin,
             units.bottom, FALSE);
  int buttonTop = textTop + units.bottom + margin;
  int noLeft = width - margin - button.left;
  MoveWindow(GetDlgItem(page, IDNO), noLeft, buttonTop, button.left, button.top, FALSE);
  MoveWindow(GetDlgItem(page, IDYES), noLeft - button.right - button.left, buttonTop, button.left,
             button.top, FALSE);
  RECT frame = {0, 0, width, buttonTop + button.top + margin};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongA(page, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongA(page, GWL_EXSTYLE)));
  int frameWidth = frame.right - frame.left;
  int frameHeight = frame.bottom - frame.top;
  int left = (GetSystemMetrics(SM_CXSCREEN) - frameWidth) / 2;
  int top = (GetSystemMetrics(SM_CYSCREEN) - frameHeight) / 2;
  SetWindowPos(page, nullptr, left, top, frameWidth, frameHeight, SWP_NOZORDER);
}

void InitPage(HWND page, PageArguments& arguments) {
  char text[messageTextSize];
  if (CopyText(text, sizeof text, "Uninstall ") && AppendText(text, sizeof text, arguments.projectName)) {
    SetWindowTextA(page, text);
  }
  ConfirmQuestion(arguments.projectName, text, sizeof text);
  SetDlgItemTextA(page, IDC_UNINSTALL_QUESTION, text);
  if (arguments.bannerPath != nullptr && arguments.bannerPath[0] != '\0') {
    BannerImage picture(arguments.bannerPath, 0, nullptr, false);
    arguments.banner.Reset(picture.bitmap);
    SendDlgItemMessageA(page, IDC_UNINSTALL_BANNER, STM_SETIMAGE, IMAGE_BITMAP,
                        reinterpret_cast<LPARAM>(picture.bitmap));
  }
  LayOutBelowBanner(page, arguments.banner.Get());
  SetForegroundWindow(page);
}

INT_PTR CALLBACK ConfirmPageProcedure(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      InitPage(page, *reinterpret_cast<PageArguments*>(lParam));
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDYES:
          EndDialog(page, IDYES);
          return TRUE;
        case IDNO:
        case IDCANCEL:
          EndDialog(page, IDNO);
          return TRUE;
      }
      break;
    case WM_CLOSE:
      EndDialog(page, IDNO);
      return TRUE;
  }
  return FALSE;
}

}  // namespace

void ConfirmQuestion(const char* projectName, char* text, size_t textSize) {
  if (!CopyText(text, textSize, "Remove ") || !AppendText(text, textSize, projectName) ||
      !AppendText(text, textSize, " and all of its components?")) {
    CopyText(text, textSize, "Remove the product and all of its components?");
  }
}

bool ConfirmRemoval(const char* projectName, const char* bannerPath, void* context) {
  PageArguments arguments = {projectName, bannerPath, {}};
  INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_UNINSTALL_CONFIRM),
                                   nullptr, ConfirmPageProcedure,
                                   reinterpret_cast<LPARAM>(&arguments));
  return result == IDYES;
}
