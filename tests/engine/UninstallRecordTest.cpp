#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "TestSupport.h"
#include "format/InstallOutcome.h"
#include "engine/InstallScript.h"
#include "engine/InstallSettings.h"
#include "engine/ProgressState.h"
#include "engine/UninstallRecord.h"

using testsupport::SystemFolderNativeName;

namespace {

const std::string uninstallRoot = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

class UninstallRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngineState();
    project = "TarvoEngine " + TestExecutableName() + " " + std::to_string(GetCurrentProcessId());
    strcpy(InstallSettings::projectName, project.c_str());
    strcpy(InstallSettings::installTo, (folder / "Example App").c_str());
    // An uninstaller that earlier tests left in the system folder carries a
    // version and would keep the unversioned stand-in out; the folder is
    // this executable's under its ctest lock.
    DeleteFileA((SystemFolderNativeName() + "TarvoUninstall.exe").c_str());
    scriptCopy = SystemFolderNativeName() + "TarvoUninstall-" + project + ".dat";
    bannerCopy = SystemFolderNativeName() + "TarvoUninstall-" + project + ".bmp";
    WriteWholeFile(folder / "setup.bmp", std::string("BM banner bytes\0\r\n\xff", 19));
    // An uninstaller that earlier tests left there (a versioned one is not
    // replaced by an older file) goes first, so the one found after an
    // install is the one these tests packed.
    DeleteFileA((SystemFolderNativeName() + "TarvoUninstall.exe").c_str());
  }
  void TearDown() override {
    install.reset();
    DeleteFileA(scriptCopy.c_str());
    DeleteFileA(bannerCopy.c_str());
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, uninstallRoot + project);
    // The uninstaller these tests installed goes again, unless another
    // program's tests have put theirs there meanwhile.
    std::string uninstaller = SystemFolderNativeName() + "TarvoUninstall.exe";
    if (SameContent(uninstaller, FixturePath("EngineProbe.exe"))) DeleteFileA(uninstaller.c_str());
    ResetEngineState();
  }
  void Prepare(const std::string& script, bool withUninstaller = true, bool withBanner = true) {
    std::vector<std::pair<std::string, std::string>> entries;
    if (withUninstaller) entries.push_back({"TarvoUninstall.exe", FixturePath("EngineProbe.exe")});
    if (withBanner) entries.push_back({"setup.bmp", folder / "setup.bmp"});
    install.reset(new TestInstall(script, entries));
    ASSERT_TRUE(install->Ready());
  }
  std::string Value(const char* name, DWORD* type = nullptr) {
    std::string value;
    if (!ReadRegistryText(HKEY_LOCAL_MACHINE, uninstallRoot + project, name, value, type)) return "<missing>";
    return value;
  }
  ScratchFolder folder;
  std::unique_ptr<TestInstall> install;
  std::string project, scriptCopy, bannerCopy;
};

TEST_F(UninstallRecord, LeavesTheUninstallerTheScriptCopyTheBannerAndTheKey) {
  std::string script =
      "[Project Name]\r\n" + project + "\r\n\r\n"
      "[Install To]\r\n<Program Files>\\Example\r\n\r\n"
      "[CopyFile]\r\nTarvoUninstall.exe\r\n<Destination>\\x.exe\r\n"
      "[UninstallAction]\r\nRemove\r\nline feed\nonly";
  Prepare(script);
  MessageLog log;
  WriteUninstallRecord();
  EXPECT_TRUE(log.messages.empty());
  // The tests that write the system folder's uninstaller run one at a time
  // (ctest's lock tarvo_system_folder), so it is this archive's entry.
  EXPECT_TRUE(SameContent(SystemFolderNativeName() + "TarvoUninstall.exe", FixturePath("EngineProbe.exe")));
  // Every line ends with CR LF, the folder line holds installTo.
  EXPECT_EQ(ReadWholeFile(scriptCopy),
            "[Project Name]\r\n" + project + "\r\n\r\n"
            "[Install To]\r\n" + (folder / "Example App") + "\r\n\r\n"
            "[CopyFile]\r\nTarvoUninstall.exe\r\n<Destination>\\x.exe\r\n"
            "[UninstallAction]\r\nRemove\r\nline feed\nonly\r\n");
  EXPECT_TRUE(SameContent(bannerCopy, folder / "setup.bmp"));
  DWORD type = 0;
  EXPECT_EQ(Value("DisplayName", &type), project + '\0');
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(Value("UninstallString", &type),
            "\"" + SystemFolderNativeName() + "TarvoUninstall.exe\" <uninstall>" + scriptCopy + '\0');
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(Value("InstallTo", &type), folder / "Example App" + '\0');
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
}

