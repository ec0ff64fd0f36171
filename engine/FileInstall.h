#pragma once
// Installing one archive entry at its destination, by file version, with
// replacement at the next start of Windows for a destination in use.
//
//   existing vs new     destination free   destination in use
//   existing > new      not touched        not touched
//   equal, both 0.0     copied             replaced at next start
//   equal, > 0.0        copied             left (same version)
//   existing < new      copied             replaced at next start
#include <windows.h>

// entryName and destination are MAX_PATH buffers, both macro-expanded in
// place. stopScript comes back set when the entry could not be extracted or
// the user cancelled a failed copy.
void InstallFile(char* entryName, char* destination, bool& stopScript);

// The fixed file version of path's version resource; 0.0 without one.
void ReadFileVersion(const char* path, DWORD& mostSignificant, DWORD& leastSignificant);

// Registers the move of newFile over destination for the next start (delayed
// moves on the NT family, the [rename] section of WININIT.INI otherwise) and
// sets InstallSettings::restartNeeded. Always true.
bool ScheduleReplaceOnRestart(const char* newFile, const char* destination);

// The messages of file installation.
extern const char* const corruptedEntryText;  // "... installing '%s'."
extern const char* const diskFullText;         // "Cannot install '%s', disk might be full."
extern const char* const engineCaption;        // "Installer"
