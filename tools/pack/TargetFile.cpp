#include "tools/pack/TargetFile.h"

#include <ctype.h>

namespace {
const char besideInfix[] = ".tarvo-pack.";
const size_t besideUniqueLength = 6;
const char buildInfix[] = ".tarvo-build.";
const char markName[] = "running";

bool IsBuildFolderName(const std::string& name, const std::string& outputName) {
  std::string lead = outputName + buildInfix;
  if (name.size() != lead.size() + besideUniqueLength || name.compare(0, lead.size(), lead) != 0) return false;
  for (size_t i = lead.size(); i < name.size(); ++i) {
    if (!isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}
}  // namespace

std::string BuildFolder::File(const std::string& name) const { return path + "/" + name; }

bool IsBesideFileName(const std::string& name, const std::string& targetName) {
  std::string lead = targetName + besideInfix;
  if (name.size() != lead.size() + besideUniqueLength || name.compare(0, lead.size(), lead) != 0) return false;
  for (size_t i = lead.size(); i < name.size(); ++i) {
    if (!isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

#if !defined(_WIN32)
// POSIX: flock locks, which go with the process that took them; a file
// whose lock can be taken belongs to no live run.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The open file is still the one at path (no other run removed the name and
// made a new file of it meanwhile).
bool IsFileAt(int descriptor, const char* path) {
  struct stat open, named;
  return fstat(descriptor, &open) == 0 && lstat(path, &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

// Each is removed while this run holds its lock, so two runs never remove
// the same file, and a file whose run still holds it is left alone.
void RemoveKilledRunsFiles(const std::string& target) {
  std::string folder = FolderOf(target);
  std::string targetName = BaseName(target);
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) return;
  while (dirent* item = readdir(directory)) {
    if (!IsBesideFileName(item->d_name, targetName)) continue;
    std::string path = folder + "/" + item->d_name;
    int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) continue;
    struct stat info;
    if (fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && flock(descriptor, LOCK_EX | LOCK_NB) == 0 &&
        IsFileAt(descriptor, path.c_str())) {
      unlink(path.c_str());
    }
    close(descriptor);
  }
  closedir(directory);
}

}  // namespace

TargetLock::~TargetLock() { Release(); }

void TargetLock::Release() {
  if (handle >= 0) close(static_cast<int>(handle));
  handle = -1;
}

// An exclusive lock on the file that the path names when the lock is had (a
// run that replaced it meanwhile has made a new file, which is locked
// instead).
TargetLock::Result TargetLock::Take(const std::string& target) {
  for (;;) {
    int descriptor = open(target.c_str(), O_RDWR | O_CLOEXEC);
    if (descriptor < 0) return unusable;
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
      bool held = errno == EWOULDBLOCK;
      close(descriptor);
      return held ? busy : unusable;
    }
    struct stat heldFile, named;
    if (fstat(descriptor, &heldFile) == 0 && stat(target.c_str(), &named) == 0 &&
        heldFile.st_ino == named.st_ino && heldFile.st_dev == named.st_dev) {
      handle = descriptor;
      return taken;
    }
    close(descriptor);
  }
}

BesideFile::~BesideFile() {
  if (handle < 0) return;
  if (!committed) unlink(path.c_str());
  close(static_cast<int>(handle));
}

// A sweep of another run may take the new file's lock before this run does
// (and remove it): then a new name is tried.
bool BesideFile::Create(const std::string& targetPath) {
  target = targetPath;
  RemoveKilledRunsFiles(target);
  const int attempts = 100;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    std::string pattern = target + besideInfix + std::string(besideUniqueLength, 'X');
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int descriptor = mkstemp(name.data());
    if (descriptor < 0) return false;
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0 && IsFileAt(descriptor, name.data())) {
      handle = descriptor;
      path = name.data();
      struct stat info;
      if (stat(target.c_str(), &info) == 0) fchmod(descriptor, info.st_mode & 07777);
      return true;
    }
    close(descriptor);  // the name is another run's to remove now
  }
  return false;
}

bool BesideFile::Write(const void* bytes, size_t count) {
  const char* at = static_cast<const char*>(bytes);
  while (count > 0) {
    ssize_t wrote = write(static_cast<int>(handle), at, count);
    if (wrote <= 0) return false;
    at += wrote;
    count -= static_cast<size_t>(wrote);
  }
  return true;
}

// Moved over the target while still locked; closing the descriptor then
// only gives up the lock (fsync has seen every byte).
bool BesideFile::Commit(TargetLock&) {
  if (fsync(static_cast<int>(handle)) != 0 || rename(path.c_str(), target.c_str()) != 0) return false;
  committed = true;
  return true;
}


namespace {

// Removes folder and what it holds, never following a link.
void RemoveTree(const std::string& folder) {
  DIR* directory = opendir(folder.c_str());
  if (directory != nullptr) {
    while (dirent* item = readdir(directory)) {
      std::string name = item->d_name;
      if (name == "." || name == "..") continue;
      std::string path = folder + "/" + name;
      struct stat info;
      if (lstat(path.c_str(), &info) != 0) continue;
      if (S_ISDIR(info.st_mode))
        RemoveTree(path);
      else
        unlink(path.c_str());
    }
    closedir(directory);
  }
  rmdir(folder.c_str());
}

// A killed build's folder: its mark is there and its lock can be taken.
void RemoveKilledBuilds(const std::string& output) {
  std::string folder = FolderOf(output);
  std::string outputName = BaseName(output);
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) return;
  while (dirent* item = readdir(directory)) {
    if (!IsBuildFolderName(item->d_name, outputName)) continue;
    std::string path = folder + "/" + item->d_name;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
    int descriptor = open((path + "/" + markName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) continue;
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) RemoveTree(path);
    close(descriptor);
  }
  closedir(directory);
}

}  // namespace

