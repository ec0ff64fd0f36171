#include "tools/check/ScriptRules.h"

#include <string.h>

const char kCopyFolderKeyword[] = "[CopyFolder]";
const char kTempInstallPrefix[] = "<TempInstall>";

namespace {

const KeywordRule kRules[] = {
    {"[Project Name]", 1, "the product's name"},
    {"[Install To]", 1, "the proposed install folder"},
    {"[LocateInstall]", 1, "the path of a shortcut"},
    {"[Action]", 1, "status text"},
    {"[CopyFile]", 2, "entry name; destination path"},
    {"[CreateIcon]", 3, "target path; shortcut path; arguments"},
    {"[RunAndWaitFile]", 2, "file; arguments"},
    {"[RunFile]", 2, "file; arguments"},
    {"[UninstallAction]", 2, "file; arguments"},
    {"[Publisher]", 1, "the publisher's name"},
    {"[Display Version]", 1, "the version shown in the list of programs"},
    {"[Help Link]", 1, "a web address"},
    {"[Display Icon]", 1, "the path of the icon shown in the list of programs"},
    {kCopyFolderKeyword, 2, "payload subfolder; destination folder"},
};

const char* const kMacros[] = {"<System>", "<Windows>", "<Destination>", "<Program Files>",
                               "<Startup>", "<Start Programs>", "<Source>"};

}  // namespace

const KeywordRule* FindKeywordRule(const char* line) {
  for (const KeywordRule& rule : kRules)
    if (strcmp(rule.keyword, line) == 0) return &rule;
  return nullptr;
}

const KeywordRule* KeywordRuleAt(int index) {
  return index >= 0 && index < static_cast<int>(sizeof kRules / sizeof kRules[0]) ? &kRules[index] : nullptr;
}

const char* PathMacroAt(int index) {
  return index >= 0 && index < static_cast<int>(sizeof kMacros / sizeof kMacros[0]) ? kMacros[index] : nullptr;
}
