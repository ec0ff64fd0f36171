#include "engine/BesideFile.h"

#include <string.h>

#include "engine/FileInstall.h"
#include "engine/FileReplace.h"
#include "fileio/Paths.h"
#include "fileio/Text.h"

static_assert(sizeof besideSuffix - 1 + besideTagLength == longestBesideSuffix,
              "the destinations' room for the file beside them");
static_assert(sizeof asideSuffix - 1 <= longestBesideSuffix, "the destinations' room for the file aside");

namespace {

const char hexDigits[] = "0123456789abcdef";

bool BesidePath(const char* destination, DWORD tag, char* out) {
  char tagText[besideTagLength + 1];
  for (size_t i = 0; i < besideTagLength; ++i) {
    tagText[i] = hexDigits[(tag >> (4 * (besideTagLength - 1 - i))) & 0xF];
  }
  tagText[besideTagLength] = '\0';
  return CopyText(out, MAX_PATH, destination) && AppendText(out, MAX_PATH, besideSuffix) &&
         AppendText(out, MAX_PATH, tagText);
}

char FoldedPathByte(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  return c == '/' ? '\\' : c;
}

// No handle of any process holds path: one that opens it with no sharing at
// all meets none.
bool NobodyHolds(const char* path) {
  FileHandle file(CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.Holds();
}

}  // namespace

bool BesideFile::Create(const char* destination, DWORD& error) {
  return CreateBeside(destination, false, error);
}

bool BesideFile::CreateDeletedOnClose(const char* destination, DWORD& error) {
  return CreateBeside(destination, true, error);
}

bool BesideFile::CreateBeside(const char* destination, bool deletedOnClose, DWORD& error) {
  Discard();
  // The process id alone keeps the name apart from every other live run; a
  // leftover of a stopped run with the same id is passed by the next tags.
  DWORD processId = GetCurrentProcessId();
  const DWORD attempts = 16;
  for (DWORD attempt = 0; attempt < attempts; ++attempt) {
    if (!BesidePath(destination, processId ^ (attempt * 0x9E3779B9u), path)) {
      error = ERROR_FILENAME_EXCED_RANGE;
      return false;
    }
    if (deletedOnClose ? file.CreateNewDeletedOnClose(path) : file.CreateNewSoleWriter(path, false)) {
      // A file marked so goes with its handle: the system answers for it.
      exists = !deletedOnClose;
      return true;
    }
    error = file.OpenError() != 0 ? file.OpenError() : ERROR_ACCESS_DENIED;
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  path[0] = '\0';
  return false;
}

void BesideFile::Discard() {
  if (!exists) return;
  exists = false;
  file.Close();
  DeleteFileA(path);
}

namespace {

// The name ends in ".~new" followed by nothing or the eight-digit tag.
bool HasBesideTail(const char* name) {
  size_t length = strlen(name);
  size_t suffix = sizeof besideSuffix - 1;
  const size_t tags[] = {0, besideTagLength};
  for (size_t tag : tags) {
    if (length <= suffix + tag) continue;
    const char* tail = name + length - suffix - tag;
    bool digits = true;
    for (size_t i = 0; i < tag; ++i) digits = digits && strchr("0123456789abcdefABCDEF", tail[suffix + i]) != nullptr;
    char head[sizeof besideSuffix];
    memcpy(head, tail, suffix);
    head[suffix] = '\0';
    if (digits && lstrcmpiA(head, besideSuffix) == 0) return true;
  }
  return false;
}

}  // namespace

bool IsBesideName(const char* destinationName, const char* name) {
  size_t base = strlen(destinationName);
  size_t suffix = strlen(besideSuffix);
  size_t length = strlen(name);
  if (length != base + suffix && length != base + suffix + besideTagLength) return false;
  char head[MAX_PATH];
  if (base + suffix >= sizeof head) return false;
  memcpy(head, name, base + suffix);
  head[base + suffix] = '\0';
  char expected[MAX_PATH];
  if (!CopyText(expected, sizeof expected, destinationName) || !AppendText(expected, sizeof expected, besideSuffix) ||
      lstrcmpiA(head, expected) != 0) {
    return false;
  }
  for (const char* c = name + base + suffix; *c != '\0'; ++c) {
    if (strchr("0123456789abcdefABCDEF", *c) == nullptr) return false;
  }
  return true;
}

void RemoveLeftoversBeside(const char* destination, const char* ownBeside) {
  char pattern[MAX_PATH];
  char folder[MAX_PATH];
  if (!CopyText(pattern, sizeof pattern, destination) || !AppendText(pattern, sizeof pattern, besideSuffix) ||
      !AppendText(pattern, sizeof pattern, "*")) {
    return;
  }
  DirectoryPart(destination, folder);
  const char* destinationName = destination + strlen(folder);
  WIN32_FIND_DATAA found;
  FindHandle scan(FindFirstFileA(pattern, &found));
  if (!scan.Holds()) return;
  do {
    // The pattern also meets short names and longer tails: only our names.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !IsBesideName(destinationName, found.cFileName)) {
      continue;
    }
    char candidate[MAX_PATH];
    if (!CopyText(candidate, sizeof candidate, folder) || !AppendText(candidate, sizeof candidate, found.cFileName)) {
      continue;
    }
    if (ownBeside != nullptr && lstrcmpiA(candidate, ownBeside) == 0) continue;
    if (!NobodyHolds(candidate) || IsRestartReplacementSource(candidate)) continue;
    SetFileAttributesA(candidate, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(candidate);
  } while (FindNextFileA(scan.Get(), &found));
}

bool NothingLeftInFolder(const char* destination, const char* ownBeside, char* cleanFolder) {
  char folder[MAX_PATH];
  DirectoryPart(destination, folder);
  if (cleanFolder[0] != '\0' && strcmp(folder, cleanFolder) == 0) return true;
  char pattern[MAX_PATH];
  if (!CopyText(pattern, sizeof pattern, folder) || !AppendText(pattern, sizeof pattern, "*")) return false;
  const char* ownName = ownBeside + strlen(folder);
  WIN32_FIND_DATAA found;
  FindHandle scan(FindFirstFileA(pattern, &found));
  if (scan.Holds()) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && HasBesideTail(found.cFileName) &&
          lstrcmpiA(found.cFileName, ownName) != 0) {
        return false;
      }
    } while (FindNextFileA(scan.Get(), &found));
  }
  CopyText(cleanFolder, MAX_PATH, folder);
  return true;
}

