#pragma once
// Shared pieces of the engine tests: a private scratch folder per test
// executable, file helpers, a message recorder, and a running install built
// from a real archive with a real install context.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/FileInstallMemory.h"
#include "tests/support/MessageLog.h"
#include "tests/support/ScratchFiles.h"

class InstallContext;

// Name of the running test executable without ".exe"; every name that other
// test executables in the same prefix could see (registry keys, shortcut
// folders, project names) carries it.
std::string TestExecutableName();
// The folder the test executable and the fixtures were built into.
std::string FixtureFolder();
std::string FixturePath(const char* name);

// A fresh folder under the temporary folder, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  // The folder with a trailing backslash.
  const std::string& Path() const { return path; }
  std::string operator/(const std::string& name) const { return path + name; }

 private:
  testsupport::ScratchDirectory directory;
  std::string path;
};

using testsupport::FileExists;
using testsupport::ReadWholeFile;
using testsupport::RemoveTree;
using testsupport::WriteWholeFile;
bool SameContent(const std::string& a, const std::string& b);

// The pieces of text between separators; a last piece without a separator
// after it counts, an empty text has none.
std::vector<std::string> SplitText(const std::string& text, const std::string& separator);
// The lines of a text with CR LF line ends.
std::vector<std::string> Lines(const std::string& text);

// Captures every message box and answers each with the next of the given
// buttons (the last one repeats; IDOK when none).
using testsupport::MessageLog;

// An install archive holding setup.dat (the script) and the named entries
// (entry name, file whose bytes it carries), a real InstallContext over it,
// and CurrentContext pointing at that context for the object's lifetime.
class TestInstall {
 public:
  TestInstall(const std::string& script, const std::vector<std::pair<std::string, std::string>>& entries = {});
  ~TestInstall();
  TestInstall(const TestInstall&) = delete;
  TestInstall& operator=(const TestInstall&) = delete;

  bool Ready() const { return ready; }
  std::string WorkPath() const;

 private:
  ScratchFolder staging;
  std::unique_ptr<InstallContext> context;
  bool ready = false;
};

// Engine state that is process-wide: progress state, settings, the queue,
// and the file memory that a test's files share as one run's would.
void ResetEngineState();
extern FileInstallMemory testRunMemory;

// Tests that launch the probe program: engine state reset before and after,
// the install folder "App" in a scratch folder, the probe's trace file set
// for every probe started, and a release file that held probes wait for.
class ProbeFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The probe of the next launches waits for the release file.
  void HoldProbes() { SetEnvironmentVariableA("TARVO_ENGINE_PROBE_HOLD", release.c_str()); }
  // Lets every held probe end.
  void ReleaseProbes() { WriteWholeFile(release, ""); }

  ScratchFolder folder;
  std::string probeTrace, release;
};

// Registry helpers for HKCU/HKLM values.
bool ReadRegistryText(HKEY root, const std::string& key, const std::string& name, std::string& value,
                      DWORD* type = nullptr);
void DeleteRegistryTree(HKEY root, const std::string& key);

// A path of the delayed-move list without the NT prefixes ("!", "\\??\\").
std::string WithoutNtPrefix(std::string path);
// Pairs of (source, target) of the delayed moves registered for the next
// start; an empty target is a deletion.
std::vector<std::pair<std::string, std::string>> PendingRenames();

