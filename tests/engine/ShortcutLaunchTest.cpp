#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>
#include <string.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "format/InstallOutcome.h"
#include "engine/InstallScript.h"
#include "engine/InstallSettings.h"
#include "engine/Shortcuts.h"

namespace {

std::string StartProgramsFolder() { return testsupport::ShellFolder(CSIDL_PROGRAMS); }

// What a saved shortcut carries, read back through the shell-link object.
struct LinkProperties {
  bool loaded = false;
  std::string target, arguments, description, workingDirectory, iconPath;
  int iconIndex = 0;
  int showCommand = 0;
  WORD hotkey = 0;
};

// loaded stays false when the file cannot be opened as a link, and a property that cannot be read
// stays empty. Both interfaces are released before CoUninitialize, which may unload the code
// behind them.
LinkProperties ReadLink(const std::string& path) {
  LinkProperties properties;
  CoInitialize(nullptr);
  IShellLinkA* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                 reinterpret_cast<void**>(&link)))) {
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      WCHAR wide[MAX_PATH];
      MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
      if (SUCCEEDED(file->Load(wide, STGM_READ))) {
        properties.loaded = true;
        char text[MAX_PATH];
        WIN32_FIND_DATAA data;
        if (SUCCEEDED(link->GetPath(text, MAX_PATH, &data, 0))) properties.target = text;
        if (SUCCEEDED(link->GetArguments(text, MAX_PATH))) properties.arguments = text;
        if (SUCCEEDED(link->GetDescription(text, MAX_PATH))) properties.description = text;
        if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH))) properties.workingDirectory = text;
        if (SUCCEEDED(link->GetIconLocation(text, MAX_PATH, &properties.iconIndex))) properties.iconPath = text;
        link->GetShowCmd(&properties.showCommand);
        link->GetHotkey(&properties.hotkey);
      }
      file->Release();
    }
    link->Release();
  }
  CoUninitialize();
  return properties;
}

class Shortcuts : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngineState();
    // This folder is what <Destination> expands to in the shortcut tests.
    strcpy(InstallSettings::installTo, (folder / "App").c_str());
    CreateDirectoryA((folder / "App").c_str(), nullptr);
    WriteWholeFile(folder / "App\\tool.exe", "not really a program");
    menuFolderName = "TarvoEngineTests-" + TestExecutableName() + "-" + std::to_string(GetCurrentProcessId());
  }
  void TearDown() override {
    RemoveTree(StartProgramsFolder() + menuFolderName);
    ResetEngineState();
  }
  ScratchFolder folder;
  std::string menuFolderName;
};

// CreateShortcut writes the expanded paths back into shortcutPath and options.target, so both are
// writable buffers. It also creates the two missing folder levels under the Start menu.
TEST_F(Shortcuts, AScriptShortcutIntoANewStartMenuFolderResolvesToItsTarget) {
  std::string relative = "<Start Programs>\\" + menuFolderName + "\\Sub Folder\\Tool.lnk";
  char shortcutPath[MAX_PATH];
  strcpy(shortcutPath, relative.c_str());
  ShortcutOptions options = {};
  strcpy(options.target, "<Destination>\\tool.exe");
  // In shortcut arguments <Destination> is expanded and the unknown <flag> is left alone.
  // LaunchFile differs: it passes <Destination> on to the program as written.
  strcpy(options.arguments, "-open <Destination>\\data <flag>");
  strcpy(options.description, "never applied: not in the mask");
  options.mask = shortcutArguments;
  ASSERT_EQ(CreateShortcut(shortcutPath, options), S_OK);
  std::string expected = StartProgramsFolder() + menuFolderName + "\\Sub Folder\\Tool.lnk";
  EXPECT_EQ(std::string(shortcutPath), expected);
  EXPECT_TRUE(FileExists(expected));
  EXPECT_EQ(std::string(options.target), folder / "App\\tool.exe");

  LinkProperties properties = ReadLink(expected);
  ASSERT_TRUE(properties.loaded);
  EXPECT_EQ(lstrcmpiA(properties.target.c_str(), (folder / "App\\tool.exe").c_str()), 0) << properties.target;
  EXPECT_EQ(properties.arguments, "-open " + (folder / "App\\data") + " <flag>");
  EXPECT_EQ(properties.description, "");

  char target[MAX_PATH] = "old";
  EXPECT_TRUE(ResolveShortcut(relative.c_str(), target));
  EXPECT_EQ(lstrcmpiA(target, (folder / "App\\tool.exe").c_str()), 0) << target;
}

