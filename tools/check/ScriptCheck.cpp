#include "tools/check/ScriptCheck.h"

#include <string.h>

#include <fstream>
#include <iterator>
#include <set>

#include "archive/ArchiveFormat.h"
#include "format/PeImage.h"
#include "format/ProjectName.h"
#include "fileio/PathRule.h"
#include "tools/check/ScriptRules.h"

namespace {

const char kSourceMacro[] = "<Source>";

// Folds only A to Z, whatever the locale, so code-page letters such as accented ones stay
// distinct.
char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Folded(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = FoldAscii(c);
  return out;
}

// Strips spaces and tabs only. Text made of nothing else has no first character to keep and gives
// an empty string.
std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Levenshtein distance kept in a single row: before round i, row[j] is the cost of turning the
// first i - 1 characters of a into the first j of b. For example "[acton]" and "[action]" are 1
// apart, by one insertion.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // The old row[j] must be saved before it is overwritten, since the next column needs it as
      // its diagonal.
      size_t above = row[j];
      size_t change = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min(std::min(row[j] + 1, row[j - 1] + 1), change);
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string Squeezed(const std::string& text) {
  std::string out;
  for (char c : Folded(text))
    if (c != ' ') out += c;
  return out;
}

// The known keyword an unknown bracketed line was most likely meant as:
// equal but for letter case and spaces, or within three edits.
const char* NearestKeyword(const std::string& line) {
  std::string folded = Folded(Trimmed(line));
  std::vector<const char*> known;
  for (int i = 0; i < scriptKeywordCount; ++i) known.push_back(scriptKeywords[i].spelling);
  for (int i = 0; const ExtraKeyword* extra = ExtraKeywordAt(i); ++i) known.push_back(extra->spelling);
  const char* best = nullptr;
  // Starting at 4 with a strict comparison lets distances 0 to 3 through. On a tie the earlier
  // keyword stays, so the format's own keywords win over the extra ones.
  size_t bestDistance = 4;
  for (const char* keyword : known) {
    // "[InstallTo]" and "[install  to]" both squeeze to "[installto]" and count as distance 0,
    // however many spaces differ.
    size_t distance = Squeezed(keyword) == Squeezed(folded) ? 0 : EditDistance(folded, Folded(keyword));
    if (distance < bestDistance) {
      best = keyword;
      bestDistance = distance;
    }
  }
  return best;
}

std::string MacroList() {
  std::string list;
  for (int i = 0; const char* macro = PathMacroAt(i); ++i) list += (i ? ", " : "") + std::string(macro);
  return list;
}

// What one path-like argument line may hold.
enum PathUse {
  pathPlace,      // a file or folder to create or read: must be absolute
  pathLaunch,     // a file to run or open: may start with <TempInstall>
};

struct Walker {
  const std::string& file;
  const Payload& payload;
  ScriptCheck& result;
  // The text of the last [Action] and its line; line 0 before the first.
  std::string actionText;
  int actionLine = 0;
  bool actionWarned = false;
  int projectNameLine = 0;
  int installToLine = 0;
  bool product64 = false;
  bool perUser = false;
  int launchWhenDoneLine = 0;
  // Written places in folders of every user ("<Common ...>"), with their lines.
  std::vector<std::pair<std::string, int>> everyUsersPlaces = {};
  // Every [CopyFile]: its entry, destination and line, for the check of each
  // program and library against the script's architecture at the end.
  struct CopiedFile {
    std::string entry, destination;
    int line;
  };
  std::vector<CopiedFile> copied = {};
  std::set<std::string> treeEntriesSeen = {};

  void Report(Severity severity, int line, const std::string& message, const std::string& fix) {
    result.diagnostics.push_back({severity, file, line, message, fix});
  }

  const PayloadFile* FindPayloadFile(const std::string& name) const {
    for (const PayloadFile& f : payload.files)
      if (EntryNamesClash(f.name, name)) return &f;
    return nullptr;
  }

