#include "context/InstallContext.h"

#include "format/InstallOutcome.h"
#include "fileio/MessageBox.h"
#include "fileio/Paths.h"
#include "fileio/Text.h"
#include "format/ScriptFormat.h"

const char* const corruptedInstallText = "This installation is corrupted please obtain a new install.";

InstallContext::InstallContext(bool& corrupted, const char* archivePath) : workDirectory("TVI") {
  corrupted = false;
  damagedEntry = nullptr;
  if (archivePath == nullptr) {
    archive.OpenRunningProgram();
  } else if (archivePath[0] != '\0') {
    archive.Open(archivePath, false);
  }
  // A damaged installer is refused before anything is extracted, so before
  // any page and before the first file is installed: every entry against
  // its check values, reading the entry data once from start to end (the
  // trailer and the directory were checked when the archive was opened; one
  // that does not hold leaves it empty, so setup.dat is missing, and a check
  // table that does not match its directory damages every entry). The
  // caller names the damaged entry.
  int damaged = archive.FirstDamagedEntry();
  if (damaged >= 0) {
    damagedEntry = archive.EntryAt(damaged).name;
    corrupted = true;
  } else {
    // All three are tried even when the script is missing; the message comes
    // after them. setup.bmp and setup.lic may be left out of an installer,
    // but one that is there and does not extract is damage too: the pages
    // would go on without the banner or the terms.
    if (!ExtractControlFile(scriptFileName)) corrupted = true;
    const char* const optional[] = {bannerFileName, termsFileName};
    for (const char* name : optional) {
      if (archive.Contains(name) && !ExtractControlFile(name)) corrupted = true;
    }
    if (corrupted) ShowMessage(corruptedInstallText, installerCaption, MB_OK | MB_ICONERROR, nullptr);
  }
  if (corrupted) RecordOutcome(InstallCorrupted);
}

InstallContext::~InstallContext() {
  archive.Close();
}

bool InstallContext::ExtractControlFile(const char* entryName) {
  // A work directory that could not be made has no path, and the control
  // files then count as missing.
  if (workDirectory.Path()[0] == '\0') return false;
  char destination[MAX_PATH];
  WorkPath(destination);
  if (!AppendText(destination, sizeof destination, entryName)) return false;
  return archive.Extract(entryName, destination);
}

void InstallContext::WorkPath(char* buffer) const {
  // The path came from a MAX_PATH buffer, so it always fits.
  CopyText(buffer, MAX_PATH, workDirectory.Path());
  AppendBackslash(buffer);
}
