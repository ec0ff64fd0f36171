#pragma once
// The build-time check of an install script, and the expansion of its
// "[CopyFolder]" commands. Reads the script as the installer reads it (the
// format's table and reader, format/ScriptFormat.h), given as code-page text
// with CR LF line ends, against the list of payload files; touches no file.
#include <stdint.h>

#include <string>
#include <vector>

#include "format/ScriptFormat.h"

enum Severity { severityError, severityWarning };

struct Diagnostic {
  Severity severity;
  std::string file;  // as the author knows it: "setup.dat", "bin\x.dll"
  int line;          // 1-based; 0 when the problem belongs to the whole file
  std::string message;
  std::string fix;
};

// One file of the payload folder: its path below the folder with
// backslashes (the entry name it would get) and the path to read it from.
struct PayloadFile {
  std::string name;
  std::string source;
  // A symbolic link: where it points, as the link says (empty for a plain
  // file). A link to a file inside the payload folder is packed as that
  // file; linkRefused says why any other cannot be packed.
  std::string linkTarget = {};
  std::string linkRefused = {};
};

// The build's words on a payload link: why it is not packed (with the fix),
// or that the file it leads to is packed in its place.
std::string LinkRefusalText(const PayloadFile& f);
extern const char kLinkRefusalFix[];
std::string LinkNoteText(const PayloadFile& f);

struct Payload {
  bool known = false;              // false: a lone script is checked, entries are not looked up
  std::vector<PayloadFile> files;  // every file below the folder, sorted by name
};

struct ScriptCheck {
  std::vector<Diagnostic> diagnostics;
  std::vector<std::string> notes;       // what the build does besides ("bin\x.dll: a link to ...")
  std::string packedScript;             // the script to pack: "[CopyFolder]" made into "[CopyFile]" pairs
  std::vector<std::string> treeEntries; // files below subfolders the script installs, in script order
  std::vector<std::string> refusedLinks; // payload links the script names that cannot be packed
};

// Longest argument line the installer reads as one line (with its line end;
// a line as long as the reader's limit leaves its CR LF behind as a line).
const int kArgumentLineLimit = argumentLineLimit - 1;

// Checks the script (file is its name for messages); with a known payload
// also that every entry it installs or runs is there.
void CheckScript(const std::string& script, const std::string& file, const Payload& payload,
                 ScriptCheck& result);

// True when path names a place independent of the current folder: it starts
// with a folder macro, a drive and backslash, or two backslashes.
bool IsAbsoluteScriptPath(const std::string& path);

// Entry names compare equal ignoring the case of ASCII letters (the
// archive's SameEntryName).
bool EntryNamesClash(const std::string& a, const std::string& b);
// Empty when name can be an entry name (the archive's IsValidEntryName);
// otherwise why not.
std::string EntryNameProblem(const std::string& name);
