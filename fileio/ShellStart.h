#pragma once
// Starting a file through the shell, as a double click or a verb of its
// context menu starts it.
#include <windows.h>
#include <shellapi.h>

#include "fileio/handles/Handles.h"

// Starts file with the shell's verb ("open", "runas"), with parameters and
// in folder when they are not null, and without the shell's own error
// dialogs. *process is then the started process, for the caller's holder, or
// null where the shell started none (a document handed to a program that
// runs already).
// False, with GetLastError's reason, when the shell started nothing. Inline:
// each caller's copy costs the installer no more than its own call did.
__attribute__((always_inline)) inline bool ShellStart(const char* verb, const char* file, const char* parameters,
                                                        const char* folder, HANDLE* process) {
  SHELLEXECUTEINFOA info = {};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = verb;
  info.lpFile = file;
  info.lpParameters = parameters;
  info.lpDirectory = folder;
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExA(&info)) return false;
  *process = info.hProcess;
  return true;
}
