// Work directories between real processes: many installs started at once,
// installers of the earlier layouts waiting on their ready page meanwhile,
// runs killed by their process id, and pack runs killed while compressing.
// Every process inherits the scratch folder's TMP, so the temporary folder
// seen here is theirs alone.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <memory>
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

// The stubs of the earlier layouts are in <tree>\tests\app\earlier.
std::string EarlierStubPath(const char* name) { return TestProgramFolder() + "earlier\\" + name; }

// Runs every command line, atOnce of them at a time; their exit codes
// (0xFFFFFFFF for one that did not start, or that was still running after
// a minute in which none of them ended).
std::vector<DWORD> RunAll(const std::vector<std::string>& commandLines, size_t atOnce) {
  std::vector<DWORD> codes(commandLines.size(), 0xFFFFFFFF);
  std::vector<std::unique_ptr<Program>> running;
  std::vector<size_t> index;
  size_t next = 0;
  while (next < commandLines.size() || !running.empty()) {
    while (next < commandLines.size() && running.size() < atOnce) {
      std::unique_ptr<Program> run(new Program(commandLines[next]));
      if (run->Started()) {
        running.push_back(std::move(run));
        index.push_back(next);
      }
      ++next;
    }
    if (running.empty()) continue;
    std::vector<HANDLE> handles;
    for (const auto& run : running) handles.push_back(run->Handle());
    DWORD waited = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, 60000);
    bool stuck = waited == WAIT_TIMEOUT || waited == WAIT_FAILED;
    for (size_t i = 0; i < running.size();) {
      if (!stuck && running[i]->Running()) {
        ++i;
        continue;
      }
      codes[index[i]] = running[i]->Wait(0);  // killed when it is still running
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
      index.erase(index.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  return codes;
}

void Press(HWND dialog, int id) { PostMessageA(dialog, WM_COMMAND, id, 0); }

// The folders of the temporary folder whose names start with prefix.
std::vector<std::string> WorkFolders(const ScratchFolder& folder, const char* prefix) {
  std::vector<std::string> found;
  for (const std::string& name : ListDirectory(folder.Temp(), (std::string(prefix) + "*.TMP").c_str())) {
    std::string path = folder.Temp() + name + "\\";
    if (GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) found.push_back(path);
  }
  return found;
}

// A work folder that appeared since before (null text after 30 s).
std::string NewWorkFolder(const ScratchFolder& folder, const char* prefix, const std::vector<std::string>& before,
                          const char* inside) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < 30000; Sleep(10)) {
    for (const std::string& path : WorkFolders(folder, prefix)) {
      bool known = false;
      for (const std::string& old : before) known = known || old == path;
      if (!known && !ListDirectory(path, inside).empty()) return path;
    }
  }
  return "";
}

// An installer: the stub's copy with setup.dat and the named files packed.
std::string MakeInstaller(const ScratchFolder& folder, const std::string& stub, const std::string& name,
                          const std::string& script, const std::vector<std::string>& files) {
  std::string installer = folder.Path(name);
  EXPECT_TRUE(CopyFileA(stub.c_str(), installer.c_str(), FALSE)) << stub;
  std::string scriptPath = folder.Path(name + ".setup.dat");
  WriteWholeFile(scriptPath, TextBytes(script.c_str()));
  InstallArchive archive;
  archive.Open(installer.c_str(), true);
  EXPECT_TRUE(archive.AddFile(scriptPath.c_str(), "setup.dat"));
  for (const std::string& file : files) EXPECT_TRUE(archive.AddFile(file.c_str()));
  EXPECT_TRUE(archive.Close());
  DeleteFileA(scriptPath.c_str());
  return installer;
}

std::string CopyScript(const std::string& project, const std::string& installTo) {
  return "[Project Name]\r\n" + project + "\r\n[Install To]\r\n" + installTo +
         "\r\n[CopyFile]\r\none.bin\r\n<Destination>\\one.bin\r\n";
}

std::string RecordPath(const std::string& project) {
  return testsupport::SystemFolder() + "TarvoUninstall-" + project + ".dat";
}

void ForgetRecord(const std::string& project) {
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, (uninstallKey + project).c_str());
  DeleteFileA(RecordPath(project).c_str());
  DeleteFileA((testsupport::SystemFolder() + "TarvoUninstall-" + project + ".bmp").c_str());
}

std::string UninstallString(const std::string& project) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (uninstallKey + project).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return "";
  }
  char text[1000] = "";
  DWORD size = sizeof text - 1;
  RegQueryValueExA(key, "UninstallString", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  return text;
}