bool DestinationLockName(const char* destination, char* name, size_t size) {
  // FNV-1a, 64 bits: two paths with one hash only share a lock.
  unsigned long long hash = 14695981039346656037ull;
  for (const char* c = destination; *c != '\0'; ++c) {
    hash ^= static_cast<unsigned char>(FoldedPathByte(*c));
    hash *= 1099511628211ull;
  }
  char digits[17];
  for (int i = 0; i < 16; ++i) digits[i] = hexDigits[(hash >> (4 * (15 - i))) & 0xF];
  digits[16] = '\0';
  return CopyText(name, size, "TarvoDestination-") && AppendText(name, size, digits);
}

void DestinationLock::Take(const char* destination) {
  Release();
  char base[64];
  char name[80];
  if (!DestinationLockName(destination, base, sizeof base)) return;
  // From Windows 2000 on, one name for every session (installs in two
  // sessions write the same files); earlier systems have one namespace.
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  bool global = version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion >= 5;
  if (global && CopyText(name, sizeof name, "Global\\") && AppendText(name, sizeof name, base)) {
    mutex.Reset(CreateMutexA(nullptr, FALSE, name));
  }
  if (!mutex.Holds()) mutex.Reset(CreateMutexA(nullptr, FALSE, base));
  if (!mutex.Holds()) return;
  // Another run holds it only across a comparison and a move (or deleting
  // what a stopped run left); a killed holder leaves it abandoned, which is
  // ours then.
  const DWORD waitLimit = 30000;
  DWORD waited = WaitForSingleObject(mutex.Get(), waitLimit);
  held = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

void DestinationLock::Release() {
  if (held) ReleaseMutex(mutex.Get());
  held = false;
  mutex.Reset(nullptr);
}
