// The script rules of the build-time check: each mistake is reported with
// its line, and [CopyFolder] becomes one [CopyFile] pair per file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/check/ScriptCheck.h"

namespace {

std::string CrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

const char kHead[] = "[Project Name]\nTarvo Notes\n[Install To]\n<Program Files>\\Tarvo Notes\n[Action]\nInstalling Tarvo Notes\n";

Payload SamplePayload() {
  Payload payload;
  payload.known = true;
  for (const char* name : {"TarvoUninstall.exe", "bin\\sub\\y.dll", "bin\\x.dll", "docs\\de\\liesmich.txt",
                           "notes.exe", "readme.txt", "setup.dat"})
    payload.files.push_back({name, std::string("/payload/") + name});
  return payload;
}

struct Expected {
  Severity severity;
  int line;
  const char* part;  // of the message
};

struct ScriptCase {
  const char* name;
  std::string body;  // after kHead (line 7 on)
  std::vector<Expected> expected;
  bool withHead = true;
};

TEST(ScriptCheck, EachMistakeIsReportedWithItsLine) {
  std::vector<ScriptCase> cases = {
      {"a sound script", "[CopyFile]\nnotes.exe\n<Destination>\\notes.exe\n[CreateIcon]\n<Destination>\\notes.exe\n"
                         "<Start Programs>\\Notes\\Notes.lnk\n\n[RunAndWaitFile]\n<TempInstall>\\notes.exe\n/firstrun\n"
                         "[RunFile]\n<Destination>\\notes.exe\n\n[UninstallAction]\n<Destination>\\notes.exe\n/u\n"
                         "[Publisher]\nTarvo\n[Display Version]\n1.0\n[Help Link]\nhttp://x\n[Display Icon]\n<Destination>\\notes.exe\n",
       {}},
      {"a full shortcut, a launch when done and the shell's folders",
       "[CopyFile]\nreadme.txt\n<AppData>\\Notes\\a.txt\n[CopyFile]\nreadme.txt\n<Local AppData>\\Notes\\b.txt\n"
       "[CopyFile]\nreadme.txt\n<Common AppData>\\Notes\\c.txt\n"
       "[CreateShortcut]\n<Destination>\\notes.exe\n<Common Start Programs>\\Notes\\Notes.lnk\n/new <flag>\n\n"
       "<Destination>\\notes.exe\n-2\nTakes notes\n"
       "[CreateShortcut]\n<Destination>\\readme.txt\n<Desktop>\\Read Me.LNK\n\n<AppData>\\Notes\n\n\n\n"
       "[CreateIcon]\n<Destination>\\notes.exe\n<Common Desktop>\\Notes.lnk\n\n"
       "[LaunchWhenDone]\n<Destination>\\notes.exe\n/welcome\n",
       {}},
      {"a full shortcut's mistakes",
       "[CreateShortcut]\n<Destination>\\notes.exe\n<Desktop>\\Notes\n\nwork\nicons\\notes.ico\ntwo\nA note\n"
       "[CreateShortcut]\n<Destination>\\notes.exe\n<Desktop>\\N.lnk\n\n\n\n1234567890\n\n"
       "[CreateShortcut]\n<Destination>\\notes.exe\n<Desktop>\\N.lnk\n\n",
       {{severityWarning, 9, "the shortcut path '<Desktop>\\Notes' does not end in .lnk"},
        {severityError, 11, "the working folder 'work' is relative"},
        {severityError, 12, "the icon file 'icons\\notes.ico' is relative"},
        {severityError, 13, "the icon index 'two' is not a whole number"},
        {severityError, 21, "the icon index '1234567890' is not a whole number"},
        {severityError, 23,
         "[CreateShortcut] needs 7 argument lines (target path; shortcut path; arguments; working folder; icon file; "
         "icon index; description), but the file ends after 3"}}},
      {"every user's folders in a per-user install",
       "[Scope]\nper-user\n[CopyFile]\nreadme.txt\n<Common AppData>\\Notes\\r.txt\n"
       "[CreateShortcut]\n<Destination>\\notes.exe\n<Common Desktop>\\Notes.lnk\n\n\n\n\n\n"
       "[CreateIcon]\n<Destination>\\notes.exe\n<Desktop>\\Notes.lnk\n\n",
       {{severityWarning, 11, "'<Common AppData>\\Notes\\r.txt' is in a folder of every user"},
        {severityWarning, 14, "'<Common Desktop>\\Notes.lnk' is in a folder of every user"}}},
      {"launches when done that cannot be", "[LaunchWhenDone]\n\n\n[LaunchWhenDone]\n<TempInstall>\\notes.exe\n\n"
                                            "[LaunchWhenDone]\nnotes.exe\n\n",
       {{severityError, 8, "[LaunchWhenDone] names no file to start"},
        {severityWarning, 10, "a second [LaunchWhenDone] (the first is on line 7): only the last one is started"},
        {severityError, 11, "<TempInstall> stands only at the start"},
        {severityWarning, 13, "the first is on line 10"},
        {severityError, 14, "the file to start 'notes.exe' is relative"}}},
      {"misspelt keywords", "[Copyfile]\nnotes.exe\n<Destination>\\notes.exe\n[CreatIcon]\n[CopyFile] \n",
       {{severityError, 7, "unknown keyword '[Copyfile]'"}, {severityError, 10, "'[CreatIcon]'"},
        {severityError, 11, "'[CopyFile] '"}}},
      {"argument lines missing at the end", "[CreateIcon]\n<Destination>\\notes.exe\n<Startup>\\n.lnk",
       {{severityError, 7, "[CreateIcon] needs 3 argument lines (target path; shortcut path; arguments), but the file ends after 2"}}},
      {"entries not in the payload", "[CopyFile]\nmissing.txt\n<Destination>\\m.txt\n[CopyFile]\nbin/x.dll\n<Destination>\\x.dll\n"
                                     "[RunFile]\n<TempInstall>\\other.exe\n\n",
       {{severityError, 8, "the entry 'missing.txt' is not in the payload"}, {severityError, 11, "'bin/x.dll'"},
        {severityError, 14, "'other.exe'"}}},
      {"macros in the wrong case or unknown", "[CopyFile]\nnotes.exe\n<destination>\\notes.exe\n[CopyFile]\nnotes.exe\n"
                                             "<Destination>\\<AppDir>\\notes.exe\n[RunFile]\n<tempinstall>\\notes.exe\n\n"
                                             "[CopyFile]\nnotes.exe\n<TempInstall>\\notes.exe\n",
       {{severityError, 9, "<destination> is not expanded"}, {severityError, 12, "unknown word <AppDir>"},
        {severityError, 14, "<tempinstall> is not expanded"}, {severityError, 18, "<TempInstall> stands only at the start"}}},
      {"relative destination and shortcut paths", "[CopyFile]\nnotes.exe\nnotes.exe\n[CopyFile]\nnotes.exe\n\\notes.exe\n"
                                                 "[CreateIcon]\n<Destination>\\notes.exe\nNotes.lnk\n\n[LocateInstall]\nC:Notes.lnk\n",
       {{severityError, 9, "the destination 'notes.exe' is relative"}, {severityError, 12, "'\\notes.exe' is relative"},
        {severityError, 15, "the shortcut path 'Notes.lnk' is relative"}, {severityError, 18, "'C:Notes.lnk' is relative"}}},
      {"warnings: the bar, a document, an empty folder",
       "[Action]\nCopying files\n[CopyFile]\nreadme.txt\n<Destination>\\readme.txt\n[CopyFile]\nnotes.exe\n<Destination>\\n.exe\n"
       "[RunFile]\n<Destination>\\readme.txt\n\n[RunFile]\n<Destination>\\readme.txt\n/p\n[Install To]\n\n",
       {{severityWarning, 9, "the [Action] of line 7 does not contain \"Installing\""},
        {severityWarning, 15, "[RunFile] of '<Destination>\\readme.txt' opens a document"},
        {severityWarning, 22, "the [Install To] folder is empty"}}},
      // Any name installs: a name only changes the uninstall record.
      {"project names", "[Project Name]\n\n[Project Name]\nNotes: 2\n[Project Name]\nNotes.\n[Project Name]\na\\b\n"
                        "[Project Name]\na..b\n[Project Name]\n" + std::string(256, 'p') + "\n[Project Name]\n" +
                        std::string(230, 'p') + "\n", {
       {severityWarning, 8, "the [Project Name] is empty: the installer installs the files but writes no uninstall record"},
       {severityWarning, 10, "holds characters a file name cannot hold"},
       {severityWarning, 14, "holds a backslash or \"..\""}, {severityWarning, 16, "holds a backslash or \"..\""},
       {severityWarning, 18, "more than the 255 of a registry key"},
       {severityWarning, 20, "too long for the uninstall record's file names"}}},
      // The installer runs a command where another keyword's lines would be.
      {"a command in another keyword's argument lines", "[UninstallAction]\n[RunFile]\nC:\\x.exe\n\n[Publisher]\n[Action]\nInstalling\n",
       {{severityError, 8, "this line is a command that the installer runs, not an argument line of [UninstallAction] (line 7)"},
        {severityError, 12, "not an argument line of [Publisher] (line 11)"}}},
      {"no header at all", "[Action]\nSetting up\n[RunFile]\nC:\\x.exe\n\n",
       {{severityWarning, 1, "no [Project Name]: the installer installs the files but writes no uninstall record"},
        {severityError, 1, "no [Install To]"}}, false},
      {"a copy before any action", "[CopyFile]\nnotes.exe\nC:\\notes.exe\n",
       {{severityWarning, 1, "no [Action] comes before this [CopyFile]"}, {severityWarning, 1, "no [Project Name]"},
        {severityError, 1, "no [Install To]"}}, false},
      {"device names in any part and with any extension",
       "[CopyFile]\nnotes.exe\n<Destination>\\NUL\n[CopyFile]\nnotes.exe\n<Destination>\\aux.txt\n"
       "[CopyFile]\nnotes.exe\n<Destination>\\Com1\\notes.exe\n[CreateIcon]\n<Destination>\\notes.exe\n<Startup>\\conin$\n\n"
       "[RunFile]\n<Destination>\\lpt2.log\n\n[UninstallAction]\nC:\\con.bat\n\n",
       {{severityError, 9, "names 'NUL', which Windows takes as a device"}, {severityError, 12, "names 'aux.txt'"},
        {severityError, 15, "names 'Com1'"}, {severityError, 18, "names 'conin$'"}, {severityError, 21, "the file '<Destination>\\lpt2.log' names 'lpt2.log'"},
        {severityWarning, 20, "opens a document"}, {severityError, 24, "names 'con.bat'"}}},
      {"the work folder as a place to install to", "[Install To]\n<Source>\n[CopyFile]\nnotes.exe\n<Source>\\notes.exe\n"
                                                  "[RunAndWaitFile]\n<Source>\\notes.exe\n\n",
       {{severityError, 8, "the install folder '<Source>' lies in the installer's work folder"},
        {severityError, 11, "the destination '<Source>\\notes.exe' lies in the installer's work folder"}}},
      {"an argument line too long for the installer", "[CopyFile]\nnotes.exe\n<Destination>\\" + std::string(250, 'n') + "\n",
       {{severityError, 9, "the line is longer than 259 characters"}}},
      // The installer reads 260 characters as a whole argument line and its
      // CR LF as the next line; the lines after it keep their numbers.
      {"an argument line of exactly 260 characters", "[CopyFile]\nnotes.exe\n<Destination>\\" + std::string(246, 'n') +
                                                        "\n[CopyFile]\nlost.txt\n<Destination>\\lost.txt\n" +
                                                        std::string(1500, 'x') + "\n[CopyFile]\nlost2.txt\nC:\\l\n",
       {{severityError, 9, "the line is longer than 259 characters"}, {severityError, 11, "'lost.txt' is not in the payload"},
        {severityError, 15, "'lost2.txt' is not in the payload"}}},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptCheck check;
    CheckScript(CrLf((c.withHead ? kHead : "") + c.body), "setup.dat", SamplePayload(), check);
    ASSERT_EQ(c.expected.size(), check.diagnostics.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      const Diagnostic& d = check.diagnostics[i];
      EXPECT_EQ(c.expected[i].severity, d.severity) << d.message;
      EXPECT_EQ(c.expected[i].line, d.line) << d.message;
      EXPECT_NE(std::string::npos, d.message.find(c.expected[i].part)) << d.message;
      EXPECT_EQ("setup.dat", d.file);
      EXPECT_FALSE(d.fix.empty()) << d.message;
    }
  }
}

// Checks script (LF line ends) against payload: exactly the expected
// diagnostics, in order, each with a fix.
void ExpectDiagnostics(const std::string& script, const Payload& payload, const std::vector<Expected>& expected) {
  ScriptCheck check;
  CheckScript(CrLf(script), "setup.dat", payload, check);
  ASSERT_EQ(expected.size(), check.diagnostics.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const Diagnostic& d = check.diagnostics[i];
    EXPECT_EQ(expected[i].severity, d.severity) << d.message;
    EXPECT_EQ(expected[i].line, d.line) << d.message;
    EXPECT_NE(std::string::npos, d.message.find(expected[i].part)) << d.message;
    EXPECT_FALSE(d.fix.empty()) << d.message;
  }
}

// A payload of real files in a scratch folder below the test's temporary
// folder: each file's name and bytes.
Payload WrittenPayload(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& files) {
  std::filesystem::create_directories(folder);
  Payload payload;
  payload.known = true;
  for (const auto& file : files) {
    std::string path = folder + "/" + file.first;
    std::ofstream(path, std::ios::binary) << file.second;
    payload.files.push_back({file.first, path});
  }
  return payload;
}

// Each case's script (kHead, then its body) against the payload.
void ExpectCaseDiagnostics(const std::vector<ScriptCase>& cases, const Payload& payload) {
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectDiagnostics(kHead + c.body, payload, c.expected);
  }
}

