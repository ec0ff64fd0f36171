#include "app/InstallMode.h"

#include <objbase.h>
#include <windows.h>

#include <stdio.h>

#include "context/Elevation.h"
#include "context/Globals.h"
#include "context/InstallCommandLine.h"
#include "context/InstallContext.h"
#include "engine/FileInstall.h"
#include "format/InstallOutcome.h"
#include "fileio/handles/Handles.h"
#include "engine/InstallSettings.h"
#include "engine/InstallState.h"
#include "format/RunLog.h"
#include "engine/UninstallRecord.h"
#include "fileio/MessageBox.h"
#include "fileio/Text.h"

#include "ui/ProgressDialog.h"
#include "ui/ReadyDialog.h"

namespace {

// ---- The wizard: ready page, then the install run ----------------------
// Called only when the context was built without corruption. The ready page
// (dialog 102) decides; a go-ahead runs the install with its progress page,
// which returns when the install is over; anything else is a declined install.
// An unattended run takes the same decisions without the pages.
void RunWizard(InstallState& state) {
  // An unattended run shows nothing, so it needs no window at all: it also
  // runs where there is no desktop to show one on (a service, a deployment
  // tool's session).
  if (state.command.unattended) {
    if (DecideWithoutReadyPage(state)) {
      LogUpgradedInstall();
      LogLine("Install folder: %s", InstallSettings::installTo);
      RunInstallWithoutPage(state);
    }
    return;
  }
  // RunReadyPage is true only for a real go-ahead: DialogBoxParamA returns -1
  // both for "Install >>" and for a page that could not be created at all.
  if (RunReadyPage(state)) {
    LogUpgradedInstall();
    LogLine("Install folder: %s", InstallSettings::installTo);
    RunInstall(state);
  } else {
    RecordOutcome(InstallDeclined);
  }
}
// -------------------------------------------------------------------------

// A refused command line: the reason and the usage line.
void RefuseCommandLine(const InstallCommand& command) {
  RecordOutcome(InstallBadCommandLine);
  char text[commandProblemLimit + 400];
  snprintf(text, sizeof text, "The command line was not understood: %s\r\n\r\n%s",
           command.problem, installUsageLine);
  ShowMessage(text, installerCaption, MB_OK | MB_ICONERROR, nullptr);
}

// /?: the switches, on standard error when there is one, and in a box, or
// for a run nobody watches, in the log as its message. Nothing else is done.
void ShowSwitches() {
  WriteToStandardError(installerCaption, installUsageLine);
  ShowMessage(installUsageLine, installerCaption, MB_OK | MB_ICONINFORMATION, nullptr);
}

// The log asked for, opened before anything else happens. False when it
// cannot be written: the run then does nothing, since whoever asked for the
// log would not learn what happened.
bool StartRunLog(const InstallCommand& command, const char* commandLine) {
  if (command.logPath[0] == '\0') return true;
  if (!OpenRunLog(command.logPath)) {
    RecordOutcome(InstallBadCommandLine);
    char text[commandPathLimit + 100];
    snprintf(text, sizeof text, "The log file '%s' cannot be written. Nothing was installed.",
             command.logPath);
    ShowMessage(text, installerCaption, MB_OK | MB_ICONERROR, nullptr);
    return false;
  }
  LogLine("Install started");
  LogLine("Command line: %s", commandLine);
  if (command.unattended) LogLine("Unattended: messages are answered without a box");
  return true;
}

void RunContextAndWizard(InstallState& state, const char* archivePath) {
  ComScope com;
  {
    bool corrupted = false;
    InstallContext context(corrupted, archivePath);
    CurrentContext = &context;
    // A corrupted install has shown its message already; nothing follows.
    if (!corrupted) {
      RunWizard(state);
    } else if (context.DamagedEntry() != nullptr) {
      // Named as file installation names a damaged entry.
      char text[messageTextSize];
      FormatOneArgument(text, sizeof text, corruptedEntryText, context.DamagedEntry());
      ShowMessage(text, installerCaption, MB_OK | MB_ICONERROR, nullptr);
    }
    // COM ends on every path, also the corrupted one, before the teardown.
    com.End();
    CurrentContext = nullptr;
  }
}

// Whether the installer's script installs for the whole machine (it has no
// "[Scope]" per-user), read from a context built for that alone, its
// messages held back: a damaged installer asks for nothing and is refused
// by this run, as before.
bool InstallsPerMachine(const char* archivePath, bool silent) {
  SetUnattendedMessages(true);
  bool perMachine = false;
  {
    bool corrupted = false;
    InstallContext context(corrupted, archivePath);
    CurrentContext = &context;
    if (!corrupted) {
      ReadScriptHeader();
      perMachine = !InstallSettings::perUser;
    }
    CurrentContext = nullptr;
  }
  SetUnattendedMessages(silent);
  return perMachine;
}

// A per-machine install that runs without elevation where Windows has it
// starts its copy elevated and ends as that copy ends (the copy writes the
// log); a declined prompt ends as declined, with nothing written. True when
// the run ended so; false when this process goes on itself (also when the
// copy could not be started at all: the install then has the rights it has).
bool RunElevatedInstead(const InstallCommand& command, const char* commandLine, const char* archivePath,
                        int& exitCode) {
  if (command.elevatedCopy || !LacksElevation() || !InstallsPerMachine(archivePath, command.silent)) return false;
  ElevatedRun run = RunElevatedCopy(commandLine + command.arguments);
  exitCode = run.declined ? InstallDeclined : static_cast<int>(run.exitCode);
  return run.started || run.declined;
}

}  // namespace

int RunInstallMode(const char* archivePath) {
  // The run's state, made afresh for each run; the command line is read
  // into it here, once, and everything after is given the state. In static
  // storage rather than on the stack: every page and step is handed this one
  // address, which the build then folds into fixed addresses.
  const char* commandLine = GetCommandLineA();
  static InstallState state;
  state = InstallState();
  const InstallCommand& command = state.command;
  bool accepted = ParseInstallCommandLine(commandLine, state.command);
  // A silent run that cannot start (its line refused, its log not writable)
  // says why without a box as well: whoever started it silently is not
  // waiting to click one.
  SetUnattendedMessages(command.silent);
  int exitCode = 0;
  if (accepted && !command.help && RunElevatedInstead(command, commandLine, archivePath, exitCode)) return exitCode;
  if (!StartRunLog(command, commandLine)) return CurrentOutcome();
  if (command.help) {
    ShowSwitches();
  } else if (!accepted) {
    RefuseCommandLine(command);
  } else {
    SetUnattendedMessages(command.unattended);
    RunContextAndWizard(state, archivePath);
  }
  // The process exit code: what became of the install.
  exitCode = CurrentOutcome();
  CloseRunLog(exitCode, InstallExitCodeMeaning(exitCode));
  return exitCode;
}
