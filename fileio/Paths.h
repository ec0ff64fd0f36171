#pragma once
// Directory scans and path functions. The backslash is the only separator.
// Output buffers hold MAX_PATH (260) characters.
#include <windows.h>

#include "fileio/handles/Handles.h"
#include "fileio/Text.h"  // AppendBackslash, with the path functions

class DirectoryScan {
 public:
  // The scan has not started until the first Next().
  DirectoryScan(const char* pattern, const char* directory);
  ~DirectoryScan();
  DirectoryScan(const DirectoryScan&) = delete;
  DirectoryScan& operator=(const DirectoryScan&) = delete;

  // Moves to the next item, skipping "." and ".."; false when there is none.
  bool Next();
  bool IsDirectory() const;
  // directory + name of the current item.
  const char* FullPath();
  const char* Name() const { return data.cFileName; }
  DWORD Attributes() const { return data.dwFileAttributes; }
  void Close();

 private:
  FindHandle handle;            // empty before the first Next and after Close
  bool started;
  WIN32_FIND_DATAA data;        // the current item
  char directory[MAX_PATH];     // ends in a backslash unless empty
  char search[MAX_PATH];        // directory + pattern
  char fullPath[MAX_PATH];      // directory + current name
  bool valid;                   // false when directory + pattern did not fit
};

[[nodiscard]] bool PathExists(const char* path);
void CreateDirectoryChain(const char* path);
// Empties a directory (never one of 3 characters or fewer, such as C:\).
void DeleteTree(const char* directory);

void FileNamePart(const char* path, char* out);
void DirectoryPart(const char* path, char* out);
// From the last dot after the last backslash, dot included; else ".".
void ExtensionPart(const char* path, char* out);

// Paths compared as Windows compares them: letter case ignored, and a final
// backslash does not count.
[[nodiscard]] bool SamePath(const char* first, const char* second);
// An order of paths in which those SamePath calls the same compare equal
// (by length without the final backslash, then as Windows compares them):
// below, at or above zero.
[[nodiscard]] int ComparePaths(const char* first, const char* second);
// Names compared with letter case ignored.
[[nodiscard]] bool SameName(const char* first, const char* second);
// folder into out (MAX_PATH) without its final backslash, if it has one.
// False when it does not fit.
[[nodiscard]] bool WithoutFinalBackslash(const char* folder, char* out);
