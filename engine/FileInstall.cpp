#include "engine/FileInstall.h"

#include <string.h>

#include "context/Globals.h"
#include "context/InstallContext.h"
#include "engine/BesideFile.h"
#include "engine/FileReplace.h"
#include "engine/FileVersion.h"
#include "format/InstallOutcome.h"
#include "engine/InstallSettings.h"
#include "engine/PathMacros.h"
#include "engine/SelfRegistration.h"
#include "fileio/DiskFile.h"
#include "fileio/MessageBox.h"
#include "fileio/PathRule.h"
#include "fileio/Paths.h"
#include "fileio/SystemLibrary.h"
#include "fileio/SystemView.h"
#include "fileio/TempFileName.h"
#include "fileio/Text.h"
#include "fileio/handles/Handles.h"

const char* const corruptedEntryText =
    "This installation appears to be corrupted. Error whilst installing '%s'.";
const char* const diskFullText = "Cannot install '%s', disk might be full.";
const char* const accessDeniedText =
    "Cannot install '%s', access is denied or the disk is read-only.";
const char* const folderInTheWayText = "Cannot install '%s', a folder of that name is in the way.";
const char* const folderBlockedText =
    "Cannot install '%s', its folder cannot be created (a file of that name may be in the way).";
const char* const invalidPathText = "Cannot install '%s', the destination is not a valid path.";
const char* const tooLongPathText = "Cannot install '%s', its path is too long.";
const char* const deviceDestinationText = "Cannot install '%s', it names a device.";
const char* const notScheduledText =
    "Cannot install '%s', it is in use and could not be set to be replaced when Windows restarts.";

namespace {

// The entry as extracted, in the work directory (which only the installer's
// account level can write into), or in the temporary folder when there is
// no install context; deleted when the object goes.
class ExtractedEntry {
 public:
  ExtractedEntry() {
    path[0] = '\0';
    char folder[MAX_PATH];
    if (CurrentContext != nullptr) {
      CurrentContext->WorkPath(folder);
      if (GetTempFileNameA(folder, "Ins", 0, path) != 0) return;
      path[0] = '\0';
    }
    fallback.Make("Ins");
  }
  ~ExtractedEntry() {
    if (path[0] != '\0') DeleteFileA(path);
  }
  ExtractedEntry(const ExtractedEntry&) = delete;
  ExtractedEntry& operator=(const ExtractedEntry&) = delete;
  const char* Path() const { return path[0] != '\0' ? path : fallback.Path(); }

 private:
  char path[MAX_PATH];
  TempFileName fallback;
};

bool ExtractEntry(const char* entryName, const char* destination) {
  if (CurrentContext == nullptr || destination[0] == '\0') return false;
  return CurrentContext->Archive().Extract(entryName, destination);
}

void ShowCorruptedEntry(const char* entryName) {
  char text[messageTextSize];
  FormatOneArgument(text, sizeof text, corruptedEntryText, entryName);
  ShowMessage(text, installerCaption, MB_OK | MB_ICONERROR, nullptr);
}

// The text that says what a failed write or move of destination ran into.
const char* FailureText(DWORD error, const char* destination) {
  DWORD attributes = GetFileAttributesA(destination);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return folderInTheWayText;
  }
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_NOT_READY:
      return accessDeniedText;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILENAME_EXCED_RANGE:
      return invalidPathText;
  }
  return diskFullText;  // a full disk, and every failure without a text of its own
}

// True for Retry.
bool AskRetry(const char* format, const char* destination) {
  char text[messageTextSize];
  FormatOneArgument(text, sizeof text, format, destination);
  return ShowMessage(text, installerCaption, MB_RETRYCANCEL | MB_ICONERROR | MB_DEFBUTTON2, nullptr) ==
         IDRETRY;
}

// A destination the engine can name exactly: a full path to a file by the
// path rule, with room for the longest suffix of a file written beside it.
bool IsUsableDestination(const char* path) {
  return CheckFullPath(path, MAX_PATH - 1 - longestBesideSuffix, PathTarget::file).problem ==
         PathProblem::none;
}

// Why a destination is not installed, into a messageTextSize buffer. A
// destination that does not fit (its macros may be unexpanded) is not
// shown; the entry's name stands for it.
void DestinationProblemText(bool expanded, const char* entryName, const char* destination, char* text) {
  PathProblem problem = CheckFullPath(destination, MAX_PATH - 1 - longestBesideSuffix, PathTarget::file).problem;
  if (!expanded || problem == PathProblem::tooLong) {
    FormatOneArgument(text, messageTextSize, tooLongPathText, entryName);
  } else {
    FormatOneArgument(text, messageTextSize, problem == PathProblem::deviceName ? deviceDestinationText : invalidPathText,
                      destination);
  }
}

