#pragma once
// What the checker knows of the install script's vocabulary beyond the
// format's own table (format/ScriptFormat.h): the build-time keyword
// "[CopyFolder]", which the build expands into "[CopyFile]" commands, the
// names of every keyword's argument lines for messages, and the path macros.
struct ExtraKeyword {
  const char* spelling;
  int argumentLines;
};

// Keywords that are not in the format's table ("[CopyFolder]"). Null past
// the last.
const ExtraKeyword* ExtraKeywordAt(int index);
const ExtraKeyword* FindExtraKeyword(const char* line);
extern const char kCopyFolderKeyword[];

// What the argument lines of a keyword hold, for messages.
const char* ArgumentNames(const char* spelling);

// The path macros ("<System>", ...), each naming a folder; null past the last.
const char* PathMacroAt(int index);
