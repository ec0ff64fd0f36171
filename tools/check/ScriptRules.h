#pragma once
// What the checker knows of the install script's vocabulary: each keyword
// with its count of argument lines and what those lines are, and the path
// macros. Keywords count only when a whole line equals them; the argument
// lines follow at once, one each.
struct KeywordRule {
  const char* keyword;
  int argumentLines;
  const char* argumentNames;  // for messages: "entry name; destination path"
};

// Keywords of the packed script (read by the installer and the uninstaller),
// and the build-time keyword "[CopyFolder]", which the build expands into
// "[CopyFile]" commands.
const KeywordRule* FindKeywordRule(const char* line);  // exact match, or null
const KeywordRule* KeywordRuleAt(int index);          // null past the last
extern const char kCopyFolderKeyword[];

// The path macros ("<System>", ...), each naming a folder; null past the last.
const char* PathMacroAt(int index);
// The prefix of a launched file that runs an entry straight out of the installer.
extern const char kTempInstallPrefix[];
