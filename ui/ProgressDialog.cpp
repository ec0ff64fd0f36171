// The progress page and RunInstall. The page never talks to the worker: it
// polls ProgressState on a 100 ms timer and sends a cancellation back through
// the state's flag. The one word from the worker is the end: a posted
// finishedMessage makes the page show it at once instead of at the next tick.
#include "ui/ProgressDialog.h"

#include <commctrl.h>
#include <stdio.h>
#include <string.h>

#include "context/Globals.h"
#include "context/InstallContext.h"
#include "format/InstallOutcome.h"
#include "engine/InstallScript.h"
#include "engine/InstallSettings.h"
#include "engine/InstallState.h"
#include "engine/PathMacros.h"
#include "engine/ProgressState.h"
#include "engine/Shortcuts.h"
#include "engine/UninstallRecord.h"
#include "format/RunLog.h"
#include "fileio/MessageBox.h"
#include "fileio/SystemLibrary.h"
#include "fileio/Text.h"
#include "ui/BannerImage.h"
#include "ui/PageLook.h"
#include "context/WorkFiles.h"
#include "ui/resource.h"
#include "format/ScriptFormat.h"

namespace {

const char finishedText[] = "Finished Installation";
const char incompleteText[] = "Installation incomplete.";
// The restart question and notice share their first sentence.
const char restartNeeded[] = "Your computer must be restarted inorder to finalize installation.\r\n\r\n";
const char restartQuestion[] = "Restart Now?";
const char restartNotice[] = "After Installation has finished Restart your Computer.";

void WriteRecordOnce(ProgressPageFlags& flags) {
  if (flags.recordWritten) return;
  flags.recordWritten = true;
  WriteUninstallRecord();
}

// The page's one timer: every 100 ms, or every 10 ms while an end heard
// before the page was on screen waits for it to be.
const UINT_PTR tickTimer = 0;
const UINT tickMilliseconds = 100;
const UINT soonMilliseconds = 10;

// A dialog appears only once its first messages are handled; the end (and a
// restart question) is shown on a page that is on screen, never before it.
bool OnScreen(HWND dialog) { return (GetWindowLongA(dialog, GWL_STYLE) & WS_VISIBLE) != 0; }

PageBitmap progressBanner;

void OpenPage(HWND dialog, ProgressPageFlags& flags) {
  flags.finishShown = false;
  flags.pageOpened = true;
  ShowPageTitle(dialog, "Installing ", InstallSettings::projectName, "");
  SetDlgItemTextA(dialog, IDC_ACTION_LINE, "");
  char path[MAX_PATH];
  if (WorkFilePath(bannerFileName, path)) ShowPicture(dialog, IDC_BANNER, progressBanner, path, 0, false);
  flags.tickingSoon = false;
  SetTimer(dialog, tickTimer, tickMilliseconds, nullptr);
  ProgressState::WatchForFinish(dialog);  // and owns the worker's boxes from now on
}

void AskForRestart(HWND page, const InstallState& state) {
  bool silent = state.command.silent;
  char text[sizeof restartNeeded + sizeof restartNotice];
  CopyText(text, sizeof text, restartNeeded);
  AppendText(text, sizeof text, silent ? restartNotice : restartQuestion);
  // The silent notice has only OK, so it never answers IDYES.
  if (ShowMessage(text, installerCaption, silent ? MB_OK | MB_ICONINFORMATION : MB_YESNO | MB_ICONQUESTION,
                  page) == IDYES)
    RestartWindows(EWX_REBOOT);
}

// The restart question and the silent close, left by the finished state;
// they wait for a question the user has open (Cancel pressed just before
// the end).
void TakeEndSteps(HWND dialog, InstallState& state) {
  if (!state.progress.endStepsLeft || !ProgressState::TakePromptTurn()) return;
  state.progress.endStepsLeft = false;
  if (InstallSettings::restartNeeded) AskForRestart(dialog, state);
  ProgressState::EndPrompt();
  if (state.command.silent) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

// The bar at the file the install stopped at. No tick may have shown that
// file: the worker starts before the page opens, can stop at once, and then
// writes "Registering Dlls" over the file's action text.
void ShowStoppedAt(HWND dialog) {
  ProgressLock lock;
  if (ProgressState::fileCount != 0)
    SendDlgItemMessageA(dialog, IDC_PROGRESS_BAR, PBM_SETPOS,
                        ProgressState::fileIndex * 100 / ProgressState::fileCount, 0);
}

// "Start <project> now", checked, on the finished page of a completed
// install whose script names a program to start, when someone is there to
// choose: never in a silent run, which closes the page by itself, and not
// when a restart is still to replace files.
void OfferLaunch(HWND dialog, bool silent) {
  if (InstallSettings::launchFile[0] == '\0' || silent || InstallSettings::restartNeeded) return;
  SetFittedText(dialog, IDC_LAUNCH_NOW, "Start ", InstallSettings::projectName, " now");
  SendDlgItemMessageA(dialog, IDC_LAUNCH_NOW, BM_SETCHECK, BST_CHECKED, 0);
  ShowWindow(GetDlgItem(dialog, IDC_LAUNCH_NOW), SW_SHOW);
}

// The finished state, shown once. finishShown is set first: the message boxes
// below run nested message loops in which the timer keeps ticking. Only an
// install whose every command completed shows a full bar and "Finished
// Installation"; any other ends with its own line and the bar where it
// stopped, so that a failure never looks like success.
void ShowFinished(HWND dialog, InstallState& state) {
  ProgressPageFlags& flags = state.progress;
  flags.finishShown = true;
  // The record is complete before the page says so, and before a restart
  // can begin.
  WriteRecordOnce(flags);
  bool completed = OutcomeIsSuccess(CurrentOutcome());
  SetDlgItemTextA(dialog, IDCANCEL, "Finish");
  if (completed) {
    SendDlgItemMessageA(dialog, IDC_PROGRESS_BAR, PBM_SETPOS, 100, 0);
    OfferLaunch(dialog, state.command.silent);
  } else {
    ShowStoppedAt(dialog);
  }
  ProgressState::changed = false;  // the worker writes nothing after finished
  SetDlgItemTextA(dialog, IDC_ACTION_LINE, completed ? finishedText : incompleteText);
  SetForegroundWindow(dialog);
  // Finish becomes the default button as well as the focus: Enter finishes.
  SendMessageA(dialog, DM_SETDEFID, IDCANCEL, 0);
  SetFocus(GetDlgItem(dialog, IDCANCEL));
  MessageBeep(MB_OK);
  FlashWindow(dialog, FALSE);
  flags.endStepsLeft = true;  // taken by the same tick
}

// One locked refresh of the action line and the bar, only when the worker
// flagged a change.
void ShowProgress(HWND dialog) {
  ProgressLock lock;
  if (ProgressState::changed) {
    ProgressState::changed = false;
    char line[actionLineSize];
    int position = 0;
    bool counted = FormatActionLine(ProgressState::actionText, ProgressState::fileIndex,
                                    ProgressState::fileCount, line, sizeof line, &position);
    if (counted) SendDlgItemMessageA(dialog, IDC_PROGRESS_BAR, PBM_SETPOS, position, 0);
    // The line is the action text and its counter; a text too long for the
    // line is shortened, the counter always shows.
    const char* counter = counted ? line + strlen(ProgressState::actionText) : "";
    SetFittedText(dialog, IDC_ACTION_LINE, "", ProgressState::actionText, counter);
  }
}

void Tick(HWND dialog, InstallState& state) {
  if (!state.progress.finishShown && ProgressState::IsFinished() && OnScreen(dialog))
    ShowFinished(dialog, state);
  TakeEndSteps(dialog, state);
  ShowProgress(dialog);
}

// Cancel, Esc and the close box. True when the page ended as Finish. While
// a message box is open (the worker's, owned by the page, or the restart
// question) they do nothing: one prompt at a time.
bool CancelOrFinish(HWND dialog, ProgressPageFlags& flags) {
  if (!ProgressState::TakePromptTurn()) return false;
  bool finish = flags.finishShown;
  bool end = finish || ShowMessage("Cancel Installation?", installerCaption,
                                   MB_YESNO | MB_ICONQUESTION, dialog) == IDYES;
  // Before the turn is given back, so that no worker box opens after Yes.
  if (end && !finish) ProgressState::RequestCancel();
  // The box is checked only where it was offered.
  flags.launchChosen = finish && SendDlgItemMessageA(dialog, IDC_LAUNCH_NOW, BM_GETCHECK, 0, 0) == BST_CHECKED;
  ProgressState::EndPrompt();
  if (end) EndDialog(dialog, 0);
  return finish;
}

// The progress bar is a common control: its window class must be registered
// before dialog 101 is created.
void RegisterProgressBarClass() {
  INITCOMMONCONTROLSEX controls;
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_PROGRESS_CLASS;
  SystemInitCommonControlsEx(&controls);
}

}  // namespace

bool FormatActionLine(const char* actionText, int fileIndex, int fileCount, char* line,
                      size_t lineSize, int* position) {
  if (strstr(actionText, "Installing") && fileCount != 0) {
    int written = snprintf(line, lineSize, "%s, File %d of %d", actionText, fileIndex, fileCount);
    if (written >= 0 && static_cast<size_t>(written) < lineSize) {
      *position = fileIndex * 100 / fileCount;
      return true;
    }
  }
  if (!CopyText(line, lineSize, actionText)) line[0] = '\0';
  return false;
}

INT_PTR CALLBACK ProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  InstallState* state = PageState(dialog, message, lParam);
  switch (message) {
    case WM_INITDIALOG:
      OpenPage(dialog, state->progress);
      return TRUE;
    case WM_TIMER:
      if (state->progress.tickingSoon && OnScreen(dialog)) {
        state->progress.tickingSoon = false;
        SetTimer(dialog, tickTimer, tickMilliseconds, nullptr);
      }
      Tick(dialog, *state);
      return FALSE;
    case finishedMessage:
      if (OnScreen(dialog)) {
        Tick(dialog, *state);
      } else {
        // Heard before the page is on screen: ticks come quickly until it is.
        state->progress.tickingSoon = true;
        SetTimer(dialog, tickTimer, soonMilliseconds, nullptr);
      }
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) return CancelOrFinish(dialog, state->progress) ? TRUE : FALSE;
      return FALSE;
    case WM_CLOSE:
      CancelOrFinish(dialog, state->progress);
      return TRUE;
    case WM_DESTROY:
      ProgressState::WatchForFinish(nullptr);
      progressBanner.Reset(nullptr);
      return FALSE;
  }
  return FALSE;
}

