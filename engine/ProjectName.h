#pragma once
// The rules for "[Project Name]": the name becomes a registry key below
// ...\CurrentVersion\Uninstall and part of the file names
// "<System>TarvoUninstall-<name>.dat" and ".bmp", so it must name exactly
// one key and one file there.
#include <stddef.h>

// Longest name accepted, in characters.
const size_t projectNameLimit = 200;

enum ProjectNameProblem {
  ProjectNameUsable,
  ProjectNameEmpty,          // also what a byte-order mark before the keyword gives
  ProjectNameTooLong,        // more than projectNameLimit characters
  ProjectNameBadCharacter,   // \ / : * ? " < > | or a control character
  ProjectNameDotDot          // ".." anywhere
};

ProjectNameProblem CheckProjectName(const char* name);

// The message for a problem other than ProjectNameUsable, with one %s for
// the name; it says that nothing was installed.
const char* ProjectNameMessage(ProjectNameProblem problem);
