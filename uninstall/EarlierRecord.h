#pragma once
// What an upgrade keeps of the record of the install it upgrades. The
// installer writes the new script copy beside the product's record and, when
// a record is there, starts the uninstaller on it with "<earlier>" before it
// moves the new copy in: every file and shortcut that the earlier record
// names and that is still on disk, and that the new copy does not name
// already, is added to the new copy as a "[CopyFile]" or "[CreateIcon]" line
// of its own with the path written out in full (its macros expanded as the
// earlier install expanded them, with that install's folder as
// "<Destination>"). Launches and "[UninstallAction]" lines are never kept.
// The added lines are of the kinds every earlier uninstaller knows, so the
// uninstaller of any round removes both installs' files.

// Adds the lines to recordPath + copyBesideSuffix. True when that copy holds
// them, or there was nothing to add. False when a copy could not be read or
// the lines could not be written; the new copy is then as it was (the lines
// are written into another file beside it, which replaces it in one move).
bool KeepEarlierRecord(const char* recordPath);
