/*
 * Answers vocabulary lookups from constant tables: two list entries by index, with null as the end
 * mark, and two search by exact spelling. Results point into static storage, so callers never free
 * them.
 */
#include "tools/check/ScriptRules.h"

#include <string.h>

#include "format/MacroReplacement.h"

// The header's extern declaration gives this const array external linkage; without it the name
// would be local to this file.
const char kCopyFolderKeyword[] = "[CopyFolder]";

namespace {

const ExtraKeyword kExtras[] = {
    {kCopyFolderKeyword, 2},
};

struct ArgumentNaming {
  const char* spelling;
  const char* names;
};
// Names are split by "; " in argument order, so "[CopyFolder]" has two, matching its count in
// kExtras.
const ArgumentNaming kNames[] = {
    {"[Project Name]", "the product's name"},
    {"[Install To]", "the proposed install folder"},
    {"[LocateInstall]", "the path of a shortcut"},
    {"[Action]", "status text"},
    {"[CopyFile]", "entry name; destination path"},
    {"[CreateIcon]", "target path; shortcut path; arguments"},
    {"[RunAndWaitFile]", "file; arguments"},
    {"[RunFile]", "file; arguments"},
    {"[UninstallAction]", "file; arguments"},
    {"[Publisher]", "the publisher's name"},
    {"[Display Version]", "the version shown in the list of programs"},
    {"[Help Link]", "a web address"},
    {"[Display Icon]", "the path of the icon"},
    {"[Architecture]", "x64 for a 64-bit product, x86 for a 32-bit one"},
    {"[CreateShortcut]",
     "target path; shortcut path; arguments; working folder; icon file; icon index; description"},
    {"[LaunchWhenDone]", "file; arguments"},
    {kCopyFolderKeyword, "payload subfolder; destination folder"},
};

}  // namespace

const ExtraKeyword* ExtraKeywordAt(int index) {
  // The bound follows the table's size: with one row, index 0 gives it and 1 gives null.
  return index >= 0 && index < static_cast<int>(sizeof kExtras / sizeof kExtras[0]) ? &kExtras[index] : nullptr;
}

const ExtraKeyword* FindExtraKeyword(const char* line) {
  // Case and trailing blanks count: "[copyfolder]" does not match.
  for (const ExtraKeyword& extra : kExtras)
    if (strcmp(extra.spelling, line) == 0) return &extra;
  return nullptr;
}

const char* ArgumentNames(const char* spelling) {
  for (const ArgumentNaming& naming : kNames)
    if (strcmp(naming.spelling, spelling) == 0) return naming.names;
  // A keyword without a row still gets usable message text, never null.
  return "its value";
}

// The engine's own table of macros.
const char* PathMacroAt(int index) { return index >= 0 && index < pathMacroCount ? pathMacros[index].name : nullptr; }