enum DestinationState {
  DestinationMissing,
  DestinationFree,    // a file that can be opened for writing
  DestinationInUse,   // opening it for writing meets a sharing violation
  DestinationFolder   // a folder stands where the file goes
};

// Decides "in use" by trying what the replacement needs, not by the error of
// the replacement itself: a move over a file held open fails with access
// denied, the same error as a read-only medium.
DestinationState ProbeDestination(const char* destination) {
  DWORD attributes = GetFileAttributesA(destination);
  if (attributes == INVALID_FILE_ATTRIBUTES) return DestinationMissing;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return DestinationFolder;
  FileHandle file(CreateFileA(destination, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.Holds()) return DestinationFree;
  DWORD error = GetLastError();
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return DestinationInUse;
  return DestinationFree;  // read-only and the like: the replacement reports it
}

// False when another program holds the file open without sharing it for
// reading: its version is then unknown, not 0.0.
bool CanBeRead(const char* path) {
  FileHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.Holds();
}

bool IsFolder(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The folder of destination, created when missing. False when it still is
// not a folder afterwards (a file of that name in the way, a refused drive).
// remembered says the folder was not looked at (it is the last file's).
bool MakeDestinationFolder(FileInstallMemory& memory, const char* destination, bool& remembered) {
  char folder[MAX_PATH];
  DirectoryPart(destination, folder);
  // Most files go to the folder of the file before them: no look at all.
  remembered = memory.lastFolder[0] != '\0' && strcmp(folder, memory.lastFolder) == 0;
  if (remembered) return true;
  // Or to a folder an earlier file has made: one look instead of a creation
  // attempt for every level of the chain.
  if (!IsFolder(folder)) {
    CreateDirectoryChain(folder);
    if (!IsFolder(folder)) return false;
  }
  CopyText(memory.lastFolder, sizeof memory.lastFolder, folder);
  return true;
}

enum CopyOutcome {
  Copied = FileCopied,                // the destination holds the new file, where nothing was
  Replaced = FileReplaced,            // the destination holds the new file in place of the old
  KeptNewer = FileKeptNewer,          // the file in place stays: newer, or unreadable
  KeptSameVersion = FileSameVersionLeft,  // the file in place stays: the same version, in use
  DeferredToStart = FileScheduled,    // in use: replaced at the next start
  GivenUp = FileFailed,               // the user gave up after a failed step
  EntryUnusable = FileResultCount     // no entry of the name passes its checks and expands
};

// What the decision against the file in place came to: an outcome, or a
// failure to put to the user (failureText), which may first be tried again
// at once without asking (atOnce: the situation changed under the attempt).
struct Decision {
  bool decided;
  CopyOutcome outcome;
  const char* failureText;
  bool atOnce;
};

Decision Decided(CopyOutcome outcome) { return Decision{true, outcome, nullptr, false}; }
Decision Failed(const char* failureText) { return Decision{false, GivenUp, failureText, false}; }
Decision FailedTryAgain(const char* failureText) { return Decision{false, GivenUp, failureText, true}; }

// Whether the file in place stays, by version and use. A file whose version
// cannot be read is never replaced by one whose version is known: it may
// well be newer.
// Replaced when the file in place goes, otherwise why it stays.
CopyOutcome KeepsFileInPlace(DestinationState state, const char* destination, const char* newFile,
                             bool mayHoldVersion) {
  unsigned long long incoming = mayHoldVersion ? FileVersionOf(newFile) : 0;
  if (incoming != 0 && !CanBeRead(destination)) return KeptNewer;
  unsigned long long existing = FileVersionOf(destination);
  if (existing > incoming) return KeptNewer;
  return state == DestinationInUse && existing != 0 && existing == incoming ? KeptSameVersion : Replaced;
}

// The decision by version and use against the file in place, then the
// replacement now or at the next start. Under the destination's lock, so
// that no other run replaces the file between the comparison and the move;
// it shows no message itself (the caller asks once the lock is let go).
Decision ReplaceExisting(BesideFile& beside, const char* destination, bool mayHoldVersion) {
  DestinationState state = ProbeDestination(destination);
  if (state == DestinationFolder) return Failed(folderInTheWayText);
  // The new file's version matters only against a file in place.
  CopyOutcome kept = state == DestinationMissing ? Copied : KeepsFileInPlace(state, destination, beside.Path(), mayHoldVersion);
  if (kept == KeptNewer || kept == KeptSameVersion) return Decided(kept);
  if (state == DestinationInUse) {
    // In use: the new file beside it replaces it at the next start.
    if (!ScheduleReplaceOnRestart(beside.Path(), destination)) return Failed(notScheduledText);
    beside.Placed();
    return Decided(DeferredToStart);
  }
  DWORD error = ReplaceNow(beside.Path(), destination);
  if (error == 0) {
    beside.Placed();
    return Decided(kept);
  }
  // Taken into use between the probe and the move: decided again.
  const char* text = FailureText(error, destination);
  return ProbeDestination(destination) == DestinationInUse ? FailedTryAgain(text) : Failed(text);
}

// Where links cannot be had (FAT volumes), from Vista on: the entry is
// expanded in place, into a file held to be deleted when its handle closes
// until it is complete (the mark set and taken back), so that a stopped
// install leaves nothing there rather than part of a file. False when that
// cannot be done (links may still be had, something is there, the system
// cannot mark the file, the entry does not expand whole): nothing is left,
// and the caller goes the way beside it.
bool WriteInPlace(FileInstallMemory& memory, const char* entryName, const char* destination, bool& mayHoldVersion) {
  DiskFile file;
  if (!memory.cannotLink || memory.cannotMarkForDeletion || !RunsOnNtFamily() ||
      !file.Open(destination, GENERIC_WRITE | DELETE, CREATE_NEW, false, true)) {
    return false;
  }
  bool placed = false;
  if (file.DeleteOnClose(true)) {
    DWORD error = 0;
    FileStart start;
    placed = CurrentContext->Archive().ExtractInto(entryName, file, destination, error, start) == EntryExpanded &&
             file.DeleteOnClose(false);
    mayHoldVersion = MayHoldVersionResource(start.bytes, start.count);
    file.Close();
  } else {
    memory.cannotMarkForDeletion = true;
    file.Close();
    DeleteFileA(destination);  // made just now, and empty
  }
  return placed;
}

// One attempt of the way beside the destination: the entry expanded into a
// file of this run's own beside it, then, under the destination's lock,
// what stopped runs left there removed and the new file moved in, or
// compared with the file in place and moved over it, scheduled or dropped.
// The lock stays taken for the caller (who looks at the file in place for
// its self-registration mark under it too); failures come back to be asked
// about once the caller has let it go.
Decision PlaceBeside(FileInstallMemory& memory, DestinationLock& lock, const char* entryName,
                     const char* destination, bool remembered, bool& mayHoldVersion) {
  BesideFile beside;
  DWORD error = 0;
  // Where nothing is at the destination (a look at its attributes costs no
  // request of its own under Wine), on the NT family, the file beside it is
  // marked from its creation to be deleted when its handle closes, and gets
  // the destination as a further name (a hard link) once it is whole: the
  // destination does not exist before that link and is whole after it, the
  // handle's close takes the first name with it, and a stop at any moment
  // leaves neither name. One request to the file system beyond creating,
  // writing and closing the file, and no lock: nothing is compared.
  bool linking = !memory.cannotLink && RunsOnNtFamily() && GetFileAttributesA(destination) == INVALID_FILE_ATTRIBUTES;
  if (linking ? beside.CreateDeletedOnClose(destination, error) : beside.Create(destination, error)) {
    FileStart start;
    EntryExpansion expansion = CurrentContext->Archive().ExtractInto(entryName, beside.File(), destination, error, start);
    if (expansion == EntryDamaged) return Decided(EntryUnusable);
    if (expansion == EntryExpanded) {
      mayHoldVersion = MayHoldVersionResource(start.bytes, start.count);
      if (linking) {
        LinkResult link = beside.File().LinkAs(destination);
        if (link == Linked) return Decided(Copied);
        // Something is there now, or this volume has no links (then new
        // files are written in place and marked from now on): the file is
        // gone with its handle, and is written again at once the other way.
        if (link == LinkRefused) memory.cannotLink = true;
        return FailedTryAgain(FailureText(ERROR_ALREADY_EXISTS, destination));
      }
      lock.Take(destination);
      if (lock.Held()) {
        if (!NothingLeftInFolder(destination, beside.Path(), memory.cleanFolder)) {
          RemoveLeftoversBeside(destination, beside.Path());
        }
        FinishInterruptedReplace(destination);
      }
      beside.Close();
      // Mostly something is there by now (a look at its attributes costs
      // no request of its own under Wine, a move that fails costs four);
      // where it is not (it went meanwhile, or this Windows cannot write in
      // place), one move that replaces nothing, and no comparison.
      if (GetFileAttributesA(destination) == INVALID_FILE_ATTRIBUTES && MoveFileA(beside.Path(), destination)) {
        beside.Placed();
        return Decided(Copied);
      }
      return ReplaceExisting(beside, destination, mayHoldVersion);
    }
  }
  memory.lastFolder[0] = '\0';
  // A remembered folder that has gone since is made again, as it would have
  // been had it been looked at.
  const char* text = FailureText(error, destination);
  return remembered && error == ERROR_PATH_NOT_FOUND ? FailedTryAgain(text) : Failed(text);
}

// The entry written in place where its destination is free, otherwise
// beside it and then moved in or scheduled; retried as long as the user asks
// for it after a failed write or move. mayHoldVersion says whether the new
// file can have a version resource at all. lock comes back held when the
// way beside took it (never while a message is shown).
CopyOutcome PlaceEntry(FileInstallMemory& memory, DestinationLock& lock, const char* entryName,
                       const char* destination, bool& mayHoldVersion) {
  mayHoldVersion = false;
  bool remembered = false;
  if (MakeDestinationFolder(memory, destination, remembered) &&
      WriteInPlace(memory, entryName, destination, mayHoldVersion)) {
    return Copied;
  }
  // Tries again at once, without asking, only a few times in a row: a
  // destination that keeps changing under the attempts is put to the user.
  const int triesAtOnce = 3;
  int triedAtOnce = 0;
  for (;;) {
    if (!MakeDestinationFolder(memory, destination, remembered)) {
      if (!AskRetry(folderBlockedText, destination)) return GivenUp;
      continue;
    }
    Decision decision = PlaceBeside(memory, lock, entryName, destination, remembered, mayHoldVersion);
    if (decision.decided) return decision.outcome;
    lock.Release();
    if (decision.atOnce && triedAtOnce < triesAtOnce) {
      ++triedAtOnce;
      continue;
    }
    triedAtOnce = 0;
    if (!AskRetry(decision.failureText, destination)) return GivenUp;
  }
}

}  // namespace

FileResult InstallFile(char* entryName, char* destination, bool& stopScript, FileInstallMemory& memory) {
  stopScript = false;
  // A copy command cut off by the end of the script has empty lines: the
  // installation is damaged, and there is nothing to retry.
  if (entryName[0] == '\0' || destination[0] == '\0') {
    RecordOutcome(InstallCorrupted);
    ShowCorruptedEntry(entryName);
    stopScript = true;
    return FileFailed;
  }
  bool expanded = ExpandPathMacros(destination);
  // An entry name that does not expand names no entry, and is reported
  // below as one the archive does not hold.
  static_cast<void>(ExpandPathMacros(entryName));
  if (CurrentContext == nullptr) {
    RecordOutcome(InstallCorrupted);
    ShowCorruptedEntry(entryName);
    stopScript = true;
    return FileFailed;
  }
  // Nothing to retry for a path that names no file: that file is left out,
  // once the entry itself is known to be sound.
  if (!expanded || !IsUsableDestination(destination)) {
    ExtractedEntry extracted;  // the verified entry, removed on return
    if (!ExtractEntry(entryName, extracted.Path())) {
      RecordOutcome(InstallCorrupted);
      ShowCorruptedEntry(entryName);
      stopScript = true;
      return FileFailed;
    }
    RecordOutcome(InstallIncomplete);
    char text[messageTextSize];
    DestinationProblemText(expanded, entryName, destination, text);
    ShowMessage(text, installerCaption, MB_OK | MB_ICONERROR, nullptr);
    return FileFailed;
  }
  // A 64-bit product's file in the system folder goes to the 64-bit one:
  // redirection is off for this file's operations, and only for them.
  NativeFileView view(InstallSettings::product64 && IsInRedirectedSystemFolder(destination));
  bool mayHoldVersion = false;
  // Held from the version comparison to the look at the file in place for
  // its self-registration mark: another run writing the same file meanwhile
  // would take it to be in use.
  DestinationLock lock;
  CopyOutcome outcome = PlaceEntry(memory, lock, entryName, destination, mayHoldVersion);
  if (outcome == EntryUnusable) {
    lock.Release();
    RecordOutcome(InstallCorrupted);
    ShowCorruptedEntry(entryName);
    stopScript = true;
    return FileFailed;
  }
  if (outcome == GivenUp) {
    RecordOutcome(InstallIncomplete);
    stopScript = true;
    return FileFailed;
  }
  // A file kept in place is offered for registration as it is.
  FileResult result = static_cast<FileResult>(outcome);
  if (outcome == DeferredToStart) return result;
  // The mark of self-registration is in the version resource: a new file
  // that cannot have one is not looked at again.
  if ((outcome == Copied || outcome == Replaced) && !mayHoldVersion) return result;
  QueueIfSelfRegistering(destination);
  return result;
}
