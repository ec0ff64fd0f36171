#pragma once
// WININIT.INI in the Windows directory, whose [rename] section the Windows 95
// family carries out at its next start, before long file names exist: every
// line names its files by their short (8.3) names. A line "target=source"
// moves source over target; "NUL=path" deletes path.

// Writes "short destination=short source" with the profile functions: one
// line per destination, a later one for the same destination replacing it.
// Both files must exist (a short name is only had for an existing file).
[[nodiscard]] bool RegisterStartupRename(const char* source, const char* destination);

// Inserts "NUL=short path" as the section's first line, by hand: every
// deletion has the same key, which the profile functions would fold into
// one line.
[[nodiscard]] bool RegisterStartupDelete(const char* path);

// True when a line of the section moves path (by its short name) over
// another file.
bool IsStartupRenameSource(const char* path);
