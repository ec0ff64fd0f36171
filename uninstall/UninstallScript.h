#pragma once
// UninstallScript: what the script copy left by an install says about the
// product: its name, the install folder (already written out by the
// installer), every file it copied, every shortcut it made, and the programs
// to run before anything is removed.
#include <windows.h>

#include "format/ScriptFormat.h"
#include "fileio/PointerList.h"

// One path that the install put on the machine, as written in the script
// (path macros not expanded yet).
struct ScriptItem {
  char path[MAX_PATH];
  bool shortcut;  // from a shortcut command; otherwise a copy destination
};

// One "[UninstallAction]": a file to run and its command-line arguments.
struct ScriptAction {
  char file[MAX_PATH];
  char arguments[MAX_PATH + 1];
};

class UninstallScript {
 public:
  UninstallScript();
  ~UninstallScript();
  UninstallScript(const UninstallScript&) = delete;
  UninstallScript& operator=(const UninstallScript&) = delete;

  // Reads the script copy at path. False when it cannot be opened. Lines are
  // read as the installer read them: keyword lines up to 1000 characters,
  // argument lines up to 260, a keyword only when the whole line equals it.
  bool Read(const char* path);

  bool HasProjectName() const { return hasProjectName; }
  int ItemCount() const { return items.Count(); }
  const ScriptItem& Item(int index) const;
  int ActionCount() const { return actions.Count(); }
  const ScriptAction& Action(int index) const;
  // Argument lines that do not fit a path buffer (a 260-character line) are
  // counted here instead of being kept cut.
  int RefusedLines() const { return refusedLines; }

  char projectName[MAX_PATH + 1];
  char installTo[MAX_PATH + 1];
  // The copy's "[Architecture]" says x64: the install being undone was a
  // 64-bit product's, and its paths and key are the 64-bit ones.
  bool product64;
  // The folders of earlier installs that an upgrade moved elsewhere
  // ("[Earlier Install To]"), the first ones that fit.
  char earlierInstallTo[earlierFolderLimit][MAX_PATH];
  int earlierCount;
  // The copy's "[Scope]" says per-user: the product's key is the user's, and
  // "<Program Files>" the user's programs folder.
  bool perUser;

 private:
  void Clear();
  void Take(const ScriptCommand& command);
  void AddItem(const char* path, bool shortcut);
  void AddAction(const char* file, const char* arguments);

  PointerList items;    // ScriptItem*, owned
  PointerList actions;  // ScriptAction*, owned
  bool hasProjectName;
  int refusedLines;
};