// The entry the list of installed programs and management tools read: every
// value beside the three first ones, with the type each must have.
TEST_F(UninstallRecord, TheEntryCarriesPublisherVersionIconSizeAndTheQuietCommand) {
  CreateDirectoryA((folder / "Example App").c_str(), nullptr);
  WriteWholeFile(folder / "Example App\\a.bin", std::string(3000, 'a'));
  WriteWholeFile(folder / "Example App\\b.bin", std::string(2200, 'b'));
  std::string script =
      "[Project Name]\r\n" + project + "\r\n"
      "[Publisher]\r\nExample Works\r\n"
      "[Display Version]\r\n2.5.1\r\n"
      "[Help Link]\r\nhttps://example.invalid/help\r\n"
      "[Display Icon]\r\n<Destination>\\a.bin\r\n"
      "[CopyFile]\r\na.bin\r\n<Destination>\\a.bin\r\n"
      "[CopyFile]\r\nb.bin\r\n<Destination>\\b.bin\r\n"
      "[CopyFile]\r\nmissing.bin\r\n<Destination>\\missing.bin\r\n";
  Prepare(script);
  WriteUninstallRecord();
  std::string uninstall =
      "\"" + SystemFolderNativeName() + "TarvoUninstall.exe\" <uninstall>" + scriptCopy;
  const struct {
    const char* name;
    std::string value;
    DWORD type;
  } values[] = {
      {"DisplayName", project + '\0', REG_SZ},
      {"UninstallString", uninstall + '\0', REG_SZ},
      {"InstallTo", folder / "Example App" + '\0', REG_SZ},
      {"Publisher", std::string("Example Works") + '\0', REG_SZ},
      {"DisplayVersion", std::string("2.5.1") + '\0', REG_SZ},
      {"URLInfoAbout", std::string("https://example.invalid/help") + '\0', REG_SZ},
      {"DisplayIcon", folder / "Example App\\a.bin" + '\0', REG_SZ},
      {"InstallLocation", folder / "Example App" + '\0', REG_SZ},
      {"QuietUninstallString", uninstall + " <Silent>" + '\0', REG_SZ},
      // 5200 bytes of installed files, rounded up to whole KB.
      {"EstimatedSize", std::string("\x06\0\0\0", 4), REG_DWORD},
      {"NoModify", std::string("\x01\0\0\0", 4), REG_DWORD},
      {"NoRepair", std::string("\x01\0\0\0", 4), REG_DWORD},
  };
  for (const auto& v : values) {
    DWORD type = 0;
    EXPECT_EQ(Value(v.name, &type), v.value) << v.name;
    EXPECT_EQ(type, v.type) << v.name;
  }
}

// The four optional values must be absent, not empty. EstimatedSize is different: with no CopyFile
// command it is still written, as a zero REG_DWORD.
TEST_F(UninstallRecord, WithoutTheOptionalLinesTheirValuesAreAbsent) {
  Prepare("[Project Name]\r\n" + project + "\r\n");
  WriteUninstallRecord();
  for (const char* name : {"Publisher", "DisplayVersion", "URLInfoAbout", "DisplayIcon"}) {
    EXPECT_EQ(Value(name), "<missing>") << name;
  }
  DWORD type = 0;
  EXPECT_EQ(Value("EstimatedSize", &type), std::string(4, '\0'));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
}