// An installer of an earlier layout, started as a user would and left on its
// ready page.
struct EarlierInstall {
  const char* stub;
  std::string project;
  std::string folder;
  std::string installer;
  std::unique_ptr<Program> run;
  HWND ready = nullptr;
};

// Hundreds of unattended installs start, 30 at once, while an installer of
// each earlier layout (no mark at all; a mark that goes with its handle)
// waits on its ready page. Every run installs its file whole (each into a
// folder of its own, compared with the source), none takes another's work
// directory or removes it; the earlier installers then install, finish and
// write a record whose script copy exists; nothing is left in the
// temporary folder.
TEST(WorkDirectoryProcess, ManyRunsAtOnceBesideEarlierInstallersOnTheirReadyPage) {
  ScratchFolder folder;
  std::string payload = folder.Path("one.bin");
  WriteWholeFile(payload, PatternBytes(40000, 7, true));
  std::string uninstaller = folder.Path("TarvoUninstall.exe");
  ASSERT_TRUE(CopyFileA(BuiltProgram("TarvoUninstall.exe").c_str(), uninstaller.c_str(), FALSE));

  // The one with a mark first: its own sweep at the start would remove the
  // other's folder, which has no mark.
  std::vector<EarlierInstall> earlier(2);
  earlier[0].stub = "TarvoSetupEarlierDeleteOnClose.exe";
  earlier[1].stub = "TarvoSetupEarlierNoMark.exe";
  for (size_t i = 0; i < earlier.size(); ++i) {
    EarlierInstall& e = earlier[i];
    e.project = std::string("Earlier Layout ") + std::to_string(i);
    e.folder = folder.Path("earlier" + std::to_string(i));
    ForgetRecord(e.project);
    e.installer = MakeInstaller(folder, EarlierStubPath(e.stub), "earlier" + std::to_string(i) + ".exe",
                                CopyScript(e.project, e.folder), {payload, uninstaller});
    e.run.reset(new Program(Quoted(e.installer)));
    ASSERT_TRUE(e.run->Started()) << e.installer;
    e.ready = WaitForDialog(*e.run, e.project + " Installation", idInstallTo);
    ASSERT_NE(nullptr, e.ready) << e.stub << ": no ready page; "
                                << (e.run->Running() ? "still running" : "ended with " + std::to_string(e.run->Wait(0)));
  }

  std::string installer =
      MakeInstaller(folder, BuiltProgram("TarvoSetup.exe"), "setup.exe",
                    CopyScript("Work Directory Race", folder.Path("unused")), {payload});
  const size_t runs = 600, atOnce = 30;
  std::vector<std::string> commandLines;
  for (size_t i = 0; i < runs; ++i) {
    commandLines.push_back(Quoted(installer) + " /S /D=" + folder.Path("out\\" + std::to_string(i)));
  }
  std::vector<DWORD> codes = RunAll(commandLines, atOnce);
  Bytes expected = ReadWholeFile(payload);
  size_t failed = 0;
  for (size_t i = 0; i < runs; ++i) {
    bool whole = ReadWholeFile(folder.Path("out\\" + std::to_string(i) + "\\one.bin")) == expected;
    if (codes[i] == 0 && whole) continue;
    if (++failed <= 5) ADD_FAILURE() << "run " << i << ": exit code " << codes[i] << (whole ? "" : ", file not whole");
  }
  EXPECT_EQ(0u, failed) << "of " << runs << " runs";
  printf("%u runs, %u at once: %u failed\n", static_cast<unsigned>(runs), static_cast<unsigned>(atOnce),
         static_cast<unsigned>(failed));

  for (EarlierInstall& e : earlier) {
    SCOPED_TRACE(e.stub);
    Press(e.ready, IDOK);
    HWND progress = WaitForDialog(*e.run, "Installing " + e.project, IDCANCEL);
    ASSERT_NE(nullptr, progress);
    ASSERT_TRUE(WaitForControlText(progress, IDCANCEL, "Finish"));
    EXPECT_EQ("Finished Installation", ControlText(progress, idActionLine));
    Press(progress, IDCANCEL);
    EXPECT_EQ(0u, e.run->Wait(30000));
    EXPECT_EQ(expected, ReadWholeFile(e.folder + "\\one.bin"));
    EXPECT_TRUE(FileExists(RecordPath(e.project)));
    EXPECT_NE(std::string::npos, UninstallString(e.project).find(RecordPath(e.project)));
    ForgetRecord(e.project);
  }
  EXPECT_TRUE(folder.TempLeftovers().empty()) << folder.TempLeftovers()[0];
}