TEST_F(Shortcuts, EveryMaskedPropertyIsApplied) {
  char shortcutPath[MAX_PATH];
  strcpy(shortcutPath, (folder / "links\\All.lnk").c_str());
  ShortcutOptions options = {};
  strcpy(options.target, (folder / "App\\tool.exe").c_str());
  strcpy(options.arguments, "-a");
  strcpy(options.description, "The tool");
  strcpy(options.iconPath, (folder / "App\\tool.exe").c_str());
  options.iconIndex = 2;
  strcpy(options.workingDirectory, (folder / "App").c_str());
  options.showCommand = SW_SHOWMAXIMIZED;
  // The key goes in the low byte and the modifiers in the high byte: 'T' is 0x54, Control 2 and
  // Alt 4, which gives 0x0654.
  options.hotkey = MAKEWORD('T', HOTKEYF_CONTROL | HOTKEYF_ALT);
  options.mask = shortcutDescription | shortcutArguments | shortcutIcon | shortcutWorkingDirectory |
                 shortcutHotkey | shortcutShowCommand;
  ASSERT_EQ(CreateShortcut(shortcutPath, options), S_OK);
  LinkProperties properties = ReadLink(shortcutPath);
  ASSERT_TRUE(properties.loaded);
  EXPECT_EQ(properties.arguments, "-a");
  EXPECT_EQ(properties.description, "The tool");
  EXPECT_EQ(properties.iconIndex, 2);
  EXPECT_EQ(properties.workingDirectory, folder / "App");
  // Wine's link object reads the show command back as normal whatever the
  // file says, so the file's own field (32 bits at offset 0x3C) is checked.
  std::string raw = ReadWholeFile(shortcutPath);
  ASSERT_GT(raw.size(), 0x40u);
  // The field is stored low byte first and SW_SHOWMAXIMIZED is 3, so the first of its four bytes
  // carries the whole value. The size check above keeps the index inside the file.
  EXPECT_EQ(static_cast<unsigned char>(raw[0x3C]), SW_SHOWMAXIMIZED);
  EXPECT_EQ(properties.hotkey, options.hotkey);
}

TEST_F(Shortcuts, AShortcutThatCannotBeSavedReportsTheFailure) {
  // A file stands where the shortcut's folder would have to be.
  WriteWholeFile(folder / "blocker", "file");
  char shortcutPath[MAX_PATH];
  strcpy(shortcutPath, (folder / "blocker\\Tool.lnk").c_str());
  ShortcutOptions options = {};
  strcpy(options.target, (folder / "App\\tool.exe").c_str());
  options.mask = shortcutArguments;
  EXPECT_TRUE(FAILED(CreateShortcut(shortcutPath, options)));
}

// A path whose macros did not fit, or a shortcut named as a device: no
// shortcut is made, so none can lead to the literal "<Destination>\...".
TEST_F(Shortcuts, NoShortcutIsMadeWithAPathThatDidNotExpandOrNamesADevice) {
  std::string longFolder = folder / std::string(250 - folder.Path().size(), 'd');
  strcpy(InstallSettings::installTo, longFolder.c_str());
  struct Case {
    std::string shortcut;
    std::string target;
  } cases[] = {
      {folder / "links\\Notes.lnk", "<Destination>\\notes\\notes.exe"},
      {"<Destination>\\Notes.lnk", folder / "notes.exe"},
      {folder / "links\\nul.lnk", folder / "notes.exe"},
  };
  for (const Case& c : cases) {
    char shortcutPath[MAX_PATH];
    strcpy(shortcutPath, c.shortcut.c_str());
    ShortcutOptions options = {};
    strcpy(options.target, c.target.c_str());
    options.mask = shortcutArguments;
    EXPECT_TRUE(FAILED(CreateShortcut(shortcutPath, options))) << c.shortcut;
  }
  EXPECT_FALSE(FileExists(folder / "links\\Notes.lnk"));
}