// Programs and libraries against the script's architecture, read from the
// files themselves: real image headers in a scratch folder.
TEST(ScriptCheck, ProgramsAndLibrariesMustSuitTheArchitecture) {
  std::vector<std::pair<std::string, std::string>> images;
  for (const auto& image : {std::make_pair("x64.dll", 0x8664), std::make_pair("x86.dll", 0x014C)}) {
    std::string bytes(0x100, '\0');
    bytes[0] = 'M', bytes[1] = 'Z', bytes[0x3C] = 0x40;
    const char pe[] = {'P', 'E', 0, 0, static_cast<char>(image.second & 0xFF), static_cast<char>(image.second >> 8)};
    bytes.replace(0x40, sizeof pe, pe, sizeof pe);
    images.push_back({image.first, bytes});
  }
  std::string folder = testing::TempDir() + "tarvo-check-architecture";
  Payload payload = WrittenPayload(folder, images);
  const char head64[] = "[Architecture]\nx64\n";
  const std::vector<ScriptCase> cases = {
      {"a 32-bit product's 32-bit library", "[CopyFile]\nx86.dll\n<System>x86.dll\n", {}},
      {"a 32-bit product's 64-bit library", "[CopyFile]\nx64.dll\n<Destination>\\x64.dll\n",
       {{severityWarning, 8, "'x64.dll' is a 64-bit program or library, but the script installs a 32-bit product"}}},
      {"a 64-bit product's libraries in their places",
       std::string(head64) + "[CopyFile]\nx64.dll\n<System>x64.dll\n[CopyFile]\nx86.dll\n<System (x86)>x86.dll\n", {}},
      {"a 64-bit product's 32-bit library in the 64-bit system folder",
       std::string(head64) + "[CopyFile]\nx86.dll\n<System>x86.dll\n",
       {{severityWarning, 11, "'x86.dll' is a 32-bit program or library in a 64-bit product's folder"}}},
      {"the architecture line after the files counts too", "[CopyFile]\nx64.dll\n<System>x64.dll\n[Architecture]\nx64\n", {}},
      {"an architecture the installer does not know", "[Architecture]\narm64\n",
       {{severityError, 8, "[Architecture] is 'arm64'; it must be x64 or x86"}}},
  };
  ExpectCaseDiagnostics(cases, payload);
  std::filesystem::remove_all(folder);
}

