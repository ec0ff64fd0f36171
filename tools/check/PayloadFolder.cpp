#include "tools/check/PayloadFolder.h"

#include <stdio.h>

#include <algorithm>

#ifdef _WIN32
#include <windows.h>

#include "fileio/handles/Handles.h"
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace {

#ifdef _WIN32
const char kSeparator = '\\';

bool ListBelow(const std::string& folder, const std::string& prefix, std::vector<PayloadFile>& files) {
  WIN32_FIND_DATAA data;
  FindHandle find(FindFirstFileA((folder + "\\*").c_str(), &data));
  if (!find.Holds()) return false;
  bool ok = true;
  do {
    std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    std::string path = folder + "\\" + name;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      ok = ListBelow(path, prefix + name + "\\", files) && ok;
    } else {
      files.push_back({prefix + name, path});
    }
  } while (FindNextFileA(find.Get(), &data));
  return ok;
}
#else
const char kSeparator = '/';

bool ListBelow(const std::string& folder, const std::string& prefix, std::vector<PayloadFile>& files) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  bool ok = true;
  while (dirent* item = readdir(dir)) {
    std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    std::string path = folder + "/" + name;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
      ok = false;
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      ok = ListBelow(path, prefix + name + "\\", files) && ok;
    } else if (S_ISREG(info.st_mode)) {
      files.push_back({prefix + name, path});
    }
  }
  closedir(dir);
  return ok;
}
#endif

}  // namespace

bool ListPayloadFolder(const std::string& folder, std::vector<PayloadFile>& files) {
  files.clear();
  std::string base = folder;
  while (base.size() > 1 && (base.back() == '/' || base.back() == '\\')) base.pop_back();
  bool ok = ListBelow(base, "", files);
  std::sort(files.begin(), files.end(), [](const PayloadFile& a, const PayloadFile& b) { return a.name < b.name; });
  return ok;
}

std::string JoinPayloadPath(const std::string& folder, const std::string& name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += kSeparator;
  for (char c : name) path += c == '\\' ? kSeparator : c;
  return path;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bytes.clear();
  char chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
  bool ok = !ferror(file);
  fclose(file);
  return ok;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return fclose(file) == 0 && ok;
}

bool IsFolder(const std::string& path) {
#ifdef _WIN32
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
#else
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
#endif
}

bool MakeFolder(const std::string& path) {
#ifdef _WIN32
  return CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
#else
  return mkdir(path.c_str(), 0777) == 0 || IsFolder(path);
#endif
}