// A true result does not promise a target: for a file that is no link the call succeeds with an
// empty string, so a caller has to look at both. The "old" text shows that the buffer is emptied
// on failure too.
TEST_F(Shortcuts, ResolvingWhatIsNoShortcut) {
  WriteWholeFile(folder / "notes.lnk", "plain text, no link");
  struct Case {
    std::string path;
    bool result;
  } cases[] = {
      {folder / "missing.lnk", false},
      {"<Destination>\\missing.lnk", false},
      {folder / "notes.lnk", true},  // the link object opens; the target stays empty
  };
  for (const Case& c : cases) {
    char target[MAX_PATH] = "old";
    EXPECT_EQ(ResolveShortcut(c.path.c_str(), target), c.result) << c.path;
    EXPECT_STREQ(target, "");
  }
}

// [CreateShortcut] as the worker runs it, each part read back through the
// shell-link object: empty lines take their defaults.
TEST_F(Shortcuts, AFullShortcutCarriesThePartsItsLinesGive) {
  const std::string app = folder / "App";
  struct Case {
    const char* name;
    std::string lines;  // the five lines after target, shortcut path
    std::string arguments, workingDirectory, iconPath;
    int iconIndex;
    std::string description;
  } cases[] = {
      {"every part", "-new <flag>\r\n<Destination>\\data\r\n<Destination>\\tool.exe\r\n2\r\nThe tool\r\n",
       "-new <flag>", app + "\\data", app + "\\tool.exe", 2, "The tool"},
      {"empty lines", "\r\n\r\n\r\n\r\n\r\n", "", app, "", 0, ""},
      {"an index alone names an icon of the target", "\r\n\r\n\r\n-3\r\n\r\n", "", app, app + "\\tool.exe", -3, ""},
      {"an icon file alone is its first icon", "\r\n\r\nC:\\icons\\a.ico\r\n\r\n\r\n", "", app, "C:\\icons\\a.ico", 0, ""},
  };
  const std::string link = folder / "links\\Tool.lnk";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetEngineState();
    strcpy(InstallSettings::installTo, app.c_str());
    DeleteFileA(link.c_str());
    TestInstall install("[CreateShortcut]\r\n<Destination>\\tool.exe\r\n" + link + "\r\n" + c.lines);
    ASSERT_TRUE(install.Ready());
    RunInstallScript(nullptr);
    EXPECT_EQ(CurrentOutcome(), InstallCompleted);
    LinkProperties properties = ReadLink(link);
    ASSERT_TRUE(properties.loaded);
    EXPECT_EQ(lstrcmpiA(properties.target.c_str(), (app + "\\tool.exe").c_str()), 0) << properties.target;
    EXPECT_EQ(properties.arguments, c.arguments);
    EXPECT_EQ(properties.workingDirectory, c.workingDirectory);
    EXPECT_EQ(properties.iconPath, c.iconPath);
    EXPECT_EQ(properties.iconIndex, c.iconIndex);
    EXPECT_EQ(properties.description, c.description);
  }
}

// A line that is no icon index, or too long for a path, makes no shortcut
// and leaves the install incomplete.
TEST_F(Shortcuts, AFullShortcutWithALineItCannotTakeIsNotMade) {
  const std::string link = folder / "links\\Tool.lnk";
  const std::string cases[] = {
      "\r\n\r\n\r\ntwo\r\n\r\n",
      "\r\n\r\n\r\n12345678901\r\n\r\n",
      "\r\n\r\n\r\n-\r\n\r\n",
      "\r\nC:\\" + std::string(257, 'w') + "\r\n\r\n\r\n\r\n",
  };
  for (const std::string& lines : cases) {
    ResetEngineState();
    strcpy(InstallSettings::installTo, (folder / "App").c_str());
    TestInstall install("[CreateShortcut]\r\n<Destination>\\tool.exe\r\n" + link + "\r\n" + lines);
    ASSERT_TRUE(install.Ready());
    RunInstallScript(nullptr);
    EXPECT_EQ(CurrentOutcome(), InstallIncomplete) << lines;
    EXPECT_FALSE(FileExists(link)) << lines;
  }
}