// A per-user script is warned of libraries that register themselves (the
// mark is the version resource's UTF-16 key), wherever its scope line stands.
TEST(ScriptCheck, PerUserScriptsAreWarnedOfSelfRegisteringLibraries) {
  std::string marked(0x80, '\0');
  for (char c : std::string("OLESelfRegister")) marked += std::string(1, c) + '\0';
  std::string folder = testing::TempDir() + "tarvo-check-scope";
  Payload payload = WrittenPayload(folder, {{"reg.dll", marked}, {"plain.dll", "OLESelfRegister"}});
  const char perUser[] = "[Scope]\nper-user\n";
  const std::vector<ScriptCase> cases = {
      {"a per-user script's self-registering library", std::string(perUser) + "[CopyFile]\nreg.dll\n<Destination>\\reg.dll\n",
       {{severityWarning, 10, "'reg.dll' registers itself, but the script installs per user"}}},
      {"the scope line after the files counts too", "[CopyFile]\nreg.dll\n<Destination>\\reg.dll\n" + std::string(perUser),
       {{severityWarning, 8, "'reg.dll' registers itself"}}},
      {"a per-user script's other library", std::string(perUser) + "[CopyFile]\nplain.dll\n<Destination>\\plain.dll\n", {}},
      {"a per-machine script's self-registering library",
       "[Scope]\nper-machine\n[CopyFile]\nreg.dll\n<System>reg.dll\n", {}},
      {"a scope the installer does not know", "[Scope]\nuser\n",
       {{severityError, 8, "[Scope] is 'user'; it must be per-user or per-machine"}}},
  };
  ExpectCaseDiagnostics(cases, payload);
  std::filesystem::remove_all(folder);
}

