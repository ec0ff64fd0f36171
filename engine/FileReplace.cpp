#include "engine/FileReplace.h"

#include "format/InstallOutcome.h"
#include "engine/InstallSettings.h"
#include "engine/Replace95Family.h"
#include "engine/ReplaceNtFamily.h"
#include "engine/Wininit.h"

bool RunsOnNtFamily() {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  return version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

DWORD ReplaceNow(const char* newFile, const char* destination) {
  return RunsOnNtFamily() ? ntFamily::ReplaceNow(newFile, destination) : family95::ReplaceNow(newFile, destination);
}

void FinishInterruptedReplace(const char* destination) {
  // Only the three moves leave a file aside, and on the NT family every look
  // at a missing name costs a scan of its folder.
  if (!RunsOnNtFamily()) family95::FinishInterruptedReplace(destination);
}

bool ScheduleReplaceOnRestart(const char* newFile, const char* destination) {
  bool registered = RunsOnNtFamily() ? ntFamily::ScheduleReplace(newFile, destination)
                                     : RegisterStartupRename(newFile, destination);
  if (!registered) return false;
  InstallSettings::restartNeeded = true;
  RecordOutcome(InstallRestartNeeded);
  return true;
}

bool ScheduleDeleteOnRestart(const char* path) {
  return RunsOnNtFamily() ? ntFamily::ScheduleDelete(path) : RegisterStartupDelete(path);
}

bool IsRestartReplacementSource(const char* path) {
  return RunsOnNtFamily() ? ntFamily::IsPendingSource(path) : IsStartupRenameSource(path);
}
