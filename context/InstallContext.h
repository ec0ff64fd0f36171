#pragma once
// The running install's context: the executable's own archive, opened
// read-only, and the private work directory that the control files
// (setup.dat, setup.bmp, setup.lic) are extracted into before any dialog.
// Both are released when the context is destroyed: the archive is closed and
// the work directory is deleted with everything in it.
#include <windows.h>

#include "archive/InstallArchive.h"
#include "fileio/TempFileName.h"
#include "fileio/handles/Handles.h"

// A directory in the temporary folder that carries a unique temporary file
// name, e.g. %TEMP%\TVI4F2.TMP\ .
class WorkDirectory {
 public:
  // Takes a fresh temporary name with the prefix, deletes that file and
  // creates a directory of the same name that only this account level can
  // write into, holding its "running" mark. Directories of the same prefix
  // whose mark nobody holds (killed runs) are removed first.
  explicit WorkDirectory(const char* prefix);
  // Deletes everything inside, then the directory itself; failures ignored.
  ~WorkDirectory();
  WorkDirectory(const WorkDirectory&) = delete;
  WorkDirectory& operator=(const WorkDirectory&) = delete;

  // The directory's full path, always ending in a backslash.
  const char* Path() const { return path; }

 private:
  TempFileName placeholder;  // the name the directory was made from
  KernelHandle runningMark;  // "running" inside, held without sharing
  char path[MAX_PATH];
};

class InstallContext {
 public:
  // Builds the context on the executable's own file (or on archivePath when
  // given, for tests): work directory "TVI", archive opened read-only,
  // setup.dat extracted (required), setup.bmp and setup.lic when present.
  // corrupted is set when setup.dat could not be extracted; then the message
  // "This installation is corrupted please obtain a new install." has been
  // shown.
  explicit InstallContext(bool& corrupted, const char* archivePath = nullptr);
  // Closes the archive, then deletes the work directory.
  ~InstallContext();
  InstallContext(const InstallContext&) = delete;
  InstallContext& operator=(const InstallContext&) = delete;

  InstallArchive& Archive() { return archive; }
  // Copies the work directory's path, ending in a backslash, into a buffer of
  // MAX_PATH characters.
  void WorkPath(char* buffer) const;
  const char* WorkDirectoryPath() const { return workDirectory.Path(); }

 private:
  bool ExtractControlFile(const char* entryName);

  // Declared in this order so that destruction closes the archive first and
  // then deletes the work directory.
  WorkDirectory workDirectory;
  InstallArchive archive;
};

// The corrupted-install message.
extern const char* const corruptedInstallText;