// A run killed by its process id on its ready page leaves its work directory
// with its mark; the next run removes it (and installs as ever).
TEST(WorkDirectoryProcess, AKilledRunsFolderIsRemovedByTheNextRun) {
  ScratchFolder folder;
  std::string payload = folder.Path("one.bin");
  WriteWholeFile(payload, PatternBytes(5000, 3, true));
  std::string installer = MakeInstaller(folder, BuiltProgram("TarvoSetup.exe"), "setup.exe",
                                        CopyScript("Work Directory Kill", folder.Path("unused")), {payload});
  std::string killedFolder;
  {
    Program killed(Quoted(installer));
    ASSERT_TRUE(killed.Started());
    ASSERT_NE(nullptr, WaitForDialog(killed, "Work Directory Kill Installation", idInstallTo));
    std::vector<std::string> folders = WorkFolders(folder, "TVI");
    ASSERT_EQ(1u, folders.size());
    killedFolder = folders[0];
    killed.Kill();
  }
  EXPECT_TRUE(FileExists(killedFolder + "running"));
  EXPECT_TRUE(FileExists(killedFolder + "setup.dat"));

  Program next(Quoted(installer) + " /S /D=" + folder.Path("out"));
  EXPECT_EQ(0u, next.Wait(60000));
  EXPECT_EQ(ReadWholeFile(payload), ReadWholeFile(folder.Path("out\\one.bin")));
  EXPECT_FALSE(FileExists(killedFolder));
  EXPECT_TRUE(folder.TempLeftovers().empty()) << folder.TempLeftovers()[0];
}

// Pack runs make their compressed copy in a work directory of their own. One
// killed while compressing leaves it (and its target as it was); the next
// pack run removes it, but not the folder of a pack run still compressing,
// which then adds its entry whole.
TEST(WorkDirectoryProcess, AKilledPackRunsCopyIsRemovedByTheNextPackRun) {
  ScratchFolder folder;
  std::string stub = BuiltProgram("TarvoSetup.exe");
  std::string big = folder.Path("big.bin");
  // Repetitive text compresses slowly (each position offers many copies):
  // a second or more of compression to find the runs in and kill one.
  WriteWholeFile(big, PatternBytes(4 * 1024 * 1024, 11, false));
  std::string small = folder.Path("small.txt");
  WriteWholeFile(small, TextBytes("small entry\r\n"));
  std::string live = folder.Path("live.exe"), killedTarget = folder.Path("killed.exe"), other = folder.Path("other.exe");
  for (const std::string& target : {live, killedTarget, other}) ASSERT_TRUE(CopyFileA(stub.c_str(), target.c_str(), FALSE));
  auto packCommand = [&](const std::string& source, const std::string& target) {
    return Quoted(stub) + " <packthis>" + Quoted(source) + " <packto>" + Quoted(target) + " <Silent>";
  };

  // Each run's folder is known once its compressed copy has begun.
  Program liveRun(packCommand(big, live));
  ASSERT_TRUE(liveRun.Started());
  std::string liveFolder = NewWorkFolder(folder, "TVP", {}, "Ext*");
  ASSERT_FALSE(liveFolder.empty());
  Program killedRun(packCommand(big, killedTarget));
  ASSERT_TRUE(killedRun.Started());
  std::string killedFolder = NewWorkFolder(folder, "TVP", {liveFolder}, "Ext*");
  ASSERT_FALSE(killedFolder.empty());
  killedRun.Kill();
  EXPECT_TRUE(FileExists(killedFolder + "running"));
  EXPECT_FALSE(ListDirectory(killedFolder, "Ext*").empty());

  Program next(packCommand(small, other));
  EXPECT_EQ(0u, next.Wait(60000));
  EXPECT_FALSE(FileExists(killedFolder));
  bool liveFolderThere = FileExists(liveFolder);
  if (liveRun.Running()) {
    EXPECT_TRUE(liveFolderThere) << "the folder of a pack run still going was removed";
  } else {
    printf("the live pack run ended before the check; its folder was not looked at\n");
  }
  EXPECT_EQ(0u, liveRun.Wait(120000));
  EXPECT_EQ(ReadWholeFile(stub), ReadWholeFile(killedTarget));

  InstallArchive archive;
  archive.Open(live.c_str(), false);
  std::string out = folder.Path("big.out");
  ASSERT_TRUE(archive.Extract("big.bin", out.c_str()));
  archive.Close();
  EXPECT_EQ(ReadWholeFile(big), ReadWholeFile(out));
  EXPECT_TRUE(folder.TempLeftovers().empty()) << folder.TempLeftovers()[0];
}

}  // namespace
