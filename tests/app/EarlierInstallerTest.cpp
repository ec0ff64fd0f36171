// Installers built by earlier stubs with their own packers (kept as files in
// fixtures/earlier, see its README) against today's programs, as real
// processes: they still install, today's installer of the same product goes
// over them, today's uninstaller removes what they recorded, and a run of
// today's installer that sweeps the work folders leaves the folder of one
// waiting on its ready page alone.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "archive/InstallArchive.h"
#include "tests/archive/TestFiles.h"
#include "tests/support/Processes.h"

namespace {

using testsupport::BuiltProgram;
using testsupport::ControlText;
using testsupport::idActionLine;
using testsupport::idInstallTo;
using testsupport::Program;
using testsupport::Quoted;
using testsupport::TestProgramFolder;
using testsupport::uninstallKey;
using testsupport::WaitForControlText;
using testsupport::WaitForDialog;

// An installer of the fixture folder: the product its script names, and the
// switch that installs without a question in its own version (the earliest
// knows only <Silent>, which still shows the progress page and ends it).
struct EarlierInstaller {
  const char* file;
  const char* project;
  const char* quietSwitch;
  const char* script;  // its setup.dat, for today's installer of the product
};
const EarlierInstaller earlierInstallers[] = {
    {"earlier-ef1680c.exe", "Earlier Fixture A", "<Silent>", "script-A\\setup.dat"},
    {"earlier-5dd52df.exe", "Earlier Fixture B", "/S", "script-B\\setup.dat"},
};

// The fixtures are in <tree>\tests\app\earlier-installers.
std::string FixturePath(const std::string& name) { return TestProgramFolder() + "earlier-installers\\" + name; }

// Where a product of the fixture scripts puts its files and its shortcut.
std::string InstallFolder(const std::string& project) { return testsupport::ShellFolder(CSIDL_PROGRAM_FILES) + project; }
std::string ShortcutFolder(const std::string& project) { return testsupport::ShellFolder(CSIDL_PROGRAMS) + project; }
std::string RecordPath(const std::string& project) {
  return testsupport::SystemFolder() + "TarvoUninstall-" + project + ".dat";
}

// The payload file names and where the scripts install each.
struct PayloadFile {
  const char* entry;
  const char* destination;
};
const PayloadFile payloadFiles[] = {
    {"readme.txt", "readme.txt"}, {"notes.txt", "docs\\notes.txt"}, {"tiny.dll", "tiny.dll"}};

std::string RegistryText(const std::string& project, const char* value) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (uninstallKey + project).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return "";
  }
  char text[1000] = "";
  DWORD size = sizeof text - 1;
  RegQueryValueExA(key, value, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  return text;
}
bool KeyExists(const std::string& project) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (uninstallKey + project).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

// Whatever an earlier run of this test left of a product.
void Forget(const std::string& project) {
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, (uninstallKey + project).c_str());
  DeleteFileA(RecordPath(project).c_str());
  DeleteFileA((testsupport::SystemFolder() + "TarvoUninstall-" + project + ".bmp").c_str());
  RemoveTree(InstallFolder(project));
  RemoveTree(ShortcutFolder(project));
}

DWORD RunToEnd(const std::string& commandLine) { return Program(commandLine).Wait(60000); }

// Today's installer of a product: today's stub with the script, the payload
// and today's uninstaller.
std::string TodaysInstaller(const ScratchFolder& folder, const std::string& name, const std::string& script) {
  std::string installer = folder.Path(name);
  EXPECT_TRUE(CopyFileA(BuiltProgram("TarvoSetup.exe").c_str(), installer.c_str(), FALSE));
  InstallArchive archive;
  archive.Open(installer.c_str(), true);
  EXPECT_TRUE(archive.AddFile(script.c_str(), "setup.dat"));
  for (const PayloadFile& file : payloadFiles) {
    EXPECT_TRUE(archive.AddFile(FixturePath(std::string("payload\\") + file.entry).c_str(), file.entry));
  }
  EXPECT_TRUE(archive.AddFile(BuiltProgram("TarvoUninstall.exe").c_str(), "TarvoUninstall.exe"));
  EXPECT_TRUE(archive.Close());
  return installer;
}