TEST(ScriptCheck, MisspeltKeywordsGetTheNearestOneAsTheirFix) {
  struct Case {
    const char* line;
    const char* fix;
  } cases[] = {
      {"[copyfile]", "write [CopyFile]"},
      {"[CopyFiles]", "write [CopyFile]"},
      {"[ProjectName]", "write [Project Name]"},
      {"[RunAndWait]", "keywords are listed"},
  };
  for (const Case& c : cases) {
    ScriptCheck check;
    CheckScript(CrLf(std::string(kHead) + c.line + "\n"), "setup.dat", SamplePayload(), check);
    ASSERT_EQ(1u, check.diagnostics.size()) << c.line;
    EXPECT_NE(std::string::npos, check.diagnostics[0].fix.find(c.fix)) << check.diagnostics[0].fix;
  }
}

TEST(ScriptCheck, ALoneScriptIsCheckedWithoutLookingUpEntries) {
  Payload none;
  ScriptCheck check;
  CheckScript(CrLf(std::string(kHead) + "[CopyFile]\nanything.txt\n<Destination>\\a.txt\n"), "setup.dat", none, check);
  EXPECT_TRUE(check.diagnostics.empty());
}

TEST(CopyFolder, ExpandsIntoOneCopyFilePerFileBelowTheSubfolder) {
  ScriptCheck check;
  std::string script = CrLf(std::string(kHead) + "[CopyFolder]\nbin/\n<Destination>\\Program\\\n\n[CopyFolder]\ndocs\n<Destination>\n"
                                                 "[CopyFile]\nbin\\x.dll\n<System>x.dll\n");
  CheckScript(script, "setup.dat", SamplePayload(), check);
  EXPECT_TRUE(check.diagnostics.empty()) << check.diagnostics[0].message;
  EXPECT_EQ(CrLf(std::string(kHead) + "[CopyFile]\nbin\\sub\\y.dll\n<Destination>\\Program\\sub\\y.dll\n"
                                      "[CopyFile]\nbin\\x.dll\n<Destination>\\Program\\x.dll\n\n"
                                      "[CopyFile]\ndocs\\de\\liesmich.txt\n<Destination>\\de\\liesmich.txt\n"
                                      "[CopyFile]\nbin\\x.dll\n<System>x.dll\n"),
            check.packedScript);
  EXPECT_EQ((std::vector<std::string>{"bin\\sub\\y.dll", "bin\\x.dll", "docs\\de\\liesmich.txt"}), check.treeEntries);
}

