#include "engine/FileInstall.h"

#include <string.h>

#include "app/Globals.h"
#include "app/InstallContext.h"
#include "engine/InstallOutcome.h"
#include "engine/InstallSettings.h"
#include "engine/PathMacros.h"
#include "engine/SelfRegistration.h"
#include "fileio/Text.h"
#include "fileio/handles/Handles.h"
#include "fileio/MessageBox.h"
#include "fileio/Paths.h"
#include "fileio/TempFileName.h"

const char* const corruptedEntryText =
    "This installation appears to be corrupted. Error whilst installing '%s'.";
const char* const diskFullText = "Cannot install '%s', disk might be full.";
const char* const engineCaption = "Installer";

namespace {

// Message texts live in 1000-character buffers.
const size_t messageSize = 1001;

// A file version as one number, most significant half first.
unsigned long long VersionOf(const char* path) {
  DWORD most = 0;
  DWORD least = 0;
  ReadFileVersion(path, most, least);
  return (static_cast<unsigned long long>(most) << 32) | least;
}

void CreateDestinationFolder(const char* destination) {
  char folder[MAX_PATH];
  DirectoryPart(destination, folder);
  CreateDirectoryChain(folder);
}

bool ExtractEntry(const char* entryName, const char* destination) {
  if (CurrentContext == nullptr || destination[0] == '\0') return false;
  return CurrentContext->Archive().Extract(entryName, destination);
}

void ShowCorruptedEntry(const char* entryName) {
  char text[messageSize];
  FormatOneArgument(text, sizeof text, corruptedEntryText, entryName);
  ShowMessage(text, engineCaption, MB_OK | MB_ICONERROR, nullptr);
}

// True for Retry.
bool AskRetryAfterFailedCopy(const char* destination) {
  char text[messageSize];
  FormatOneArgument(text, sizeof text, diskFullText, destination);
  return ShowMessage(text, engineCaption, MB_RETRYCANCEL | MB_ICONERROR | MB_DEFBUTTON2, nullptr) ==
         IDRETRY;
}

enum CopyOutcome {
  Copied,          // the destination holds the new file
  LeftInUse,       // in use with the same version: nothing to do
  DeferredToStart, // in use: replaced at the next start
  Cancelled        // the user gave up after a failed copy
};

// The copy loop: attributes reset (read-only, hidden and system would block
// the overwrite), copy, and on failure decide by the kind of failure.
CopyOutcome CopyOverDestination(TempFileName& temporary, const char* destination,
                                unsigned long long existing, unsigned long long incoming) {
  for (;;) {
    SetFileAttributesA(destination, FILE_ATTRIBUTE_NORMAL);
    if (CopyFileA(temporary.Path(), destination, FALSE)) return Copied;
    DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
      if (existing != 0 && existing == incoming) return LeftInUse;
      ScheduleReplaceOnRestart(temporary.Path(), destination);
      temporary.Keep();  // the source of the pending replacement
      return DeferredToStart;
    }
    if (!AskRetryAfterFailedCopy(destination)) return Cancelled;
  }
}

}  // namespace

void ReadFileVersion(const char* path, DWORD& mostSignificant, DWORD& leastSignificant) {
  mostSignificant = 0;
  leastSignificant = 0;
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(path, &handle);
  if (size < 2) return;
  HeapBytes block(AllocateHeapBytes(size));
  if (block.Get() == nullptr || !GetFileVersionInfoA(path, handle, size, block.Get())) return;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block.Get(), "\\", reinterpret_cast<void**>(&fixed), &length) ||
      fixed == nullptr || length < sizeof(VS_FIXEDFILEINFO)) {
    return;
  }
  mostSignificant = fixed->dwFileVersionMS;
  leastSignificant = fixed->dwFileVersionLS;
}

bool ScheduleReplaceOnRestart(const char* newFile, const char* destination) {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  if (version.dwPlatformId == VER_PLATFORM_WIN32_NT) {
    // Delete what is there, then move the new file in, both at the next start.
    MoveFileExA(destination, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    MoveFileExA(newFile, destination, MOVEFILE_DELAY_UNTIL_REBOOT);
  } else {
    // The Windows 95 family processes "destination=source" lines of the
    // [rename] section of WININIT.INI at start-up.
    char iniPath[MAX_PATH] = "<Windows>\\WININIT.INI";
    ExpandPathMacros(iniPath);
    WritePrivateProfileStringA("rename", destination, newFile, iniPath);
  }
  InstallSettings::restartNeeded = true;
  RecordOutcome(InstallRestartNeeded);
  return true;
}

void InstallFile(char* entryName, char* destination, bool& stopScript) {
  stopScript = false;
  ExpandPathMacros(destination);
  ExpandPathMacros(entryName);
  CreateDestinationFolder(destination);
  TempFileName temporary;  // removed on return unless kept for the next start
  temporary.Make("Ins");
  if (!ExtractEntry(entryName, temporary.Path())) {
    RecordOutcome(InstallCorrupted);
    ShowCorruptedEntry(entryName);
    stopScript = true;
    return;
  }
  unsigned long long existing = VersionOf(destination);
  unsigned long long incoming = VersionOf(temporary.Path());
  // A newer file in place is kept, and offered for registration as it is.
  if (existing <= incoming) {
    CopyOutcome outcome = CopyOverDestination(temporary, destination, existing, incoming);
    if (outcome == Cancelled) {
      RecordOutcome(InstallIncomplete);
      stopScript = true;
      return;
    }
    if (outcome == DeferredToStart) return;
  }
  QueueIfSelfRegistering(destination);
}