void RunInstallWithoutPage(InstallState& state) {
  state.progress.recordWritten = false;
  RunInstallScript(nullptr);
  WriteRecordOnce(state.progress);
  if (InstallSettings::restartNeeded) AskForRestart(nullptr, state);
}

void RunInstall(InstallState& state) {
  RegisterProgressBarClass();
  ProgressPageFlags& flags = state.progress;
  flags.recordWritten = false;
  flags.endStepsLeft = false;
  flags.launchChosen = false;
  ProgressState::GuardWorkerPrompts(true);
  StartInstallWorker();
  flags.pageOpened = false;
  DialogBoxParamA(InstanceHandle, MAKEINTRESOURCEA(IDD_PROGRESS), nullptr, ProgressDialogProc,
                  reinterpret_cast<LPARAM>(&state));
  if (!flags.pageOpened) {
    // Nobody saw or finished this install.
    RecordOutcome(InstallIncomplete);
    ShowMessage("The installation could not be shown and is incomplete.", installerCaption,
                MB_OK | MB_ICONERROR, nullptr);
  } else if (ProgressState::IsCancelRequested()) {
    RecordOutcome(InstallCancelled);
    ShowMessage("Installation was cancelled and is incomplete.", installerCaption,
                MB_OK | MB_ICONINFORMATION, nullptr);
  }
  // A stopped install ends after the command the worker is in; its record
  // then names only what was put in place before (nothing when nothing was).
  ProgressState::RequestCancel();
  while (!ProgressState::IsFinished()) Sleep(100);
  ProgressState::GuardWorkerPrompts(false);
  WriteRecordOnce(flags);
  // Started once everything is in place; the installer ends without
  // waiting for it.
  if (!flags.launchChosen) return;
  // Expanded first, so that the log names the path before anything the
  // launch reports; a path that does not expand is the launch's to report.
  static_cast<void>(ExpandPathMacros(InstallSettings::launchFile));
  LogLine("After Finish: starting %s", InstallSettings::launchFile);
  LaunchFile(InstallSettings::launchFile, InstallSettings::launchArguments, false);
}
