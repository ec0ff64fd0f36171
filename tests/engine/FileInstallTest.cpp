// File installation by version, on the Windows family the test executable
// runs as (this file is built into an NT-family and a 95-family executable).
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/BesideFile.h"
#include "engine/FileInstall.h"
#include "engine/FileReplace.h"
#include "engine/FileVersion.h"
#include "format/InstallOutcome.h"
#include "engine/InstallSettings.h"
#include "engine/SelfRegistration.h"

namespace {

bool RunsAsWindows95Family() {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  return version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

bool EndsWithIgnoringCase(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && lstrcmpiA(text.c_str() + text.size() - tail.size(), tail.c_str()) == 0;
}

std::string WininitPath() {
  char path[MAX_PATH];
  GetWindowsDirectoryA(path, sizeof path);
  std::string file = path;
  if (file.back() != '\\') file += '\\';
  return file + "WININIT.INI";
}

// The short (8.3) name of an existing file; empty when it has none.
std::string ShortName(const std::string& path) {
  char name[MAX_PATH] = "";
  DWORD length = GetShortPathNameA(path.c_str(), name, sizeof name);
  return length > 0 && length < sizeof name ? name : "";
}

// The new file that will replace destination at the next start, read back
// from where the running Windows family keeps it; empty when none. On the 95
// family WININIT.INI names both files by their short names.
std::string ScheduledReplacement(const std::string& destination) {
  if (RunsAsWindows95Family()) {
    char source[MAX_PATH] = "";
    GetPrivateProfileStringA("rename", ShortName(destination).c_str(), "", source, sizeof source,
                             WininitPath().c_str());
    return source;
  }
  auto pairs = PendingRenames();
  // One move that replaces the destination; the last one registered wins.
  std::string source;
  for (const auto& pair : pairs) {
    if (EndsWithIgnoringCase(WithoutNtPrefix(pair.second), destination)) source = WithoutNtPrefix(pair.first);
  }
  if (!source.empty()) return source;
  return "";
}

// Takes the entry of destination out of the [rename] section again, so the
// section does not grow from run to run (only this test executable writes
// it). Delayed moves of the NT family stay registered: other programs in the
// same prefix may change that value at the same time.
void ForgetReplacement(const std::string& destination) {
  if (RunsAsWindows95Family()) {
    WritePrivateProfileStringA("rename", ShortName(destination).c_str(), nullptr, WininitPath().c_str());
  }
}

bool SameFolder(const std::string& file, const std::string& folder) {
  std::string own = file.substr(0, file.find_last_of('\\') + 1);
  char a[MAX_PATH] = "", b[MAX_PATH] = "";
  GetLongPathNameA(own.c_str(), a, sizeof a);
  GetLongPathNameA(folder.c_str(), b, sizeof b);
  return lstrcmpiA(a, b) == 0;
}

// The names of the files beside destination (destination's name + ".~"
// and anything after it), as they are on disk.
std::vector<std::string> FilesBeside(const std::string& destination) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE scan = FindFirstFileA((destination + ".~*").c_str(), &found);
  if (scan == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(found.cFileName);
  } while (FindNextFileA(scan, &found));
  FindClose(scan);
  return names;
}

// InstallFile on copies of the two lines; the stopScript flag it gave.
bool InstallEntry(const std::string& entry, const std::string& destination) {
  char entryName[MAX_PATH];
  char path[MAX_PATH];
  lstrcpynA(entryName, entry.c_str(), MAX_PATH);
  lstrcpynA(path, destination.c_str(), MAX_PATH);
  bool stopScript = false;
  InstallFile(entryName, path, stopScript, testRunMemory);
  return stopScript;
}

class FileInstall : public ::testing::Test {
 protected:
  void SetUp() override { ResetEngineState(); }
  void TearDown() override { ResetEngineState(); }
  ScratchFolder folder;
};

TEST_F(FileInstall, RunsOnTheExpectedWindowsFamily) {
#if defined(ENGINE_EXPECT_WIN9X)
  EXPECT_TRUE(RunsAsWindows95Family());
#else
  EXPECT_FALSE(RunsAsWindows95Family());
#endif
}

TEST_F(FileInstall, FileVersionsAreTheFixedFileVersionFields) {
  WriteWholeFile(folder / "text.txt", "no resources");
  struct Case {
    std::string path;
    DWORD most;
    DWORD least;
  } cases[] = {
      {FixturePath("EngineLibV1.dll"), 0x00010000, 0x00000005},
      {FixturePath("EngineLibV2.dll"), 0x00020000, 0x00000000},
      {FixturePath("EngineLibWide.dll"), 0x0000FFFF, 0xFFFFFFFF},
      {FixturePath("EngineLibHigh.dll"), 0x00010000, 0x0000000A},
      {FixturePath("EngineLibPlain.dll"), 0, 0},
      {folder / "text.txt", 0, 0},
      {folder / "missing.dll", 0, 0},
  };
  for (const Case& c : cases) {
    DWORD most = 7, least = 7;
    ReadFileVersion(c.path.c_str(), most, least);
    EXPECT_EQ(most, c.most) << c.path;
    EXPECT_EQ(least, c.least) << c.path;
  }
}

enum Outcome {
  Copied,     // the destination holds the new file
  Untouched,  // the existing file stays, nothing scheduled
  Scheduled   // the existing file stays, the new one replaces it at the next start
};

struct Row {
  const char* name;
  const char* existing;  // fixture at the destination before; "" none; "text" an unversioned text file
  const char* incoming;  // fixture carried by the archive
  bool inUse;            // destination held open by the test while installing
  Outcome outcome;
  bool queued;           // the destination is offered for self-registration (and is marked)
};

// The decision table, row by row, destination free and in use. Versions:
// V1 1.0.0.5, V2 2.0.0.0, Wide 0.65535.65535.65535, Low 1.0.0.2, High 1.0.0.10;
// "V1+" is V1 with extra bytes behind the image (same version, other bytes).
const Row rows[] = {
    {"newer existing, free", "EngineLibV2.dll", "EngineLibV1.dll", false, Untouched, true},
    {"newer existing, in use", "EngineLibV2.dll", "EngineLibV1.dll", true, Untouched, true},
    {"both unversioned, free", "text", "EngineLibPlain.dll", false, Copied, false},
    {"both unversioned, in use", "text", "EngineLibPlain.dll", true, Scheduled, false},
    {"same version, free", "V1+", "EngineLibV1.dll", false, Copied, true},
    {"same version, in use", "V1+", "EngineLibV1.dll", true, Untouched, true},
    {"older existing, free", "EngineLibV1.dll", "EngineLibV2.dll", false, Copied, true},
    {"older existing, in use", "EngineLibV1.dll", "EngineLibV2.dll", true, Scheduled, false},
    {"unversioned existing, in use", "text", "EngineLibV1.dll", true, Scheduled, false},
    {"unversioned new over versioned", "EngineLibV1.dll", "EngineLibPlain.dll", false, Untouched, true},
    {"high half decides", "EngineLibWide.dll", "EngineLibV1.dll", false, Copied, true},
    {"low half decides upwards", "EngineLibLow.dll", "EngineLibHigh.dll", false, Copied, false},
    {"low half decides downwards", "EngineLibHigh.dll", "EngineLibLow.dll", false, Untouched, false},
    {"no destination yet", "", "EngineLibV1.dll", false, Copied, true},
};

class DecisionTable : public FileInstall, public ::testing::WithParamInterface<Row> {};

TEST_P(DecisionTable, InstallsByVersionAndUse) {
  const Row& row = GetParam();
  std::string destination = folder / "sub folder\\deeper\\library.dll";
  std::string existingCopy = folder / "existing.bin";
  std::string existing = row.existing;
  if (!existing.empty()) {
    CreateDirectoryA((folder / "sub folder").c_str(), nullptr);
    CreateDirectoryA((folder / "sub folder\\deeper").c_str(), nullptr);
    if (existing == "text") {
      ASSERT_TRUE(WriteWholeFile(destination, "an unversioned file"));
    } else if (existing == "V1+") {
      ASSERT_TRUE(WriteWholeFile(destination, ReadWholeFile(FixturePath("EngineLibV1.dll")) + "overlay"));
    } else {
      ASSERT_TRUE(CopyFileA(FixturePath(row.existing).c_str(), destination.c_str(), FALSE));
    }
    ASSERT_TRUE(CopyFileA(destination.c_str(), existingCopy.c_str(), FALSE));
  }
  TestInstall install("[Project Name]\r\nTable\r\n", {{"Entry.dll", FixturePath(row.incoming)}});
  ASSERT_TRUE(install.Ready());
  MessageLog log;

  HANDLE hold = INVALID_HANDLE_VALUE;
  if (row.inUse) {
    hold = CreateFileA(destination.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hold, INVALID_HANDLE_VALUE);
  }
  char entryName[MAX_PATH] = "Entry.dll";
  char path[MAX_PATH];
  strcpy(path, destination.c_str());
  bool stopScript = true;
  InstallFile(entryName, path, stopScript, testRunMemory);
  if (hold != INVALID_HANDLE_VALUE) CloseHandle(hold);

  EXPECT_FALSE(stopScript);
  EXPECT_TRUE(log.messages.empty());
  EXPECT_EQ(path, destination);
  std::string scheduled = ScheduledReplacement(destination);
  switch (row.outcome) {
    case Copied:
      EXPECT_TRUE(SameContent(destination, FixturePath(row.incoming)));
      break;
    case Untouched:
      EXPECT_TRUE(SameContent(destination, existingCopy));
      break;
    case Scheduled:
      EXPECT_TRUE(SameContent(destination, existingCopy));
      ASSERT_FALSE(scheduled.empty());
      EXPECT_TRUE(SameContent(scheduled, FixturePath(row.incoming))) << scheduled;
      // Beside its destination, on the same volume.
      EXPECT_TRUE(SameFolder(scheduled, destination.substr(0, destination.find_last_of('\\') + 1))) << scheduled;
      DeleteFileA(scheduled.c_str());
      ForgetReplacement(destination);
      break;
  }
  if (row.outcome != Scheduled) {
    EXPECT_EQ(scheduled, "");
  }
  EXPECT_EQ(InstallSettings::restartNeeded, row.outcome == Scheduled);
  ASSERT_EQ(SelfRegistrationQueue.Count(), row.queued ? 1 : 0);
  if (row.queued) {
    EXPECT_STREQ(SelfRegistrationQueue.At(0), destination.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, DecisionTable, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c) {
                             if (isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

// Holds destination open without write sharing while InstallFile runs.
void InstallOverHeldFile(const char* entry, const std::string& destination) {
  HANDLE hold = CreateFileA(destination.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(hold, INVALID_HANDLE_VALUE);
  char entryName[MAX_PATH];
  strcpy(entryName, entry);
  char path[MAX_PATH];
  strcpy(path, destination.c_str());
  bool stopScript = true;
  InstallFile(entryName, path, stopScript, testRunMemory);
  CloseHandle(hold);
  EXPECT_FALSE(stopScript);
}

TEST_F(FileInstall, EachDestinationInUseHasItsOwnReplacementAndTheLastOneWins) {
  std::string first = folder / "first.dll";
  std::string second = folder / "second.dll";
  // Unversioned files in place: every new file in use replaces them later.
  ASSERT_TRUE(WriteWholeFile(first, "first, unversioned"));
  ASSERT_TRUE(WriteWholeFile(second, "second, unversioned"));
  TestInstall install("[Project Name]\r\nTwice\r\n",
                      {{"New.dll", FixturePath("EngineLibV2.dll")}, {"Plain.dll", FixturePath("EngineLibPlain.dll")}});
  ASSERT_TRUE(install.Ready());
  MessageLog log;
  InstallOverHeldFile("New.dll", first);
  InstallOverHeldFile("New.dll", second);
  std::string firstSource = ScheduledReplacement(first);
  std::string secondSource = ScheduledReplacement(second);
  EXPECT_TRUE(SameContent(firstSource, FixturePath("EngineLibV2.dll")));
  EXPECT_TRUE(SameContent(secondSource, FixturePath("EngineLibV2.dll")));
  EXPECT_NE(firstSource, secondSource);
  // A second deferred replacement of the same destination: on the 95 family
  // the section has one line per destination, which now names the newer file.
  InstallOverHeldFile("Plain.dll", first);
  std::string again = ScheduledReplacement(first);
  if (RunsAsWindows95Family()) {
    EXPECT_TRUE(SameContent(again, FixturePath("EngineLibPlain.dll")))
        << again << "\n" << ShortName(first) << "\n" << ReadWholeFile(WininitPath());
    static char section[65536];
    DWORD length = GetPrivateProfileSectionA("rename", section, sizeof section, WininitPath().c_str());
    int lines = 0;
    for (const char* line = section; line < section + length && *line; line += strlen(line) + 1) {
      if (EndsWithIgnoringCase(std::string(line).substr(0, std::string(line).find('=')), ShortName(first))) {
        ++lines;
      }
    }
    EXPECT_EQ(lines, 1);
  }
  EXPECT_TRUE(log.messages.empty());
  EXPECT_TRUE(InstallSettings::restartNeeded);
  DeleteFileA(firstSource.c_str());
  DeleteFileA(secondSource.c_str());
  DeleteFileA(again.c_str());
  ForgetReplacement(first);
  ForgetReplacement(second);
}

#if defined(ENGINE_EXPECT_WIN9X)
// WININIT.EXE runs before long names exist: the [rename] line of a long-named
// destination in a long-named folder holds the short names of both files,
// and neither long name appears in the file.
TEST_F(FileInstall, RestartReplacementLineHoldsShortNamesOnly) {
  std::string inner = folder / "Program Folder With Long Name";
  ASSERT_TRUE(CreateDirectoryA(inner.c_str(), nullptr));
  std::string destination = inner + "\\Shared Library Of Notes.dll";
  ASSERT_TRUE(WriteWholeFile(destination, "unversioned"));
  TestInstall install("[Project Name]\r\nShort\r\n", {{"New.dll", FixturePath("EngineLibV2.dll")}});
  ASSERT_TRUE(install.Ready());
  MessageLog log;
  InstallOverHeldFile("New.dll", destination);
  std::string shortDestination = ShortName(destination);
  ASSERT_NE(shortDestination, "");
  ASSERT_NE(shortDestination, destination) << "the file system gave no short name";
  std::string source = ScheduledReplacement(destination);
  ASSERT_NE(source, "") << ReadWholeFile(WininitPath());
  EXPECT_EQ(source, ShortName(source)) << "the kept file is named by its short name";
  EXPECT_TRUE(SameContent(source, FixturePath("EngineLibV2.dll")));
  std::string text = ReadWholeFile(WininitPath());
  EXPECT_NE(text.find(shortDestination + "=" + source + "\r\n"), std::string::npos) << text;
  char longKeyValue[MAX_PATH] = "";
  GetPrivateProfileStringA("rename", destination.c_str(), "", longKeyValue, sizeof longKeyValue,
                           WininitPath().c_str());
  EXPECT_STREQ(longKeyValue, "") << "no line names the destination by its long name";
  DeleteFileA(source.c_str());
  ForgetReplacement(destination);
}

// WININIT.INI held by another program without sharing: the replacement
// cannot be registered, so no restart is promised; the user is asked, and
// after Cancel the old file stays, nothing is left beside it and the
// install is incomplete.
TEST_F(FileInstall, AReplacementThatCannotBeRegisteredPromisesNoRestart) {
  std::string destination = folder / "held.dll";
  ASSERT_TRUE(WriteWholeFile(destination, "unversioned"));
  TestInstall install("[Project Name]\r\nNoWininit\r\n", {{"New.dll", FixturePath("EngineLibV2.dll")}});
  ASSERT_TRUE(install.Ready());
  if (GetFileAttributesA(WininitPath().c_str()) == INVALID_FILE_ATTRIBUTES) {
    ASSERT_TRUE(WriteWholeFile(WininitPath(), "[rename]\r\n"));
  }
  HANDLE wininit = CreateFileA(WininitPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(wininit, INVALID_HANDLE_VALUE);
  MessageLog log({IDCANCEL});
  ResetOutcome();
  HANDLE hold = CreateFileA(destination.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(hold, INVALID_HANDLE_VALUE);
  bool stopScript = InstallEntry("New.dll", destination);
  CloseHandle(hold);
  CloseHandle(wininit);
  EXPECT_TRUE(stopScript);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].text, "Cannot install '" + destination +
                                      "', it is in use and could not be set to be replaced when Windows restarts.");
  EXPECT_EQ(log.messages[0].style, static_cast<UINT>(MB_RETRYCANCEL | MB_ICONERROR | MB_DEFBUTTON2));
  EXPECT_FALSE(InstallSettings::restartNeeded);
  EXPECT_EQ(CurrentOutcome(), InstallIncomplete);
  EXPECT_EQ(ReadWholeFile(destination), "unversioned");
  EXPECT_EQ(ScheduledReplacement(destination), "");
  EXPECT_TRUE(FilesBeside(destination).empty());
}
#endif

TEST_F(FileInstall, AReadOnlyHiddenDestinationIsOverwritten) {
  std::string destination = folder / "locked.dll";
  ASSERT_TRUE(CopyFileA(FixturePath("EngineLibV1.dll").c_str(), destination.c_str(), FALSE));
  SetFileAttributesA(destination.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  TestInstall install("[Project Name]\r\nReadOnly\r\n", {{"New.dll", FixturePath("EngineLibV2.dll")}});
  ASSERT_TRUE(install.Ready());
  MessageLog log;
  bool stopScript = InstallEntry("New.dll", destination);
  EXPECT_FALSE(stopScript);
  EXPECT_TRUE(log.messages.empty());
  EXPECT_TRUE(SameContent(destination, FixturePath("EngineLibV2.dll")));
}

// A new file reaches a free destination by one of three ways: as a further
// name of a file marked from its creation to go with its handle, written in
// place with the mark set and taken back (volumes without links), or beside
// it and moved in (a Windows that can do neither). Each leaves the whole
// file, an empty one too, and nothing beside it; destinations written with
// '/', "." and ".." parts (Windows resolves them) keep links in use.
TEST_F(FileInstall, NewFilesArriveWholeByEveryWay) {
  std::string empty = folder / "empty.bin";
  WriteWholeFile(empty, "");
  TestInstall install("[Project Name]\r\nWays\r\n",
                      {{"New.dll", FixturePath("EngineLibV2.dll")}, {"Empty.bin", empty}});
  ASSERT_TRUE(install.Ready());
  struct Way {
    const char* name;
    bool cannotLink;
    bool cannotMark;
  } ways[] = {{"linked", false, false}, {"marked", true, false}, {"beside", true, true}};
  for (const Way& way : ways) {
    std::string sub = folder / way.name;
    const std::pair<std::string, std::string> files[] = {
        {"New.dll", sub + "\\new.dll"},
        {"Empty.bin", sub + "\\empty.bin"},
        {"New.dll", sub + "/deeper/./../slashed.dll"},
    };
    testRunMemory.Forget();
    testRunMemory.cannotLink = way.cannotLink;
    testRunMemory.cannotMarkForDeletion = way.cannotMark;
    MessageLog log;
    for (const auto& file : files) EXPECT_FALSE(InstallEntry(file.first, file.second)) << way.name << " " << file.second;
    EXPECT_TRUE(log.messages.empty()) << way.name;
    EXPECT_TRUE(SameContent(sub + "\\new.dll", FixturePath("EngineLibV2.dll"))) << way.name;
    EXPECT_TRUE(SameContent(sub + "\\slashed.dll", FixturePath("EngineLibV2.dll"))) << way.name;
    EXPECT_EQ(ReadWholeFile(sub + "\\empty.bin"), "") << way.name;
    EXPECT_NE(GetFileAttributesA((sub + "\\empty.bin").c_str()), INVALID_FILE_ATTRIBUTES) << way.name;
    for (const char* name : {"new.dll", "empty.bin", "slashed.dll"}) {
      EXPECT_TRUE(FilesBeside(sub + "\\" + name).empty()) << way.name << " " << name;
    }
    EXPECT_EQ(testRunMemory.cannotLink, way.cannotLink) << way.name;
  }
}

// The folder of the file before is taken as there without a look; one that
// has gone since (another program removed it) is made again, silently, as
// any missing folder is.
TEST_F(FileInstall, AFolderRemovedBetweenTwoFilesIsMadeAgain) {
  TestInstall install("[Project Name]\r\nFolderGone\r\n", {{"New.dll", FixturePath("EngineLibV2.dll")}});
  ASSERT_TRUE(install.Ready());
  std::string sub = folder / "sub";
  MessageLog log;
  EXPECT_FALSE(InstallEntry("New.dll", sub + "\\first.dll"));
  ASSERT_TRUE(DeleteFileA((sub + "\\first.dll").c_str()));
  ASSERT_TRUE(RemoveDirectoryA(sub.c_str()));
  EXPECT_FALSE(InstallEntry("New.dll", sub + "\\second.dll"));
  EXPECT_TRUE(log.messages.empty());
  EXPECT_TRUE(SameContent(sub + "\\second.dll", FixturePath("EngineLibV2.dll")));
}

TEST_F(FileInstall, MacrosOfBothBuffersAreExpandedForTheCaller) {
  strcpy(InstallSettings::installTo, (folder / "app").c_str());
  TestInstall install("[Project Name]\r\nMacros\r\n", {{"Tool.dll", FixturePath("EngineLibPlain.dll")}});
  ASSERT_TRUE(install.Ready());
  MessageLog log;
  char entryName[MAX_PATH] = "Tool.dll";
  char path[MAX_PATH] = "<Destination>\\bin\\tool.dll";
  bool stopScript = true;
  InstallFile(entryName, path, stopScript, testRunMemory);
  EXPECT_FALSE(stopScript);
  EXPECT_EQ(std::string(path), folder / "app\\bin\\tool.dll");
  EXPECT_TRUE(SameContent(path, FixturePath("EngineLibPlain.dll")));
}

TEST_F(FileInstall, AMissingEntryStopsTheScriptWithTheCorruptionMessage) {
  std::string destination = folder / "kept.txt";
  WriteWholeFile(destination, "kept");
  TestInstall install("[Project Name]\r\nMissing\r\n");
  ASSERT_TRUE(install.Ready());
  MessageLog log;
  bool stopScript = InstallEntry("absent.dll", destination);
  EXPECT_TRUE(stopScript);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].text, "This installation appears to be corrupted. Error whilst installing 'absent.dll'.");
  EXPECT_EQ(log.messages[0].caption, "Installer");
  EXPECT_EQ(log.messages[0].style, static_cast<UINT>(MB_OK | MB_ICONERROR));
  EXPECT_EQ(ReadWholeFile(destination), "kept");
  EXPECT_EQ(SelfRegistrationQueue.Count(), 0);
}

// Another program holds the destination without sharing it at all: its
// version cannot be read, so a versioned file does not replace it now or at
// the next start; an unversioned one is still replaced at the next start.
TEST_F(FileInstall, AnUnreadableDestinationIsNotDowngraded) {
  struct Case {
    const char* incoming;
    bool scheduled;
  } cases[] = {{"EngineLibV1.dll", false}, {"EngineLibPlain.dll", true}};
  for (const Case& c : cases) {
    std::string destination = folder / (std::string("held-") + c.incoming);
    ASSERT_TRUE(CopyFileA(FixturePath("EngineLibV2.dll").c_str(), destination.c_str(), FALSE));
    TestInstall install("[Project Name]\r\nHeld\r\n", {{"Lib.dll", FixturePath(c.incoming)}});
    ASSERT_TRUE(install.Ready());
    MessageLog log;
    ResetEngineState();
    HANDLE hold = CreateFileA(destination.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hold, INVALID_HANDLE_VALUE);
    bool stopScript = InstallEntry("Lib.dll", destination);
    CloseHandle(hold);
    EXPECT_FALSE(stopScript);
    EXPECT_TRUE(log.messages.empty());
    EXPECT_TRUE(SameContent(destination, FixturePath("EngineLibV2.dll"))) << c.incoming;
    std::string scheduled = ScheduledReplacement(destination);
    EXPECT_EQ(!scheduled.empty(), c.scheduled)
        << c.incoming << "\n" << ShortName(destination) << "\n" << ReadWholeFile(WininitPath());
    EXPECT_EQ(InstallSettings::restartNeeded, c.scheduled);
    EXPECT_EQ(FilesBeside(destination).size(), c.scheduled ? 1u : 0u);
    if (!scheduled.empty()) DeleteFileA(scheduled.c_str());
    ForgetReplacement(destination);
  }
}

// Destinations that name no file once expanded: one message each, nothing
// written, the script goes on; lines cut off by the end of the script are a
// damaged installation, reported once.
TEST_F(FileInstall, DestinationsThatAreNoPathAreRefusedWithTheirOwnMessage) {
  // The longest destination that leaves room for the copy beside it.
  std::string longest = folder / "";
  longest += std::string(MAX_PATH - 1 - longestBesideSuffix - longest.size(), 'l');
  strcpy(InstallSettings::installTo, longest.c_str());
  struct Case {
    std::string entry;
    std::string destination;
    std::string text;
    bool stop;
    InstallExitCode outcome;
  } cases[] = {
      {"Lib.dll", "<Nowhere>\\lib.dll", "Cannot install '<Nowhere>\\lib.dll', the destination is not a valid path.",
       false, InstallIncomplete},
      {"Lib.dll", "lib.dll", "Cannot install 'lib.dll', the destination is not a valid path.", false,
       InstallIncomplete},
      {"Lib.dll", folder / "a*b.dll", "Cannot install '" + (folder / "a*b.dll") + "', the destination is not a valid path.",
       false, InstallIncomplete},
      {"Lib.dll", folder / "sub\\", "Cannot install '" + (folder / "sub\\") + "', the destination is not a valid path.",
       false, InstallIncomplete},
      // A colon anywhere but after the drive letter names a stream or nothing.
      {"Lib.dll", folder / "a:b.dll", "Cannot install '" + (folder / "a:b.dll") + "', the destination is not a valid path.",
       false, InstallIncomplete},
      {"Lib.dll", folder / "sub:\\lib.dll",
       "Cannot install '" + (folder / "sub:\\lib.dll") + "', the destination is not a valid path.", false,
       InstallIncomplete},
      // A device takes the bytes (NUL) or waits for ever (COM1, AUX): never
      // opened, in any part of the path and with any extension.
      {"Lib.dll", folder / "nul", "Cannot install '" + (folder / "nul") + "', it names a device.",
       false, InstallIncomplete},
      {"Lib.dll", folder / "Aux.txt", "Cannot install '" + (folder / "Aux.txt") + "', it names a device.",
       false, InstallIncomplete},
      {"Lib.dll", folder / "com1\\lib.dll", "Cannot install '" + (folder / "com1\\lib.dll") + "', it names a device.",
       false, InstallIncomplete},
      {"Lib.dll", longest + "x", "Cannot install 'Lib.dll', its path is too long.",
       false, InstallIncomplete},
      {"Lib.dll", "<Destination>\\" + std::string(250, 'x'), "Cannot install 'Lib.dll', its path is too long.",
       false, InstallIncomplete},
      {"Lib.dll", "", "This installation appears to be corrupted. Error whilst installing 'Lib.dll'.", true,
       InstallCorrupted},
      {"", "", "This installation appears to be corrupted. Error whilst installing ''.", true, InstallCorrupted},
  };
  TestInstall install("[Project Name]\r\nNoPath\r\n", {{"Lib.dll", FixturePath("EngineLibV1.dll")}});
  ASSERT_TRUE(install.Ready());
  for (const Case& c : cases) {
    ResetOutcome();
    MessageLog log;
    bool stopScript = InstallEntry(c.entry, c.destination);
    EXPECT_EQ(stopScript, c.stop) << c.destination;
    ASSERT_EQ(log.messages.size(), 1u) << c.destination;
    EXPECT_EQ(log.messages[0].text, c.text);
    EXPECT_EQ(log.messages[0].style, static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(CurrentOutcome(), c.outcome);
  }
  EXPECT_EQ(SelfRegistrationQueue.Count(), 0);
}

// What a killed install can leave beside a destination (its new file beside
// it, by the name of this release or of earlier ones; on the 95 family also
// the old one moved aside, the destination gone between the two moves): the
// next install of it ends with the new file in place and nothing of that
// left beside it. What a live run holds open, the source of a replacement
// at the next start and names that only look alike stay.
TEST_F(FileInstall, LeftoversOfAKilledReplacementAreRemovedOrUndone) {
  struct Case {
    const char* what;
    bool destination;    // an old file (V1) at the destination
    const char* beside;  // "" none, "half" a cut-off copy, "whole" the complete new file
    const char* name;    // what follows the destination's name
    bool aside;          // the old file moved aside
  } cases[] = {
      {"cut-off copy of this release", true, "half", ".~new0001beef", false},
      {"whole copy of this release", true, "whole", ".~new7FFFFFFF", false},
      {"cut-off copy of an earlier release", true, "half", ".~new", false},
      {"killed between the moves", false, "whole", ".~new000a1b2c", true},
      {"killed after the move in", true, "", "", true},
      {"only the old one aside", false, "", "", true},
  };
  TestInstall install("[Project Name]\r\nKilled\r\n", {{"Lib.dll", FixturePath("EngineLibV2.dll")}});
  ASSERT_TRUE(install.Ready());
  std::string v1 = ReadWholeFile(FixturePath("EngineLibV1.dll"));
  std::string v2 = ReadWholeFile(FixturePath("EngineLibV2.dll"));
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the three moves of the 95 family put a file aside.
    if (c.aside && !RunsAsWindows95Family()) continue;
    std::string destination = folder / ("killed" + std::to_string(++serial) + ".dll");
    if (c.destination) {
      ASSERT_TRUE(WriteWholeFile(destination, c.aside ? v2 : v1));
    }
    if (c.beside[0] != '\0') {
      ASSERT_TRUE(WriteWholeFile(destination + c.name, std::string(c.beside) == "half" ? v2.substr(0, 100) : v2));
      SetFileAttributesA((destination + c.name).c_str(), FILE_ATTRIBUTE_READONLY);
    }
    if (c.aside) {
      ASSERT_TRUE(WriteWholeFile(destination + ".~old", v1));
    }
    MessageLog log;
    bool stopScript = InstallEntry("Lib.dll", destination);
    EXPECT_FALSE(stopScript);
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(ReadWholeFile(destination), v2);
    EXPECT_TRUE(FilesBeside(destination).empty());
  }
}

TEST_F(FileInstall, FilesBesideThatAreInUseOrNotOursStay) {
  std::string destination = folder / "shared.dll";
  ASSERT_TRUE(WriteWholeFile(destination, "unversioned"));
  std::string held = destination + ".~new0000cafe";
  std::string pending = destination + ".~new0000d00d";
  std::string lookAlikes[] = {destination + ".~new1234", destination + ".~newer", destination + ".~new0000cafg",
                              destination + ".~new0000cafe0"};
  ASSERT_TRUE(WriteWholeFile(held, "held by a live run"));
  ASSERT_TRUE(WriteWholeFile(pending, "kept for the next start"));
  for (const std::string& path : lookAlikes) ASSERT_TRUE(WriteWholeFile(path, "not ours"));
  ASSERT_TRUE(ScheduleReplaceOnRestart(pending.c_str(), destination.c_str()));
  InstallSettings::restartNeeded = false;
  ResetOutcome();
  HANDLE hold = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(hold, INVALID_HANDLE_VALUE);
  TestInstall install("[Project Name]\r\nLeftovers\r\n", {{"Lib.dll", FixturePath("EngineLibV2.dll")}});
  ASSERT_TRUE(install.Ready());
  MessageLog log;
  EXPECT_FALSE(InstallEntry("Lib.dll", destination));
  CloseHandle(hold);
  EXPECT_TRUE(log.messages.empty());
  EXPECT_TRUE(SameContent(destination, FixturePath("EngineLibV2.dll")));
  EXPECT_EQ(ReadWholeFile(held), "held by a live run");
  EXPECT_EQ(ReadWholeFile(pending), "kept for the next start");
  for (const std::string& path : lookAlikes) EXPECT_EQ(ReadWholeFile(path), "not ours") << path;
  EXPECT_EQ(FilesBeside(destination).size(), 2u + sizeof lookAlikes / sizeof lookAlikes[0]);
  ForgetReplacement(destination);
}

// The beside names are what the removal of leftovers goes by: anything else
// in the folder is somebody's file.
TEST_F(FileInstall, BesideNamesAreOnlyOurs) {
  struct Case {
    const char* destination;
    const char* name;
    bool ours;
  } cases[] = {
      {"app.exe", "app.exe.~new", true},         {"app.exe", "app.exe.~new0123abcd", true},
      {"app.exe", "APP.EXE.~NEW0123ABCD", true}, {"app.exe", "app.exe.~new0123abc", false},
      {"app.exe", "app.exe.~new0123abcde", false}, {"app.exe", "app.exe.~new0123abcx", false},
      {"app.exe", "app.exe.~old", false},        {"app.exe", "app.exe", false},
      {"app.exe", "xapp.exe.~new", false},       {"app.exe", "pp.exe.~new0123abcd", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsBesideName(c.destination, c.name), c.ours) << c.name;
}

// Every run of every product derives the same lock from the same path, in
// whatever letter case or slashes a script spells it.
TEST_F(FileInstall, OneLockNamePerDestination) {
  char a[80], b[80], c[80];
  ASSERT_TRUE(DestinationLockName("C:\\Windows\\System32\\TarvoUninstall.exe", a, sizeof a));
  ASSERT_TRUE(DestinationLockName("c:/windows/system32/tarvouninstall.EXE", b, sizeof b));
  ASSERT_TRUE(DestinationLockName("C:\\Windows\\System32\\TarvoUninstall.ex", c, sizeof c));
  EXPECT_STREQ(a, b);
  EXPECT_STRNE(a, c);
  EXPECT_EQ(strlen(a), strlen("TarvoDestination-") + 16);
  EXPECT_EQ(strchr(a, '\\'), nullptr);
  char small[16];
  EXPECT_FALSE(DestinationLockName("C:\\a", small, sizeof small));
}

// Deletions at the next start: on the 95 family each is its own "NUL=" line
// of the [rename] section (one key for all of them, so written by hand), and
// the lines already there stay.
TEST_F(FileInstall, DeletionsAtTheNextStartAreEachRegistered) {
  std::string first = folder / "first copy.pdf";
  std::string second = folder / "second copy.pdf";
  ASSERT_TRUE(WriteWholeFile(first, "1"));
  ASSERT_TRUE(WriteWholeFile(second, "2"));
  std::string kept = folder / "kept.dll";
  if (RunsAsWindows95Family()) {
    ASSERT_TRUE(WritePrivateProfileStringA("rename", kept.c_str(), "C:\\new.dll", WininitPath().c_str()));
  }
  // The NT family's list outlives the scratch folder, whose name an earlier
  // run of the same process id may have had: only the entries added here count.
  auto pendingDeletions = [&] {
    int found = 0;
    for (const auto& pair : PendingRenames()) {
      std::string source = WithoutNtPrefix(pair.first);
      if (pair.second.empty() && (EndsWithIgnoringCase(source, first) || EndsWithIgnoringCase(source, second))) {
        ++found;
      }
    }
    return found;
  };
  int before = RunsAsWindows95Family() ? 0 : pendingDeletions();
  EXPECT_TRUE(ScheduleDeleteOnRestart(first.c_str()));
  EXPECT_TRUE(ScheduleDeleteOnRestart(second.c_str()));
  if (RunsAsWindows95Family()) {
    std::string text = ReadWholeFile(WininitPath());
    char shortFirst[MAX_PATH], shortSecond[MAX_PATH];
    GetShortPathNameA(first.c_str(), shortFirst, sizeof shortFirst);
    GetShortPathNameA(second.c_str(), shortSecond, sizeof shortSecond);
    size_t section = text.find("[rename]\r\n");
    ASSERT_NE(section, std::string::npos) << text;
    EXPECT_NE(text.find("NUL=" + std::string(shortFirst) + "\r\n", section), std::string::npos) << text;
    EXPECT_NE(text.find("NUL=" + std::string(shortSecond) + "\r\n", section), std::string::npos) << text;
    char value[MAX_PATH] = "";
    GetPrivateProfileStringA("rename", kept.c_str(), "", value, sizeof value, WininitPath().c_str());
    EXPECT_STREQ(value, "C:\\new.dll");
    // Only this executable writes the file: its lines go again.
    for (const char* path : {shortFirst, shortSecond}) {
      std::string line = "NUL=" + std::string(path) + "\r\n";
      size_t at = text.find(line);
      if (at != std::string::npos) text.erase(at, line.size());
    }
    WriteWholeFile(WininitPath(), text);
    ForgetReplacement(kept);
  } else {
    EXPECT_EQ(pendingDeletions() - before, 2);
  }
}

// Obstacles that make every attempt fail with something other than a
// sharing violation: each has its own text, and Retry tries again.
TEST_F(FileInstall, AFailedCopyAsksRetryOrCancel) {
  enum Obstacle { FolderAtDestination, FileAsItsFolder };
  struct Case {
    Obstacle obstacle;
    std::vector<int> answers;
    bool clearOnFirstMessage;  // the obstacle goes away before the answer
    size_t messages;
    bool stop;
    bool installed;
  } cases[] = {
      {FolderAtDestination, {IDCANCEL}, false, 1, true, false},
      {FolderAtDestination, {IDRETRY, IDRETRY, IDCANCEL}, false, 3, true, false},
      {FolderAtDestination, {IDRETRY}, true, 1, false, true},
      {FileAsItsFolder, {IDCANCEL}, false, 1, true, false},
      {FileAsItsFolder, {IDRETRY}, true, 1, false, true},
  };
  TestInstall install("[Project Name]\r\nRetry\r\n", {{"Lib.dll", FixturePath("EngineLibV1.dll")}});
  ASSERT_TRUE(install.Ready());
  int serial = 0;
  for (const Case& c : cases) {
    std::string name = "blocked" + std::to_string(++serial);
    std::string obstacle = folder / name;
    std::string destination = obstacle + (c.obstacle == FolderAtDestination ? "" : "\\inside.dll");
    std::string text = c.obstacle == FolderAtDestination ? "', a folder of that name is in the way."
                                                         : "', its folder cannot be created (a file of that "
                                                           "name may be in the way).";
    if (c.obstacle == FolderAtDestination) {
      ASSERT_TRUE(CreateDirectoryA(obstacle.c_str(), nullptr));
    } else {
      ASSERT_TRUE(WriteWholeFile(obstacle, "a file where the folder goes"));
    }
    MessageLog log(c.answers);
    if (c.clearOnFirstMessage) {
      log.onMessage = [&](size_t) {
        RemoveDirectoryA(obstacle.c_str());
        DeleteFileA(obstacle.c_str());
      };
    }
    SelfRegistrationQueue.Clear();
    ResetOutcome();
    bool stopScript = InstallEntry("Lib.dll", destination);
    EXPECT_EQ(stopScript, c.stop);
    ASSERT_EQ(log.messages.size(), c.messages) << destination;
    for (const auto& message : log.messages) {
      EXPECT_EQ(message.text, "Cannot install '" + destination + text);
      EXPECT_EQ(message.caption, "Installer");
      EXPECT_EQ(message.style, static_cast<UINT>(MB_RETRYCANCEL | MB_ICONERROR | MB_DEFBUTTON2));
    }
    EXPECT_EQ(SameContent(destination, FixturePath("EngineLibV1.dll")), c.installed);
    // After Cancel the file is not offered for self-registration, and the
    // install is incomplete.
    EXPECT_EQ(SelfRegistrationQueue.Count(), c.installed ? 1 : 0);
    EXPECT_EQ(CurrentOutcome(), c.installed ? InstallCompleted : InstallIncomplete);
    EXPECT_TRUE(FilesBeside(destination).empty());
    DeleteFileA(destination.c_str());
    RemoveDirectoryA(obstacle.c_str());
    DeleteFileA(obstacle.c_str());
  }
}

}  // namespace
