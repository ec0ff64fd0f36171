#include <gtest/gtest.h>
#include <shlobj.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "uninstall/UninstallScript.h"
#include "format/InstallOutcome.h"
#include "engine/InstallScript.h"
#include "engine/InstallSettings.h"
#include "engine/ProgressState.h"
#include "engine/SelfRegistration.h"
#include "engine/Shortcuts.h"
#include "format/RunLog.h"

namespace {

// Bounded polls (at most 20 s).
template <typename Condition>
bool WaitFor(Condition condition) {
  for (int i = 0; i < 2000; ++i) {
    if (condition()) return true;
    Sleep(10);
  }
  return condition();
}

// Holds the scratch files and traces that a script test reads back. HoldProbes and RequestCancel
// go before StartInstallWorker when the worker is to meet them from its first command.
class ScriptWorker : public ProbeFixture {
 protected:
  void SetUp() override {
    ProbeFixture::SetUp();
    registerTrace = folder / "registered.txt";
    SetEnvironmentVariableA("TARVO_ENGINE_REGISTER_TRACE", registerTrace.c_str());
    probe = folder / "probe.exe";
    CopyFileA(FixturePath("EngineProbe.exe").c_str(), probe.c_str(), FALSE);
    WriteWholeFile(folder / "readme.txt", "read me");
    // The Start menu lies outside the scratch folder, so the executable name and process id keep
    // test programs that run at once from removing each other's shortcuts.
    menuFolderName = "TarvoEngineScript-" + TestExecutableName() + "-" + std::to_string(GetCurrentProcessId());
  }
  void TearDown() override {
    // A worker may be waiting for a held probe: release it before the install goes.
    ReleaseProbes();
    install.reset();
    char programs[MAX_PATH] = "";
    SHGetSpecialFolderPathA(nullptr, programs, CSIDL_PROGRAMS, FALSE);
    RemoveTree(std::string(programs) + "\\" + menuFolderName);
    SetEnvironmentVariableA("TARVO_ENGINE_REGISTER_TRACE", nullptr);
    ProbeFixture::TearDown();
  }
  // Packs the script with three entries but does not start the worker, which leaves a test room to
  // delete setup.dat first.
  void Prepare(const std::string& script) {
    install.reset(new TestInstall(script, {{"Lib.dll", FixturePath("EngineLibV1.dll")},
                                           {"readme.txt", folder / "readme.txt"},
                                           {"probe.exe", FixturePath("EngineProbe.exe")}}));
    ASSERT_TRUE(install->Ready());
  }
  // Runs the script on the worker thread until finished.
  void Run(const std::string& script) {
    Prepare(script);
    StartInstallWorker();
    ASSERT_TRUE(WaitFor([] { return ProgressState::IsFinished(); }));
  }
  size_t ProbeStarts() {
    size_t count = 0;
    for (const std::string& line : Lines(ReadWholeFile(probeTrace))) count += line == "start";
    return count;
  }
  std::unique_ptr<TestInstall> install;
  std::string registerTrace, probe, menuFolderName;
};

TEST_F(ScriptWorker, EveryWorkerKeywordRunsOnTheWorkerThread) {
  std::string script =
      "[Project Name]\r\nScript Test\r\n\r\n"
      "[Install To]\r\n<Program Files>\\Script Test\r\n\r\n"
      "[Action]\r\nInstalling Script Test\r\n\r\n"
      "[CopyFile]\r\nLib.dll\r\n<Destination>\\bin\\lib.dll\r\n\r\n"
      "[CopyFile]\r\nreadme.txt\r\n<Destination>\\readme.txt\r\n\r\n"
      "[CreateIcon]\r\n<Destination>\\readme.txt\r\n<Start Programs>\\" + menuFolderName + "\\Readme.lnk\r\n-r\r\n\r\n"
      "[UninstallAction]\r\nRemove\r\n<Destination>\r\n\r\n"
      "[RunAndWaitFile]\r\n" + probe + "\r\nwaited <Destination>\r\n\r\n"
      "[RunFile]\r\n<TempInstall>probe.exe\r\nnot-waited\r\n";
  HoldProbes();
  MessageLog log;
  Prepare(script);
  StartInstallWorker();

  // While the waited program runs, the progress state shows the last action
  // and both counters, and the install has not finished.
  ASSERT_TRUE(WaitFor([&] { return ProbeStarts() == 1; }));
  {
    // The worker changes these fields while it runs, so they are read under the lock; the block
    // gives the lock back before the probe is released.
    ProgressLock hold;
    EXPECT_STREQ(ProgressState::actionText, "Installing Script Test");
    // Both [CopyFile] commands stand before [RunAndWaitFile], so 2 of 2 copies have been reached;
    // shortcuts and programs do not count.
    EXPECT_EQ(ProgressState::fileIndex, 2);
    EXPECT_EQ(ProgressState::fileCount, 2);
    EXPECT_TRUE(ProgressState::changed);
  }
  EXPECT_FALSE(ProgressState::IsFinished());
  ReleaseProbes();
  ASSERT_TRUE(WaitFor([] { return ProgressState::IsFinished(); }));
  // [RunFile] does not wait, so the worker can be finished before the second probe has written its
  // first line. That needs a poll of its own.
  ASSERT_TRUE(WaitFor([&] { return ProbeStarts() == 2; }));

  EXPECT_TRUE(log.messages.empty());
  EXPECT_TRUE(SameContent(folder / "App\\bin\\lib.dll", FixturePath("EngineLibV1.dll")));
  EXPECT_EQ(ReadWholeFile(folder / "App\\readme.txt"), "read me");
  char target[MAX_PATH];
  ASSERT_TRUE(ResolveShortcut(("<Start Programs>\\" + menuFolderName + "\\Readme.lnk").c_str(), target));
  EXPECT_EQ(lstrcmpiA(target, (folder / "App\\readme.txt").c_str()), 0) << target;
  std::vector<std::string> runs = Lines(ReadWholeFile(probeTrace));
  ASSERT_GE(runs.size(), 4u);
  EXPECT_EQ(runs[1], "\"" + probe + "\" waited <Destination>");
  EXPECT_EQ(runs[3], "end") << "the waited program ended before the next command";
  EXPECT_NE(runs[5].find("not-waited"), std::string::npos);
  std::vector<std::string> registered = Lines(ReadWholeFile(registerTrace));
  // Two files were copied, but readme.txt carries no registration mark, so one path is expected.
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(lstrcmpiA(registered[0].c_str(), (folder / "App\\bin\\lib.dll").c_str()), 0);
  EXPECT_STREQ(ProgressState::actionText, "Registering Dlls");
  EXPECT_EQ(ProgressState::fileIndex, 2);
  EXPECT_EQ(ProgressState::fileCount, 2);
  EXPECT_EQ(SelfRegistrationQueue.Count(), 0);
}

// The log says what became of each file, shortcut, program and library,
// with the expanded path, and ends with the counts. The last copy fails (a
// folder is in the way, and the retry is cancelled) and stops the script.
TEST_F(ScriptWorker, TheLogSaysWhatBecameOfEachFileAndCountsThem) {
  auto copy = [](const char* entry, const char* to) {
    return std::string("[CopyFile]\r\n") + entry + "\r\n<Destination>\\" + to + "\r\n";
  };
  Prepare("[Project Name]\r\nScript Test\r\n" + copy("Lib.dll", "new.dll") + copy("readme.txt", "old.txt") +
          copy("Lib.dll", "newer.dll") + copy("Lib.dll", "same.dll") + copy("readme.txt", "busy.txt") +
          "[CreateIcon]\r\n<Destination>\\readme.txt\r\n<Start Programs>\\" + menuFolderName + "\\Readme.lnk\r\n\r\n"
          "[RunAndWaitFile]\r\n" + probe + "\r\n\r\n" + copy("readme.txt", "taken"));
  std::string app = folder / "App";
  CreateDirectoryA(app.c_str(), nullptr);
  WriteWholeFile(app + "\\old.txt", "old");
  CopyFileA(FixturePath("EngineLibV2.dll").c_str(), (app + "\\newer.dll").c_str(), FALSE);
  CopyFileA(FixturePath("EngineLibV1.dll").c_str(), (app + "\\same.dll").c_str(), FALSE);
  WriteWholeFile(app + "\\busy.txt", "busy");
  CreateDirectoryA((app + "\\taken").c_str(), nullptr);
  HANDLE same = CreateFileA((app + "\\same.dll").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE busy = CreateFileA((app + "\\busy.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  std::string logPath = folder / "run.log";
  ASSERT_TRUE(OpenRunLog(logPath.c_str()));
  MessageLog messages({IDCANCEL});
  StartInstallWorker();
  ASSERT_TRUE(WaitFor([] { return ProgressState::IsFinished(); }));
  CloseHandle(same);
  CloseHandle(busy);
  CloseRunLog(0, "test");
  char programs[MAX_PATH] = "";
  SHGetSpecialFolderPathA(nullptr, programs, CSIDL_PROGRAMS, FALSE);
  std::string text = ReadWholeFile(logPath);
  for (const std::string& line : std::vector<std::string>{
           "  copied: " + app + "\\new.dll\r\n", "  replaced: " + app + "\\old.txt\r\n",
           "  kept, the file in place is newer: " + app + "\\newer.dll\r\n",
           "  same version left, in use: " + app + "\\same.dll\r\n",
           "  scheduled for the next start of Windows: " + app + "\\busy.txt\r\n",
           "  shortcut made: " + std::string(programs) + "\\" + menuFolderName + "\\Readme.lnk\r\n",
           "  run and waited for: " + probe + "\r\n",
           "  failed: " + app + "\\taken; the script stops here\r\n",
           "Files: 1 copied, 1 replaced, 1 kept newer, 1 same version left, 1 scheduled for the next start, 1 failed\r\n",
           "Shortcuts: 1 made, 0 failed; programs: 1 started, 0 failed\r\n",
           "Registration done: " + app + "\\new.dll\r\n",
           "Libraries: 3 registered, 0 failed\r\n",
           "End, exit code 0 (test)\r\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
  }
  EXPECT_EQ(text.find("result: "), std::string::npos) << text;
}

// Scripts whose lines are or are not keywords. An executed "[CopyFile]" of
// the entry "absent.dll" shows the corrupted-installation message and ends
// the script, so the messages tell which commands ran.
struct LineCase {
  // Becomes the test's name once everything but letters and digits is dropped, so two names must
  // differ in more than spaces or punctuation.
  const char* name;
  std::string script;
  std::vector<std::string> messages;  // entry names of the corruption messages
  int fileIndex;
  // Counted ahead of the run, so it can exceed fileIndex: when [CopyFile] is the argument of
  // [Action], the count is 2 while one copy runs.
  int fileCount;
  bool installed;                     // Lib.dll reached <Destination>\lib.dll
};

const std::string copyLib = "[CopyFile]\r\nLib.dll\r\n<Destination>\\lib.dll\r\n";

std::vector<LineCase> LineCases() {
  return {
      {"keyword in other letter case", "[copyfile]\r\nabsent.dll\r\nX\r\n", {}, 0, 0, false},
      {"keyword with a trailing space", "[CopyFile] \r\nabsent.dll\r\nX\r\n", {}, 0, 0, false},
      {"keyword with a leading space", " [CopyFile]\r\nabsent.dll\r\nX\r\n", {}, 0, 0, false},
      {"line feeds only", "[Action]\nA\n[CopyFile]\nabsent.dll\nX\n[CopyFile]\nLib.dll\n<Destination>\\lib.dll\n",
       {}, 0, 0, false},
      {"plain keyword", copyLib, {}, 1, 1, true},
      {"last line without CR LF", "[CopyFile]\r\nLib.dll\r\n<Destination>\\lib.dll", {}, 1, 1, true},
      {"copy cut short", copyLib + "[CopyFile]", {""}, 2, 2, true},
      {"stop ends the script", "[CopyFile]\r\nabsent.dll\r\nX\r\n" + copyLib, {"absent.dll"}, 1, 2, false},
      {"keyword as an argument still counts", "[Action]\r\n[CopyFile]\r\n" + copyLib, {}, 1, 2, true},
      // The worker knows only its own keywords: another reader's keyword is
      // one line, and its argument lines are examined one by one, so a
      // command there runs (and the uninstaller, reading as the worker did,
      // names its file too).
      {"a command after [UninstallAction] runs", "[UninstallAction]\r\n" + copyLib + "\r\n", {}, 1, 1, true},
      {"a command after [Project Name] runs", "[Project Name]\r\n" + copyLib, {}, 1, 1, true},
      {"a command after [Publisher] runs", "[Publisher]\r\n" + copyLib, {}, 1, 1, true},
      {"keyword in the second piece of a long line", std::string(1000, 'x') + copyLib, {}, 1, 1, true},
      {"no keyword one byte earlier", std::string(999, 'x') + copyLib, {}, 0, 0, false},
      {"long argument: its rest is the next keyword line", "[Action]\r\n" + std::string(260, 'a') + copyLib, {}, 1,
       1, true},
      {"argument of exactly 260 characters", "[Action]\r\n" + std::string(260, 'a') + "\r\n" + copyLib, {}, 1, 1,
       true},
      {"no copy at all", "[Action]\r\nNothing to copy\r\n", {}, 0, 0, false},
      {"empty script", "", {}, 0, 0, false},
  };
}

class ScriptLines : public ScriptWorker, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ScriptLines, OnlyWholeLinesThatEqualAKeywordRun) {
  const LineCase& c = GetParam();
  MessageLog log;
  Run(c.script);
  ASSERT_EQ(log.messages.size(), c.messages.size());
  for (size_t i = 0; i < c.messages.size(); ++i) {
    EXPECT_EQ(log.messages[i].text,
              "This installation appears to be corrupted. Error whilst installing '" + c.messages[i] + "'.");
  }
  EXPECT_EQ(ProgressState::fileIndex, c.fileIndex);
  EXPECT_EQ(ProgressState::fileCount, c.fileCount);
  EXPECT_LE(ProgressState::fileIndex, ProgressState::fileCount);
  EXPECT_EQ(FileExists(folder / "App\\lib.dll"), c.installed);
  EXPECT_STREQ(ProgressState::actionText, "Registering Dlls");
  // Whatever ended the loop, the marked library that was installed is registered.
  EXPECT_EQ(Lines(ReadWholeFile(registerTrace)).size(), c.installed ? 1u : 0u);
  // The uninstaller reads the same script in the same steps: when nothing
  // stopped the worker, it names one file for every copy the worker ran.
  if (c.messages.empty()) {
    std::string copy = folder / "script-copy.dat";
    ASSERT_TRUE(WriteWholeFile(copy, c.script));
    UninstallScript uninstall;
    ASSERT_TRUE(uninstall.Read(copy.c_str()));
    // For "keyword as an argument still counts" this must be 1, the copies that ran, and not 2,
    // the copies counted.
    EXPECT_EQ(uninstall.ItemCount(), c.fileIndex);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptLines, ::testing::ValuesIn(LineCases()),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p) {
                             if (isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

TEST_F(ScriptWorker, AnOverlongDestinationIsNeitherCutNorOverrun) {
  MessageLog log;
  Run("[CopyFile]\r\nLib.dll\r\n" + std::string(300, 'd') + "\r\n" + copyLib);
  // The first 260 characters make a destination that is no path: refused
  // with its own message, which names the entry rather than a path that
  // does not fit, and the script goes on.
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].text,
            "Cannot install 'Lib.dll', its path is too long.");
  EXPECT_EQ(log.messages[0].style, static_cast<UINT>(MB_OK | MB_ICONERROR));
  EXPECT_TRUE(FileExists(folder / "App\\lib.dll"));
  EXPECT_EQ(CurrentOutcome(), InstallIncomplete);
}

// The request is made before the worker starts and has to outlive Prepare. The script's one copy
// is not even counted, yet the worker still goes through registration and finishes.
TEST_F(ScriptWorker, ACancelBeforeTheFirstCommandStillFinishes) {
  ProgressState::RequestCancel();
  MessageLog log;
  Run(copyLib);
  EXPECT_FALSE(FileExists(folder / "App\\lib.dll"));
  EXPECT_EQ(ProgressState::fileCount, 0);
  EXPECT_STREQ(ProgressState::actionText, "Registering Dlls");
  EXPECT_TRUE(log.messages.empty());
}

// The waited program and the registration append to one trace, so the order
// of the two shows whether the worker waited for the program's end before it
// went on to register, however fast or slow each side ran.
TEST_F(ScriptWorker, ACancelDuringAWaitedProgramTakesEffectAfterItAndRegistersWhatWasInstalled) {
  HoldProbes();
  MessageLog log;
  SetEnvironmentVariableA("TARVO_ENGINE_REGISTER_TRACE", probeTrace.c_str());
  Prepare(copyLib + "[RunAndWaitFile]\r\n" + probe + "\r\n\r\n" +
          "[CopyFile]\r\nreadme.txt\r\n<Destination>\\readme.txt\r\n");
  StartInstallWorker();
  ASSERT_TRUE(WaitFor([&] { return ProbeStarts() == 1; }));
  ProgressState::RequestCancel();
  EXPECT_FALSE(ProgressState::IsFinished()) << "the waited program still runs";
  ReleaseProbes();
  ASSERT_TRUE(WaitFor([] { return ProgressState::IsFinished(); }));
  std::vector<std::string> trace = Lines(ReadWholeFile(probeTrace));
  auto end = std::find(trace.begin(), trace.end(), "end");
  ASSERT_NE(end, trace.end()) << "the waited program did not end";
  // After the program's end, the one registration and nothing else.
  ASSERT_EQ(trace.end() - end, 2) << ReadWholeFile(probeTrace);
  EXPECT_EQ(lstrcmpiA(trace.back().c_str(), (folder / "App\\lib.dll").c_str()), 0) << trace.back();
  EXPECT_FALSE(FileExists(folder / "App\\readme.txt"));
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(ScriptWorker, AMissingScriptGoesStraightToRegistration) {
  MessageLog log;
  Prepare(copyLib);
  ASSERT_TRUE(DeleteFileA((install->WorkPath() + "setup.dat").c_str()));
  StartInstallWorker();
  ASSERT_TRUE(WaitFor([] { return ProgressState::IsFinished(); }));
  EXPECT_STREQ(ProgressState::actionText, "Registering Dlls");
  EXPECT_TRUE(ProgressState::changed);
  EXPECT_FALSE(FileExists(folder / "App\\lib.dll"));
  EXPECT_TRUE(log.messages.empty());
}

// Finished may be reported after setup.dat is closed and not before: DeleteFileA fails while a
// handle that does not share deletion is open.
TEST_F(ScriptWorker, TheScriptIsClosedWhenFinishedIsSeen) {
  Run(copyLib);
  // The work directory can go at once: nothing holds setup.dat open.
  EXPECT_TRUE(DeleteFileA((install->WorkPath() + "setup.dat").c_str()));
}

// ---- The thread object -----------------------------------------------------

struct RoutineTrace {
  DWORD threadId = 0;
  int calls = 0;
};
// Written by RecordingRoutine without a lock. The tests reset it before the start and read it
// after the routine is known to be done.
RoutineTrace routineTrace;

void RecordingRoutine(InstallWorker* worker) {
  routineTrace.threadId = GetCurrentThreadId();
  ++routineTrace.calls;
  EXPECT_EQ(worker->routine, RecordingRoutine);
}

TEST(InstallWorkerThread, RunsTheRoutineOnItsOwnThread) {
  routineTrace = RoutineTrace();
  InstallWorker worker = {};
  worker.routine = RecordingRoutine;
  EXPECT_TRUE(StartWorkerThread(&worker, 0));
  EXPECT_EQ(WaitForSingleObject(worker.thread, 20000), WAIT_OBJECT_0);
  DWORD exitCode = 1;
  GetExitCodeThread(worker.thread, &exitCode);
  EXPECT_EQ(exitCode, 0u);
  EXPECT_EQ(routineTrace.calls, 1);
  EXPECT_NE(routineTrace.threadId, GetCurrentThreadId());
  CloseHandle(worker.thread);
}

TEST(InstallWorkerThread, WithoutAThreadTheRoutineRunsOnTheCaller) {
  routineTrace = RoutineTrace();
  InstallWorker worker = {};
  worker.routine = RecordingRoutine;
  // No 32-bit process has room for a stack of this size.
  EXPECT_FALSE(StartWorkerThread(&worker, 0x7FF00000));
  EXPECT_EQ(worker.thread, nullptr);
  EXPECT_EQ(routineTrace.calls, 1);
  EXPECT_EQ(routineTrace.threadId, GetCurrentThreadId());
}

}  // namespace
