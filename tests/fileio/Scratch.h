#pragma once
// Test helpers: a scratch directory inside the Wine temporary folder that is
// removed with everything in it when the test ends, file helpers that use
// Win32 directly (not the code under test), and a message recorder.
#include <windows.h>

#include <string>
#include <vector>

// Removes a directory tree with plain Win32 calls, clearing read-only marks.
inline void RemoveScratchTree(const std::string& directory) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((directory + "\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = data.cFileName;
      if (name == "." || name == "..") continue;
      std::string item = directory + "\\" + name;
      SetFileAttributesA(item.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveScratchTree(item);
      } else {
        DeleteFileA(item.c_str());
      }
    } while (FindNextFileA(find, &data));
    FindClose(find);
  }
  RemoveDirectoryA(directory.c_str());
}

// A fresh directory, path without trailing backslash, gone after the test.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    static int serial = 0;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    path = std::string(temp) + "fileio-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(++serial);
    RemoveScratchTree(path);
    CreateDirectoryA(path.c_str(), nullptr);
  }
  ~ScratchDirectory() { RemoveScratchTree(path); }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  std::string operator/(const std::string& name) const { return path + "\\" + name; }
  std::string path;
};

// Makes the scratch directory the current directory for relative paths.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::string& directory) {
    GetCurrentDirectoryA(MAX_PATH, previous);
    SetCurrentDirectoryA(directory.c_str());
  }
  ~CurrentDirectory() { SetCurrentDirectoryA(previous); }

 private:
  char previous[MAX_PATH];
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  if (!bytes.empty()) WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

inline std::string ReadBytes(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

inline bool IsFile(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

inline bool IsDirectory(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

struct RecordedMessage {
  std::string text, caption;
  UINT style;
  HWND owner;
};

// Captures every message box for the lifetime of the object, answering OK.
class MessageCapture {
 public:
  MessageCapture();
  ~MessageCapture();
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;
  std::vector<RecordedMessage> messages;
};