  void UseEntry(const std::string& name, int line, const char* what) {
    if (!payload.known) return;
    const PayloadFile* found = FindPayloadFile(name);
    if (found == nullptr) {
      std::string fix = name.find('/') != std::string::npos
                            ? "entry names below subfolders use backslashes (bin\\x.dll)"
                            : "put the file into the payload folder, or correct the name";
      Report(severityError, line, std::string(what) + " '" + name + "' is not in the payload", fix);
      return;
    }
    if (!TakeLink(*found, line)) return;
    if (found->name.find('\\') != std::string::npos) AddTreeEntry(found->name);
  }

  // A symbolic link in the payload: one to a file inside it is packed as
  // that file, and the build says so; any other stops the build at the line
  // that names it. True when the file can be packed.
  bool TakeLink(const PayloadFile& f, int line) {
    if (f.linkTarget.empty()) return true;
    if (!f.linkRefused.empty()) {
      Report(severityError, line, LinkRefusalText(f), kLinkRefusalFix);
      result.refusedLinks.push_back(f.name);
      return false;
    }
    result.notes.push_back(LinkNoteText(f));
    return true;
  }

  void AddTreeEntry(const std::string& name) {
    // The set rejects repeats while the vector keeps the order of first use, which a set alone
    // would lose.
    if (treeEntriesSeen.insert(name).second) result.treeEntries.push_back(name);
  }

  // Macros in a path: each <word> must be a macro as it is spelt (or the
  // launch prefix at the very start of a launched file).
  // True when it reported a word.
  bool CheckMacros(const std::string& path, int line, PathUse use) {
    size_t before = result.diagnostics.size();
    for (size_t open = path.find('<'); open != std::string::npos; open = path.find('<', open + 1)) {
      size_t close = path.find('>', open);
      if (close == std::string::npos) break;
      std::string word = path.substr(open, close - open + 1);
      if (word.find('<', 1) != std::string::npos) continue;
      bool known = false;
      std::string sameLetters;
      for (int i = 0; const char* macro = PathMacroAt(i); ++i) {
        if (word == macro) known = true;
        else if (Folded(word) == Folded(macro)) sameLetters = macro;
      }
      if (word == tempInstallPrefix) {
        if (use == pathLaunch && open == 0) continue;
        Report(severityError, line, "<TempInstall> stands only at the start of the file line of [RunFile] or [RunAndWaitFile]",
               "install the file with [CopyFile] and name its destination");
        continue;
      }
      if (use == pathLaunch && open == 0 && Folded(word) == Folded(tempInstallPrefix)) sameLetters = tempInstallPrefix;
      if (known) continue;
      if (!sameLetters.empty()) {
        Report(severityError, line, "the macro " + word + " is not expanded: macros are matched with their letter case",
               "write " + sameLetters);
      } else {
        Report(severityError, line, "unknown word " + word + " in a path", "the macros are " + MacroList());
      }
    }
    return result.diagnostics.size() != before;
  }

  void CheckPlace(const std::string& path, int line, const char* what) {
    bool badWord = CheckMacros(path, line, pathPlace);
    if (!IsAbsoluteScriptPath(path) && !(badWord && path[0] == '<'))
      Report(severityError, line, std::string("the ") + what + " '" + path + "' is relative: it would depend on the folder the installer is started from",
             "start it with a macro such as <Destination> or with a drive (C:\\)");
    CheckDevice(path, line, what);
  }

  // A part that Windows opens as a device in every folder: nothing can be
  // written or run there, and a write to AUX or COM1 waits for ever.
  void CheckDevice(const std::string& path, int line, const char* what) {
    PathVerdict device = FindDevicePart(path.c_str());
    if (device.problem == PathProblem::none) return;
    Report(severityError, line, std::string("the ") + what + " '" + path + "' names '" +
                                    path.substr(device.where, device.length) +
                                    "', which Windows takes as a device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, CONIN$, CONOUT$, also with an extension)",
           "choose another name");
  }

  // A place the install writes to (a destination, a shortcut, the install
  // folder) must not be the work folder, which goes when the installer ends.
  void CheckWrittenPlace(const std::string& path, int line, const char* what) {
    CheckPlace(path, line, what);
    if (path.find("<Common ") != std::string::npos) everyUsersPlaces.push_back({path, line});
    if (path.find(kSourceMacro) != std::string::npos)
      Report(severityError, line, std::string("the ") + what + " '" + path +
                                      "' lies in the installer's work folder (<Source>), which is removed when the installer ends",
             "install into <Destination> or another lasting folder; to run a helper without installing it, use <TempInstall>");
  }

