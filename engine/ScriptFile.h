#pragma once
// A script file on disk as the byte source of ScriptReader: the install
// script in the work directory or the copy an install left for its
// uninstaller.
#include "format/ScriptFormat.h"
#include "fileio/DiskFile.h"

class ScriptFile {
 public:
  ScriptFile() = default;
  ScriptFile(const ScriptFile&) = delete;
  ScriptFile& operator=(const ScriptFile&) = delete;

  // Opens path for reading, shared, with no message on failure.
  bool Open(const char* path);
  // Opens the install script of the running install's work directory.
  bool OpenInstallScript();
  // The source reads from the current position of the file.
  ScriptByteSource Source();
  void Close() { file.Close(); }

 private:
  DiskFile file;
};