// ---- Launching -------------------------------------------------------------

// One run of the probe as its trace shows it.
struct ProbeRun {
  std::string commandLine;
  std::string ownPath;
  bool ended = false;
};

// Turns the trace into runs: "start" takes the next two lines as command line and own path, and
// "end" closes the latest run. A start whose two lines are not both written yet is not counted, so
// the trace can be read while a probe is writing. Since "end" names no run, the tests let one run
// end before they start another.
std::vector<ProbeRun> ProbeRuns(const std::string& trace) {
  std::vector<ProbeRun> runs;
  std::vector<std::string> lines = Lines(ReadWholeFile(trace));
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "start" && i + 2 < lines.size()) {
      runs.push_back({lines[i + 1], lines[i + 2], false});
      i += 2;
    } else if (lines[i] == "end" && !runs.empty()) {
      runs.back().ended = true;
    }
  }
  return runs;
}

// Polls (at most 20 s) until the trace shows count runs, the last one ended
// when ended is set.
bool WaitForRuns(const std::string& trace, size_t count, bool ended) {
  for (int i = 0; i < 2000; ++i) {
    std::vector<ProbeRun> runs = ProbeRuns(trace);
    if (runs.size() >= count && (!ended || runs.back().ended)) return true;
    Sleep(10);
  }
  return false;
}

// Tries for at most 5 s, since Windows refuses to delete a program file while it runs, and the
// probe writes "end" shortly before its process is gone. It also succeeds when someone else has
// deleted the file.
bool WaitUntilDeleted(const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    if (DeleteFileA(path.c_str()) || !FileExists(path)) return true;
    Sleep(10);
  }
  return false;
}

class Launch : public ProbeFixture {
 protected:
  void SetUp() override {
    ProbeFixture::SetUp();
    CreateDirectoryA((folder / "with space").c_str(), nullptr);
    probe = folder / "with space\\probe.exe";
    CopyFileA(FixturePath("EngineProbe.exe").c_str(), probe.c_str(), FALSE);
  }
  // The underscore is needed because a member function cannot bear the name of its class. The file
  // text has to fit MAX_PATH (260) characters, its terminating null included.
  void Launch_(const std::string& file, const char* arguments, bool wait) {
    char line[MAX_PATH];
    strcpy(line, file.c_str());
    LaunchFile(line, arguments, wait);
  }
  std::string probe;
};