// Every file in its place, the shortcut and the record.
void ExpectInstalled(const std::string& project) {
  for (const PayloadFile& file : payloadFiles) {
    EXPECT_EQ(ReadWholeFile(FixturePath(std::string("payload\\") + file.entry)),
              ReadWholeFile(InstallFolder(project) + "\\" + file.destination))
        << file.destination;
  }
  EXPECT_TRUE(testsupport::IsFile(ShortcutFolder(project) + "\\Read Me.lnk"));
  EXPECT_TRUE(testsupport::IsFile(RecordPath(project)));
  EXPECT_NE(std::string::npos, RegistryText(project, "UninstallString").find(RecordPath(project)));
}

// Nothing of the product left: files, folders, shortcut, key and record.
void ExpectRemoved(const std::string& project) {
  EXPECT_FALSE(FileExists(InstallFolder(project)));
  EXPECT_FALSE(FileExists(ShortcutFolder(project)));
  EXPECT_FALSE(KeyExists(project));
  EXPECT_FALSE(FileExists(RecordPath(project)));
}

// The product's registered uninstall command, run without questions.
DWORD Uninstall(const std::string& project) {
  std::string command = RegistryText(project, "UninstallString");
  EXPECT_FALSE(command.empty()) << project << " has no uninstall command";
  return command.empty() ? 0xFFFFFFFF : RunToEnd(command + " <Silent>");
}

// What is left in the temporary folder but the uninstaller's own file,
// which it moves there when it cannot delete itself while it runs (deleted
// at the next start).
std::vector<std::string> Leftovers(const ScratchFolder& folder) {
  std::vector<std::string> left;
  for (const std::string& name : folder.TempLeftovers()) {
    if (name.compare(0, 3, "TVU") != 0) left.push_back(name);
  }
  return left;
}

std::string SystemUninstaller() { return testsupport::SystemFolder() + "TarvoUninstall.exe"; }

// Installers of today's stub whose archive a writer of its own wrote from
// the format's description alone (format-writer.py: no check table, no entry
// check, literals only): with zeros behind the names, and with what longer
// names before them left there, they install and uninstall.
TEST(FormatWrittenInstallers, InstallUnattendedAndUninstall) {
  for (const char* spare : {"zeros", "leftovers"}) {
    SCOPED_TRACE(spare);
    ScratchFolder folder;
    std::string project = std::string("Format Writer ") + spare;
    Forget(project);
    ASSERT_EQ(0u, RunToEnd(Quoted(FixturePath(std::string("format-") + spare + ".exe")) + " /S"));
    ExpectInstalled(project);
    EXPECT_EQ(0u, Uninstall(project));
    ExpectRemoved(project);
    EXPECT_TRUE(Leftovers(folder).empty()) << Leftovers(folder)[0];
  }
}

// Each earlier installer installs by itself; today's installer of the same
// product then goes over it, and today's uninstaller removes both.
TEST(EarlierInstallers, InstallThenTodaysInstallerGoesOverThemAndTodaysUninstallerRemovesAll) {
  for (const EarlierInstaller& earlier : earlierInstallers) {
    SCOPED_TRACE(earlier.file);
    ScratchFolder folder;
    Forget(earlier.project);
    ASSERT_EQ(0u, RunToEnd(Quoted(FixturePath(earlier.file)) + " " + earlier.quietSwitch));
    ExpectInstalled(earlier.project);

    std::string installer = TodaysInstaller(folder, "setup.exe", FixturePath(earlier.script));
    ASSERT_EQ(0u, RunToEnd(Quoted(installer) + " /S"));
    ExpectInstalled(earlier.project);
    EXPECT_EQ(ReadWholeFile(BuiltProgram("TarvoUninstall.exe")), ReadWholeFile(SystemUninstaller()));

    EXPECT_EQ(0u, Uninstall(earlier.project));
    ExpectRemoved(earlier.project);
    EXPECT_TRUE(Leftovers(folder).empty()) << Leftovers(folder)[0];
  }
}

