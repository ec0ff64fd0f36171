/*
 * Gives the engine tests scratch files, a real install to run against and readers for registry
 * results. A TestInstall packs a script and its entries into an archive in its own scratch folder,
 * opens a context over it and publishes that as CurrentContext for engine code called afterwards.
 * ResetEngineState clears process-wide values that would otherwise carry over between tests, and
 * ProbeFixture runs it on both sides of each test. Registry data comes back as raw bytes, which
 * PendingRenames splits into pairs.
 */
#include "TestSupport.h"

#include "context/Globals.h"
#include "context/InstallContext.h"
#include "archive/InstallArchive.h"
#include "format/InstallOutcome.h"
#include "engine/InstallSettings.h"
#include "engine/ProgressState.h"
#include "engine/SelfRegistration.h"

#include <shlwapi.h>

std::string TestExecutableName() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, sizeof path);
  std::string name = path;
  // Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name stays.
  name = name.substr(name.find_last_of('\\') + 1);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string FixtureFolder() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder = path;
  return folder.substr(0, folder.find_last_of('\\') + 1);
}

std::string FixturePath(const char* name) { return FixtureFolder() + name; }

ScratchFolder::ScratchFolder()
    : directory("TarvoEngine-" + TestExecutableName()), path(directory.path + "\\") {}

bool SameContent(const std::string& a, const std::string& b) {
  return FileExists(a) && FileExists(b) && ReadWholeFile(a) == ReadWholeFile(b);
}

// With "," as separator, "a,,b," gives "a", "" and "b". The separator must not be empty, or start
// would never advance.
std::vector<std::string> SplitText(const std::string& text, const std::string& separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    pieces.push_back(text.substr(start, end - start));
    start = end + separator.size();
  }
  return pieces;
}

std::vector<std::string> Lines(const std::string& text) { return SplitText(text, "\r\n"); }

TestInstall::TestInstall(const std::string& script,
                         const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string sources = staging / "sources\\";
  CreateDirectoryA(sources.c_str(), nullptr);
  std::string archivePath = staging / "installer.bin";
  // Packing needs an existing file; an empty one holds just the archive.
  bool added = WriteWholeFile(archivePath, "");
  InstallArchive archive;
  archive.Open(archivePath.c_str(), true);
  added = added && WriteWholeFile(sources + "setup.dat", script) &&
               archive.AddFile((sources + "setup.dat").c_str());
  for (const auto& entry : entries) {
    std::string copy = sources + entry.first;
    added = added && CopyFileA(entry.second.c_str(), copy.c_str(), FALSE) &&
            archive.AddFile(copy.c_str());
  }
  // Close comes first in the expression so that it runs even when an earlier step failed.
  added = archive.Close() && added;
  // Starts as true, so the install counts as ready only if the context's constructor clears it.
  bool corrupted = true;
  context.reset(new InstallContext(corrupted, archivePath.c_str()));
  CurrentContext = context.get();
  ready = added && !corrupted;
}

TestInstall::~TestInstall() {
  // A newer install may have taken over already.
  if (CurrentContext == context.get()) CurrentContext = nullptr;
  // Runs before the members are destroyed, so the context is gone by the time staging removes the
  // archive's folder.
  context.reset();
}

std::string TestInstall::WorkPath() const {
  char path[MAX_PATH];
  context->WorkPath(path);
  return path;
}

FileInstallMemory testRunMemory;

void ResetEngineState() {
  ProgressState::actionText[0] = '\0';
  ProgressState::fileIndex = 0;
  ProgressState::fileCount = 0;
  ProgressState::changed = false;
  ProgressState::ClearFlags();
  ProgressState::stoppedAtCommand = -1;
  ProgressState::placedAnything = false;
  InstallSettings::projectName[0] = '\0';
  InstallSettings::installTo[0] = '\0';
  InstallSettings::restartNeeded = false;
  InstallSettings::launchFile[0] = '\0';
  InstallSettings::launchArguments[0] = '\0';
  testRunMemory.Forget();
  SelfRegistrationQueue.Clear();
  ResetOutcome();
}

void ProbeFixture::SetUp() {
  // The reset has to come first, as it blanks installTo, which the next line fills.
  ResetEngineState();
  lstrcpyA(InstallSettings::installTo, (folder / "App").c_str());
  probeTrace = folder / "probe.txt";
  release = folder / "release";
  SetEnvironmentVariableA("TARVO_ENGINE_PROBE_TRACE", probeTrace.c_str());
}

void ProbeFixture::TearDown() {
  // The release file is written while the scratch folder still exists; held probes wait for it.
  ReleaseProbes();
  SetEnvironmentVariableA("TARVO_ENGINE_PROBE_TRACE", nullptr);
  SetEnvironmentVariableA("TARVO_ENGINE_PROBE_HOLD", nullptr);
  ResetEngineState();
}

bool ReadRegistryText(HKEY root, const std::string& key, const std::string& name, std::string& value,
                      DWORD* valueType) {
  HKEY opened;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return false;
  DWORD type = 0;
  DWORD size = 0;
  // The first query only asks for the size, the second fetches the bytes. On failure value and
  // valueType stay untouched.
  bool ok = RegQueryValueExA(opened, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
  std::string data(size, '\0');
  ok = ok && RegQueryValueExA(opened, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data[0]),
                              &size) == ERROR_SUCCESS;
  RegCloseKey(opened);
  if (!ok) return false;
  data.resize(size);
  if (valueType != nullptr) *valueType = type;
  value = data;  // raw bytes, terminators included
  return true;
}

void DeleteRegistryTree(HKEY root, const std::string& key) { SHDeleteKeyA(root, key.c_str()); }

std::string WithoutNtPrefix(std::string path) {
  if (!path.empty() && path[0] == '!') path = path.substr(1);
  if (path.compare(0, 4, "\\??\\") == 0) path = path.substr(4);
  return path;
}

// Pairs of (source, target) of the delayed moves registered for the next start.
std::vector<std::pair<std::string, std::string>> PendingRenames() {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string raw;
  if (!ReadRegistryText(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager",
                        "PendingFileRenameOperations", raw)) {
    return pairs;
  }
  // With 0 for a zero byte, "a0b0c000" splits into "a", "b", "c", "", "", which makes the pairs
  // (a, b) and (c, ""); the fifth text has no partner and is dropped.
  std::vector<std::string> texts = SplitText(raw, std::string(1, '\0'));
  // The list ends with an empty text after the last pair.
  for (size_t i = 0; i + 1 < texts.size(); i += 2) pairs.push_back({texts[i], texts[i + 1]});
  return pairs;
}
