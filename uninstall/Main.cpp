// TarvoUninstall.exe: removes a product installed by TarvoSetup.exe. Started
// by the registered command line "\"<this program>\" <uninstall><script copy>",
// optionally with "<Silent>", "<Unattended>" and <Log>"path"; during an
// upgrade by the installer with "<earlier>" before the record it replaces.
#include <windows.h>

#include "context/Elevation.h"
#include "format/RunLog.h"
#include "fileio/handles/Handles.h"
#include "fileio/MessageBox.h"
#include "fileio/SystemLibrary.h"
#include "uninstall/ConfirmPage.h"
#include "uninstall/EarlierRecord.h"
#include "uninstall/UninstallScript.h"
#include "uninstall/Uninstaller.h"

namespace {

// A script copy that cannot be read is told about by the run itself.
bool IsPerUserRecord(const char* scriptCopy) {
  UninstallScript script;
  return !script.Read(scriptCopy) || script.perUser;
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
  bool parsed = ParseUninstallCommand(GetCommandLineA(), command);
  // Silent mode shows nothing: messages of the layers below are answered as
  // a person who wants nothing more done would answer them.
  SetUnattendedMessages(command.silent);
  // A per-machine product's files and key need an administrator's rights:
  // without elevation, the uninstaller's copy runs elevated (and writes the
  // log), and this run ends as it ends. A per-user product's are the user's own.
  if (parsed && !command.elevatedCopy && LacksElevation() && !IsPerUserRecord(command.scriptCopy)) {
    ElevatedRun run = RunElevatedCopy(GetCommandLineA() + command.arguments);
    if (run.declined) return exitDeclined;
    if (run.started) return static_cast<int>(run.exitCode);
  }
  if (command.logPath[0] != '\0' && OpenRunLog(command.logPath)) {
    LogLine("Uninstall started");
    LogLine("Command line: %s", GetCommandLineA());
  }
  int exitCode = exitBadCommand;
  if (parsed && command.keepEarlier) {
    // Started by an installer during an upgrade: nothing is removed.
    exitCode = KeepEarlierRecord(command.scriptCopy) ? exitRemoved : exitIncomplete;
    LogLine("Earlier record %s: %s", command.scriptCopy, exitCode == exitRemoved ? "kept" : "not kept");
  } else if (!parsed) {
    ShowMessage("Start the uninstaller from the list of installed programs: its command line "
                "names the product's uninstall information after <uninstall>.",
                uninstallerCaption, MB_OK | MB_ICONERROR, nullptr);
  } else {
    // Shell opens of uninstall actions may need COM on this thread.
    ComScope com;
    UninstallReport report;
    exitCode = RunUninstall(command, place, ConfirmRemoval, nullptr, report);
  }
  CloseRunLog(exitCode, UninstallExitCodeMeaning(exitCode));
  return exitCode;
}