// An install that stopped part-way (a damaged entry, a cancel): the record
// names the header and the commands before the stop, so the uninstaller
// removes only what was put in place; with nothing put in place there is no
// record at all.
TEST_F(UninstallRecord, AStoppedInstallRecordsOnlyWhatItPutInPlace) {
  WriteWholeFile(folder / "a.txt", "a");
  std::string header = "[Project Name]\r\n" + project + "\r\n[Install To]\r\n";
  // Header lines after the stop still say where the uninstaller looks.
  std::string laterHeader = "[Architecture]\r\nx86\r\n[Scope]\r\nper-machine\r\n";
  std::string script = header + "<Program Files>\\Example\r\n"
                       "[CopyFile]\r\na.txt\r\n<Destination>\\a.txt\r\n"
                       "[CopyFile]\r\nabsent.txt\r\n<Destination>\\absent.txt\r\n"
                       "[CopyFile]\r\na.txt\r\n<Destination>\\c.txt\r\n"
                       "[UninstallAction]\r\nRemove\r\n" + laterHeader;
  struct Case {
    bool cancelFirst;
    bool record;
  } cases[] = {{false, true}, {true, false}};
  for (const Case& c : cases) {
    ResetEngineState();
    strcpy(InstallSettings::projectName, project.c_str());
    strcpy(InstallSettings::installTo, (folder / "Example App").c_str());
    DeleteFileA(scriptCopy.c_str());
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, uninstallRoot + project);
    std::vector<std::pair<std::string, std::string>> entries = {
        {"TarvoUninstall.exe", FixturePath("EngineProbe.exe")}, {"a.txt", folder / "a.txt"}};
    install.reset(new TestInstall(script, entries));
    ASSERT_TRUE(install->Ready());
    MessageLog log;
    if (c.cancelFirst) ProgressState::RequestCancel();
    RunInstallScript(nullptr);
    WriteUninstallRecord();
    EXPECT_EQ(FileExists(scriptCopy), c.record);
    if (c.record) {
      EXPECT_EQ(ReadWholeFile(scriptCopy), header + (folder / "Example App") +
                                               "\r\n[CopyFile]\r\na.txt\r\n<Destination>\\a.txt\r\n" + laterHeader);
      EXPECT_TRUE(FileExists(folder / "Example App\\a.txt"));
      EXPECT_FALSE(FileExists(folder / "Example App\\c.txt"));
    } else {
      EXPECT_EQ(Value("DisplayName"), "<missing>");
    }
  }
}

// The cases pin the line handling: a keyword without a following line still gets the folder, a
// repeated keyword gets it each time, and [install to] in lower case is no keyword. A line of 2500
// characters is broken into 1000, 1000 and 500, and an empty script gives an empty copy.
TEST_F(UninstallRecord, ScriptCopiesOfOddScripts) {
  struct Case {
    std::string script;
    std::string copy;  // with FOLDER for installTo
  } cases[] = {
      {"[Install To]", "[Install To]\r\nFOLDER\r\n"},  // the folder line is the last one
      {"[Install To]\r\nold\r\n[Install To]\r\nolder", "[Install To]\r\nFOLDER\r\n[Install To]\r\nFOLDER\r\n"},
      {"[install to]\r\nkept", "[install to]\r\nkept\r\n"},
      {std::string(2500, 'z'),
       std::string(1000, 'z') + "\r\n" + std::string(1000, 'z') + "\r\n" + std::string(500, 'z') + "\r\n"},
      {"", ""},
  };
  for (const Case& c : cases) {
    // Nothing is deleted between cases, so each record also has to replace the longer or shorter
    // copy of the case before.
    Prepare(c.script);
    WriteUninstallRecord();
    std::string expected = c.copy;
    // The search restarts at the front after each replacement, so the folder path must not contain
    // FOLDER itself or the loop would not end.
    for (size_t at = expected.find("FOLDER"); at != std::string::npos; at = expected.find("FOLDER")) {
      expected.replace(at, 6, folder / "Example App");
    }
    EXPECT_EQ(ReadWholeFile(scriptCopy), expected) << c.script.substr(0, 40);
  }
}

