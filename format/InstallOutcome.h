#pragma once
// What became of the running install, kept for the whole process: the
// context, the worker and the pages record into it, and install mode returns
// it as the process exit code. Safe to call from any thread.
#include "format/InstallExitCode.h"

// Keeps the more serious of the outcome recorded so far and this one. From
// least to most serious: completed, restart needed, completed without an
// uninstall record, declined, cancelled, incomplete, corrupted, invalid
// setting, bad command line.
void RecordOutcome(InstallExitCode outcome);

// The most serious outcome recorded; InstallCompleted when none was.
InstallExitCode CurrentOutcome();

// True when the outcome is a success: every command completed (a restart
// pending or the uninstall record missing included).
bool OutcomeIsSuccess(InstallExitCode outcome);

// Back to InstallCompleted (a new install in the same process, or a test).
void ResetOutcome();
