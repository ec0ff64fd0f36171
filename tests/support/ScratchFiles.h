#pragma once
// Scratch folders and file helpers of the Windows tests. They use Win32
// directly, never the code under test, so that a fault there cannot hide
// itself in the test's own setup or checks.
#include <windows.h>

#include <string>

namespace testsupport {

// Removes a folder with everything in it, clearing read-only marks first.
// The path may end in a backslash or not.
void RemoveTree(const std::string& folder);

// Creates every missing folder of a full path ("C:\a\b" creates "C:\a" and
// "C:\a\b").
void MakeFolders(const std::string& path);

// The whole content of a file; empty when it cannot be opened. Reads while
// others have the file open for writing.
std::string ReadWholeFile(const std::string& path);
// Replaces the file with bytes; false when it cannot be created or written.
bool WriteWholeFile(const std::string& path, const std::string& bytes);

// Something (file or folder) is at path.
bool FileExists(const std::string& path);
bool IsFile(const std::string& path);
bool IsDirectory(const std::string& path);

// The system directory with a trailing backslash.
std::string SystemFolder();
// The same folder by the name native code uses: on 64-bit Windows the 32-bit
// system folder ("...\SysWOW64\"), elsewhere SystemFolder().
std::string SystemFolderNativeName();
// A special folder of the shell (CSIDL_PROGRAMS, ...) with a trailing
// backslash; empty when the shell has none.
std::string ShellFolder(int csidl);

// A fresh folder under the temporary folder, named prefix-<process>-<serial>,
// removed with everything in it when the object goes. path has no trailing
// backslash.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(const std::string& prefix);
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  std::string operator/(const std::string& name) const { return path + "\\" + name; }
  std::string path;
};

}  // namespace testsupport