TEST(CopyFolder, RefusesWhatCannotBecomeEntries) {
  Payload payload = SamplePayload();
  std::string deep = "docs\\" + std::string(90, 'd') + "\\file.txt";
  payload.files.push_back({deep, "/payload/deep"});
  payload.files.push_back({"odd\\a:b.txt", "/payload/odd"});
  struct Case {
    const char* subfolder;
    int line;
    const char* part;
  } cases[] = {
      {"docs", 8, "is longer than 99 characters"},
      {"odd", 8, "holds ':'"},
      {"../bin", 8, "is not a subfolder of the payload"},
      {"/bin", 8, "is not a subfolder of the payload"},
      {".", 8, "is not a subfolder of the payload"},
      {"empty", 8, "holds no files below 'empty'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subfolder);
    ScriptCheck check;
    CheckScript(CrLf(std::string(kHead) + "[CopyFolder]\n" + c.subfolder + "\n<Destination>\n"), "setup.dat", payload, check);
    ASSERT_EQ(1u, check.diagnostics.size());
    EXPECT_EQ(c.line, check.diagnostics[0].line);
    EXPECT_NE(std::string::npos, check.diagnostics[0].message.find(c.part)) << check.diagnostics[0].message;
  }
}

TEST(ScriptPaths, AbsoluteMeansAMacroADriveOrANetworkPath) {
  for (const char* path : {"<Destination>\\a", "<System>a", "C:\\a", "c:\\", "\\\\server\\share\\a", "<Source>x"})
    EXPECT_TRUE(IsAbsoluteScriptPath(path)) << path;
  for (const char* path : {"a", "bin\\a", "\\a", "C:a", "<destination>\\a", "<Foo>\\a", ""})
    EXPECT_FALSE(IsAbsoluteScriptPath(path)) << path;
}

}  // namespace
