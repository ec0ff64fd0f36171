// The uninstaller's logic on scratch trees: reading the script copy, what may
// be removed, removal with folder pruning and delayed deletion, the registry
// entry, the records, and the whole run answered through the message seam.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "TestTree.h"
#include "engine/InstallSettings.h"
#include "fileio/MessageBox.h"
#include "uninstall/ConfirmPage.h"
#include "uninstall/EarlierRecord.h"
#include "uninstall/Removal.h"
#include "tests/support/ScratchFiles.h"
#include "uninstall/UninstallScript.h"
#include "uninstall/Uninstaller.h"

using testtree::FileExists;
using testtree::IsFile;
using testtree::IsDirectory;
using testtree::Scratch;
using testtree::Script;
using testtree::WriteFile;

namespace {

// Tests the uninstaller from its parsers up to a whole run, on scratch folders and registry keys
// made for the purpose. Tables of cases feed script copies, command lines and paths to the code.
// ScopeFor, Tree and RemoveAll then walk a small tree through the steps of a removal: build a
// scope, plan the paths, delete the files, prune the folders. The WholeRun fixture goes through
// RunUninstall itself, with Record taking the messages and Confirm answering the question, both
// reaching their state through a void pointer.
std::string SystemFolder() {
  char path[MAX_PATH];
  GetSystemDirectoryA(path, MAX_PATH);
  return path;
}

std::string WithBackslash(std::string path) {
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path;
}

// ---------------------------------------------------------------------------
// Reading the script copy

struct ScriptCase {
  // Becomes part of the test's name through the lambda of the instantiation, so GoogleTest accepts
  // only letters, digits and underscores here, and two cases must not share a name.
  const char* name;
  // The raw bytes of the file rather than its lines, so that a case can hold bare line feeds,
  // which Script cannot produce.
  std::string bytes;
  const char* projectName;
  // Kept apart from projectName: an empty projectName alone would not tell a missing header from a
  // header with an empty name.
  bool hasProjectName;
  const char* installTo;
  std::vector<std::string> items;  // "f:" file or "s:" shortcut, then the path
  std::vector<std::string> actions;  // file "|" arguments
};

class ScriptCases : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptCases, NamesWhatTheInstallPutDown) {
  const ScriptCase& c = GetParam();
  Scratch scratch;
  std::string path = scratch / "TarvoUninstall-X.dat";
  WriteFile(path, c.bytes);
  UninstallScript script;
  // Stops here on failure: WriteFile reports no error, so a scratch file that could not be written
  // first shows up as a refused Read.
  ASSERT_TRUE(script.Read(path.c_str()));
  EXPECT_EQ(c.hasProjectName, script.HasProjectName());
  EXPECT_STREQ(c.projectName, script.projectName);
  EXPECT_STREQ(c.installTo, script.installTo);
  std::vector<std::string> items;
  for (int i = 0; i < script.ItemCount(); ++i) {
    items.push_back(std::string(script.Item(i).shortcut ? "s:" : "f:") + script.Item(i).path);
  }
  EXPECT_EQ(c.items, items);
  std::vector<std::string> actions;
  for (int i = 0; i < script.ActionCount(); ++i) {
    actions.push_back(std::string(script.Action(i).file) + "|" + script.Action(i).arguments);
  }
  EXPECT_EQ(c.actions, actions);
}

