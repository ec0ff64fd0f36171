#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "format/InstallOutcome.h"
#include "engine/SelfRegistration.h"

namespace {

class SelfRegistration : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngineState();
    trace = folder / "registered.txt";
    SetEnvironmentVariableA("TARVO_ENGINE_REGISTER_TRACE", trace.c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableA("TARVO_ENGINE_REGISTER_TRACE", nullptr);
    ResetEngineState();
  }
  // Copies a fixture library into the scratch folder under a new name, so that two copies of one
  // library can be told apart in the trace.
  std::string Place(const char* fixture, const std::string& name) {
    std::string path = folder / name;
    CopyFileA(FixturePath(fixture).c_str(), path.c_str(), FALSE);
    return path;
  }
  ScratchFolder folder;
  std::string trace;
};

TEST_F(SelfRegistration, OnlyTheMarkUnderTheFirstTranslationCounts) {
  WriteWholeFile(folder / "notes.txt", "text");
  struct Case {
    std::string path;
    bool queued;
  } cases[] = {
      {FixturePath("EngineLibV1.dll"), true},        // marked under 040904B0
      {FixturePath("EngineLibSecond.dll"), false},   // marked under its second translation only
      {FixturePath("EngineLibLow.dll"), false},      // versioned, no mark
      {FixturePath("EngineLibPlain.dll"), false},    // no version information
      {folder / "notes.txt", false},
      {folder / "missing.dll", false},
  };
  for (const Case& c : cases) {
    // Count adds up over the cases, so without this the second row would already start at 1.
    SelfRegistrationQueue.Clear();
    QueueIfSelfRegistering(c.path.c_str());
    EXPECT_EQ(SelfRegistrationQueue.Count(), c.queued ? 1 : 0) << c.path;
  }
}

TEST_F(SelfRegistration, QueuedLibrariesRegisterInInstallOrderAndTheQueueEmpties) {
  std::string first = Place("EngineLibV1.dll", "first.dll");
  std::string second = Place("EngineLibV1.dll", "second.dll");
  QueueIfSelfRegistering(first.c_str());
  QueueIfSelfRegistering(second.c_str());
  QueueIfSelfRegistering(first.c_str());  // installed twice, queued twice
  ASSERT_EQ(SelfRegistrationQueue.Count(), 3);
  // Neither a library that cannot be loaded nor one without the export stops the others.
  SelfRegistrationQueue.Add((folder / "missing.dll").c_str());
  // Add takes a path without looking for the mark, which is how a missing file and a program get
  // into the queue at all.
  SelfRegistrationQueue.Add(FixturePath("EngineProbe.exe").c_str());
  RegisterQueuedLibraries();
  std::vector<std::string> expected = {first, second, first};
  std::vector<std::string> seen = Lines(ReadWholeFile(trace));
  ASSERT_EQ(seen.size(), expected.size());
  // The library reports the path it was loaded from, whose letter case may differ from the one
  // queued.
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lstrcmpiA(seen[i].c_str(), expected[i].c_str()), 0) << seen[i];
  EXPECT_EQ(SelfRegistrationQueue.Count(), 0);
  RegisterQueuedLibraries();  // drained: nothing more happens
  EXPECT_EQ(Lines(ReadWholeFile(trace)).size(), expected.size());
}

DWORD WINAPI RegisterOnThisThread(void*) {
  RegisterQueuedLibraries();
  return 0;
}

// On a thread of its own without COM, as the worker: a library installed with
// the sibling DLL it imports (not beside the installer), and one whose
// registration creates a COM object, both register; the install stays
// complete. A library that cannot be loaded makes it incomplete.
TEST_F(SelfRegistration, LibrariesWithASiblingOrUsingComRegisterOnTheWorker) {
  std::string libraries = folder / "lib dir\\";
  CreateDirectoryA(libraries.c_str(), nullptr);
  std::string sibling = FixtureFolder() + "sibling\\";
  // The imported DLL is placed beside the library and not beside the test program, so it is found
  // only if the library's own folder is searched.
  ASSERT_TRUE(CopyFileA((sibling + "EngineSibling.dll").c_str(), (libraries + "EngineSibling.dll").c_str(), FALSE));
  std::string needsSibling = libraries + "needs sibling.dll";
  ASSERT_TRUE(CopyFileA((sibling + "EngineLibNeedsSibling.dll").c_str(), needsSibling.c_str(), FALSE));
  std::string usesCom = Place("EngineLibUsesCom.dll", "uses com.dll");
  struct Case {
    std::vector<std::string> queued;
    std::vector<std::string> registered;
    InstallExitCode outcome;
  } cases[] = {
      {{needsSibling, usesCom}, {needsSibling, usesCom}, InstallCompleted},
      {{folder / "missing.dll", usesCom}, {usesCom}, InstallIncomplete},
  };
  for (const Case& c : cases) {
    DeleteFileA(trace.c_str());
    // An incomplete outcome stays until it is reset: in the second case usesCom registers after
    // the missing library failed, and the result is still InstallIncomplete.
    ResetOutcome();
    for (const std::string& path : c.queued) SelfRegistrationQueue.Add(path.c_str());
    HANDLE worker = CreateThread(nullptr, 0, RegisterOnThisThread, nullptr, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
    std::vector<std::string> seen = Lines(ReadWholeFile(trace));
    ASSERT_EQ(seen.size(), c.registered.size());
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(lstrcmpiA(seen[i].c_str(), c.registered[i].c_str()), 0) << seen[i];
    EXPECT_EQ(CurrentOutcome(), c.outcome);
  }
  ResetOutcome();
}

}  // namespace
