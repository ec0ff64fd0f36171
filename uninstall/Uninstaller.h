#pragma once
// The uninstall run: read the script copy, ask, run the uninstall actions,
// remove what the install left, then the install's own records, and say what
// happened.
#include <windows.h>

#include "uninstall/UninstallCommandLine.h"
#include "uninstall/UninstallReport.h"

// Process exit codes.
enum UninstallExitCode {
  exitRemoved = 0,     // everything named is gone
  exitDeclined = 1,    // the user answered No; nothing was touched
  exitIncomplete = 2,  // something stayed: in use until the next start, or not removable
  exitNoRecord = 3,    // script copy missing, unreadable or not a script copy; nothing touched
  exitBadCommand = 4   // no "<uninstall>" path on the command line
};
// A few words for each, for the run log.
const char* UninstallExitCodeMeaning(int exitCode);

// Asks whether to remove projectName, showing the banner copy; true for yes.
typedef bool (*ConfirmFunction)(const char* projectName, const char* bannerPath, void* context);

// Where the uninstaller runs from, for the decision whether it removes itself.
struct UninstallerPlace {
  char uninstallerPath[MAX_PATH];
  char systemDirectory[MAX_PATH];
};
void LoadUninstallerPlace(UninstallerPlace& place);

// The whole run. confirm is not called in silent mode. Messages go through
// ShowMessage with the caption "Uninstaller"; in silent mode none is shown.
int RunUninstall(const UninstallCommand& command, const UninstallerPlace& place,
                 ConfirmFunction confirm, void* context, UninstallReport& report);

extern const char* const uninstallerCaption;  // "Uninstaller"