// Each row waits for its program, so the trace grows by exactly one run a row and the last run
// belongs to that row. The path is expanded but not shortened: "<Destination>\..\probe.exe" keeps
// its "App\..\" in the command line.
TEST_F(Launch, ProgramsAreAlwaysQuoted) {
  std::string plain = folder / "probe.exe";
  CopyFileA(probe.c_str(), plain.c_str(), FALSE);
  CopyFileA(probe.c_str(), (folder / "Probe2.Exe").c_str(), FALSE);
  struct Case {
    std::string file;
    const char* arguments;
    std::string commandLine;  // empty: only that it ran
  } cases[] = {
      {plain, "", "\"" + plain + "\""},  // no arguments: quoted all the same
      {plain, "-x <Destination> \"two words\"", "\"" + plain + "\" -x <Destination> \"two words\""},
      {folder / "Probe2.Exe", "", "\"" + (folder / "Probe2.Exe") + "\""},  // ".exe" in any letter case
      {"<Destination>\\..\\probe.exe", "a", "\"" + (folder / "App\\..\\probe.exe") + "\" a"},
      {probe, "", ""},  // spaces in the path, no arguments
      {probe, "b", "\"" + probe + "\" b"},
  };
  MessageLog log;
  size_t count = 0;
  for (const Case& c : cases) {
    Launch_(c.file, c.arguments, true);
    ++count;
    std::vector<ProbeRun> runs = ProbeRuns(probeTrace);
    ASSERT_EQ(runs.size(), count) << c.file;
    if (!c.commandLine.empty()) {
      EXPECT_EQ(runs.back().commandLine, c.commandLine);
    }
    EXPECT_TRUE(runs.back().ended) << "a waited run returns after the program ended";
  }
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(Launch, WhatCannotBeStartedIsReported) {
  WriteWholeFile(folder / "readme.txt", "a document");
  struct Case {
    std::string file;
    const char* arguments;
  } cases[] = {
      {folder / "missing.exe", ""},
      {folder / "readme.txt", "-with arguments"},  // a document with arguments goes to CreateProcessA
      // A document the shell cannot open fails like a program.
      {folder / "missing.txt", ""},
      {folder / "missing document", ""},
  };
  for (const Case& c : cases) {
    ResetOutcome();
    MessageLog log;
    Launch_(c.file, c.arguments, true);
    EXPECT_EQ(CurrentOutcome(), InstallIncomplete) << c.file;
    ASSERT_EQ(log.messages.size(), 1u) << c.file;
    EXPECT_EQ(log.messages[0].text, "Error whilst running '" + c.file + "'.");
    EXPECT_EQ(log.messages[0].caption, "Installer");
    EXPECT_EQ(log.messages[0].style, static_cast<UINT>(MB_OK | MB_ICONERROR));
  }
}

// A file line whose macros could not be expanded is never started and is
// named without them; a device is never started either.
TEST_F(Launch, APathThatIsNoFileIsNeverStartedNorShownUnexpanded) {
  std::string longFolder = folder / std::string(250 - folder.Path().size(), 'd');
  strcpy(InstallSettings::installTo, longFolder.c_str());
  struct Case {
    std::string file;
    std::string text;
  } cases[] = {
      {"<Destination>\\bin\\notes.exe", "Error whilst running 'notes.exe': its path is too long."},
      {folder / "aux.exe", "Error whilst running '" + (folder / "aux.exe") + "': it names a device."},
      {folder / "com3\\probe.exe", "Error whilst running '" + (folder / "com3\\probe.exe") + "': it names a device."},
  };
  for (const Case& c : cases) {
    MessageLog log;
    Launch_(c.file, "", true);
    ASSERT_EQ(log.messages.size(), 1u) << c.file;
    EXPECT_EQ(log.messages[0].text, c.text);
  }
  EXPECT_TRUE(ProbeRuns(probeTrace).empty());
}

// A program under a folder with a space, and a planted "my.exe" where an
// unquoted command line would find it first: the program itself runs,
// with and without arguments.
TEST_F(Launch, APlantedProgramBesideAPathWithASpaceNeverRuns) {
  std::string base = folder / "safe x";
  CreateDirectoryA(base.c_str(), nullptr);
  CreateDirectoryA((base + "\\my dest").c_str(), nullptr);
  std::string program = base + "\\my dest\\app.exe";
  std::string planted = base + "\\my.exe";
  ASSERT_TRUE(CopyFileA(probe.c_str(), program.c_str(), FALSE));
  ASSERT_TRUE(CopyFileA(probe.c_str(), planted.c_str(), FALSE));
  // Windows tries an unquoted command line at each space in turn: first "safe.exe", then "safe
  // x\my.exe", then the full path. Both earlier names exist here, so a missing quote would show up
  // as a wrong ownPath.
  ASSERT_TRUE(CopyFileA(probe.c_str(), (folder / "safe.exe").c_str(), FALSE));
  MessageLog log;
  size_t count = 0;
  for (const char* arguments : {"", "-x"}) {
    Launch_(program, arguments, true);
    std::vector<ProbeRun> runs = ProbeRuns(probeTrace);
    ASSERT_EQ(runs.size(), ++count);
    EXPECT_TRUE(lstrcmpiA(runs.back().ownPath.c_str(), program.c_str()) == 0) << runs.back().ownPath;
    EXPECT_EQ(runs.back().commandLine, "\"" + program + "\"" + (arguments[0] ? " -x" : ""));
  }
  EXPECT_TRUE(log.messages.empty());
}

// Documents go to the shell with their association; an extension of this
// test executable's own is made to open with the probe.
class DocumentLaunch : public Launch {
 protected:
  void SetUp() override {
    Launch::SetUp();
    extension = ".tarvoengine" + std::to_string(GetCurrentProcessId());
    progId = "TarvoEngineTest." + TestExecutableName() + std::to_string(GetCurrentProcessId());
    // The shell puts the document's path in place of %1; the quotes keep a path with spaces one
    // argument, and OpenedCopy relies on them as well.
    std::string command = "\"" + probe + "\" \"%1\"";
    // The shell follows two steps: the extension's default value names the progId, and the
    // progId's open command names the program.
    SetDefault(extension, progId);
    SetDefault(progId + "\\shell\\open\\command", command);
  }
  void TearDown() override {
    DeleteRegistryTree(HKEY_CLASSES_ROOT, extension);
    DeleteRegistryTree(HKEY_CLASSES_ROOT, progId);
    Launch::TearDown();
  }
  void SetDefault(const std::string& key, const std::string& value) {
    HKEY opened;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &opened, nullptr),
              ERROR_SUCCESS);
    // A null value name sets the key's default value, and the size of a REG_SZ value includes the
    // terminating null.
    RegSetValueExA(opened, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(opened);
  }
  std::string extension, progId;
};

