#pragma once
// Installing one archive entry at its destination, by file version, with
// replacement at the next start of Windows for a destination in use.
//
//   existing vs new     destination free   destination in use
//   existing > new      not touched        not touched
//   equal, both 0.0     copied             replaced at next start
//   equal, > 0.0        copied             left (same version)
//   existing < new      copied             replaced at next start
//   existing unreadable (held open without sharing), new versioned: not touched
//
// "In use" means that opening the destination for writing meets a sharing
// violation. Where nothing is at the destination, the new file is written
// in place, marked to be deleted until it is whole. Otherwise it is written
// whole beside its destination, in a file of this run's own
// (engine/BesideFile.h), then, under the destination's lock, compared with
// the file in place and moved over it (engine/FileReplace.h: one move on
// the NT family, three on the 95 family), scheduled for the next start, or
// dropped. What stopped runs left beside the destination is removed then.
#include <windows.h>
#include <stddef.h>

#include "engine/FileInstallMemory.h"

// entryName and destination are MAX_PATH buffers, both macro-expanded in
// place. stopScript comes back set when a line is missing, the entry could
// not be extracted, or the user cancelled a failed copy. A destination that
// is not a full path once expanded is refused with its own message and the
// script goes on. memory is what the run remembers from the file before.
// Returns what became of the file, for the log.
enum FileResult {
  FileCopied,           // nothing was there: the new file is in place
  FileReplaced,         // the file in place was replaced
  FileKeptNewer,        // the file in place is newer (or its version unreadable) and stays
  FileSameVersionLeft,  // the same version is in use and stays
  FileScheduled,        // in use: replaced at the next start of Windows
  FileFailed,           // not installed (the message says why)
  FileResultCount
};
FileResult InstallFile(char* entryName, char* destination, bool& stopScript, FileInstallMemory& memory);

// The messages of file installation.
extern const char* const corruptedEntryText;  // "... installing '%s'."
extern const char* const diskFullText;         // "Cannot install '%s', disk might be full."
extern const char* const accessDeniedText;     // access denied or read-only medium
extern const char* const folderInTheWayText;   // a folder stands at the destination
extern const char* const folderBlockedText;    // the destination's folder cannot be made
extern const char* const invalidPathText;      // not a full path once expanded
extern const char* const tooLongPathText;      // "... '%s', its path is too long." (the entry)
extern const char* const deviceDestinationText; // the destination names a device
extern const char* const notScheduledText;     // in use, and no replacement at next start

// The longest text that file installation appends to a destination's path
// for a file it keeps beside the destination: ".~new" and the eight-digit
// tag of engine/BesideFile.h (the 95 family's ".~old" is shorter). A
// destination is installed only when it leaves room for it within a path
// buffer, and the ready page refuses an install folder with which some
// destination of the script would not. engine/BesideFile.cpp checks that it
// matches the names made there.
const size_t longestBesideSuffix = 13;
