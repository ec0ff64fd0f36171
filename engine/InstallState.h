#pragma once
// The state of one install run, in one record: install mode makes it before
// anything else, reads the command line into it once, and passes it down to
// the pages and the install. No layer reads any of it from a global:
// whoever needs a part of it is handed it by its caller (the pages get the
// record as the lParam of their WM_INITDIALOG).
#include "context/InstallCommandLine.h"

// The progress page and the end of the install. Each is cleared where its
// part of the run starts.
struct ProgressPageFlags {
  // The page's WM_INITDIALOG ran: the page really was on screen.
  bool pageOpened;
  // The finished state has been shown: the finish step runs once and Cancel
  // then closes the page without a question.
  bool finishShown;
  // The finished state was shown, and the restart question and the silent
  // close are still to come: they wait for a question the user has open.
  bool endStepsLeft;
  // An end heard before the page was on screen: the timer ticks quickly
  // until it is.
  bool tickingSoon;
  // The uninstall record has been written: when the finished state is shown
  // (before a restart is offered), or after the page for a stopped install.
  bool recordWritten;
  // Finish was pressed with "Start <project> now" checked: the program of
  // "[LaunchWhenDone]" starts once the install is over.
  bool launchChosen;
};

struct InstallState {
  // What the pages chose. A page ends "Install" with -1, which is also what
  // DialogBoxParamA returns for a page that could not be shown at all; the
  // choice itself is told here, cleared before each page runs, so that a
  // page that never opened chose nothing.
  bool installChosen;  // the ready page ended with the go-ahead
  bool termsAccepted;  // the terms page ended with "Install >>"
  // The first character of the folder whose drive's free space the ready
  // page shows ('\1' when it shows none yet); set afresh for each page.
  char freeSpaceDrive;
  ProgressPageFlags progress;
  // The command line as read once at start (context/InstallCommandLine.h):
  // <Silent>, <Unattended>, the log, the install folder given there. Last,
  // so that the flags above lie near the record's start.
  InstallCommand command;
};