TEST_F(DocumentLaunch, ADocumentOpensWithTheShellAndAWaitIsOnTheProcessItStarted) {
  std::string document = folder / ("help" + extension);
  WriteWholeFile(document, "help page");
  MessageLog log;
  // [RunFile]: not waited for.
  HoldProbes();
  Launch_(document, "", false);
  ASSERT_TRUE(WaitForRuns(probeTrace, 1, false));
  // The probe is still held, so a launch that had waited for it could not have returned to this
  // point.
  EXPECT_FALSE(ProbeRuns(probeTrace).back().ended);
  EXPECT_NE(ProbeRuns(probeTrace).back().commandLine.find("help" + extension), std::string::npos);
  ReleaseProbes();
  EXPECT_TRUE(WaitForRuns(probeTrace, 1, true));
  // [RunAndWaitFile]: returns once the program the shell started has ended.
  Launch_(document, "", true);
  std::vector<ProbeRun> runs = ProbeRuns(probeTrace);
  // No poll is needed: a launch that waits must not return before the second run is in the trace
  // and ended.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_TRUE(runs.back().ended);
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(DocumentLaunch, AFileWithoutExtensionAndArgumentsGoesToTheShell) {
  std::string document = folder / "noextension";
  WriteWholeFile(document, "no extension");
  MessageLog log;
  Launch_(document, "", true);
  // Nothing is started by CreateProcessA; no program is associated with a
  // file without extension, so the shell's open fails and is reported.
  EXPECT_TRUE(ProbeRuns(probeTrace).empty());
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].text, "Error whilst running '" + document + "'.");
}

// Both archive entries are the probe itself, one without an extension, so the trace's own path
// tells where the extracted copy was put.
class TempInstallLaunch : public Launch {
 protected:
  void SetUp() override {
    Launch::SetUp();
    WriteWholeFile(folder / "notes.bin", "not a program");
    install.reset(new TestInstall("[Project Name]\r\nLaunch\r\n",
                                  {{"setup.exe", FixturePath("EngineProbe.exe")},
                                   {"tool", FixturePath("EngineProbe.exe")}}));
    ASSERT_TRUE(install->Ready());
  }
  void TearDown() override {
    install.reset();
    Launch::TearDown();
  }
  std::unique_ptr<TestInstall> install;
};

