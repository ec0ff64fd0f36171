#include "fileio/Paths.h"

#include <string.h>

#include "fileio/Text.h"

// ---------------------------------------------------------------------------
// DirectoryScan

DirectoryScan::DirectoryScan(const char* pattern, const char* scanDirectory)
    : started(false), valid(false) {
  memset(&data, 0, sizeof data);
  directory[0] = search[0] = fullPath[0] = '\0';
  // A directory or search string too long for its buffer gives a scan that
  // finds nothing, rather than a scan of a cut (other) directory.
  if (!CopyText(directory, sizeof directory, scanDirectory)) return;
  if (!AppendBackslash(directory)) return;
  if (!CopyText(search, sizeof search, directory)) return;
  if (!AppendText(search, sizeof search, pattern)) return;
  valid = true;
}

DirectoryScan::~DirectoryScan() { Close(); }

bool DirectoryScan::Next() {
  if (!valid) return false;
  for (;;) {
    memset(&data, 0, sizeof data);
    if (!started) {
      started = true;
      HANDLE found = FindFirstFileA(search, &data);
      if (found == INVALID_HANDLE_VALUE) {
        memset(&data, 0, sizeof data);
        return false;
      }
      handle.Reset(found);
    } else {
      if (!handle.Holds() || !FindNextFileA(handle.Get(), &data)) {
        memset(&data, 0, sizeof data);
        return false;
      }
    }
    if (strcmp(data.cFileName, ".") != 0 && strcmp(data.cFileName, "..") != 0) return true;
  }
}

bool DirectoryScan::IsDirectory() const {
  return handle.Holds() && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Empty when directory + name does not fit a path buffer.
const char* DirectoryScan::FullPath() {
  if (!CopyText(fullPath, sizeof fullPath, directory) ||
      !AppendText(fullPath, sizeof fullPath, data.cFileName)) {
    fullPath[0] = '\0';
  }
  return fullPath;
}

void DirectoryScan::Close() {
  handle.Reset();
}

// ---------------------------------------------------------------------------
// Path splitting. Each result is a piece of the input, so it fits the output
// buffer whenever the input fits a path buffer; an input that does not fit
// gives an empty result. The output may be the input buffer itself.

namespace {

const char* LastBackslash(const char* path) { return strrchr(path, '\\'); }

void StorePiece(const char* start, size_t length, char* out) {
  if (length >= MAX_PATH) {
    out[0] = '\0';
    return;
  }
  memmove(out, start, length);
  out[length] = '\0';
}

}  // namespace

void FileNamePart(const char* path, char* out) {
  const char* slash = LastBackslash(path);
  const char* start = slash != nullptr ? slash + 1 : path;
  StorePiece(start, strlen(start), out);
}

void DirectoryPart(const char* path, char* out) {
  const char* slash = LastBackslash(path);
  size_t length = slash != nullptr ? static_cast<size_t>(slash - path) + 1 : strlen(path);
  StorePiece(path, length, out);
}

void ExtensionPart(const char* path, char* out) {
  const char* slash = LastBackslash(path);
  const char* dot = strrchr(path, '.');
  if (dot == nullptr || (slash != nullptr && dot < slash)) {
    StorePiece(".", 1, out);
    return;
  }
  StorePiece(dot, strlen(dot), out);
}

// ---------------------------------------------------------------------------
// Existence, creation and removal

// A scan of the directory part for the file-name part: wildcards in the last
// component act as a pattern, and a trailing backslash finds nothing.
bool PathExists(const char* path) {
  if (strlen(path) >= MAX_PATH) return false;
  char directory[MAX_PATH];
  char name[MAX_PATH];
  DirectoryPart(path, directory);
  FileNamePart(path, name);
  DirectoryScan scan(name, directory);
  return scan.Next();
}

namespace {

// Index of the backslash that ends the root of path, which is never created:
// for \\server\share\... the server and share; otherwise everything before
// the first backslash after the first character (C:, the first directory of
// a relative path, or \ and the first directory). -1 when there is no
// backslash after the root.
int RootEnd(const char* path) {
  const char* end;
  if (path[0] == '\\' && path[1] == '\\') {
    const char* serverEnd = strchr(path + 2, '\\');
    if (serverEnd == nullptr) return -1;
    end = strchr(serverEnd + 1, '\\');
  } else {
    if (path[0] == '\0') return -1;
    end = strchr(path + 1, '\\');
  }
  return end != nullptr ? static_cast<int>(end - path) : -1;
}

}  // namespace

// Creates each level below the root in turn; a level that exists already
// simply fails, and every failure is ignored.
void CreateDirectoryChain(const char* path) {
  char level[MAX_PATH];
  if (!CopyText(level, sizeof level, path)) return;
  size_t length = strlen(level);
  if (length > 0 && level[length - 1] == '\\') level[--length] = '\0';
  int rootEnd = RootEnd(level);
  if (rootEnd < 0) return;
  for (size_t i = static_cast<size_t>(rootEnd) + 1; i < length; ++i) {
    if (level[i] != '\\') continue;
    level[i] = '\0';
    CreateDirectoryA(level, nullptr);
    level[i] = '\\';
  }
  CreateDirectoryA(level, nullptr);
}

// Removes everything inside directory; the directory itself stays. A path of
// 3 characters or fewer (a drive root such as C:\) is never emptied. A
// directory link is removed as a link and not followed, so that nothing
// outside the tree is deleted through it.
void DeleteTree(const char* directory) {
  if (strlen(directory) <= 3) return;
  DirectoryScan scan("*.*", directory);
  while (scan.Next()) {
    const char* item = scan.FullPath();
    if (item[0] == '\0') continue;  // name too long for a path buffer
    if (scan.IsDirectory()) {
      if ((scan.Attributes() & FILE_ATTRIBUTE_REPARSE_POINT) == 0) DeleteTree(item);
      RemoveDirectoryA(item);
    } else {
      DeleteFileA(item);
    }
  }
}

namespace {

size_t LengthWithoutFinalBackslash(const char* path) {
  size_t length = strlen(path);
  if (length > 0 && path[length - 1] == '\\') --length;
  return length;
}

}  // namespace

bool SamePath(const char* first, const char* second) {
  size_t length = LengthWithoutFinalBackslash(first);
  if (length != LengthWithoutFinalBackslash(second)) return false;
  return CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, first, static_cast<int>(length),
                        second, static_cast<int>(length)) == CSTR_EQUAL;
}

int ComparePaths(const char* first, const char* second) {
  size_t firstLength = LengthWithoutFinalBackslash(first);
  size_t secondLength = LengthWithoutFinalBackslash(second);
  if (firstLength != secondLength) return firstLength < secondLength ? -1 : 1;
  return CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, first, static_cast<int>(firstLength), second,
                        static_cast<int>(secondLength)) - CSTR_EQUAL;
}

bool SameName(const char* first, const char* second) {
  return CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, first, -1, second, -1) ==
         CSTR_EQUAL;
}

bool WithoutFinalBackslash(const char* folder, char* out) {
  if (!CopyText(out, MAX_PATH, folder)) return false;
  size_t length = strlen(out);
  if (length > 0 && out[length - 1] == '\\') out[length - 1] = '\0';
  return true;
}
