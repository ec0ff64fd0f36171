#pragma once
// The plain-text log of an install or uninstall run, asked for with
// <Log>"path" or /LOG=path: one line per event, each stamped with the local
// time, written as it happens so that a run that is ended from outside still
// leaves what it did. Every message of ShowMessage is logged with its answer
// and whether a box was shown. Safe from any thread; every call does nothing
// while no log is open.
#include "format/InstallExitCode.h"

// Creates (or empties) the log file and starts logging messages. False when
// the file cannot be written; no log is open then.
bool OpenRunLog(const char* path);
bool RunLogIsOpen();
// One event line, printf-style; line breaks in the text become " / ".
void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The last line, with the exit code and its meaning, then the file is closed.
void CloseRunLog(int exitCode, const char* meaning);
// A few words for each install exit code, for that last line.
const char* InstallExitCodeMeaning(int exitCode);

// One script command: begun before it runs, ended with the line of its
// result, "  <done>: <subject>" (what it did, to which expanded path) or
// "  failed: <subject>". Failed when done is null or the command stopped the
// script, and, unless done is certain, when it raised the outcome (other than
// to a restart) or answered an error or warning message while it ran.
// Returns whether it failed.
struct LoggedStep {
  int problemMessages;
  InstallExitCode outcome;
};
LoggedStep BeginLoggedStep();
bool EndLoggedStep(const LoggedStep& step, bool stoppedScript, const char* done, bool certain, const char* subject);
