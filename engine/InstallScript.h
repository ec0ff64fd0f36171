#pragma once
// The install script (setup.dat in the work directory) and the worker thread
// that executes its commands.
//
// The commands and their lines are those of format/ScriptFormat.h.
#include <windows.h>

struct InstallWorker;
typedef void (*InstallRoutine)(InstallWorker* worker);

// A thread object, created on the heap and kept until the process ends.
struct InstallWorker {
  HANDLE thread;          // created running with default security and stack
  InstallRoutine routine; // called with this object as its argument
};

// Creates the worker whose routine is RunInstallScript, and returns at once.
// When no thread (or no worker object) can be had, the script runs to its
// end on the calling thread instead, so the install still ends with
// ProgressState::finished set.
void StartInstallWorker();

// Starts worker's routine on a new thread with the given stack size (0 for
// the default). If the thread cannot be created, the routine runs at once on
// the calling thread; false then. The install's end is seen through
// ProgressState::finished, never through the thread.
bool StartWorkerThread(InstallWorker* worker, SIZE_T stackSize);

// The worker routine: counts the copy-command lines, executes the commands
// until the end, a cancel or a stopped script, then shows "Registering Dlls",
// registers the queued libraries and sets ProgressState::finished.
void RunInstallScript(InstallWorker* worker);
