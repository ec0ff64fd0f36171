#include "uninstall/UninstallScript.h"

#include <string.h>

#include <new>

#include "engine/ScriptFile.h"
#include "fileio/Text.h"

UninstallScript::UninstallScript() : earlierCount(0), hasProjectName(false), refusedLines(0) {
  projectName[0] = '\0';
  installTo[0] = '\0';
}

UninstallScript::~UninstallScript() { Clear(); }

void UninstallScript::Clear() {
  for (int i = 0; i < items.Count(); ++i) delete static_cast<ScriptItem*>(items.At(i));
  for (int i = 0; i < actions.Count(); ++i) delete static_cast<ScriptAction*>(actions.At(i));
  items.Clear();
  actions.Clear();
  hasProjectName = false;
  product64 = false;
  perUser = false;
  refusedLines = 0;
  earlierCount = 0;
  projectName[0] = '\0';
  installTo[0] = '\0';
}

const ScriptItem& UninstallScript::Item(int index) const {
  return *static_cast<const ScriptItem*>(items.At(index));
}

const ScriptAction& UninstallScript::Action(int index) const {
  return *static_cast<const ScriptAction*>(actions.At(index));
}

void UninstallScript::AddItem(const char* path, bool shortcut) {
  // An empty path names nothing to remove, so it is skipped without counting as refused.
  if (path[0] == '\0') return;
  ScriptItem* item = new (std::nothrow) ScriptItem;
  if (item == nullptr) {
    ++refusedLines;
    return;
  }
  item->shortcut = shortcut;
  // The item is still owned here if the copy or Add fails, so it is deleted and counted once.
  if (!CopyText(item->path, sizeof item->path, path) || !items.Add(item)) {
    delete item;
    ++refusedLines;
  }
}

void UninstallScript::AddAction(const char* file, const char* arguments) {
  if (file[0] == '\0') return;
  ScriptAction* action = new (std::nothrow) ScriptAction;
  if (action == nullptr) {
    ++refusedLines;
    return;
  }
  // Empty arguments are accepted, but an empty file is not. A 260-character line fits arguments,
  // which has one byte more, and is refused as file.
  if (!CopyText(action->file, sizeof action->file, file) ||
      !CopyText(action->arguments, sizeof action->arguments, arguments) || !actions.Add(action)) {
    delete action;
    ++refusedLines;
  }
}

// Read as the installer read it: the name and the folder as the ready page
// reads the header, the files, shortcuts and actions with the commands
// where the worker met them (a line the worker ran as a command is never an
// argument of [UninstallAction] here). The last "[Project Name]" and
// "[Install To]" win, as when the installer reads the copy back.
bool UninstallScript::Read(const char* path) {
  Clear();
  ScriptFile file;
  if (!file.Open(path)) return false;
  ScriptReader reader(file.Source());
  ScriptCommand command;
  while (reader.ReadCommand(command, ActedOnByReadyPage)) {
    if (command.keyword != nullptr) Take(command);
  }
  if (!reader.Rewind()) return false;
  WorkerFollowingReader along(reader);
  while (along.ReadCommand(command, ActedOnByWorker | ActedOnByUninstaller)) {
    if (command.keyword != nullptr) Take(command);
  }
  return true;
}

void UninstallScript::Take(const ScriptCommand& command) {
  const char* first = command.arguments[0];
  const char* second = command.arguments[1];
  switch (command.keyword->kind) {
    case ProjectNameCommand:
      CopyText(projectName, sizeof projectName, first);
      hasProjectName = true;
      break;
    case InstallToCommand:
      CopyText(installTo, sizeof installTo, first);
      break;
    case CopyFileCommand:
      AddItem(second, false);
      break;
    // Every kind of shortcut an install makes is an item marked as one: an
    // upgrade keeps it, still there, as a "[CreateIcon]" line of its own
    // (uninstall/EarlierRecord.h), which every uninstaller reads.
    case CreateIconCommand:
    case CreateShortcutCommand:
      AddItem(second, true);
      break;
    case UninstallActionCommand:
      AddAction(first, second);
      break;
    case ArchitectureCommand:
      product64 = IsArchitecture64(first);
      break;
    case EarlierInstallToCommand:
      if (first[0] == '\0') break;
      if (earlierCount < earlierFolderLimit && CopyText(earlierInstallTo[earlierCount], MAX_PATH, first)) {
        ++earlierCount;
      } else {
        ++refusedLines;
      }
      break;
    case ScopeCommand:
      perUser = IsPerUserScope(first);
      break;
    default:
      break;
  }
}
