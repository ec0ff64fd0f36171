#include "engine/InstallScript.h"

#include <string.h>

#include <new>

#include "context/Globals.h"
#include "context/InstallContext.h"
#include "engine/FileInstall.h"
#include "format/InstallOutcome.h"
#include "engine/ProgressState.h"
#include "format/RunLog.h"
#include "engine/ScriptFile.h"
#include "engine/SelfRegistration.h"
#include "engine/Shortcuts.h"
#include "fileio/Text.h"

namespace {

const char* const registeringText = "Registering Dlls";

// First pass: every line that spells the copy command counts, also one that stands
// in an argument position, so the executed commands never outnumber it.
int32_t CountCopyFileLines(ScriptReader& reader) {
  const char* copyFile = KeywordOf(CopyFileCommand)->spelling;
  char line[keywordLineLimit + 1];
  int32_t count = 0;
  while (reader.ReadLine(line, keywordLineLimit)) {
    if (strcmp(line, copyFile) == 0) ++count;
  }
  reader.Rewind();
  return count;
}

// What the log says became of a file, by FileResult.
const char* const fileResultWords[FileResultCount] = {
    "copied", "replaced", "kept, the file in place is newer", "same version left, in use",
    "scheduled for the next start of Windows", nullptr};

// The command loop's own state.
struct ScriptRun {
  int32_t fileCount = 0;      // copy-command lines of the whole script
  int32_t copyCommands = 0;   // copy commands executed so far
  // The last command's result for its log line: what it did (null: failed),
  // whether that says all, and the expanded path it did it to.
  const char* done = nullptr;
  bool certain = false;
  const char* subject = "";
  // For the last lines of the log.
  int32_t files[FileResultCount] = {};
  int32_t shortcuts[2] = {};  // made, failed
  int32_t launches[2] = {};   // started, failed
  FileInstallMemory memory = {};  // what file installation remembers from one file to the next
};

// The status line is published whole under the lock, so the progress page
// never sees half a line.
void RunAction(const ScriptCommand& command) {
  ProgressLock hold;
  CopyText(ProgressState::actionText, sizeof ProgressState::actionText, command.arguments[0]);
  ProgressState::changed = true;
}

// Returns the stopScript flag of the installation.
bool RunCopyFile(ScriptRun& run, ScriptCommand& command) {
  char* entryName = command.arguments[0];
  char* destination = command.arguments[1];
  ++run.copyCommands;
  {
    ProgressLock hold;
    ProgressState::fileIndex = run.copyCommands;
    // The first pass reads 1000-character lines while arguments are read in
    // pieces of 260, so a copy command can surface only in the second pass;
    // the count then grows with it rather than show "File 2 of 1".
    if (run.copyCommands > run.fileCount) run.fileCount = run.copyCommands;
    ProgressState::fileCount = run.fileCount;
    ProgressState::changed = true;
  }
  bool stopScript = false;
  FileResult result = InstallFile(entryName, destination, stopScript, run.memory);
  ++run.files[result];
  run.done = fileResultWords[result];
  run.certain = true;
  run.subject = destination;
  return stopScript;
}

// [CreateIcon] gives a target, the shortcut and its arguments;
// [CreateShortcut] every part of a shortcut, in lines that start with the
// same three: an empty working folder is the target's folder, an icon index
// alone names an icon of the target itself. A line of 260 characters leaves
// no room for a path's terminator: such a shortcut is refused rather than
// made with a cut path. The shortcut's path, expanded, goes back into its
// line for the log.
void RunShortcut(ScriptRun& run, ScriptCommand& command, bool full) {
  ShortcutOptions options = {};
  char shortcutPath[MAX_PATH];
  char* const parts[] = {options.target,           shortcutPath,     options.arguments,  options.workingDirectory,
                         options.iconPath,         nullptr,          options.description};
  static_assert(sizeof parts / sizeof parts[0] == maxArgumentLines && sizeof options.iconPath == MAX_PATH &&
                    sizeof options.description == MAX_PATH && sizeof options.workingDirectory == MAX_PATH,
                "one buffer of a path's size for each line");
  const char* iconIndex = command.arguments[shortcutIconIndexLine];
  bool taken = !full || ReadIconIndex(iconIndex, options.iconIndex);
  for (int i = 0; taken && i < (full ? maxArgumentLines : 3); ++i)
    taken = parts[i] == nullptr || CopyText(parts[i], MAX_PATH, command.arguments[i]);
  if (!taken) {
    if (full) RecordOutcome(InstallIncomplete);
    return;
  }
  options.mask = shortcutArguments;
  if (full) {
    options.mask |= shortcutWorkingDirectory;
    if (options.iconPath[0] != '\0' || iconIndex[0] != '\0') options.mask |= shortcutIcon;
    if (options.description[0] != '\0') options.mask |= shortcutDescription;
  }
  bool made = SUCCEEDED(CreateShortcut(shortcutPath, options));
  if (!made) RecordOutcome(InstallIncomplete);
  CopyText(command.arguments[1], sizeof command.arguments[1], shortcutPath);
  run.done = made ? "shortcut made" : nullptr;
  run.certain = true;
}

// The file's line is expanded in place.
void RunLaunch(ScriptRun& run, ScriptCommand& command, bool wait) {
  LaunchFile(command.arguments[0], command.arguments[1], wait);
  run.done = wait ? "run and waited for" : "started";
  run.subject = command.arguments[0];
}

// Executes one command; true when the script must end. The worker passes
// over the commands it does not act on, with their argument lines.
bool RunCommand(ScriptRun& run, ScriptCommand& command) {
  if (command.keyword == nullptr || (command.keyword->actedOnBy & ActedOnByWorker) == 0) return false;
  switch (command.keyword->kind) {
    case ActionCommand:
      RunAction(command);
      break;
    case CopyFileCommand:
      return RunCopyFile(run, command);
    case CreateIconCommand:
    case CreateShortcutCommand:
      RunShortcut(run, command, command.keyword->kind == CreateShortcutCommand);
      break;
    case RunAndWaitFileCommand:
      RunLaunch(run, command, true);
      break;
    case RunFileCommand:
      RunLaunch(run, command, false);
      break;
    default:
      break;
  }
  return false;
}

// The command as the script gives it, its argument lines joined by " | ".
void LogCommand(const ScriptCommand& command) {
  char text[keywordLineLimit + 1];
  CopyText(text, sizeof text, command.keyword->spelling);
  for (int i = 0; i < command.keyword->argumentLines; ++i) {
    AppendText(text, sizeof text, i == 0 ? " " : " | ");
    AppendText(text, sizeof text, command.arguments[i]);
  }
  LogLine("%s", text);
}

// Runs one command, logged with its result when it acts on the machine: each
// command that acts says in run what it did (run.done, null when it failed;
// run.certain when that needs no look at the messages shown meanwhile) and
// to which expanded path (run.subject).
bool RunLoggedCommand(ScriptRun& run, ScriptCommand& command) {
  if (command.keyword == nullptr || (command.keyword->actedOnBy & ActedOnByWorker) == 0) return false;
  LogCommand(command);
  if (command.keyword->kind == ActionCommand) return RunCommand(run, command);
  LoggedStep step = BeginLoggedStep();
  run.done = nullptr;
  run.certain = false;
  run.subject = command.arguments[1];  // the destination or shortcut, unless the command says otherwise
  bool stop = RunCommand(run, command);
  bool failed = EndLoggedStep(step, stop, run.done, run.certain, run.subject);
  ScriptCommandKind kind = command.keyword->kind;
  if (kind == CreateIconCommand || kind == CreateShortcutCommand) ++run.shortcuts[failed];
  if (kind == RunAndWaitFileCommand || kind == RunFileCommand) ++run.launches[failed];
  return stop;
}

// The last lines of the script's part of the log.
void LogCounts(const ScriptRun& run) {
  const int32_t* f = run.files;
  LogLine("Files: %d copied, %d replaced, %d kept newer, %d same version left, %d scheduled for the next start, "
          "%d failed",
          f[FileCopied], f[FileReplaced], f[FileKeptNewer], f[FileSameVersionLeft], f[FileScheduled], f[FileFailed]);
  LogLine("Shortcuts: %d made, %d failed; programs: %d started, %d failed", run.shortcuts[0], run.shortcuts[1],
          run.launches[0], run.launches[1]);
}

// Records where the loop stopped (the command that was cancelled before it
// ran, or that stopped the script), for the uninstall record.
void RunCommandLoop(ScriptRun& run, ScriptReader& reader) {
  ScriptCommand command;
  for (int32_t number = 0; reader.ReadCommand(command, ActedOnByWorker); ++number) {
    if (ProgressState::IsCancelRequested() || RunLoggedCommand(run, command)) {
      ProgressState::stoppedAtCommand = number;
      return;
    }
    if (command.keyword != nullptr &&
        (command.keyword->kind == CopyFileCommand || command.keyword->kind == CreateIconCommand ||
         command.keyword->kind == CreateShortcutCommand)) {
      ProgressState::placedAnything = true;
    }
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
  return 0;
}

}  // namespace

void RunInstallScript(InstallWorker*) {
  ProgressState::stoppedAtCommand = -1;
  ProgressState::placedAnything = false;
  {
    ScriptFile script;
    if (script.OpenInstallScript()) {
      ScriptReader reader(script.Source());
      ScriptRun run;
      run.fileCount = CountCopyFileLines(reader);
      RunCommandLoop(run, reader);
      LogCounts(run);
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
  return false;
}

void StartInstallWorker() {
  InstallWorker* worker = new (std::nothrow) InstallWorker();
  if (worker == nullptr) {
    RunInstallScript(nullptr);
    return;
  }
  worker->routine = RunInstallScript;
  StartWorkerThread(worker, 0);
  // The object stays allocated until the process ends.
}
