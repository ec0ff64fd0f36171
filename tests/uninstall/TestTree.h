#pragma once
// Helpers of the uninstaller tests: scratch trees in the Wine temporary
// folder built and inspected with plain Win32 calls (not the code under
// test), script copies, registry entries and the pending deletions.
#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/ScratchFiles.h"

namespace testtree {

using testsupport::FileExists;
using testsupport::IsDirectory;
using testsupport::IsFile;
using testsupport::MakeFolders;
using testsupport::ReadWholeFile;

// A fresh folder (path without final backslash), removed after the test.
struct Scratch : testsupport::ScratchDirectory {
  explicit Scratch(const char* tag = "u") : testsupport::ScratchDirectory(std::string("uninst-") + tag) {}
};

// Writes bytes to path, creating its folders first.
inline void WriteFile(const std::string& path, const std::string& bytes) {
  MakeFolders(path.substr(0, path.rfind('\\')));
  testsupport::WriteWholeFile(path, bytes);
}

// A script copy: the lines joined with CR LF, as the installer writes it.
inline std::string Script(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

inline const char* UninstallKeyPrefix() {
  return "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
}

inline void WriteValue(const std::string& key, const char* name, const std::string& text) {
  HKEY handle = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle,
                      nullptr) != ERROR_SUCCESS) {
    return;
  }
  RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 DWORD(text.size() + 1));
  RegCloseKey(handle);
}

inline bool KeyExists(const std::string& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(handle);
  return true;
}

inline bool ValueExists(const std::string& key, const char* name) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
    return false;
  }
  bool found = RegQueryValueExA(handle, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(handle);
  return found;
}

// The paths scheduled for deletion at the next start (an entry with an empty
// new name), without the "\??\" prefix that the system adds.
inline std::vector<std::string> PendingDeletions() {
  std::vector<std::string> result;
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", 0,
                    KEY_READ, &handle) != ERROR_SUCCESS) {
    return result;
  }
  DWORD size = 0;
  DWORD type = 0;
  if (RegQueryValueExW(handle, L"PendingFileRenameOperations", nullptr, &type, nullptr, &size) ==
          ERROR_SUCCESS &&
      size > 0) {
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 2, 0);
    RegQueryValueExW(handle, L"PendingFileRenameOperations", nullptr, &type,
                     reinterpret_cast<BYTE*>(data.data()), &size);
    for (size_t i = 0; i < size / sizeof(wchar_t) && data[i] != 0;) {
      std::wstring text(&data[i]);
      i += text.size() + 1;
      // The new name follows; an empty one is a single terminator.
      std::wstring target(&data[i]);
      i += target.size() + 1;
      if (target.empty()) {
        std::wstring name = text.compare(0, 4, L"\\??\\") == 0 ? text.substr(4) : text;
        char narrow[MAX_PATH * 2] = {};
        WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, narrow, sizeof narrow, nullptr, nullptr);
        result.push_back(narrow);
      }
    }
  }
  RegCloseKey(handle);
  return result;
}

inline bool IsPendingDeletion(const std::string& path) {
  for (const std::string& item : PendingDeletions()) {
    if (lstrcmpiA(item.c_str(), path.c_str()) == 0) return true;
  }
  return false;
}

}  // namespace testtree