  // Any name installs; the name decides only whether, and under which
  // file names, the uninstall record is written. The system folder's path
  // is not known here: a typical one (C:\WINDOWS\SYSTEM32\) is counted.
  void CheckProjectName(const std::string& name, int line) {
    projectNameLine = line;
    const char* noRecord = "the installer installs the files but writes no uninstall record (exit code 7)";
    switch (::CheckProjectName(name.c_str())) {
      case ProjectNameEmpty:
        Report(severityWarning, line, std::string("the [Project Name] is empty: ") + noRecord,
               "write the product's name on the line after [Project Name]");
        return;
      case ProjectNameOutside:
        Report(severityWarning, line, "the [Project Name] '" + name + "' holds a backslash or \"..\": " + noRecord,
               "leave out \\ and \"..\"");
        return;
      case ProjectNameTooLong:
        Report(severityWarning, line, "the [Project Name] is " + std::to_string(name.size()) +
                                          " characters long, more than the " + std::to_string(projectNameKeyLimit) +
                                          " of a registry key: " + noRecord,
               "shorten the name");
        return;
      case ProjectNameReplaced:
        Report(severityWarning, line, "the [Project Name] '" + name +
                                          "' holds characters a file name cannot hold (: * ? \" < > | / or control "
                                          "characters): the uninstall record's files are named with '_' in their place "
                                          "and a hash of the name",
               "leave out : * ? \" < > | / and control characters");
        break;
      case ProjectNameUsable:
        break;
    }
    // The longest record file is the script copy being written beside the
    // old one ("<copy>.~new"); with its folder it must fit a 260-byte path.
    const std::string typicalSystemFolder = "C:\\WINDOWS\\SYSTEM32\\";
    const size_t pathSize = 260;
    char file[pathSize];
    if (!RecordFileName(name.c_str(), ".dat.~new", file, sizeof file) ||
        typicalSystemFolder.size() + strlen(file) >= pathSize) {
      Report(severityWarning, line, "the [Project Name] is too long for the uninstall record's file names in the system folder: " +
                                        std::string(noRecord),
             "shorten the name");
    }
  }

  void CheckInstallTo(const std::string& folder, int line) {
    installToLine = line;
    if (folder.empty()) {
      Report(severityWarning, line, "the [Install To] folder is empty: the user must choose one, and a silent install stops",
             "propose a folder such as <Program Files>\\Product");
      return;
    }
    CheckWrittenPlace(folder, line, "install folder");
  }

  void CheckArchitectureLine(const std::string& value, int line) {
    product64 = IsArchitecture64(value.c_str());
    if (!product64 && value != architecture32)
      Report(severityError, line, "[Architecture] is '" + value + "'; it must be " + architecture64 + " or " + architecture32,
             std::string("write ") + architecture64 + " for a 64-bit product; leave the line out for a 32-bit one");
  }

  void CheckScopeLine(const std::string& value, int line) {
    perUser = IsPerUserScope(value.c_str());
    if (!perUser && value != scopePerMachine)
      Report(severityError, line, "[Scope] is '" + value + "'; it must be " + scopePerUser + " or " + scopePerMachine,
             std::string("write ") + scopePerUser + " for a product that installs for one user; leave the line out otherwise");
  }

