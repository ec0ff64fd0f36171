// TarvoUninstall.exe: removes a product installed by TarvoSetup.exe. Started
// by the registered command line "\"<this program>\" <uninstall><script copy>",
// optionally with "<Silent>".
#include <windows.h>

#include "fileio/handles/Handles.h"
#include "fileio/MessageBox.h"
#include "fileio/SystemLibrary.h"
#include "uninstall/ConfirmPage.h"
#include "uninstall/Uninstaller.h"

namespace {

// Silent mode shows nothing: messages of the layers below are answered as a
// person who wants nothing more done would answer them.
int AnswerSilently(const char*, const char*, UINT style, HWND, void*) {
  switch (style & MB_TYPEMASK) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
      return IDNO;
    case MB_RETRYCANCEL:
    case MB_OKCANCEL:
      return IDCANCEL;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
  }
  return IDOK;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  RestrictLibrarySearch();
  UninstallerPlace place;
  LoadUninstallerPlace(place);
  // Not the install folder: a folder that is a process's current directory
  // cannot be removed.
  SetCurrentDirectoryA(place.systemDirectory);

  UninstallCommand command;
  if (!ParseUninstallCommand(GetCommandLineA(), command)) {
    if (!command.silent) {
      ShowMessage("Start the uninstaller from the list of installed programs: its command line "
                  "names the product's uninstall information after <uninstall>.",
                  uninstallerCaption, MB_OK | MB_ICONERROR, nullptr);
    }
    return exitBadCommand;
  }
  if (command.silent) SetMessageRecorder(AnswerSilently, nullptr);
  // Shell opens of uninstall actions may need COM on this thread.
  ComScope com;
  UninstallReport report;
  return RunUninstall(command, place, ConfirmRemoval, nullptr, report);
}
