#pragma once
// The NT family's replacement: MoveFileExA, now or delayed until the next
// start (the delayed moves are kept in the registry value
// PendingFileRenameOperations of the session manager).

#include <windows.h>

namespace ntFamily {

// 0 or the error of the one move that replaces destination.
DWORD ReplaceNow(const char* newFile, const char* destination);

[[nodiscard]] bool ScheduleReplace(const char* newFile, const char* destination);
[[nodiscard]] bool ScheduleDelete(const char* path);

// A delayed move registered with path as its source.
bool IsPendingSource(const char* path);

}  // namespace ntFamily