// How the lines are counted: [CopyFile] takes a source and a target, and the target becomes the
// item; [CreateIcon] and [CreateShortcut] name the program first and the link second, and the link
// becomes the item. [RunFile], [RunAndWaitFile] and [LaunchWhenDone] leave neither item nor
// action. With bare line feeds the whole text is one line, which matches no keyword. The overlong
// target has 3 + 300 = 303 characters, more than MAX_PATH; a path cut to fit would name a
// different file, so the item is dropped.
INSTANTIATE_TEST_SUITE_P(
    UninstallScript, ScriptCases,
    ::testing::Values(
        ScriptCase{"EveryKeyword",
                   Script({"[Project Name]", "Editor", "", "[Install To]", "C:\\Apps\\Editor",
                           "[LocateInstall]", "<Start Programs>\\Editor\\Editor.lnk", "[Action]",
                           "Copying", "[CopyFile]", "editor.exe", "<Destination>\\editor.exe",
                           "[CreateIcon]", "<Destination>\\editor.exe",
                           "<Start Programs>\\Editor\\Editor.lnk", "-x", "[RunFile]",
                           "<Destination>\\readme.txt", "", "[RunAndWaitFile]", "setup2.exe", "",
                           "[UninstallAction]", "<Destination>\\editor.exe", "<unregister>",
                           "[CreateShortcut]", "<Destination>\\editor.exe", "<Desktop>\\Editor.lnk", "-y",
                           "", "", "1", "The editor", "[LaunchWhenDone]", "<Destination>\\editor.exe", "-z"}),
                   "Editor", true, "C:\\Apps\\Editor",
                   {"f:<Destination>\\editor.exe", "s:<Start Programs>\\Editor\\Editor.lnk",
                    "s:<Desktop>\\Editor.lnk"},
                   {"<Destination>\\editor.exe|<unregister>"}},
        ScriptCase{"KeywordsMatchWholeLinesOnly",
                   Script({"[project name]", "a", "[Project Name] ", "b", "[CopyFile]x", "c",
                           " [CopyFile]", "d"}),
                   "", false, "", {}, {}},
        ScriptCase{"LastHeaderWins",
                   Script({"[Project Name]", "One", "[Install To]", "C:\\One", "[Project Name]",
                           "Two", "[Install To]", "C:\\Two"}),
                   "Two", true, "C:\\Two", {}, {}},
        // Read as the installer read it: the header as the ready page (the
        // name "[CopyFile]", the folder after "[Install To]"), the commands
        // as the worker (a copy to "[Install To]").
        ScriptCase{"ArgumentLinesAreNotKeywords",
                   Script({"[Project Name]", "[CopyFile]", "[CopyFile]", "[Install To]",
                           "C:\\dest.txt"}),
                   "[CopyFile]", true, "C:\\dest.txt", {"f:[Install To]"}, {}},
        // A command where [UninstallAction]'s lines would be is the worker's:
        // it was run at install time, and is no action here.
        ScriptCase{"AnActionEndsBeforeAWorkerCommand",
                   Script({"[Project Name]", "P", "[UninstallAction]", "[CopyFile]", "a", "C:\\a.txt",
                           "[UninstallAction]", "C:\\clean.exe", "/q"}),
                   "P", true, "", {"f:C:\\a.txt"}, {"C:\\clean.exe|/q"}},
        ScriptCase{"LineFeedsAloneEndNoLine",
                   "[Project Name]\nP\n[CopyFile]\na\nC:\\x\n", "", false, "", {}, {}},
        ScriptCase{"CommandCutShortAtTheEnd",
                   Script({"[Project Name]", "P", "[CopyFile]", "a"}), "P", true, "", {}, {}},
        ScriptCase{"OverlongArgumentIsNotKeptCut",
                   Script({"[Project Name]", "P", "[CopyFile]", "a",
                           "C:\\" + std::string(300, 'x')}),
                   "P", true, "", {}, {}}),
    [](const ::testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

// A refused Read must also leave the script empty, so that a caller walking the items finds
// nothing to remove.
TEST(UninstallScript, MissingFileIsRefused) {
  Scratch scratch;
  UninstallScript script;
  EXPECT_FALSE(script.Read((scratch / "absent.dat").c_str()));
  EXPECT_EQ(0, script.ItemCount());
}

// ---------------------------------------------------------------------------
// Command line

struct CommandCase {
  const char* name;
  const char* line;
  bool parsed;
  // Compared for refused lines too, where it must be empty, so no half-read path is left in the
  // buffer.
  const char* scriptCopy;
  // Holds for refused lines as well: NoPath is not parsed, yet expects true, so a caller can still
  // tell that no box is wanted.
  bool silent;
};

class CommandCases : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandCases, FindsTheScriptCopyAndSilentFlag) {
  const CommandCase& c = GetParam();
  UninstallCommand command;
  EXPECT_EQ(c.parsed, ParseUninstallCommand(c.line, command));
  EXPECT_STREQ(c.scriptCopy, command.scriptCopy);
  EXPECT_EQ(c.silent, command.silent);
}

// An unquoted path runs across blanks up to the next flag or the end of the line: Registered keeps
// "TarvoUninstall-A B.dat" whole, and SilentAfter loses the blank before <Silent>. A quoted path
// comes back without its quotes. Flags match by exact case, so <Uninstall> is not recognised, and
// a bare path without the flag is refused as well.
INSTANTIATE_TEST_SUITE_P(
    UninstallCommand, CommandCases,
    ::testing::Values(
        CommandCase{"Registered", "\"C:\\windows\\system32\\TarvoUninstall.exe\" <uninstall>C:\\windows\\system32\\TarvoUninstall-A B.dat",
                    true, "C:\\windows\\system32\\TarvoUninstall-A B.dat", false},
        CommandCase{"SilentAfter", "\"u.exe\" <uninstall>C:\\s\\T-A.dat <Silent>", true,
                    "C:\\s\\T-A.dat", true},
        CommandCase{"SilentBefore", "u.exe <Silent> <uninstall>C:\\s\\T-A.dat", true,
                    "C:\\s\\T-A.dat", true},
        CommandCase{"QuotedPath", "u.exe <uninstall>\"C:\\s s\\T-A.dat\"", true,
                    "C:\\s s\\T-A.dat", false},
        CommandCase{"NoFlag", "u.exe C:\\s\\T-A.dat", false, "", false},
        CommandCase{"FlagInOtherCase", "u.exe <Uninstall>C:\\s\\T-A.dat", false, "", false},
        CommandCase{"NoPath", "u.exe <uninstall> <Silent>", false, "", true}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// <Unattended> and <Log> as install mode reads them, before or after the
// script copy, which ends where they begin.
TEST(UninstallCommand, UnattendedAndLogAroundTheScriptCopy) {
  // The rows in turn: <Unattended> sets silent just as <Silent> does; the log can also be given as
  // /LOG=; the third row has the whole log switch in quotes with the inner quotes escaped, and
  // both layers must come off. In the last row the quote of the log path is never closed, so the
  // line is refused: both paths come back empty although the script copy was well formed, while
  // silent is still set.
  const struct {
    const char* line;
    bool parsed;
    const char* scriptCopy;
    bool silent;
    const char* logPath;
  } cases[] = {
      {"u.exe <uninstall>C:\\s\\T-A B.dat <Unattended> <Log>\"C:\\l s\\u.log\"", true, "C:\\s\\T-A B.dat", true,
       "C:\\l s\\u.log"},
      {"u.exe <Unattended> /LOG=C:\\u.log <uninstall>C:\\s\\T-A.dat", true, "C:\\s\\T-A.dat", true, "C:\\u.log"},
      {"u.exe <uninstall>C:\\s\\T-A.dat \"<Log>\\\"C:\\u.log\\\"\"", true, "C:\\s\\T-A.dat", false, "C:\\u.log"},
      {"u.exe <uninstall>C:\\s\\T-A.dat <Silent> <Log>\"C:\\u.log", false, "", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // A new command for each row, so that a value left over from the row before cannot make a
    // check pass.
    UninstallCommand command;
    EXPECT_EQ(c.parsed, ParseUninstallCommand(c.line, command));
    EXPECT_STREQ(c.scriptCopy, command.scriptCopy);
    EXPECT_EQ(c.silent, command.silent);
    EXPECT_STREQ(c.logPath, command.logPath);
  }
}

// The installer's command line of an upgrade: "<earlier>" names the record
// whose lines are added to the copy beside it; it never stands for a removal.
TEST(UninstallCommand, EarlierRecordIsNoUninstall) {
  // The first row has <earlier> alone: the line is accepted, keepEarlier is set and scriptCopy
  // holds the record's path without quotes. In the second row <uninstall> wins although it comes
  // later, so keepEarlier is false, scriptCopy is T-A.dat and old.dat appears nowhere in the
  // result.
  struct {
    const char* line;
    bool keepEarlier;
    const char* scriptCopy;
  } cases[] = {
      {"\"u.exe\" <Silent> <earlier>\"C:\\s s\\T-A.dat\"", true, "C:\\s s\\T-A.dat"},
      {"u.exe <earlier>C:\\old.dat <uninstall>C:\\s\\T-A.dat", false, "C:\\s\\T-A.dat"},
      {"u.exe <uninstall>C:\\s\\T-A.dat", false, "C:\\s\\T-A.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    UninstallCommand command;
    EXPECT_TRUE(ParseUninstallCommand(c.line, command));
    EXPECT_EQ(c.keepEarlier, command.keepEarlier);
    EXPECT_STREQ(c.scriptCopy, command.scriptCopy);
  }
}

// ---------------------------------------------------------------------------
// What an upgrade keeps of the earlier record

struct Upgrade {
  // Must stay the first member: the paths below are built from it, and members are initialised in
  // the order of their declaration.
  Scratch scratch{"upgrade"};
  std::string record = scratch / "TarvoUninstall-P.dat";
  // KeepEarlierRecord is given the record's path alone and finds this file by its name, so the
  // suffix has to be exactly the one it looks for.
  std::string copy = record + ".~new";
  // The earlier install folder. It is not created here; it comes into being when a test writes a
  // file into it.
  std::string old = scratch / "old";

  // Fills the caller's script instead of a local one, so that the test can go on to look at its
  // actions and folders. The check on Read is an EXPECT, because GoogleTest's ASSERT macros need a
  // function that returns void.
  std::vector<std::string> ItemsOfCopy(UninstallScript& script) {
    EXPECT_TRUE(script.Read(copy.c_str()));
    std::vector<std::string> items;
    for (int i = 0; i < script.ItemCount(); ++i) {
      items.push_back(std::string(script.Item(i).shortcut ? "s:" : "f:") + script.Item(i).path);
    }
    return items;
  }
};

// Of the record's lines, three reach the copy: kept.txt, sub\deep.txt and the link, with
// <Destination> expanded to the old folder. gone.txt no longer exists; SHIPPED.TXT differs from
// the copy's shipped.txt only in case; <Source> names no installed place; and old\.\kept.txt is
// kept.txt again once resolved. [RunFile] and the earlier [UninstallAction] are not taken over, so
// the one action left is the copy's own, with "/u".
TEST(EarlierRecord, KeepsWhatIsStillThereOnceAndNothingThatRuns) {
  Upgrade u;
  std::string link = u.scratch / "links\\Old.lnk";
  // gone.txt is missing from this list on purpose: the record names it, but there is no such file.
  for (const char* name : {"kept.txt", "shipped.txt", "sub\\deep.txt"}) WriteFile(u.old + "\\" + name, "x");
  WriteFile(link, "x");
  WriteFile(u.record, Script({"[Project Name]", "P", "[Install To]", u.old,
                              "[CopyFile]", "a", "<Destination>\\kept.txt",
                              "[CopyFile]", "a", "<Destination>\\gone.txt",
                              "[CopyFile]", "a", "<Destination>\\SHIPPED.TXT",
                              "[CopyFile]", "a", "<Destination>\\sub\\deep.txt",
                              "[CopyFile]", "a", "<Source>\\kept.txt",
                              "[CopyFile]", "a", u.old + "\\.\\kept.txt",
                              "[CreateIcon]", "<Destination>\\kept.txt", link, "",
                              "[RunFile]", "<Destination>\\kept.txt", "",
                              "[UninstallAction]", "<Destination>\\kept.txt", "/clean"}));
  WriteFile(u.copy, Script({"[Project Name]", "P", "[Install To]", u.old,
                            "[CopyFile]", "a", "<Destination>\\shipped.txt",
                            "[UninstallAction]", "<Destination>\\new.exe", "/u"}));
  ASSERT_TRUE(KeepEarlierRecord(u.record.c_str()));
  UninstallScript script;
  std::vector<std::string> expected = {"f:<Destination>\\shipped.txt", "f:" + u.old + "\\kept.txt",
                                       "f:" + u.old + "\\sub\\deep.txt", "s:" + link};
  // Must come before the checks on script below, since this call is what reads the copy into it.
  EXPECT_EQ(expected, u.ItemsOfCopy(script));
  ASSERT_EQ(1, script.ActionCount());
  EXPECT_STREQ("/u", script.Action(0).arguments);
  EXPECT_EQ(0, script.earlierCount) << "the same folder is no earlier one";
  // Read again, nothing more is added.
  std::string once = testtree::ReadWholeFile(u.copy);
  // The merged copy now serves as the earlier record, so its lines already stand in the copy.
  // Comparing the bytes shows that a repeated merge neither doubles a line nor rewrites one.
  WriteFile(u.record, once);
  ASSERT_TRUE(KeepEarlierRecord(u.record.c_str()));
  EXPECT_EQ(once, testtree::ReadWholeFile(u.copy));
}

// An upgrade into another folder: the earlier files keep their folder, and
// that folder is kept as an earlier install folder; a copy without a final
// line end still gets whole lines.
TEST(EarlierRecord, AnEarlierFolderElsewhereIsKept) {
  Upgrade u;
  WriteFile(u.old + "\\kept.txt", "x");
  // Stays a path without a folder. The record lists it under [Earlier Install To], so the count of
  // 1 below proves that existence is checked for such folders too.
  std::string gone = u.scratch / "gone";
  WriteFile(u.record, Script({"[Project Name]", "P", "[Install To]", u.old, "[Earlier Install To]", gone,
                              "[CopyFile]", "a", "<Destination>\\kept.txt"}));
  // The slash binds tighter than the plus, so the text ends in the full path of "new" with no line
  // end behind it. A line appended directly would become part of that folder's name, which the
  // check on installTo would show.
  WriteFile(u.copy, "[Project Name]\r\nP\r\n[Install To]\r\n" + u.scratch / "new");
  ASSERT_TRUE(KeepEarlierRecord(u.record.c_str()));
  UninstallScript script;
  EXPECT_EQ(std::vector<std::string>{"f:" + u.old + "\\kept.txt"}, u.ItemsOfCopy(script));
  EXPECT_STREQ((u.scratch / "new").c_str(), script.installTo);
  ASSERT_EQ(1, script.earlierCount) << "a folder no longer there is not kept";
  EXPECT_STREQ(u.old.c_str(), script.earlierInstallTo[0]);

  // The uninstall empties the earlier folder too.
  RemovalScope scope;
  // The scope starts with the new folder only. Without the call on the next line, the kept file
  // would lie outside it and be planned as FileOnly, and its emptied folder would stay behind.
  LoadRemovalScope(script.installTo, scope);
  AddEarlierInstallFolder(scope, script.earlierInstallTo[0]);
  PlannedItem item;
  // The item already holds the full path in the old folder, so the new folder passed for
  // <Destination> does not change where it points.
  ASSERT_TRUE(PlanItem(scope, script.Item(0).path, script.installTo, item));
  EXPECT_EQ(UpToInstallFolder, item.reach);
}

TEST(EarlierRecord, NothingToReadOrNothingToKeep) {
  // A result of true does not mean that something was added: "not a record" has no [Project Name],
  // so its win.ini line is ignored and the copy stays as it was, yet the call succeeds. False is
  // expected where either of the two files is missing.
  struct {
    const char* name;
    bool writeRecord;
    std::string record;
    bool writeCopy;
    bool result;
  } cases[] = {
      {"no record", false, "", true, false},
      {"no copy", true, Script({"[Project Name]", "P", "[CopyFile]", "a", "C:\\x.txt"}), false, false},
      {"not a record", true, Script({"[CopyFile]", "a", "C:\\windows\\win.ini"}), true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new scratch folder for each row, so that a record or copy written for one row is not found
    // by the next.
    Upgrade u;
    std::string copy = Script({"[Project Name]", "P", "[Install To]", u.old});
    if (c.writeRecord) WriteFile(u.record, c.record);
    if (c.writeCopy) WriteFile(u.copy, copy);
    EXPECT_EQ(c.result, KeepEarlierRecord(u.record.c_str()));
    // Compared byte by byte, so even an added blank line would show. Where no copy was written
    // there is nothing to compare.
    if (c.writeCopy) EXPECT_EQ(copy, testtree::ReadWholeFile(u.copy));
  }
}

// ---------------------------------------------------------------------------
// What may be removed, and how far up

RemovalScope ScopeFor(const std::string& installTo, const std::string& shortcutRoot) {
  RemovalScope scope;
  // Loaded with an empty install folder, to fill in the machine's own folders first; the two steps
  // below then put the test's folders in.
  LoadRemovalScope("", scope);
  // Puts the scratch folder in the place of the first shortcut root, with the final backslash that
  // the boundaries in PlanCases also carry. An empty shortcutRoot leaves the loaded roots as they
  // are.
  if (!shortcutRoot.empty()) strcpy(scope.shortcutRoots[0], WithBackslash(shortcutRoot).c_str());
  // A folder that may not serve leaves scope.installTo empty rather than reporting an error;
  // FoldersThatNeverServeAsInstallFolder reads the answer from there.
  SetInstallFolder(scope, installTo.c_str());
  return scope;
}

struct PlanCase {
  const char* name;
  std::string scriptPath;  // "@" stands for the install folder, "#" for the shortcut root
  // False means that PlanItem refuses the path. The test then stops, and the row's reach, path and
  // boundary are not looked at.
  bool usable;
  ItemReach reach;
  std::string path;      // expected full path, same placeholders
  // The folder where pruning stops, with a final backslash, and which itself stays. For a file
  // below $\Apps\Editor it is $\Apps\, so Editor may go and Apps may not.
  std::string boundary;  // expected boundary
};

// "@" the install folder, "#" the shortcut root, "$" the scratch folder that
// holds both, "<sys>" the system directory with its backslash (by its native
// name, as "<System>" gives it).
std::string Fill(std::string text, const std::string& installTo, const std::string& root,
                 const std::string& scratch) {
  const std::pair<std::string, std::string> marks[] = {
      {"@", installTo}, {"#", root}, {"$", scratch}, {"<sys>", testsupport::SystemFolderNativeName()}};
  for (const auto& mark : marks) {
    // Searches from the start again after each replacement until the mark is gone, so a mark may
    // occur more than once. The text put in must not contain the mark it replaces, or the search
    // would never end.
    for (size_t at; (at = text.find(mark.first)) != std::string::npos;) {
      text.replace(at, mark.first.size(), mark.second);
    }
  }
  return text;
}

class PlanCases : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanCases, DecidesWhatAndHowFar) {
  const PlanCase& c = GetParam();
  Scratch scratch;
  // Neither folder is created: the rows expect an answer drawn from the path alone, with no file
  // behind it.
  std::string installTo = scratch / "Apps\\Editor";
  std::string root = scratch / "Start";
  RemovalScope scope = ScopeFor(installTo, root);
  PlannedItem item;
  // Fills the placeholders of the table only. <Destination> and <System> stay in the text, because
  // expanding them is part of what PlanItem is tested for.
  std::string scriptPath = Fill(c.scriptPath, installTo, root, scratch.path);
  ASSERT_EQ(c.usable, PlanItem(scope, scriptPath.c_str(), installTo.c_str(), item)) << scriptPath;
  if (!c.usable) return;
  EXPECT_EQ(c.reach, item.reach);
  EXPECT_EQ(Fill(c.path, installTo, root, scratch.path), item.path);
  EXPECT_EQ(Fill(c.boundary, installTo, root, scratch.path), item.boundary);
}

// With the install folder at $\Apps\Editor, <Destination>\..\..\a.exe climbs two levels to
// $\a.exe. That is outside the install folder, so the reach is FileOnly and the boundary is the
// file's own folder $\, which leaves no folder to prune. Under a shortcut root the boundary is the
// root itself. Macros match by exact case: <destination> stays plain text, so the path is not a
// full one and is refused. Refusals also cover wildcards, which could match files the install
// never wrote.
INSTANTIATE_TEST_SUITE_P(
    Removal, PlanCases,
    ::testing::Values(
        PlanCase{"InInstallFolder", "<Destination>\\bin\\a.exe", true, UpToInstallFolder,
                 "@\\bin\\a.exe", "$\\Apps\\"},
        PlanCase{"DotDotLeavesTheInstallFolder", "<Destination>\\..\\..\\a.exe", true, FileOnly,
                 "$\\a.exe", "$\\"},
        PlanCase{"UnderShortcutRoot", "#\\Vendor\\Editor.lnk", true, UpToShortcutRoot,
                 "#\\Vendor\\Editor.lnk", "#\\"},
        PlanCase{"SystemDirectoryFileOnly", "<System>x.dll", true, FileOnly, "<sys>x.dll", "<sys>"},
        PlanCase{"Wildcard", "<Destination>\\*.txt", false, FileOnly, "", ""},
        PlanCase{"QuestionMark", "<Destination>\\a?.txt", false, FileOnly, "", ""},
        PlanCase{"Relative", "bin\\a.exe", false, FileOnly, "", ""},
        PlanCase{"WorkDirectoryOfTheInstaller", "<Source>readme.txt", false, FileOnly, "", ""},
        PlanCase{"UnknownMacroStays", "<destination>\\a.exe", false, FileOnly, "", ""},
        PlanCase{"NamesAFolder", "<Destination>\\bin\\", false, FileOnly, "", ""},
        PlanCase{"InstallFolderItself", "<Destination>", false, FileOnly, "", ""},
        // No install puts a file there; deleting a device name could wait on it.
        PlanCase{"DeviceName", "<Destination>\\aux.txt", false, FileOnly, "", ""},
        PlanCase{"AlternateStream", "<Destination>\\a.txt:hidden", false, FileOnly, "", ""}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

TEST(RemovalScope, FoldersThatNeverServeAsInstallFolder) {
  char windows[MAX_PATH];
  GetWindowsDirectoryA(windows, MAX_PATH);
  // Start empty, so that a folder the shell cannot name goes into the list as an empty path, which
  // has to be refused as well.
  char desktop[MAX_PATH] = {}, documents[MAX_PATH] = {}, profile[MAX_PATH] = {}, temp[MAX_PATH] = {};
  SHGetSpecialFolderPathA(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, FALSE);
  SHGetSpecialFolderPathA(nullptr, documents, CSIDL_PERSONAL, FALSE);
  SHGetSpecialFolderPathA(nullptr, profile, CSIDL_PROFILE, FALSE);
  GetTempPathA(MAX_PATH, temp);
  // Holds the same folders in several spellings, since comparing plain text would not be enough:
  // c:\windows\.. is the root of the drive once resolved, and the system directory appears with
  // and without its final backslash and by its native name. Pruning may remove the install folder
  // itself, so a mistake here could reach a folder that other programs live in.
  const std::string refused[] = {"C:\\", "C:", "c:\\windows\\..", windows, SystemFolder(),
                                 SystemFolder() + "\\", testsupport::SystemFolderNativeName(),
                                 "relative\\dir", "\\\\server\\share",
                                 desktop, documents, profile, temp};
  for (const std::string& folder : refused) {
    RemovalScope scope = ScopeFor(folder, "");
    EXPECT_STREQ("", scope.installTo) << folder;
  }
  // An ordinary folder must still be accepted, otherwise a scope that refused everything would
  // pass the loop above.
  RemovalScope scope = ScopeFor("C:\\Apps\\Editor", "");
  EXPECT_STREQ("C:\\Apps\\Editor\\", scope.installTo);
}

// ---------------------------------------------------------------------------
// Removal on a scratch tree

struct Tree {
  Scratch scratch;
  // Two levels deep, so that there is a folder, Vendor, between the install folder and the scratch
  // folder that pruning must leave standing.
  std::string installTo = scratch / "Vendor\\Editor";
  std::string root = scratch / "Start";
  // Last, because it is built from installTo and root, which have to be initialised before it.
  RemovalScope scope = ScopeFor(installTo, root);
};

// Works in two passes: the files go first, then the folders are pruned item by item, so that each
// pruning meets folders already free of the other planned files. The ASSERT leaves only this
// helper, not the test that called it; the test runs on and its own checks have to catch the rest.
void RemoveAll(const Tree& tree, const std::vector<std::string>& paths, UninstallReport& report) {
  std::vector<PlannedItem> plan(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    ASSERT_TRUE(PlanFullPath(tree.scope, paths[i].c_str(), plan[i])) << paths[i];
    RemoveNamedFile(plan[i].path, report);
  }
  for (const PlannedItem& item : plan) PruneFolders(tree.scope, item, report);
}

TEST(Removal, EmptiedFoldersGoUpToAndIncludingTheInstallFolder) {
  Tree tree;
  const std::string& d = tree.installTo;
  for (const char* name : {"\\a.exe", "\\bin\\b.dll", "\\bin\\deep\\c.dat", "\\doc\\d.txt"}) {
    WriteFile(d + name, "x");
  }
  UninstallReport report;
  // The deepest file comes first, while bin still holds b.dll and the install folder still holds
  // a.exe. The result must not depend on the script naming the files in a helpful order.
  RemoveAll(tree, {d + "\\bin\\deep\\c.dat", d + "\\a.exe", d + "\\bin\\b.dll", d + "\\doc\\d.txt"},
            report);
  EXPECT_TRUE(report.Complete());
  EXPECT_FALSE(FileExists(d));
  EXPECT_TRUE(IsDirectory(tree.scratch / "Vendor")) << "the folder above the install folder stays";
}

TEST(Removal, FoldersWithTheUsersFilesStay) {
  Tree tree;
  const std::string& d = tree.installTo;
  WriteFile(d + "\\a.exe", "x");
  WriteFile(d + "\\data\\b.dat", "x");
  WriteFile(d + "\\data\\mine.txt", "user's own");
  testtree::MakeFolders(d + "\\empty-before");
  UninstallReport report;
  RemoveAll(tree, {d + "\\a.exe", d + "\\data\\b.dat"}, report);
  // A folder that stays because of somebody's own file is no failure: mine.txt keeps data and the
  // install folder in place, and the report still counts as complete.
  EXPECT_TRUE(report.Complete());
  EXPECT_FALSE(FileExists(d + "\\a.exe"));
  EXPECT_FALSE(FileExists(d + "\\data\\b.dat"));
  EXPECT_TRUE(IsFile(d + "\\data\\mine.txt"));
  EXPECT_TRUE(IsDirectory(d + "\\empty-before")) << "a folder nothing was removed from stays";
}

TEST(Removal, ShortcutFoldersGoButTheSpecialFolderStays) {
  Tree tree;
  WriteFile(tree.root + "\\Vendor\\Editor\\Editor.lnk", "x");
  WriteFile(tree.root + "\\Other.lnk", "x");
  UninstallReport report;
  RemoveAll(tree, {tree.root + "\\Vendor\\Editor\\Editor.lnk"}, report);
  EXPECT_FALSE(FileExists(tree.root + "\\Vendor"));
  EXPECT_TRUE(IsFile(tree.root + "\\Other.lnk"));

  // Removes the last file in the root, so now the folder is empty too and nothing but the boundary
  // keeps it.
  RemoveAll(tree, {tree.root + "\\Other.lnk"}, report);
  EXPECT_TRUE(IsDirectory(tree.root)) << "the special folder itself is never removed";
  EXPECT_TRUE(report.Complete());
}

TEST(Removal, OutsideTheScopeOnlyTheFileGoes) {
  Tree tree;
  // Inside the scratch folder, but neither below the install folder nor below the shortcut root,
  // so the plan allows the file alone to go. Sub is empty afterwards and still has to stay.
  std::string outside = tree.scratch / "Elsewhere\\Sub\\x.dll";
  WriteFile(outside, "x");
  UninstallReport report;
  RemoveAll(tree, {outside}, report);
  EXPECT_FALSE(FileExists(outside));
  EXPECT_TRUE(IsDirectory(tree.scratch / "Elsewhere\\Sub")) << "folders outside the scope stay";
}

TEST(Removal, NamedFolderAndMissingFileAreLeftAlone) {
  Tree tree;
  // A folder with a file's name passes the planning, which sees only the text. RemoveNamedFile has
  // to notice what is really there and leave it, and neither this nor the missing file may count
  // as something left over.
  std::string folder = tree.installTo + "\\looks-like-a-file.exe";
  testtree::MakeFolders(folder);
  WriteFile(folder + "\\inner.txt", "x");
  UninstallReport report;
  RemoveAll(tree, {folder, tree.installTo + "\\never-installed.exe"}, report);
  EXPECT_TRUE(report.Complete());
  EXPECT_TRUE(IsFile(folder + "\\inner.txt"));
}

TEST(Removal, ReadOnlyAndHiddenFilesAreRemoved) {
  Tree tree;
  std::string file = tree.installTo + "\\ro.dll";
  WriteFile(file, "x");
  // DeleteFile refuses a read-only file, so the attribute has to be cleared before the deletion. A
  // failure here would also keep the install folder, which the last check would show.
  SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  UninstallReport report;
  RemoveAll(tree, {file}, report);
  EXPECT_TRUE(report.Complete());
  EXPECT_FALSE(FileExists(tree.installTo));
}

TEST(Removal, FileInUseIsScheduledWithItsFolderAndReported) {
  Tree tree;
  std::string busy = tree.installTo + "\\busy\\held.dll";
  std::string free = tree.installTo + "\\busy\\free.dll";
  WriteFile(busy, "x");
  WriteFile(free, "x");
  // A share mode of 0 lets nobody else open the file, not even to delete it, which is how a file
  // in use looks to the uninstaller. The handle must stay open until RemoveAll has returned.
  HANDLE held = CreateFileA(busy.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  UninstallReport report;
  RemoveAll(tree, {busy, free}, report);
  CloseHandle(held);

  EXPECT_FALSE(FileExists(free));
  EXPECT_TRUE(IsFile(busy)) << "not lost: it stays until the next start";
  // The three are held.dll, the busy folder and the install folder: neither folder can go while
  // the file is there, so both have to be scheduled too. free.dll is deleted at once and does not
  // count.
  ASSERT_EQ(3, report.PendingCount());
  EXPECT_EQ(0, report.LeftCount());
  EXPECT_TRUE(testtree::IsPendingDeletion(busy));
  EXPECT_TRUE(testtree::IsPendingDeletion(tree.installTo + "\\busy"));
  EXPECT_TRUE(testtree::IsPendingDeletion(tree.installTo));
  char text[1001];
  report.FinalText("Editor", text, sizeof text);
  EXPECT_NE(nullptr, strstr(text, busy.c_str())) << text;
  EXPECT_NE(nullptr, strstr(text, "restarts")) << text;
}

TEST(Removal, ReplacementWaitingForTheRestartIsFollowedByADeletion) {
  // An install that met the file in use left its new version to be moved into
  // place at the next start; removed now, the file would come back then.
  Tree tree;
  std::string file = tree.installTo + "\\waiting.dll";
  std::string newer = tree.scratch / "Ins1234.tmp";
  WriteFile(file, "old");
  WriteFile(newer, "new");
  // Queues a move onto waiting.dll for the next start. Its new name is not empty, so
  // PendingDeletions passes over it, and the entry found below can only be the deletion that the
  // removal added. Windows works through the queue in order, so that deletion takes effect after
  // the move.
  ASSERT_TRUE(MoveFileExA(newer.c_str(), file.c_str(),
                          MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
  UninstallReport report;
  RemoveAll(tree, {file}, report);
  EXPECT_FALSE(FileExists(file)) << "the file itself goes at once";
  EXPECT_TRUE(report.IsPending(file.c_str()));
  EXPECT_TRUE(testtree::IsPendingDeletion(file));
  EXPECT_TRUE(IsDirectory(tree.installTo)) << "the folder waits for the file that comes back";
}

// ---------------------------------------------------------------------------
// The closing message

TEST(UninstallReport, FinalTextNamesWhatStayedAndFitsItsBuffer) {
  char text[1001];
  UninstallReport done;
  done.FinalText("Editor", text, sizeof text);
  EXPECT_STREQ("Editor was removed.", text);

  UninstallReport some;
  some.AddPending("C:\\Apps\\a.dll");
  some.AddLeft("C:\\Apps\\b.dll");
  some.FinalText("Editor", text, sizeof text);
  // Files waiting for the restart are listed plain, and files that could not even be scheduled
  // carry the mark. Each of the two closing sentences belongs to one of these groups; with both
  // groups present, both sentences appear.
  EXPECT_EQ(std::string("These items of Editor could not be removed yet:\r\n"
                        "C:\\Apps\\a.dll\r\nC:\\Apps\\b.dll (not removed)\r\n"
                        "\r\nThe items in use are removed when Windows restarts."
                        "\r\nItems marked (not removed) could not be removed."),
            text);

  UninstallReport many;
  // Far more than the buffer holds: ten lines of 17 characters and fifty of 18, each with CR LF,
  // make 10 * 19 + 50 * 20 = 1190 bytes against 1001, before any other text. The list therefore
  // has to be cut short and end with a line counting the rest.
  for (int i = 0; i < 60; ++i) many.AddPending(("C:\\Apps\\file" + std::to_string(i) + ".dll").c_str());
  many.FinalText("Editor", text, sizeof text);
  EXPECT_LT(strlen(text), sizeof text);
  EXPECT_NE(nullptr, strstr(text, " more\r\n")) << text;
  EXPECT_NE(nullptr, strstr(text, "restarts")) << "the closing sentence is never crowded out";
}

// ---------------------------------------------------------------------------
// Registry entry and records

struct KeyGuard {
  // Builds the path only. The key itself comes into being with the first WriteValue.
  explicit KeyGuard(const std::string& name) : key(std::string(testtree::UninstallKeyPrefix()) + name) {}
  // Runs also when a failed ASSERT leaves the test early. Where the key is gone already, the call
  // fails and does no harm.
  ~KeyGuard() { RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str()); }
  std::string key;
};

TEST(UninstallKey, OnlyTheInstallsValuesAndThenTheEmptyKeyGo) {
  // The process id keeps test programs running at the same time apart, and the name away from any
  // product's entry.
  std::string name = "TarvoUninstallTest-" + std::to_string(GetCurrentProcessId());
  KeyGuard guard(name);
  for (const char* value : {"DisplayName", "UninstallString", "InstallTo"}) {
    testtree::WriteValue(guard.key, value, "x");
  }
  EXPECT_TRUE(RemoveUninstallKey(name.c_str()));
  EXPECT_FALSE(testtree::KeyExists(guard.key));

  testtree::WriteValue(guard.key, "DisplayName", "x");
  testtree::WriteValue(guard.key, "SomeoneElses", "y");
  // Succeeds although the key stays: a value the install did not write keeps the key alive, and
  // that is not an error.
  EXPECT_TRUE(RemoveUninstallKey(name.c_str()));
  EXPECT_FALSE(testtree::ValueExists(guard.key, "DisplayName"));
  EXPECT_TRUE(testtree::ValueExists(guard.key, "SomeoneElses"));

  // No entry to remove counts as success too, so a second uninstall does not report a failure
  // here.
  EXPECT_TRUE(RemoveUninstallKey("TarvoUninstallTest-never-installed"));
}

TEST(UninstallKey, NamesThatWouldReachAnotherKeyAreRefused) {
  std::string parent = std::string(testtree::UninstallKeyPrefix()) + "TarvoUninstallTestParent";
  KeyGuard child("TarvoUninstallTestParent\\Child");
  testtree::WriteValue(child.key, "DisplayName", "x");
  // An empty name would leave the bare prefix, which is the key holding the entries of all
  // products.
  EXPECT_FALSE(RemoveUninstallKey(""));
  // A backslash in the name would step down into a subkey, here one that really exists, so the
  // refusal cannot come from a missing key.
  EXPECT_FALSE(RemoveUninstallKey("TarvoUninstallTestParent\\Child"));
  EXPECT_TRUE(testtree::ValueExists(child.key, "DisplayName"));
  // The child goes first, because RegDeleteKeyA does not delete a key that still has subkeys. The
  // parent was created along with the child, and the guard knows only the child, so the parent has
  // to be deleted here.
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, child.key.c_str());
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, parent.c_str());
}

TEST(Records, OnlyTheScriptCopyOfThisProductAndItsBannerGo) {
  Scratch scratch;
  std::string copy = scratch / "TarvoUninstall-Editor.dat";
  std::string banner = scratch / "TarvoUninstall-Editor.bmp";
  std::string other = scratch / "notes.dat";
  WriteFile(copy, "x");
  WriteFile(banner, "x");
  WriteFile(other, "x");
  UninstallReport report;
  // Neither the name nor the place of the file is enough by itself: notes.dat lies beside the real
  // copy and ends in .dat, but it is not Editor's script copy and must survive.
  EXPECT_FALSE(RemoveRecordFiles(other.c_str(), "Editor", report));
  EXPECT_TRUE(IsFile(other));
  EXPECT_TRUE(RemoveRecordFiles(copy.c_str(), "Editor", report));
  EXPECT_FALSE(FileExists(copy));
  // The banner was not passed to the call; it has to be found from the copy's path and the product
  // name.
  EXPECT_FALSE(FileExists(banner));
}

TEST(Records, TheSharedUninstallerStaysWhileAnotherProductNeedsIt) {
  // Stands in for the system directory, so that the test cannot touch an uninstaller that is
  // really installed.
  Scratch system("sys");
  std::string uninstaller = system / "TarvoUninstall.exe";
  WriteFile(uninstaller, "x");
  WriteFile(system / "TarvoUninstall-Other.dat", "x");
  UninstallReport report;
  // One script copy of another product is enough to keep the program, since that product's
  // uninstall entry still needs it.
  EXPECT_FALSE(RemoveUninstallerIfUnused(uninstaller.c_str(), system.path.c_str(), report));
  EXPECT_TRUE(IsFile(uninstaller));

  DeleteFileA((system / "TarvoUninstall-Other.dat").c_str());
  // The other product's copy is gone by now, so it is no longer the reason for the refusal:
  // renamed.exe is not the shared uninstaller's name.
  EXPECT_FALSE(RemoveUninstallerIfUnused((system / "renamed.exe").c_str(), system.path.c_str(), report));
  EXPECT_TRUE(RemoveUninstallerIfUnused(uninstaller.c_str(), system.path.c_str(), report));
  EXPECT_FALSE(FileExists(uninstaller));
}

// ---------------------------------------------------------------------------
// The whole run, answered through the message seam

struct Recorded {
  std::vector<std::string> texts;
};

// Answers at once, so that no box waits for a click during the run. The context has to be the
// Recorded object registered with SetMessageRecorder.
int Record(const char* text, const char*, UINT, HWND, void* context) {
  static_cast<Recorded*>(context)->texts.push_back(text);
  return IDOK;
}

struct Answer {
  bool yes;
  // Counts the calls instead of setting a flag, so that a question asked twice would show.
  int asked = 0;
  std::string projectName, bannerPath;
};

// Takes the place of the confirm page. The name and banner path are kept as strings, so the checks
// after the run do not depend on buffers the uninstaller passed in.
bool Confirm(const char* projectName, const char* bannerPath, void* context) {
  Answer& answer = *static_cast<Answer*>(context);
  ++answer.asked;
  answer.projectName = projectName;
  answer.bannerPath = bannerPath;
  return answer.yes;
}

// Sets up a small installed product before each test: two files, script copy, banner and uninstall
// key, with command pointing at the copy. A test that needs another script overwrites copy before
// it calls RunUninstall. The copy and the banner lie in the scratch folder, while place describes
// where the uninstaller program itself is.
class WholeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMessageRecorder(Record, &recorded);
    name = "TarvoUninstallRun-" + std::to_string(GetCurrentProcessId());
    installTo = scratch / "Apps\\Editor";
    copy = scratch / ("TarvoUninstall-" + name + ".dat");
    key = std::string(testtree::UninstallKeyPrefix()) + name;
    WriteFile(installTo + "\\editor.exe", "x");
    WriteFile(installTo + "\\help\\editor.txt", "x");
    // Has to share the copy's name up to the extension, since the uninstaller finds the banner
    // from the copy.
    WriteFile(scratch / ("TarvoUninstall-" + name + ".bmp"), "BM");
    WriteFile(copy, Script({"[Project Name]", name, "[Install To]", installTo, "[CopyFile]",
                            "editor.exe", "<Destination>\\editor.exe", "[CopyFile]", "editor.txt",
                            "<Destination>\\help\\editor.txt"}));
    testtree::WriteValue(key, "DisplayName", name);
    strcpy(command.scriptCopy, copy.c_str());
    command.silent = false;
    LoadUninstallerPlace(place);
  }
  void TearDown() override {
    // Takes back the pointer to recorded while that member still exists; the fixture's members are
    // destroyed after TearDown.
    SetMessageRecorder(nullptr, nullptr);
    // Needed after runs that were declined or refused, which leave the key. After a complete
    // removal there is nothing left to delete.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());
  }

  Scratch scratch;
  Recorded recorded;
  std::string name, installTo, copy, key;
  UninstallCommand command;
  UninstallerPlace place;
};

TEST_F(WholeRun, YesRemovesEverythingAndSaysSo) {
  Answer answer{true, 0, "", ""};
  UninstallReport report;
  EXPECT_EQ(exitRemoved, RunUninstall(command, place, Confirm, &answer, report));
  EXPECT_EQ(1, answer.asked);
  EXPECT_EQ(name, answer.projectName);
  EXPECT_EQ(scratch / ("TarvoUninstall-" + name + ".bmp"), answer.bannerPath);
  EXPECT_FALSE(FileExists(installTo));
  EXPECT_FALSE(FileExists(copy));
  EXPECT_FALSE(FileExists(scratch / ("TarvoUninstall-" + name + ".bmp")));
  EXPECT_FALSE(testtree::KeyExists(key));
  // Exactly one text: the question goes through Confirm and not through the message recorder, so
  // what is recorded here is the closing message alone.
  EXPECT_EQ(std::vector<std::string>{name + " was removed."}, recorded.texts);
}

TEST_F(WholeRun, NoTouchesNothing) {
  Answer answer{false, 0, "", ""};
  UninstallReport report;
  EXPECT_EQ(exitDeclined, RunUninstall(command, place, Confirm, &answer, report));
  EXPECT_TRUE(IsFile(installTo + "\\editor.exe"));
  EXPECT_TRUE(IsFile(copy));
  EXPECT_TRUE(testtree::KeyExists(key));
  // A user who said No gets no closing message either.
  EXPECT_TRUE(recorded.texts.empty());
}

TEST_F(WholeRun, SilentAsksNothingAndShowsNothing) {
  command.silent = true;
  // The prepared answer is No, so a silent run that asked after all would be declined and would
  // fail the checks on the result as well.
  Answer answer{false, 0, "", ""};
  UninstallReport report;
  EXPECT_EQ(exitRemoved, RunUninstall(command, place, Confirm, &answer, report));
  EXPECT_EQ(0, answer.asked);
  EXPECT_FALSE(FileExists(installTo));
  EXPECT_TRUE(recorded.texts.empty());
}

TEST_F(WholeRun, MissingOrForeignScriptCopyRemovesNothing) {
  Answer answer{true, 0, "", ""};
  struct Case {
    std::string path, bytes;
    const char* message;
  };
  // The second file carries a [CopyFile] that names the installed editor.exe, but no [Project
  // Name]. Obeying it would delete the file, so the text has to be refused as a whole and not line
  // by line.
  const Case cases[] = {
      {scratch / "TarvoUninstall-absent.dat", "", "cannot be read"},
      {scratch / "notes.txt", "just some text\r\n[CopyFile]\r\na\r\n" + installTo + "\\editor.exe\r\n",
       "holds no uninstall information"},
  };
  for (const Case& c : cases) {
    // Empty bytes mean that the file is not written, which makes the first row the missing copy.
    if (!c.bytes.empty()) WriteFile(c.path, c.bytes);
    strcpy(command.scriptCopy, c.path.c_str());
    // Cleared for each row, so that the count of one message below belongs to this row alone.
    recorded.texts.clear();
    UninstallReport report;
    EXPECT_EQ(exitNoRecord, RunUninstall(command, place, Confirm, &answer, report)) << c.path;
    ASSERT_EQ(1u, recorded.texts.size());
    EXPECT_NE(std::string::npos, recorded.texts[0].find(c.message)) << recorded.texts[0];
    EXPECT_NE(std::string::npos, recorded.texts[0].find("Nothing was removed")) << recorded.texts[0];
    // The answer is shared by the rows and would be Yes, so a count still at 0 shows that the
    // refusal comes before the question.
    EXPECT_EQ(0, answer.asked);
    EXPECT_TRUE(IsFile(installTo + "\\editor.exe"));
  }
  EXPECT_TRUE(IsFile(scratch / "notes.txt"));
}

TEST_F(WholeRun, ActionsRunAndAreWaitedForBeforeRemoval) {
  // The actions copy the product's own file away while it still exists: they
  // can only succeed when they run before the removal and are waited for.
  // The second is named through "<Destination>", which is the install
  // folder of the product being removed.
  std::string saved = scratch / "saved.exe", savedAgain = scratch / "saved-again.exe";
  char cmd[MAX_PATH];
  GetSystemDirectoryA(cmd, MAX_PATH);
  strcat(cmd, "\\cmd.exe");
  // A copy of cmd.exe in Apps, beside the install folder and not in it. The script reaches it as
  // <Destination>\..\tool.exe, which is Apps\Editor\..\tool.exe; if <Destination> were expanded to
  // anything else, the program would not be found and savedAgain would be missing.
  ASSERT_TRUE(CopyFileA(cmd, (scratch / "Apps\\tool.exe").c_str(), FALSE));
  WriteFile(copy, Script({"[Project Name]", name, "[Install To]", installTo, "[UninstallAction]",
                          cmd, "/c copy \"" + installTo + "\\editor.exe\" \"" + saved + "\"",
                          "[UninstallAction]", "<Destination>\\..\\tool.exe",
                          "/c copy \"" + installTo + "\\editor.exe\" \"" + savedAgain + "\"",
                          "[CopyFile]", "editor.exe", "<Destination>\\editor.exe"}));
  Answer answer{true, 0, "", ""};
  UninstallReport report;
  EXPECT_EQ(exitRemoved, RunUninstall(command, place, Confirm, &answer, report));
  EXPECT_TRUE(IsFile(saved));
  EXPECT_TRUE(IsFile(savedAgain)) << "the action named through <Destination> did not run";
  // Only this file is checked and not the folder, because the script written here no longer names
  // help\editor.txt, which therefore stays.
  EXPECT_FALSE(FileExists(installTo + "\\editor.exe"));
}

TEST_F(WholeRun, FilesOthersNeedStay) {
  // A second product installed a shared library into the same folder and
  // names the running program itself; both must survive this uninstall.
  std::string shared = installTo + "\\shared.dll";
  WriteFile(shared, "x");
  // Lies beside the copy under the name pattern of script copies, which is how the run finds the
  // other product. Its folder is Apps\Editor\..\Other, so its target comes to
  // Apps\Other\..\Editor\shared.dll, the same file as this product's <Destination>\shared.dll. The
  // two match only after the paths are resolved, not as text.
  WriteFile(scratch / "TarvoUninstall-Other.dat",
            Script({"[Project Name]", "Other", "[Install To]", installTo + "\\..\\Other",
                    "[CopyFile]", "shared.dll", "<Destination>\\..\\Editor\\shared.dll"}));
  WriteFile(copy, Script({"[Project Name]", name, "[Install To]", installTo, "[CopyFile]",
                          "editor.exe", "<Destination>\\editor.exe", "[CopyFile]", "shared.dll",
                          "<Destination>\\shared.dll", "[CopyFile]", "TarvoUninstall.exe",
                          place.uninstallerPath}));
  // A third program declared through the system's list of shared files
  // that it uses the help file.
  std::string help = installTo + "\\help\\editor.txt";
  // Appends to the script just written, so the help file is one of the files this product would
  // remove. Otherwise it would stay without the shared list having any part in it.
  WriteFile(copy, testtree::ReadWholeFile(copy) +
                      Script({"[CopyFile]", "editor.txt", "<Destination>\\help\\editor.txt"}));
  const char* sharedDlls = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
  HKEY list = nullptr;
  // Opens the list if it exists and creates it if not, so the test does not depend on another
  // program having made it.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, sharedDlls, 0, nullptr, 0,
                                           KEY_WRITE, nullptr, &list, nullptr));
  DWORD uses = 1;
  // In this list the value's name is the full path of the file and its data the number of programs
  // using it, so a 1 declares one user.
  RegSetValueExA(list, help.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&uses), sizeof uses);
  Answer answer{true, 0, "", ""};
  UninstallReport report;
  EXPECT_EQ(exitRemoved, RunUninstall(command, place, Confirm, &answer, report));
  // This is the system's own list and not a scratch key, so the entry is taken out before the
  // checks, whatever they find.
  RegDeleteValueA(list, help.c_str());
  RegCloseKey(list);
  EXPECT_TRUE(IsFile(help));
  EXPECT_FALSE(FileExists(installTo + "\\editor.exe"));
  EXPECT_TRUE(IsFile(shared));
  EXPECT_TRUE(IsFile(place.uninstallerPath));
  // The file still being there proves little, since a running program could have been scheduled
  // for the next start instead.
  EXPECT_FALSE(testtree::IsPendingDeletion(place.uninstallerPath));
  // The other product's script was read during this run, and the settings are shared by the whole
  // program. The name must still be that of the product being removed.
  EXPECT_STREQ(name.c_str(), InstallSettings::projectName);
  EXPECT_STREQ("", InstallSettings::installTo)
      << "the uninstaller hands each expansion its product's folder and keeps none of its own";
}

// A 32-bit and a 64-bit product that both name "<System>x.dll" name two
// files on 64-bit Windows (the 32-bit and the 64-bit system folder), one
// elsewhere: only there does the other product's need keep the file.
TEST_F(WholeRun, TheOtherProductsSystemFolderIsThatOfItsKind) {
  std::string file = "tarvo-kind-" + name + ".dll";
  // No backslash between the two: the native name already ends in one, as <System> does when it is
  // expanded.
  std::string mine = testsupport::SystemFolderNativeName() + file;
  WriteFile(mine, "32");
  WriteFile(scratch / "TarvoUninstall-Other64.dat",
            Script({"[Project Name]", "Other64", "[Architecture]", "x64", "[Install To]", installTo + "\\..\\Other",
                    "[CopyFile]", file, "<System>" + file}));
  WriteFile(copy, Script({"[Project Name]", name, "[Install To]", installTo, "[CopyFile]", file, "<System>" + file}));
  Answer answer{true, 0, "", ""};
  UninstallReport report;
  EXPECT_EQ(exitRemoved, RunUninstall(command, place, Confirm, &answer, report));
  // The two names differ only where a 32-bit program's system directory is redirected, and there
  // "<System>" means one folder for this product and another for the x64 one.
  bool twoSystemFolders = testsupport::SystemFolderNativeName() != WithBackslash(SystemFolder());
  // With two folders the other product needs a file elsewhere, so this one is removed; with one
  // folder both scripts name the same file and it has to stay.
  EXPECT_EQ(!twoSystemFolders, IsFile(mine));
  EXPECT_FALSE(InstallSettings::product64) << "reading the other product leaves this product's kind in place";
  // Where the run rightly kept the file, it would otherwise remain in the real system folder.
  DeleteFileA(mine.c_str());
}

// Checks the wording with no page opened. The whole runs above put Confirm in the page's place, so
// the question itself never appears there.
TEST(ConfirmPage, AsksAboutTheProductByName) {
  char text[1001];
  ConfirmQuestion("Example Editor", text, sizeof text);
  EXPECT_STREQ("Remove Example Editor and all of its components?", text);
}

}  // namespace
