#pragma once
// Elevation where Windows has it (the NT family from Vista on): the programs
// ask for no rights in their manifest, and a run that needs an
// administrator's rights but lacks them starts its own program again through
// the "runas" verb, which shows the system's prompt, and waits for that copy.
// The copy's command line is this run's with elevatedSwitch put first, so a
// trailing /D= folder stays last, and the copy never asks again.
#include <windows.h>

// True when this process runs without elevation on a Windows that has it.
// False where there is none (the 95 family, Windows before Vista, whose
// tokens know no elevation) and when it is elevated already.
bool LacksElevation();

struct ElevatedRun {
  bool started;    // the copy ran; exitCode is its exit code
  bool declined;   // the prompt was declined: nothing ran
  DWORD exitCode;
};

// Starts this program elevated with elevatedSwitch and then arguments (the
// text behind the program path of this run's command line), in the current
// folder, and waits for it to end. Neither started nor declined: it could not
// be started at all.
ElevatedRun RunElevatedCopy(const char* arguments);