// Another process holds a file without sharing until the object goes.
class HeldFile {
 public:
  HeldFile(const std::string& path, const ScratchFolder& folder)
      : ready(folder / "held.ready"), release(folder / "held.release") {
    DeleteFileA(ready.c_str());
    DeleteFileA(release.c_str());
    std::string line = "\"" + FixturePath("EngineHolder.exe") + "\" \"" + path + "\" \"" + ready +
                       "\" \"" + release + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    if (!CreateProcessA(nullptr, text.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return;
    // Ready once the holder made its mark, or gone when it could not hold.
    while (GetFileAttributesA(ready.c_str()) == INVALID_FILE_ATTRIBUTES &&
           WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT) {
    }
    holding = GetFileAttributesA(ready.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  ~HeldFile() {
    if (process.hProcess == nullptr) return;
    WriteWholeFile(release, "");
    WaitForSingleObject(process.hProcess, 30000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  bool holding = false;

 private:
  std::string ready, release;
  PROCESS_INFORMATION process = {};
};

// The record's script copy must be whole before anything names it: a copy
// another program holds leaves no new record, says why, ends the install as
// incomplete, and leaves the earlier record (copy and key) as it was.
TEST_F(UninstallRecord, ACopyHeldByAnotherProgramLeavesTheEarlierRecordAsItWas) {
  std::string script = "[Project Name]\r\n" + project + "\r\n[Install To]\r\nC:\\proposed\r\n";
  Prepare(script);
  strcpy(InstallSettings::installTo, "C:\\earlier place");
  WriteUninstallRecord();
  std::string earlierCopy = ReadWholeFile(scriptCopy);
  ASSERT_NE(earlierCopy.find("C:\\earlier place"), std::string::npos);
  strcpy(InstallSettings::installTo, "C:\\later place");
  {
    HeldFile held(scriptCopy, folder);
    ASSERT_TRUE(held.holding);
    MessageLog log;
    WriteUninstallRecord();
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].text, "The files are installed, but no uninstall entry was written: '" + scriptCopy +
                                        "' could not be saved, as another program has it open, or it may not be "
                                        "written. The uninstaller cannot remove them.");
    EXPECT_EQ(CurrentOutcome(), InstallIncomplete);
    EXPECT_EQ(Value("InstallTo"), std::string("C:\\earlier place") + '\0');
    EXPECT_FALSE(FileExists(scriptCopy + ".~new"));
  }
  EXPECT_EQ(ReadWholeFile(scriptCopy), earlierCopy);
  ResetOutcome();
}

// Any name installs; the name decides only the record. A name that would be
// the Uninstall key itself, reach outside it or the system folder, or not
// fit, writes none and says so (exit code 7); a name with characters a file
// name cannot hold gets a key of its own name and files named with '_' and
// a hash in their place.
TEST_F(UninstallRecord, TheProjectNameDecidesTheRecord) {
  const std::string unique = std::to_string(GetCurrentProcessId());
  struct Case {
    std::string name;
    std::string file;  // the script copy's name in the system folder; "" for no record
  } cases[] = {
      {"", ""},
      {"a\\" + unique, ""},
      {"..\\..\\" + unique, ""},
      {"a.." + unique, ""},
      {std::string(256, 'n'), ""},
      {std::string(250, 'n'), ""},  // a key, but its copy's path would not fit
      {"Foo: Deluxe " + unique, "replaced"},
      {"Foo?Deluxe " + unique, "replaced"},
  };
  std::string firstReplaced;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 40));
    ResetOutcome();
    strcpy(InstallSettings::projectName, c.name.c_str());
    Prepare("[Project Name]\r\n" + c.name + "\r\n[CopyFile]\r\nTarvoUninstall.exe\r\n<Destination>\\x.exe\r\n");
    DeleteFileA((SystemFolderNativeName() + "TarvoUninstall.exe").c_str());
    MessageLog log;
    WriteUninstallRecord();
    std::string key = uninstallRoot + c.name;
    std::string name;
    bool keyed = ReadRegistryText(HKEY_LOCAL_MACHINE, key, "DisplayName", name);
    if (c.file.empty()) {
      EXPECT_FALSE(keyed);
      EXPECT_EQ(CurrentOutcome(), InstallCompletedWithoutRecord);
      ASSERT_EQ(log.messages.size(), 1u);
      EXPECT_NE(log.messages[0].text.find("no uninstall entry was written"), std::string::npos)
          << log.messages[0].text;
      EXPECT_FALSE(FileExists(SystemFolderNativeName() + "TarvoUninstall.exe")) << "no uninstaller without a record";
      std::string value;
      EXPECT_FALSE(ReadRegistryText(HKEY_LOCAL_MACHINE, uninstallRoot, "DisplayName", value));
      EXPECT_FALSE(FileExists(SystemFolderNativeName() + "TarvoUninstall-.dat"));
      continue;
    }
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(CurrentOutcome(), InstallCompleted);
    ASSERT_TRUE(keyed);
    EXPECT_EQ(name, c.name + '\0');
    std::string command;
    ASSERT_TRUE(ReadRegistryText(HKEY_LOCAL_MACHINE, key, "UninstallString", command));
    std::string copy = command.substr(command.find("<uninstall>") + 11);
    copy.pop_back();
    EXPECT_EQ(copy.find(SystemFolderNativeName() + "TarvoUninstall-Foo_"), 0u) << copy;
    EXPECT_EQ(copy.find(':', 2), std::string::npos) << copy;
    EXPECT_EQ(copy.find('?'), std::string::npos) << copy;
    EXPECT_TRUE(FileExists(copy)) << copy;
    EXPECT_NE(copy, firstReplaced) << "two names share a copy";
    firstReplaced = copy;
    DeleteFileA(copy.c_str());
    DeleteFileA((copy.substr(0, copy.size() - 4) + ".bmp").c_str());
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, key);
  }
  strcpy(InstallSettings::projectName, project.c_str());
  ResetOutcome();
}

