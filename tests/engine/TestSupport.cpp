#include "TestSupport.h"

#include <stdio.h>

#include <fstream>
#include <sstream>

#include "app/Globals.h"
#include "app/InstallContext.h"
#include "archive/InstallArchive.h"
#include "engine/InstallSettings.h"
#include "engine/ProgressState.h"
#include "engine/SelfRegistration.h"
#include "fileio/MessageBox.h"

#include <shlwapi.h>

std::string TestExecutableName() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, sizeof path);
  std::string name = path;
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

ScratchFolder::ScratchFolder() {
  static int serial = 0;
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  char name[64];
  snprintf(name, sizeof name, "%lu-%d-%lu\\", GetCurrentProcessId(), ++serial, GetTickCount());
  path = std::string(temp) + "TarvoEngine-" + TestExecutableName() + "-" + name;
  CreateDirectoryA(path.c_str(), nullptr);
}

ScratchFolder::~ScratchFolder() { RemoveTree(path); }

void RemoveTree(const std::string& folder) {
  std::string base = folder;
  if (!base.empty() && base.back() != '\\') base += '\\';
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((base + "*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = data.cFileName;
      if (name == "." || name == "..") continue;
      std::string full = base + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(full);
      } else {
        SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(full.c_str());
      }
    } while (FindNextFileA(find, &data));
    FindClose(find);
  }
  RemoveDirectoryA(base.c_str());
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool WriteWholeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  return static_cast<bool>(out);
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool SameContent(const std::string& a, const std::string& b) {
  return FileExists(a) && FileExists(b) && ReadWholeFile(a) == ReadWholeFile(b);
}

MessageLog::MessageLog(std::vector<int> answers) : answers(std::move(answers)) {
  SetMessageRecorder(&MessageLog::Record, this);
}

MessageLog::~MessageLog() { SetMessageRecorder(nullptr, nullptr); }

int MessageLog::Record(const char* text, const char* caption, UINT style, HWND, void* context) {
  MessageLog* log = static_cast<MessageLog*>(context);
  size_t index = log->messages.size();
  log->messages.push_back({text, caption, style});
  if (log->onMessage) log->onMessage(index);
  if (log->answers.empty()) return IDOK;
  return log->answers[index < log->answers.size() ? index : log->answers.size() - 1];
}

TestInstall::TestInstall(const std::string& script,
                         const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string sources = staging / "sources\\";
  CreateDirectoryA(sources.c_str(), nullptr);
  std::string archivePath = staging / "installer.bin";
  InstallArchive archive;
  archive.Open(archivePath.c_str(), true);
  bool added = WriteWholeFile(sources + "setup.dat", script) &&
               archive.AddFile((sources + "setup.dat").c_str());
  for (const auto& entry : entries) {
    std::string copy = sources + entry.first;
    added = added && CopyFileA(entry.second.c_str(), copy.c_str(), FALSE) &&
            archive.AddFile(copy.c_str());
  }
  added = archive.Close() && added;
  bool corrupted = true;
  context.reset(new InstallContext(corrupted, archivePath.c_str()));
  CurrentContext = context.get();
  ready = added && !corrupted;
}

TestInstall::~TestInstall() {
  // A newer install may have taken over already.
  if (CurrentContext == context.get()) CurrentContext = nullptr;
  context.reset();
}

std::string TestInstall::WorkPath() const {
  char path[MAX_PATH];
  context->WorkPath(path);
  return path;
}

void ResetEngineState() {
  ProgressState::actionText[0] = '\0';
  ProgressState::fileIndex = 0;
  ProgressState::fileCount = 0;
  ProgressState::changed = false;
  ProgressState::cancelRequested.store(false);
  ProgressState::finished.store(false);
  InstallSettings::projectName[0] = '\0';
  InstallSettings::installTo[0] = '\0';
  InstallSettings::restartNeeded = false;
  SelfRegistrationQueue.Clear();
}

bool ReadRegistryText(HKEY root, const std::string& key, const std::string& name, std::string& value,
                      DWORD* valueType) {
  HKEY opened;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return false;
  DWORD type = 0;
  DWORD size = 0;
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

std::string SystemFolder() {
  char path[MAX_PATH];
  GetSystemDirectoryA(path, sizeof path);
  std::string folder = path;
  if (folder.back() != '\\') folder += '\\';
  return folder;
}
