#include "format/InstallOutcome.h"

#include <windows.h>

namespace {

volatile LONG recordedOutcome = InstallCompleted;

int Seriousness(LONG outcome) {
  switch (outcome) {
    case InstallCompleted: return 0;
    case InstallRestartNeeded: return 1;
    // A missing record outweighs a pending restart: the restart is still
    // asked for, and the log says both.
    case InstallCompletedWithoutRecord: return 2;
    case InstallDeclined: return 3;
    case InstallCancelled: return 4;
    case InstallIncomplete: return 5;
    case InstallCorrupted: return 6;
    case InstallInvalidSetting: return 7;
    case InstallBadCommandLine: return 8;
    case InstallNeeds64BitWindows: return 9;
  }
  return 5;  // an unknown value counts as incomplete
}

}  // namespace

void RecordOutcome(InstallExitCode outcome) {
  // Compare-and-swap until the stored value is at least as serious.
  for (;;) {
    LONG seen = recordedOutcome;
    if (Seriousness(seen) >= Seriousness(outcome)) return;
    if (InterlockedCompareExchange(&recordedOutcome, outcome, seen) == seen) return;
  }
}

InstallExitCode CurrentOutcome() {
  return static_cast<InstallExitCode>(InterlockedCompareExchange(&recordedOutcome, 0, 0));
}

bool OutcomeIsSuccess(InstallExitCode outcome) {
  return outcome == InstallCompleted || outcome == InstallRestartNeeded ||
         outcome == InstallCompletedWithoutRecord;
}

void ResetOutcome() { InterlockedExchange(&recordedOutcome, InstallCompleted); }
