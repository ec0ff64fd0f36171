#include "uninstall/UninstallScript.h"

#include <string.h>

#include <new>

#include "fileio/DiskFile.h"
#include "fileio/Text.h"

namespace {

const int keywordLimit = 1000;
const int argumentLimit = 260;

// Argument lines are read without looking at them; at the end of the file
// one reads as empty text, as the installer's own reader does.
void ReadArgument(DiskFile& file, char (&line)[argumentLimit + 1]) {
  file.ReadLine(line, argumentLimit);
}

}  // namespace

UninstallScript::UninstallScript() : hasProjectName(false), refusedLines(0) {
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
  refusedLines = 0;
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
  if (path[0] == '\0') return;
  ScriptItem* item = new (std::nothrow) ScriptItem;
  if (item == nullptr) {
    ++refusedLines;
    return;
  }
  item->shortcut = shortcut;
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
  if (!CopyText(action->file, sizeof action->file, file) ||
      !CopyText(action->arguments, sizeof action->arguments, arguments) || !actions.Add(action)) {
    delete action;
    ++refusedLines;
  }
}

// Each keyword takes its fixed number of argument lines; every other line is
// passed over one at a time. The last "[Project Name]" and "[Install To]"
// win, as when the installer reads the copy back.
bool UninstallScript::Read(const char* path) {
  Clear();
  DiskFile file;
  if (!file.Open(path, GENERIC_READ, OPEN_EXISTING, false, true)) return false;
  char line[keywordLimit + 1];
  char first[argumentLimit + 1];
  char second[argumentLimit + 1];
  char third[argumentLimit + 1];
  while (file.ReadLine(line, keywordLimit)) {
    if (strcmp(line, "[Project Name]") == 0) {
      ReadArgument(file, first);
      CopyText(projectName, sizeof projectName, first);
      hasProjectName = true;
    } else if (strcmp(line, "[Install To]") == 0) {
      ReadArgument(file, first);
      CopyText(installTo, sizeof installTo, first);
    } else if (strcmp(line, "[LocateInstall]") == 0 || strcmp(line, "[Action]") == 0) {
      ReadArgument(file, first);
    } else if (strcmp(line, "[CopyFile]") == 0) {
      ReadArgument(file, first);
      ReadArgument(file, second);
      AddItem(second, false);
    } else if (strcmp(line, "[CreateIcon]") == 0) {
      ReadArgument(file, first);
      ReadArgument(file, second);
      ReadArgument(file, third);
      AddItem(second, true);
    } else if (strcmp(line, "[RunFile]") == 0 || strcmp(line, "[RunAndWaitFile]") == 0) {
      ReadArgument(file, first);
      ReadArgument(file, second);
    } else if (strcmp(line, "[UninstallAction]") == 0) {
      ReadArgument(file, first);
      ReadArgument(file, second);
      AddAction(first, second);
    }
  }
  return true;
}