// The record an earlier installer wrote is removed by today's uninstaller,
// which another product's install of today put over the earlier one in the
// system folder (the same version: the newer file replaces it).
TEST(EarlierInstallers, TheirRecordsAreRemovedByTodaysUninstaller) {
  const std::string today = "Today Beside Earlier";
  for (const EarlierInstaller& earlier : earlierInstallers) {
    SCOPED_TRACE(earlier.file);
    ScratchFolder folder;
    Forget(earlier.project);
    Forget(today);
    ASSERT_EQ(0u, RunToEnd(Quoted(FixturePath(earlier.file)) + " " + earlier.quietSwitch));
    ExpectInstalled(earlier.project);
    EXPECT_NE(ReadWholeFile(BuiltProgram("TarvoUninstall.exe")), ReadWholeFile(SystemUninstaller()))
        << "the earlier installer did not put its uninstaller in the system folder";

    std::string script = folder.Path("today.dat");
    WriteWholeFile(script, TextBytes(("[Project Name]\r\n" + today + "\r\n[Install To]\r\n" + InstallFolder(today) +
                                      "\r\n[CopyFile]\r\nreadme.txt\r\n<Destination>\\readme.txt\r\n")
                                         .c_str()));
    ASSERT_EQ(0u, RunToEnd(Quoted(TodaysInstaller(folder, "today.exe", script)) + " /S"));
    EXPECT_EQ(ReadWholeFile(BuiltProgram("TarvoUninstall.exe")), ReadWholeFile(SystemUninstaller()));

    EXPECT_EQ(0u, Uninstall(earlier.project));
    ExpectRemoved(earlier.project);
    EXPECT_TRUE(testsupport::IsFile(InstallFolder(today) + "\\readme.txt")) << "the other product lost its file";
    EXPECT_EQ(0u, Uninstall(today));
    ExpectRemoved(today);
  }
}

// An earlier installer waits on its ready page while today's installer of
// another product runs twice unattended, each run sweeping the work folders
// of the temporary folder at its start; the earlier one then installs from
// its own work folder as ever.
TEST(EarlierInstallers, InstallFromTheirReadyPageAfterTodaysRunsSweptTheWorkFolders) {
  for (const EarlierInstaller& earlier : earlierInstallers) {
    SCOPED_TRACE(earlier.file);
    ScratchFolder folder;
    Forget(earlier.project);
    Program waiting(Quoted(FixturePath(earlier.file)));
    HWND ready = WaitForDialog(waiting, std::string(earlier.project) + " Installation", idInstallTo);
    ASSERT_NE(nullptr, ready) << (waiting.Running() ? "no ready page" : "ended without a ready page");
    std::vector<std::string> itsWorkFiles = folder.TempLeftovers();
    ASSERT_FALSE(itsWorkFiles.empty()) << "the earlier installer made no work folder in the temporary folder";

    std::string script = folder.Path("sweep.dat");
    WriteWholeFile(script, TextBytes("[Project Name]\r\nSweeping Run\r\n[Install To]\r\nC:\\unused\r\n"
                                     "[CopyFile]\r\nreadme.txt\r\n<Destination>\\readme.txt\r\n"));
    std::string installer = TodaysInstaller(folder, "sweep.exe", script);
    for (int run = 0; run < 2; ++run) {
      std::string destination = folder.Path("swept" + std::to_string(run));
      ASSERT_EQ(0u, RunToEnd(Quoted(installer) + " /S /D=" + destination));
      EXPECT_TRUE(testsupport::IsFile(destination + "\\readme.txt"));
    }
    Forget("Sweeping Run");
    EXPECT_EQ(itsWorkFiles, folder.TempLeftovers());

    PostMessageA(ready, WM_COMMAND, IDOK, 0);
    HWND progress = WaitForDialog(waiting, std::string("Installing ") + earlier.project, IDCANCEL);
    ASSERT_NE(nullptr, progress);
    ASSERT_TRUE(WaitForControlText(progress, IDCANCEL, "Finish"));
    EXPECT_EQ("Finished Installation", ControlText(progress, idActionLine));
    PostMessageA(progress, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(0u, waiting.Wait(30000));
    ExpectInstalled(earlier.project);

    EXPECT_EQ(0u, Uninstall(earlier.project));
    ExpectRemoved(earlier.project);
    EXPECT_TRUE(Leftovers(folder).empty()) << Leftovers(folder)[0];
  }
}

}  // namespace
