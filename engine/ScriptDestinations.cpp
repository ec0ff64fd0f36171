#include "engine/ScriptDestinations.h"

#include <windows.h>
#include <stdio.h>
#include <string.h>

#include "context/Globals.h"
#include "context/InstallContext.h"
#include "engine/FileInstall.h"
#include "engine/InstallSpace.h"
#include "engine/PathMacros.h"
#include "engine/ScriptFile.h"
#include "format/ScriptFormat.h"
#include "engine/Shortcuts.h"
#include "fileio/PathRule.h"
#include "fileio/Paths.h"
#include "fileio/Text.h"

namespace {

const char destinationMacro[] = "<Destination>";
const size_t pathLimit = MAX_PATH - 1;

// What an argument line of the script becomes once expanded.
enum class PathUse : unsigned char {
  installedFile,  // a [CopyFile] destination: written, with a copy beside it
  writtenFile,    // a shortcut: written
  launchedFile,   // run or opened
  expandedText,   // only expanded (a target, arguments, an icon)
};

struct PathLine {
  unsigned char kind;  // ScriptCommandKind
  unsigned char argument;
  PathUse use;
};

const PathLine pathLines[] = {
    {CopyFileCommand, 1, PathUse::installedFile},      {CreateIconCommand, 0, PathUse::expandedText},
    {CreateIconCommand, 1, PathUse::writtenFile},      {CreateIconCommand, 2, PathUse::expandedText},
    {RunAndWaitFileCommand, 0, PathUse::launchedFile}, {RunFileCommand, 0, PathUse::launchedFile},
    {UninstallActionCommand, 0, PathUse::launchedFile}, {DisplayIconCommand, 0, PathUse::expandedText},
    {CreateShortcutCommand, shortcutTargetLine, PathUse::expandedText},
    {CreateShortcutCommand, shortcutFileLine, PathUse::writtenFile},
    {CreateShortcutCommand, shortcutArgumentsLine, PathUse::expandedText},
    {CreateShortcutCommand, shortcutWorkingFolderLine, PathUse::expandedText},
    {CreateShortcutCommand, shortcutIconFileLine, PathUse::expandedText},
    {LaunchWhenDoneCommand, 0, PathUse::launchedFile},
};

size_t LimitOf(PathUse use) { return use == PathUse::installedFile ? pathLimit - longestBesideSuffix : pathLimit; }

// format holds one %s for argument.
void Refuse(DestinationCheck& result, bool folderAtFault, const char* format, const char* argument) {
  result.usable = false;
  result.folderAtFault = folderAtFault;
  FormatOneArgument(result.text, sizeof result.text, format, argument);
}

// The full path of path with a final backslash; false when it does not fit.
bool FullFolderPath(const char* path, char* full) {
  DWORD length = GetFullPathNameA(path, MAX_PATH, full, nullptr);
  return length != 0 && length < MAX_PATH && AppendBackslash(full);
}

// Whether path is folder (which ends with a backslash) or lies below it.
bool IsInFolder(const char* path, const char* folder) {
  char full[MAX_PATH];
  size_t folderLength = strlen(folder);
  if (folderLength == 0 || !FullFolderPath(path, full) || strlen(full) < folderLength) return false;
  return CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, full, static_cast<int>(folderLength), folder,
                        static_cast<int>(folderLength)) == CSTR_EQUAL;
}

// What follows the last <Destination> of a line, without its backslash: the
// part of the path that the script gives below the folder.
const char* PartBelowFolder(const char* line) {
  const char* below = line;
  for (const char* found = strstr(line, destinationMacro); found != nullptr;
       found = strstr(found + 1, destinationMacro))
    below = found + strlen(destinationMacro);
  while (*below == '\\') ++below;
  return below;
}

void RefuseTooLong(DestinationCheck& result, const char* folder, const char* line, PathUse use) {
  if (strstr(line, destinationMacro) == nullptr) {
    // Only another macro's value can have made it too long.
    char name[MAX_PATH];
    FileNamePart(line, name);
    Refuse(result, false,
           "The path of '%s' in this installer's script would be longer than 259 characters here. "
           "Nothing was installed.",
           name);
    return;
  }
  result.usable = false;
  result.folderAtFault = true;
  snprintf(result.text, sizeof result.text,
           "The install folder \"%s\" is too long for this product: in it, the path of '%s' would be "
           "longer than %d characters.",
           folder, PartBelowFolder(line), static_cast<int>(LimitOf(use)));
}

// One argument line of the script, judged with folder as <Destination>
// (entry: the entry a "[CopyFile]" destination receives; space: what the
// files judged so far need on each drive). False when it refuses.
bool CheckPathLine(DestinationCheck& result, SpacePlan& space, const char* folder, const char* workFolder,
                   const char* line, PathUse use, const char* entry) {
  if (use == PathUse::launchedFile && strstr(line, tempInstallPrefix) != nullptr) return true;
  char path[MAX_PATH];
  if (!CopyText(path, sizeof path, line)) return true;  // a cut line is the command's to report
  if (!ExpandPathMacrosWith(path, folder) || strlen(path) > LimitOf(use)) {
    RefuseTooLong(result, folder, line, use);
    return false;
  }
  if (use == PathUse::expandedText) return true;
  if (FindDevicePart(path).problem != PathProblem::none) {
    Refuse(result, false,
           "This installer is damaged: its script names the device '%s'. Nothing was installed.",
           path);
    return false;
  }
  if (use != PathUse::launchedFile && IsFullPath(path) && IsInFolder(path, workFolder)) {
    Refuse(result, false,
           "This installer is damaged: its script puts '%s' into its work folder, which is removed "
           "at the end. Nothing was installed.",
           path);
    return false;
  }
  if (use == PathUse::installedFile) AddCopiedFile(space, path, entry);
  return true;
}

bool CheckCommand(DestinationCheck& result, SpacePlan& space, const char* folder, const char* workFolder,
                  const ScriptCommand& command) {
  for (const PathLine& pathLine : pathLines) {
    if (pathLine.kind != command.keyword->kind || pathLine.argument >= command.argumentsPresent) continue;
    if (!CheckPathLine(result, space, folder, workFolder, command.arguments[pathLine.argument], pathLine.use,
                       command.arguments[0]))
      return false;
  }
  return true;
}

}  // namespace

void CheckScriptDestinations(const char* folder, DestinationCheck& result) {
  result.usable = true;
  result.folderAtFault = false;
  result.text[0] = '\0';
  char workFolder[MAX_PATH] = "";
  if (CurrentContext != nullptr) CurrentContext->WorkPath(workFolder);
  if (workFolder[0] != '\0' && IsInFolder(folder, workFolder)) {
    Refuse(result, true,
           "The install folder \"%s\" is in the installer's work folder, which is removed at the end.",
           folder);
    return;
  }
  ScriptFile script;
  if (!script.OpenInstallScript()) return;
  SpacePlan space;
  StartSpacePlan(space);
  ScriptReader reader(script.Source());
  ScriptCommand command;
  while (reader.ReadCommand(command, ActedOnByAnyReader)) {
    if (command.keyword == nullptr) continue;
    if (!CheckCommand(result, space, folder, workFolder, command)) return;
  }
  JudgeSpace(space, result);
}
