#include "engine/InstallScript.h"

#include <string.h>

#include <new>

#include "app/Globals.h"
#include "app/InstallContext.h"
#include "engine/FileInstall.h"
#include "engine/InstallOutcome.h"
#include "engine/ProgressState.h"
#include "engine/SelfRegistration.h"
#include "engine/Shortcuts.h"
#include "fileio/DiskFile.h"
#include "fileio/Text.h"

namespace {

const char* const actionKeyword = "[Action]";
const char* const copyFileKeyword = "[CopyFile]";
const char* const createIconKeyword = "[CreateIcon]";
const char* const runAndWaitKeyword = "[RunAndWaitFile]";
const char* const runFileKeyword = "[RunFile]";
const char* const registeringText = "Registering Dlls";

// A keyword matches a whole line exactly: case counts, nothing is trimmed.
bool IsKeyword(const char* line, const char* keyword) { return strcmp(line, keyword) == 0; }

// An argument line is read without looking at it; at the end of the file it
// reads as empty text and the command runs with that.
void ReadArgument(DiskFile& script, char* buffer) { script.ReadLine(buffer, argumentLineLimit); }

bool OpenScript(DiskFile& script) {
  if (CurrentContext == nullptr) return false;
  char path[MAX_PATH];
  CurrentContext->WorkPath(path);
  if (!AppendText(path, sizeof path, "setup.dat")) return false;
  return script.Open(path, GENERIC_READ, OPEN_EXISTING, false, true);
}

// First pass: every line equal to "[CopyFile]" counts, also one that stands
// in an argument position, so the executed commands never outnumber it.
int32_t CountCopyFileLines(DiskFile& script) {
  char line[keywordLineLimit + 1];
  int32_t count = 0;
  while (script.ReadLine(line, keywordLineLimit)) {
    if (IsKeyword(line, copyFileKeyword)) ++count;
  }
  script.Rewind();
  return count;
}

// The command loop's own state.
struct ScriptRun {
  DiskFile script;
  int32_t fileCount = 0;      // "[CopyFile]" lines of the whole script
  int32_t copyCommands = 0;   // "[CopyFile]" commands executed so far
};

// The status line goes straight from the script into actionText, under the
// lock, so the progress page never sees half a line.
void RunAction(ScriptRun& run) {
  ProgressLock hold;
  ReadArgument(run.script, ProgressState::actionText);
  ProgressState::changed = true;
}

// Returns the stopScript flag of the installation.
bool RunCopyFile(ScriptRun& run) {
  char entryName[argumentLineLimit + 1];
  char destination[argumentLineLimit + 1];
  ReadArgument(run.script, entryName);
  ReadArgument(run.script, destination);
  ++run.copyCommands;
  {
    ProgressLock hold;
    ProgressState::fileIndex = run.copyCommands;
    // The first pass reads 1000-character lines while arguments are read in
    // pieces of 260, so a "[CopyFile]" can surface only in the second pass;
    // the count then grows with it rather than show "File 2 of 1".
    if (run.copyCommands > run.fileCount) run.fileCount = run.copyCommands;
    ProgressState::fileCount = run.fileCount;
    ProgressState::changed = true;
  }
  bool stopScript = false;
  InstallFile(entryName, destination, stopScript);
  return stopScript;
}

void RunCreateIcon(ScriptRun& run) {
  char target[argumentLineLimit + 1];
  char shortcutPath[argumentLineLimit + 1];
  char arguments[argumentLineLimit + 1];
  ReadArgument(run.script, target);
  ReadArgument(run.script, shortcutPath);
  ReadArgument(run.script, arguments);
  ShortcutOptions options = {};
  // A line of 260 characters leaves no room for a path's terminator: such a
  // shortcut is refused rather than made with a cut path.
  if (!CopyText(options.target, sizeof options.target, target) ||
      !CopyText(options.arguments, sizeof options.arguments, arguments) ||
      strlen(shortcutPath) >= MAX_PATH) {
    return;
  }
  options.mask = shortcutArguments;
  if (FAILED(CreateShortcut(shortcutPath, options))) RecordOutcome(InstallIncomplete);
}

void RunLaunch(ScriptRun& run, bool wait) {
  char fileLine[argumentLineLimit + 1];
  char arguments[argumentLineLimit + 1];
  ReadArgument(run.script, fileLine);
  ReadArgument(run.script, arguments);
  LaunchFile(fileLine, arguments, wait);
}

// Executes one keyword line; true when the script must end.
bool RunKeywordLine(ScriptRun& run, const char* line) {
  if (IsKeyword(line, actionKeyword)) {
    RunAction(run);
  } else if (IsKeyword(line, copyFileKeyword)) {
    return RunCopyFile(run);
  } else if (IsKeyword(line, createIconKeyword)) {
    RunCreateIcon(run);
  } else if (IsKeyword(line, runAndWaitKeyword)) {
    RunLaunch(run, true);
  } else if (IsKeyword(line, runFileKeyword)) {
    RunLaunch(run, false);
  }
  return false;
}

void RunCommandLoop(ScriptRun& run) {
  char line[keywordLineLimit + 1];
  while (run.script.ReadLine(line, keywordLineLimit)) {
    if (ProgressState::IsCancelRequested()) return;
    if (RunKeywordLine(run, line)) return;
  }
}

// The end of every install, whatever stopped the loop.
void RegisterAndFinish() {
  {
    ProgressLock hold;
    CopyText(ProgressState::actionText, sizeof ProgressState::actionText, registeringText);
    ProgressState::changed = true;
  }
  RegisterQueuedLibraries();
  ProgressState::SetFinished();
}

DWORD WINAPI WorkerThreadStart(void* argument) {
  InstallWorker* worker = static_cast<InstallWorker*>(argument);
  worker->routine(worker);
  SetEvent(worker->completion);
  return 0;
}

}  // namespace

void RunInstallScript(InstallWorker*) {
  {
    ScriptRun run;
    if (OpenScript(run.script)) {
      run.fileCount = CountCopyFileLines(run.script);
      RunCommandLoop(run);
    }
    // The script is closed before finished is set: once finished is seen,
    // the user interface thread may delete the work directory, and an open
    // script would keep it from going.
  }
  RegisterAndFinish();
}

bool StartWorkerThread(InstallWorker* worker, SIZE_T stackSize) {
  DWORD threadId = 0;
  worker->thread = CreateThread(nullptr, stackSize, WorkerThreadStart, worker, 0, &threadId);
  if (worker->thread != nullptr) return true;
  // Without a thread the install still has to end, with finished set, or the
  // progress page would wait for it forever: the routine runs here.
  worker->routine(worker);
  if (worker->completion != nullptr) SetEvent(worker->completion);
  return false;
}

void StartInstallWorker() {
  InstallWorker* worker = new (std::nothrow) InstallWorker();
  if (worker == nullptr) {
    RunInstallScript(nullptr);
    return;
  }
  worker->completion = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  worker->routine = RunInstallScript;
  worker->parameter = 0;
  StartWorkerThread(worker, 0);
  // The object stays allocated until the process ends.
}