// Both spellings, with and without a backslash after <TempInstall>, have to find the same entry.
TEST_F(TempInstallLaunch, AWaitedRunLeavesNoCopyBehind) {
  const char* lines[] = {"<TempInstall>\\setup.exe", "<TempInstall>setup.exe"};
  MessageLog log;
  size_t count = 0;
  for (const char* line : lines) {
    Launch_(line, "", true);
    std::vector<ProbeRun> runs = ProbeRuns(probeTrace);
    ASSERT_EQ(runs.size(), ++count) << line;
    EXPECT_TRUE(runs.back().ended);
    std::string copy = runs.back().ownPath;
    EXPECT_EQ(copy.substr(copy.size() - 4), ".exe");
    EXPECT_NE(copy.find("Ins"), std::string::npos) << copy;
    EXPECT_FALSE(FileExists(copy)) << copy;
    // The empty temporary file that gave the copy its name is gone too.
    EXPECT_FALSE(FileExists(copy.substr(0, copy.size() - 4))) << copy;
  }
  EXPECT_TRUE(log.messages.empty());
}

// While a waited run goes on, the installer still holds the copy, so nobody
// can put other contents in its place, however much they share. A batch
// file, whose copy no image mapping holds against writing: it has the probe
// try to open the copy for writing.
TEST_F(TempInstallLaunch, TheCopyCannotBeOpenedForWritingWhileItRuns) {
  std::string batch = folder / "opener.cmd";
  ASSERT_TRUE(WriteWholeFile(batch, "@set TARVO_ENGINE_PROBE_OPEN=%~f0\r\n@\"" + FixturePath("EngineProbe.exe") + "\"\r\n"));
  install.reset();
  install.reset(new TestInstall("[Project Name]\r\nLaunch\r\n", {{"opener.cmd", batch}}));
  ASSERT_TRUE(install->Ready());
  std::string result = folder / "open-result.txt";
  SetEnvironmentVariableA("TARVO_ENGINE_PROBE_OPEN_RESULT", result.c_str());
  MessageLog log;
  Launch_("<TempInstall>opener.cmd", "x", true);
  SetEnvironmentVariableA("TARVO_ENGINE_PROBE_OPEN_RESULT", nullptr);
  std::vector<ProbeRun> runs = ProbeRuns(probeTrace);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0].ended);
  EXPECT_EQ(ReadWholeFile(result), std::to_string(ERROR_SHARING_VIOLATION) + "\r\n");
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(TempInstallLaunch, ARunWithoutWaitingLeavesItsCopyWhileItRuns) {
  HoldProbes();
  MessageLog log;
  Launch_("<TempInstall>\\setup.exe", "", false);
  ASSERT_TRUE(WaitForRuns(probeTrace, 1, false));
  std::string copy = ProbeRuns(probeTrace).back().ownPath;
  EXPECT_TRUE(FileExists(copy)) << copy;
  ReleaseProbes();
  ASSERT_TRUE(WaitForRuns(probeTrace, 1, true));
  // The program may still be closing down after its "end" line, so the deletion is retried; this
  // call also removes the copy if nobody else has.
  EXPECT_TRUE(WaitUntilDeleted(copy));
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(TempInstallLaunch, AnEntryWithoutExtensionRunsTheExtractedCopy) {
  MessageLog log;
  Launch_("<TempInstall>tool", "-x", true);
  std::vector<ProbeRun> runs = ProbeRuns(probeTrace);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0].ended);
  std::string copy = runs[0].ownPath;
  // With arguments the copy is started directly and quoted, even though its entry name has no
  // extension.
  EXPECT_EQ(runs[0].commandLine, "\"" + copy + "\" -x");
  EXPECT_FALSE(FileExists(copy));
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(TempInstallLaunch, AMissingEntryLaunchesNothing) {
  MessageLog log;
  Launch_("<TempInstall>\\absent.exe", "", true);
  EXPECT_TRUE(ProbeRuns(probeTrace).empty());
  ASSERT_EQ(log.messages.size(), 1u);
  // The message names the entry without its <TempInstall> prefix. It stays the only one: after a
  // failed extraction there is no second message about running the file.
  EXPECT_EQ(log.messages[0].text, "This installation appears to be corrupted. Error whilst installing 'absent.exe'.");
  EXPECT_EQ(log.messages[0].caption, "Installer");
}