BuildFolder::~BuildFolder() {
  if (path.empty()) return;
  RemoveTree(path);
  if (mark >= 0) close(static_cast<int>(mark));
}

bool BuildFolder::Create(const std::string& output) {
  RemoveKilledBuilds(output);
  std::string pattern = output + buildInfix + std::string(besideUniqueLength, 'X');
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) return false;
  path = name.data();
  int descriptor = open(File(markName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (descriptor < 0 || flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    if (descriptor >= 0) close(descriptor);
    return false;
  }
  mark = descriptor;
  return true;
}

#else
// Windows: the target's lock is a byte-range lock, which goes with the
// handle; a file beside it is opened without any sharing until it is moved,
// so one that can be removed belongs to no live run.
#include <windows.h>

namespace {

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash + 1);
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

HANDLE AsHandle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

void RemoveKilledRunsFiles(const std::string& target) {
  std::string folder = FolderOf(target);
  std::string pattern = (folder == "." ? std::string() : folder) + BaseName(target) + besideInfix + "*";
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (!IsBesideFileName(found.cFileName, BaseName(target))) continue;
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    // Refused while its run holds it open.
    DeleteFileA(((folder == "." ? std::string() : folder) + found.cFileName).c_str());
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

}  // namespace

TargetLock::~TargetLock() { Release(); }

void TargetLock::Release() {
  if (handle != -1) CloseHandle(AsHandle(handle));
  handle = -1;
}

// A lock on one byte far behind any installer's end (2 GB is the limit),
// which leaves every byte of the file to be read and the file to be
// replaced, while a second packer's lock of the same byte fails at once.
TargetLock::Result TargetLock::Take(const std::string& target) {
  HANDLE file = CreateFileA(target.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return unusable;
  OVERLAPPED at = {};
  at.Offset = 0xFFFFFFFEu;
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    bool held = GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING;
    CloseHandle(file);
    return held ? busy : unusable;
  }
  handle = reinterpret_cast<intptr_t>(file);
  return taken;
}

BesideFile::~BesideFile() {
  if (handle != -1) CloseHandle(AsHandle(handle));
  if (!committed && !path.empty()) DeleteFileA(path.c_str());
}

bool BesideFile::Create(const std::string& targetPath) {
  target = targetPath;
  RemoveKilledRunsFiles(target);
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  unsigned seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
  const int attempts = 100;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    std::string name = target + besideInfix;
    for (size_t i = 0; i < besideUniqueLength; ++i) {
      seed = seed * 1103515245u + 12345u;
      name += digits[(seed >> 16) % 36];
    }
    HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      handle = reinterpret_cast<intptr_t>(file);
      path = name;
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

bool BesideFile::Write(const void* bytes, size_t count) {
  const char* at = static_cast<const char*>(bytes);
  while (count > 0) {
    DWORD piece = count > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count);
    DWORD wrote = 0;
    if (!WriteFile(AsHandle(handle), at, piece, &wrote, nullptr) || wrote == 0) return false;
    at += wrote;
    count -= wrote;
  }
  return true;
}

// Both handles go before the move: a file that is open cannot be moved, nor
// one replaced.
bool BesideFile::Commit(TargetLock& lock) {
  bool flushed = FlushFileBuffers(AsHandle(handle)) != FALSE;
  CloseHandle(AsHandle(handle));
  handle = -1;
  lock.Release();
  if (!flushed || !MoveFileExA(path.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return false;
  committed = true;
  return true;
}

namespace {

void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      std::string path = folder + "\\" + name;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        RemoveTree(path);
      else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveDirectoryA(path.c_str());
      else
        DeleteFileA(path.c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(folder.c_str());
}

// A killed build's folder: its mark is there and can be removed (a live
// build holds it open without sharing).
void RemoveKilledBuilds(const std::string& output) {
  std::string folder = FolderOf(output);
  std::string prefix = folder == "." ? std::string() : folder;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((prefix + BaseName(output) + buildInfix + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (!IsBuildFolderName(found.cFileName, BaseName(output))) continue;
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      continue;
    std::string path = prefix + found.cFileName;
    if (DeleteFileA((path + "\\" + markName).c_str())) RemoveTree(path);
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

}  // namespace

BuildFolder::~BuildFolder() {
  if (mark != -1) CloseHandle(AsHandle(mark));
  if (!path.empty()) RemoveTree(path);
}

bool BuildFolder::Create(const std::string& output) {
  RemoveKilledBuilds(output);
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  unsigned seed = GetTickCount() ^ (GetCurrentProcessId() << 12);
  const int attempts = 100;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    std::string name = output + buildInfix;
    for (size_t i = 0; i < besideUniqueLength; ++i) {
      seed = seed * 1103515245u + 12345u;
      name += digits[(seed >> 16) % 36];
    }
    if (!CreateDirectoryA(name.c_str(), nullptr)) {
      if (GetLastError() == ERROR_ALREADY_EXISTS) continue;
      return false;
    }
    path = name;
    HANDLE file = CreateFileA(File(markName).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    mark = reinterpret_cast<intptr_t>(file);
    return true;
  }
  return false;
}
#endif