// The banner is in the archive here, yet it must not be copied either: without an uninstaller the
// whole record is skipped.
TEST_F(UninstallRecord, NothingIsWrittenWithoutAnUninstallerInTheArchive) {
  Prepare("[Install To]\r\nx\r\n", false);
  WriteUninstallRecord();
  EXPECT_FALSE(FileExists(scriptCopy));
  EXPECT_FALSE(FileExists(bannerCopy));
  EXPECT_EQ(Value("DisplayName"), "<missing>");
}

TEST_F(UninstallRecord, WithoutABannerTheRestIsStillWritten) {
  Prepare("[Install To]\r\nx\r\n", true, false);
  WriteUninstallRecord();
  EXPECT_FALSE(FileExists(bannerCopy));
  EXPECT_TRUE(FileExists(scriptCopy));
  EXPECT_EQ(Value("InstallTo"), folder / "Example App" + '\0');
}

TEST_F(UninstallRecord, ASecondInstallOffersAndRewritesTheFirstFolder) {
  // The script calls its project x, but the record is looked up under the fixture's project,
  // because the name is taken from InstallSettings::projectName.
  Prepare("[Project Name]\r\nx\r\n[Install To]\r\n<Program Files>\\Default\r\n");
  WriteUninstallRecord();
  // The next install of the same project reads the folder back.
  strcpy(InstallSettings::installTo, "C:\\default from the script");
  // The default just put into installTo must give way to the recorded folder; without it, the old
  // value would pass even if nothing were read.
  ReadPreviousInstallTo();
  EXPECT_EQ(std::string(InstallSettings::installTo), folder / "Example App");
  // It installs elsewhere and rewrites copy and key.
  strcpy(InstallSettings::installTo, (folder / "Second Place").c_str());
  WriteUninstallRecord();
  EXPECT_EQ(Value("InstallTo"), folder / "Second Place" + '\0');
  strcpy(InstallSettings::installTo, "C:\\default from the script");
  ReadPreviousInstallTo();
  EXPECT_EQ(std::string(InstallSettings::installTo), folder / "Second Place");
}