// A temporary folder with a space (as under "Documents and Settings"), and a
// planted "with.exe" beside it: the extracted copy runs.
TEST_F(TempInstallLaunch, ACopyInATemporaryFolderWithASpaceRunsItself) {
  std::string temporary = folder / "with space\\";
  // An unquoted path into "with space" would be tried as "with.exe" first, and this file would
  // then run in place of the copy.
  std::string planted = folder / "with.exe";
  ASSERT_TRUE(CopyFileA(FixturePath("EngineProbe.exe").c_str(), planted.c_str(), FALSE));
  char saved[MAX_PATH] = "";
  GetEnvironmentVariableA("TMP", saved, sizeof saved);
  // The folder for temporary files is taken from TMP before other variables, so this moves the
  // extracted copy.
  SetEnvironmentVariableA("TMP", temporary.c_str());
  MessageLog log;
  Launch_("<TempInstall>setup.exe", "", true);
  // Put back before the assertions, as a failed ASSERT leaves the test at once and later tests
  // would inherit the changed folder. A null value removes the variable again if it was not set.
  SetEnvironmentVariableA("TMP", saved[0] ? saved : nullptr);
  std::vector<ProbeRun> runs = ProbeRuns(probeTrace);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].ownPath.compare(0, temporary.size(), temporary), 0) << runs[0].ownPath;
  EXPECT_TRUE(log.messages.empty());
}

// A document from the archive: its program is given time to open it (not
// deleted at once after [RunFile]), and the copy is also deleted at the next
// start, as viewers may return before they read it.
class TempInstallDocument : public DocumentLaunch {
 protected:
  void SetUp() override {
    DocumentLaunch::SetUp();
    WriteWholeFile(folder / "guide.txt", "the guide");
    install.reset(new TestInstall("[Project Name]\r\nDocument\r\n", {{"guide" + extension, folder / "guide.txt"}}));
    ASSERT_TRUE(install->Ready());
  }
  void TearDown() override {
    install.reset();
    DocumentLaunch::TearDown();
  }
  // The copy the probe was given: the last quoted text of its command line.
  std::string OpenedCopy() {
    std::string line = ProbeRuns(probeTrace).back().commandLine;
    size_t end = line.rfind('"');
    size_t start = line.rfind('"', end - 1);
    return line.substr(start + 1, end - start - 1);
  }
  bool DeletionScheduled(const std::string& path) {
    // Windows keeps renames for the next start as pairs of old and new name, and an empty new name
    // stands for a deletion. The old name carries a prefix that has to go before the paths can be
    // compared.
    for (const auto& pair : PendingRenames()) {
      if (pair.second.empty() && lstrcmpiA(WithoutNtPrefix(pair.first).c_str(), path.c_str()) == 0) return true;
    }
    return false;
  }
  std::unique_ptr<TestInstall> install;
};

TEST_F(TempInstallDocument, ACopyStaysForItsProgramAndGoesAtTheNextStart) {
  MessageLog log;
  std::string line = "<TempInstall>guide" + extension;
  HoldProbes();
  Launch_(line, "", false);
  ASSERT_TRUE(WaitForRuns(probeTrace, 1, false));
  std::string copy = OpenedCopy();
  EXPECT_EQ(ReadWholeFile(copy), "the guide") << copy;
  EXPECT_TRUE(DeletionScheduled(copy)) << copy;
  ReleaseProbes();
  ASSERT_TRUE(WaitForRuns(probeTrace, 1, true));
  EXPECT_TRUE(FileExists(copy)) << "[RunFile] leaves the copy to its program";
  // The scheduled deletion waits for the next start of Windows, so the test removes this copy
  // itself.
  DeleteFileA(copy.c_str());

  // The probes were released above, so this run can end by itself. It extracts the entry anew, and
  // its copy is deleted once the wait is over.
  Launch_(line, "", true);
  std::vector<ProbeRun> runs = ProbeRuns(probeTrace);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_TRUE(runs.back().ended);
  copy = OpenedCopy();
  EXPECT_FALSE(FileExists(copy)) << "after the wait the copy goes";
  EXPECT_TRUE(log.messages.empty());
}

}  // namespace
