/*
 * Holds the checker's vocabulary in fixed tables and answers lookups by index or by exact
 * spelling. The index functions return null outside their table, so callers count up from 0 until
 * null and need no size.
 */
#include "tools/check/ScriptRules.h"

#include <string.h>

const char kCopyFolderKeyword[] = "[CopyFolder]";
const char kTempInstallPrefix[] = "<TempInstall>";

namespace {

// Each count tells the checker how many lines to read after the keyword.
const ExtraKeyword kExtras[] = {
    {kCopyFolderKeyword, 2},
};

struct ArgumentNaming {
  const char* spelling;
  const char* names;
};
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
    {kCopyFolderKeyword, "payload subfolder; destination folder"},
};

// The order is the one shown in messages. A macro added here is also accepted as the start of an
// absolute path.
const char* const kMacros[] = {"<System>", "<Windows>", "<Destination>", "<Program Files>",
                               "<Startup>", "<Start Programs>", "<Source>"};

}  // namespace

const ExtraKeyword* ExtraKeywordAt(int index) {
  return index >= 0 && index < static_cast<int>(sizeof kExtras / sizeof kExtras[0]) ? &kExtras[index] : nullptr;
}

const ExtraKeyword* FindExtraKeyword(const char* line) {
  for (const ExtraKeyword& extra : kExtras)
    if (strcmp(extra.spelling, line) == 0) return &extra;
  return nullptr;
}

const char* ArgumentNames(const char* spelling) {
  for (const ArgumentNaming& naming : kNames)
    if (strcmp(naming.spelling, spelling) == 0) return naming.names;
  // A keyword without a row above still gets a readable message.
  return "its value";
}

const char* PathMacroAt(int index) {
  return index >= 0 && index < static_cast<int>(sizeof kMacros / sizeof kMacros[0]) ? kMacros[index] : nullptr;
}
