#pragma once
// How a complete new file beside its destination (on its volume) replaces
// it, now or at the next start of Windows, by the mechanism of the running
// Windows family (engine/ReplaceNtFamily.h, engine/Replace95Family.h).
// The file installation decides whether to; these only carry it out.
#include <windows.h>

// The NT family (platform identifier 2) rather than the 95 family.
bool RunsOnNtFamily();

// 0, or the error of the step that failed. On the NT family one move: the
// destination is at every moment the whole old file or the whole new one.
// On the 95 family three moves (the old file aside, the new one in, the old
// one deleted); a stop between them is undone by FinishInterruptedReplace.
// Two runs must not replace one destination at the same time this way: the
// caller holds the destination's lock (engine/BesideFile.h).
DWORD ReplaceNow(const char* newFile, const char* destination);

// What a killed three-move replacement left of destination on the 95 family:
// the old file moved aside goes back when nothing is at the destination, and
// is deleted otherwise. Nothing on the NT family, which moves in one step.
// Under the destination's lock, as ReplaceNow.
void FinishInterruptedReplace(const char* destination);

// Registers the move of newFile over destination for the next start: one
// delayed move with replace on the NT family, the [rename] section of
// WININIT.INI otherwise. Only when that registration succeeded:
// InstallSettings::restartNeeded is set, the outcome becomes restart
// needed, and the result is true.
[[nodiscard]] bool ScheduleReplaceOnRestart(const char* newFile, const char* destination);

// Registers path for deletion at the next start: a delayed deletion on the
// NT family, a "NUL=" line (short name) in the [rename] section of
// WININIT.INI otherwise. True when registered.
[[nodiscard]] bool ScheduleDeleteOnRestart(const char* path);

// True when a replacement registered for the next start moves path over
// another file (also when that cannot be told for sure).
bool IsRestartReplacementSource(const char* path);

// ".~old": the old file moved aside by the three moves (95 family).
constexpr char asideSuffix[] = ".~old";