  // A library that registers itself usually writes HKEY_LOCAL_MACHINE, which
  // a per-user install, run without an administrator's rights, may not
  // write. The mark is the version resource's key "OLESelfRegister", stored
  // as UTF-16 text.
  void CheckSelfRegistrationOf(const std::string& entry, int line) {
    const PayloadFile* found = payload.known ? FindPayloadFile(entry) : nullptr;
    if (found == nullptr) return;
    std::ifstream in(found->source, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string mark;
    for (const char* c = "OLESelfRegister"; *c != '\0'; ++c) mark += std::string(1, *c) + '\0';
    if (bytes.find(mark) == std::string::npos) return;
    Report(severityWarning, line + 1,
           "'" + entry + "' registers itself, but the script installs per user: its registration usually writes "
           "HKEY_LOCAL_MACHINE, which the user may not write, and then fails",
           "install the product per machine, or make sure the library registers under HKEY_CURRENT_USER");
  }

  // A 64-bit program or library cannot be loaded or registered by a 32-bit
  // product's install, and a 32-bit one in a 64-bit product's system folder
  // or program files folder is in the other kind's place.
  void CheckArchitectureOf(const std::string& entry, const std::string& destination, int line) {
    const PayloadFile* found = payload.known ? FindPayloadFile(entry) : nullptr;
    if (found == nullptr) return;
    std::ifstream in(found->source, std::ios::binary);
    std::vector<unsigned char> start(peProbeSize);
    in.read(reinterpret_cast<char*>(start.data()), static_cast<std::streamsize>(start.size()));
    PeMachine machine = ReadPeMachine(start.data(), static_cast<size_t>(in.gcount()));
    if (machine == PeMachine::X64 && !product64) {
      Report(severityWarning, line + 1, "'" + entry + "' is a 64-bit program or library, but the script installs a 32-bit product",
             "add [Architecture] with x64 to the script's header, or install the 32-bit build of the file");
    } else if (machine == PeMachine::X86 && product64 && destination.compare(0, 14, "<System (x86)>") != 0) {
      Report(severityWarning, line + 2, "'" + entry + "' is a 32-bit program or library in a 64-bit product's folder",
             "install 32-bit libraries to <System (x86)>, or install the 64-bit build of the file");
    }
  }

  void CheckCopyFile(const std::string& entry, const std::string& destination, int line) {
    copied.push_back({entry, destination, line});
    WarnForProgress(line, "[CopyFile]");
    UseEntry(entry, line + 1, "the entry");
    CheckWrittenPlace(destination, line + 2, "destination");
  }

  // The progress bar follows the files only while the action text holds
  // "Installing".
  void WarnForProgress(int line, const char* keyword) {
    // The search respects letter case, so "installing files" does not count.
    if (actionText.find("Installing") != std::string::npos || actionWarned) return;
    actionWarned = true;
    if (actionLine == 0) {
      Report(severityWarning, line, std::string("no [Action] comes before this ") + keyword + ": the progress bar will not move",
             "put an [Action] whose text contains \"Installing\" before the files");
    } else {
      Report(severityWarning, line, "the [Action] of line " + std::to_string(actionLine) +
                                        " does not contain \"Installing\": the progress bar will not move during its files",
             "let the [Action] text contain \"Installing\" (for example \"Installing " + std::string("the files\")"));
    }
  }

  void CheckLaunch(bool runFile, const std::string& path, const std::string& arguments, int line) {
    CheckMacros(path, line + 1, pathLaunch);
    CheckDevice(path, line + 1, "file");
    if (path.compare(0, tempInstallPrefixLength, tempInstallPrefix) == 0) {
      std::string entry = path.substr(tempInstallPrefixLength);
      while (!entry.empty() && entry[0] == '\\') entry.erase(0, 1);
      UseEntry(entry, line + 1, "the entry");
    }
    if (runFile && arguments.empty()) {
      size_t slash = path.find_last_of('\\');
      size_t dot = path.find_last_of('.');
      std::string extension = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? Folded(path.substr(dot)) : "";
      if (extension != ".exe")
        Report(severityWarning, line, "[RunFile] of '" + path + "' opens a document with its associated program; nothing is said when no program is associated",
               "run a program (.exe), or give arguments to start it as a program");
    }
  }

  // Every line of a full shortcut; the empty ones take their defaults.
  void CheckShortcut(const std::vector<std::string>& args, int line) {
    CheckPlace(args[shortcutTargetLine], line + 1 + shortcutTargetLine, "shortcut target");
    const std::string& path = args[shortcutFileLine];
    int pathLine = line + 1 + shortcutFileLine;
    CheckWrittenPlace(path, pathLine, "shortcut path");
    if (path.size() < 4 || Folded(path.substr(path.size() - 4)) != ".lnk")
      Report(severityWarning, pathLine, "the shortcut path '" + path + "' does not end in .lnk: Windows shows it as a plain file",
             "end the shortcut's name with .lnk");
    if (!args[shortcutWorkingFolderLine].empty())
      CheckPlace(args[shortcutWorkingFolderLine], line + 1 + shortcutWorkingFolderLine, "working folder");
    if (!args[shortcutIconFileLine].empty())
      CheckPlace(args[shortcutIconFileLine], line + 1 + shortcutIconFileLine, "icon file");
    int index = 0;
    if (!ReadIconIndex(args[shortcutIconIndexLine].c_str(), index))
      Report(severityError, line + 1 + shortcutIconIndexLine,
             "the icon index '" + args[shortcutIconIndexLine] + "' is not a whole number: the installer makes no shortcut",
             "write the icon's number in its file (0 for the first, -id for a resource id), or leave the line empty");
  }

  // The program started after Finish: one the install put in place.
  void CheckLaunchWhenDone(const std::string& path, int line) {
    if (launchWhenDoneLine != 0)
      Report(severityWarning, line, "a second [LaunchWhenDone] (the first is on line " + std::to_string(launchWhenDoneLine) +
                                        "): only the last one is started",
             "keep one [LaunchWhenDone]");
    launchWhenDoneLine = line;
    if (path.empty()) {
      Report(severityError, line + 1, "[LaunchWhenDone] names no file to start", "name the installed program, such as <Destination>\\app.exe");
      return;
    }
    CheckPlace(path, line + 1, "file to start");
  }

  // A payload subfolder, written with / or \: its files' entry names and
  // destinations as [CopyFile] lines.
  void ExpandCopyFolder(const std::string& subfolder, const std::string& destination, int line, std::string& out) {
    // Its lines stand in the script as one [CopyFile] pair per file.
    WarnForProgress(line, kCopyFolderKeyword);
    CheckWrittenPlace(destination, line + 2, "destination folder");
    std::string folder = subfolder;
    for (char& c : folder)
      if (c == '/') c = '\\';
    while (folder.compare(0, 2, ".\\") == 0) folder.erase(0, 2);
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    if (folder.empty() || folder == "." || !EntryNameProblem(folder).empty()) {
      Report(severityError, line + 1, "'" + subfolder + "' is not a subfolder of the payload",
             "name a folder below the payload folder, relative to it (bin, docs/de)");
      return;
    }
    if (!payload.known) return;
    std::string prefix = folder + "\\";
    std::string base = destination;
    while (!base.empty() && base.back() == '\\') base.pop_back();
    int count = 0;
    for (const PayloadFile& f : payload.files) {
      if (f.name.size() <= prefix.size() || !EntryNamesClash(f.name.substr(0, prefix.size()), prefix)) continue;
      ++count;
      std::string target = base + "\\" + f.name.substr(prefix.size());
      std::string problem = EntryNameProblem(f.name);
      if (!problem.empty()) {
        Report(severityError, line + 1, "the file '" + f.name + "' cannot be packed: " + problem,
               "rename the file or its folders");
        continue;
      }
      if (static_cast<int>(target.size()) > kArgumentLineLimit) {
        Report(severityError, line + 2, "the destination of '" + f.name + "' would be " + std::to_string(target.size()) +
                                            " characters, more than the " + std::to_string(kArgumentLineLimit) + " a line can hold",
               "choose a shorter destination folder or shorter names");
        continue;
      }
      if (!TakeLink(f, line + 1)) continue;
      AddTreeEntry(f.name);
      out += "[CopyFile]\r\n" + f.name + "\r\n" + target + "\r\n";
    }
    if (count == 0)
      Report(severityError, line + 1, "the payload holds no files below '" + subfolder + "'",
             "name a subfolder of the payload folder that holds files");
  }

  void ReportCutLine(int line) {
    Report(severityError, line, "the line is longer than " + std::to_string(kArgumentLineLimit) +
                                    " characters: the installer reads the rest of it as the next line",
           "shorten it");
  }

  void ReportUnknownKeyword(const std::string& line, int number) {
    const char* nearest = NearestKeyword(line);
    Report(severityError, number, "unknown keyword '" + line + "': the line is passed over",
           nearest ? std::string("write ") + nearest + " (letter case and spaces count)"
                   : "remove the line; the keywords are listed in docs/authoring.md");
  }

  void ReportMissingArguments(const char* keyword, int wanted, int present, int number) {
    Report(severityError, number, std::string(keyword) + " needs " + std::to_string(wanted) + " argument line" +
                                      (wanted > 1 ? "s" : "") + " (" + ArgumentNames(keyword) + "), but the file ends after " +
                                      std::to_string(present),
           "add the missing lines");
  }

  // The script is read as the installer reads it. Physical lines are
  // counted for the messages: a piece that stopped at the reader's limit
  // continues on the same line.
  void Run() {
    MemoryScript memory;
    ScriptReader plain(MemoryScriptSource(memory, result.packedScript.data(), result.packedScript.size()));
    WorkerFollowingReader reader(plain);
    ScriptCommand command;
    std::string out;
    bool expanded = false;
    int line = 1;
    while (reader.ReadCommand(command, ActedOnByAnyReader)) {
      int number = line;
      std::string text = command.line;
      if (command.keyword == nullptr) {
        out += text + (command.lineCut ? "" : "\r\n");
        if (command.lineCut) continue;
        ++line;
        if (const ExtraKeyword* extra = FindExtraKeyword(command.line)) {
          if (!ReadExtraCommand(reader, *extra, number, line, out, expanded)) break;
          continue;
        }
        std::string trimmed = Trimmed(text);
        if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') ReportUnknownKeyword(text, number);
        continue;
      }
      ++line;
      const int wanted = command.keyword->argumentLines;
      if (command.endedByCommand) {
        // The installer runs the next line as a command, so this keyword's
        // missing lines read as empty.
        Report(severityError, line + command.argumentsPresent,
               std::string("this line is a command that the installer runs, not an argument line of ") +
                   command.keyword->spelling + " (line " + std::to_string(number) + "), which gets no " +
                   ArgumentNames(command.keyword->spelling),
               "write the argument lines of " + std::string(command.keyword->spelling) +
                   " before it; a keyword cannot be an argument");
      } else if (command.argumentsPresent < wanted) {
        ReportMissingArguments(command.keyword->spelling, wanted, command.argumentsPresent, number);
        break;
      }
      std::vector<std::string> args;
      out += text + "\r\n";
      for (int a = 0; a < wanted; ++a) {
        args.push_back(command.arguments[a]);
        if (a >= command.argumentsPresent) continue;
        out += args.back() + (command.argumentCut[a] ? "" : "\r\n");
        if (command.argumentCut[a]) ReportCutLine(line);
        else ++line;
      }
      CheckCommand(command.keyword->kind, args, number);
    }
    if (projectNameLine == 0)
      Report(severityWarning, 1,
             "the script has no [Project Name]: the installer installs the files but writes no uninstall record (exit code 7)",
             "add [Project Name] and the product's name as its first two lines");
    if (installToLine == 0)
      Report(severityError, 1, "the script has no [Install To]", "add [Install To] and a folder such as <Program Files>\\Product");
    for (const CopiedFile& c : copied) CheckArchitectureOf(c.entry, c.destination, c.line);
    if (perUser) {
      for (const CopiedFile& c : copied) CheckSelfRegistrationOf(c.entry, c.line);
      // Every user's folders are the administrators' to write.
      for (const auto& place : everyUsersPlaces)
        Report(severityWarning, place.second, "'" + place.first +
                                                  "' is in a folder of every user, which a per-user install (run without "
                                                  "an administrator's rights) cannot write to",
               "use <Desktop>, <Start Programs> or <AppData> in a per-user script");
    }
    if (expanded) result.packedScript = out;
  }

  // A keyword the format's table does not have: its argument lines are read
  // here. [CopyFolder] is replaced in out by its expansion. False when the
  // file ends before them.
  bool ReadExtraCommand(WorkerFollowingReader& reader, const ExtraKeyword& extra, int number, int& line, std::string& out,
                        bool& expanded) {
    std::vector<std::string> args;
    std::string text;
    for (int a = 0; a < extra.argumentLines; ++a) {
      char buffer[argumentLineLimit + 1];
      if (!reader.ReadLine(buffer, argumentLineLimit)) {
        ReportMissingArguments(extra.spelling, extra.argumentLines, a, number);
        return false;
      }
      args.push_back(buffer);
      bool cut = reader.LastLineCut();
      text += args.back() + (cut ? "" : "\r\n");
      if (cut) ReportCutLine(line);
      else ++line;
    }
    if (strcmp(extra.spelling, kCopyFolderKeyword) != 0) {
      out += text;
      return true;
    }
    out.resize(out.size() - strlen(kCopyFolderKeyword) - 2);
    ExpandCopyFolder(args[0], args[1], number, out);
    expanded = true;
    return true;
  }

  void CheckCommand(ScriptCommandKind kind, const std::vector<std::string>& args, int line) {
    switch (kind) {
      case ProjectNameCommand: CheckProjectName(args[0], line + 1); break;
      case InstallToCommand: CheckInstallTo(args[0], line + 1); break;
      case LocateInstallCommand: CheckPlace(args[0], line + 1, "shortcut path"); break;
      case ActionCommand:
        actionText = args[0];
        actionLine = line;
        actionWarned = false;
        break;
      case CopyFileCommand: CheckCopyFile(args[0], args[1], line); break;
      case CreateIconCommand:
        CheckPlace(args[0], line + 1, "shortcut target");
        CheckWrittenPlace(args[1], line + 2, "shortcut path");
        break;
      case RunFileCommand:
      case RunAndWaitFileCommand: CheckLaunch(kind == RunFileCommand, args[0], args[1], line); break;
      case UninstallActionCommand:
        CheckMacros(args[0], line + 1, pathPlace);
        CheckDevice(args[0], line + 1, "file");
        break;
      case DisplayIconCommand: CheckMacros(args[0], line + 1, pathPlace); break;
      case CreateShortcutCommand: CheckShortcut(args, line); break;
      case LaunchWhenDoneCommand: CheckLaunchWhenDone(args[0], line); break;
      case ArchitectureCommand: CheckArchitectureLine(args[0], line + 1); break;
      case ScopeCommand: CheckScopeLine(args[0], line + 1); break;
      default: break;
    }
  }
};

}  // namespace

bool IsAbsoluteScriptPath(const std::string& path) {
  for (int i = 0; const char* macro = PathMacroAt(i); ++i)
    if (path.compare(0, strlen(macro), macro) == 0) return true;
  // Two backslashes are never relative, even before the share is named.
  return IsDrivePath(path.c_str()) || path.compare(0, 2, "\\\\") == 0;
}

bool EntryNamesClash(const std::string& a, const std::string& b) { return SameEntryName(a.c_str(), b.c_str()); }

std::string EntryNameProblem(const std::string& name) {
  PathVerdict verdict = CheckEntryName(name.c_str(), static_cast<size_t>(archiveNameLimit));
  switch (verdict.problem) {
    case PathProblem::none: return "";
    case PathProblem::empty: return "the name is empty";
    case PathProblem::tooLong:
      return "the entry name '" + name + "' is longer than " + std::to_string(archiveNameLimit) + " characters (" +
             std::to_string(name.size()) + ")";
    case PathProblem::controlCharacter:
    case PathProblem::reservedCharacter:
      return "'" + name + "' holds '" + name.substr(verdict.where, 1) + "', which a Windows file name cannot hold";
    case PathProblem::deviceName:
      return "'" + name + "' holds '" + name.substr(verdict.where, verdict.length) +
             "', a name Windows keeps for a device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9)";
    default: return "'" + name + "' holds an empty, . or .. part";
  }
}

void CheckScript(const std::string& script, const std::string& file, const Payload& payload, ScriptCheck& result) {
  result.packedScript = script;
  // A new Walker per call keeps state from passing between scripts. Diagnostics and tree entries
  // are appended to result, so the caller should hand over an empty one.
  Walker walker{file, payload, result, "", 0, false, 0, 0};
  walker.Run();
}

const char kLinkRefusalFix[] = "copy the file itself into the payload folder, or point the link at a file inside it";

std::string LinkRefusalText(const PayloadFile& f) {
  return "'" + f.name + "' is a symbolic link to '" + f.linkTarget + "' and is not packed: " + f.linkRefused;
}

std::string LinkNoteText(const PayloadFile& f) {
  return f.name + ": a symbolic link to '" + f.linkTarget + "' inside the payload folder; the file it leads to is packed";
}
