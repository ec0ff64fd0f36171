#include "tests/support/ScratchFiles.h"

#include <shlobj.h>

namespace testsupport {

void RemoveTree(const std::string& folder) {
  std::string base = folder;
  if (!base.empty() && base.back() == '\\') base.pop_back();
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((base + "\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = data.cFileName;
      if (name == "." || name == "..") continue;
      std::string item = base + "\\" + name;
      SetFileAttributesA(item.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(item);
      } else {
        DeleteFileA(item.c_str());
      }
    } while (FindNextFileA(find, &data));
    FindClose(find);
  }
  RemoveDirectoryA(base.c_str());
}

void MakeFolders(const std::string& path) {
  for (size_t i = 3; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\') CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
  }
}

std::string ReadWholeFile(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  std::string bytes;
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = bytes.empty() ||
            (::WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
             written == bytes.size());
  CloseHandle(file);
  return ok;
}

bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFile(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsDirectory(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string SystemFolder() {
  char path[MAX_PATH];
  GetSystemDirectoryA(path, MAX_PATH);
  std::string folder = path;
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  return folder;
}

std::string ShellFolder(int csidl) {
  char path[MAX_PATH] = "";
  SHGetSpecialFolderPathA(nullptr, path, csidl, FALSE);
  std::string folder = path;
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

std::string SystemFolderNativeName() {
  typedef BOOL(WINAPI * IsWow64Function)(HANDLE, PBOOL);
  typedef UINT(WINAPI * Wow64FolderFunction)(LPSTR, UINT);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  IsWow64Function isWow64 = reinterpret_cast<IsWow64Function>(GetProcAddress(kernel, "IsWow64Process"));
  Wow64FolderFunction wow64Folder =
      reinterpret_cast<Wow64FolderFunction>(GetProcAddress(kernel, "GetSystemWow64DirectoryA"));
  BOOL wow64 = FALSE;
  char path[MAX_PATH];
  if (isWow64 == nullptr || !isWow64(GetCurrentProcess(), &wow64) || !wow64 || wow64Folder == nullptr ||
      wow64Folder(path, MAX_PATH) == 0) {
    return SystemFolder();
  }
  std::string folder = path;
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  return folder;
}

ScratchDirectory::ScratchDirectory(const std::string& prefix) {
  static int serial = 0;
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // A folder of the name may belong to another test program running now
  // (test programs in separate Wine servers get the same process IDs): a
  // name is used only when this program created the folder. The start time
  // is part of the name too: moves and deletions that an earlier run of the
  // same process id registered for the next start stay registered for the
  // whole session, and must not name this run's files.
  static const unsigned long started = GetTickCount();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    path = std::string(temp) + prefix + "-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(started) + "-" + std::to_string(++serial);
    if (CreateDirectoryA(path.c_str(), nullptr) || GetLastError() != ERROR_ALREADY_EXISTS) return;
  }
}

ScratchDirectory::~ScratchDirectory() { RemoveTree(path); }

}  // namespace testsupport