// The script copy alone is the source here, so no archive is packed. The last usable folder wins:
// after D:\Ok, a line of 400 characters is passed over and D:\Ok stays. A keyword with no line
// after it empties installTo, whereas a missing copy leaves it alone.
TEST_F(UninstallRecord, ReadingThePreviousFolderBack) {
  struct Case {
    const char* name;
    std::string copy;      // written as the script copy; "<none>" for no copy
    std::string expected;  // installTo afterwards (it starts as "C:\start")
  } cases[] = {
      {"no copy", "<none>", "C:\\start"},
      {"one folder", "[Install To]\r\nD:\\Apps\\One\r\n", "D:\\Apps\\One"},
      {"the last folder wins", "[Install To]\r\nD:\\One\r\nx\r\n[Install To]\r\nD:\\Two\r\n", "D:\\Two"},
      {"no macro expansion", "[Install To]\r\n<Destination>\\x\r\n", "<Destination>\\x"},
      {"folder too long for installTo", "[Install To]\r\nD:\\Ok\r\n[Install To]\r\n" + std::string(400, 'l') + "\r\n",
       "D:\\Ok"},
      {"keyword as the last line", "[Install To]", ""},
  };
  for (const Case& c : cases) {
    DeleteFileA(scriptCopy.c_str());
    if (c.copy != "<none>") {
      ASSERT_TRUE(WriteWholeFile(scriptCopy, c.copy));
    }
    // Set anew for each case, as the result of the case before would otherwise be the starting
    // value.
    strcpy(InstallSettings::installTo, "C:\\start");
    ReadPreviousInstallTo();
    EXPECT_EQ(std::string(InstallSettings::installTo), c.expected) << c.name;
  }
}

TEST_F(UninstallRecord, FileNamesFollowTheProjectName) {
  struct Case {
    std::string project;
    std::string script;
    std::string banner;
    bool made;
  } cases[] = {
      {"Example", SystemFolderNativeName() + "TarvoUninstall-Example.dat", SystemFolderNativeName() + "TarvoUninstall-Example.bmp", true},
      {"Foo:Bar", SystemFolderNativeName() + "TarvoUninstall-Foo_Bar-854490A8.dat", SystemFolderNativeName() + "TarvoUninstall-Foo_Bar-854490A8.bmp", true},
      {"", "", "", false},  // no record
      {std::string(250, 'p'), "", "", false},  // too long for a path: refused, not cut
      {"a\\b", "", "", false},
  };
  for (const Case& c : cases) {
    strcpy(InstallSettings::projectName, c.project.c_str());
    char script[MAX_PATH] = "x", banner[MAX_PATH] = "x";
    EXPECT_EQ(UninstallScriptPath(script), c.made);
    EXPECT_EQ(UninstallBannerPath(banner), c.made);
    EXPECT_EQ(std::string(script), c.script);
    EXPECT_EQ(std::string(banner), c.banner);
  }
}

// Nothing here creates the key, so WriteRegistryString has to. "value text" must come back as 11
// bytes and the empty text as a single NUL.
TEST(RegistryWrite, StoresTheTextWithItsTerminator) {
  std::string key = "Software\\TarvoEngineTests\\" + TestExecutableName() + "\\Write";
  WriteRegistryString("value text", "Name", HKEY_CURRENT_USER, key.c_str());
  WriteRegistryString("", "Empty", HKEY_CURRENT_USER, key.c_str());
  std::string value;
  DWORD type = 0;
  ASSERT_TRUE(ReadRegistryText(HKEY_CURRENT_USER, key, "Name", value, &type));
  EXPECT_EQ(value, std::string("value text") + '\0');
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  ASSERT_TRUE(ReadRegistryText(HKEY_CURRENT_USER, key, "Empty", value));
  EXPECT_EQ(value, std::string(1, '\0'));
  DeleteRegistryTree(HKEY_CURRENT_USER, "Software\\TarvoEngineTests\\" + TestExecutableName() + "\\Write");
}

}  // namespace
