#pragma once
// Test helpers: a scratch directory inside the Wine temporary folder that is
// removed with everything in it when the test ends, file helpers that use
// Win32 directly (not the code under test), and a message recorder.
#include <windows.h>

#include <string>

#include "tests/support/MessageLog.h"
#include "tests/support/ScratchFiles.h"

// A fresh directory, path without trailing backslash, gone after the test.
struct ScratchDirectory : testsupport::ScratchDirectory {
  ScratchDirectory() : testsupport::ScratchDirectory("fileio") {}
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

using testsupport::IsDirectory;
using testsupport::IsFile;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

// Captures every message box for the lifetime of the object, answering OK.
using MessageCapture = testsupport::MessageLog;
