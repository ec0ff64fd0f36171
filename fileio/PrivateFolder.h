#pragma once
// Folders that only this process's own account level may write into: the
// work directory of an install, which an elevated installer creates in the
// user's temporary folder, where the user's other programs could otherwise
// put another setup.dat or program in place of the extracted ones.
#include <windows.h>

// Creates the folder (its parent must exist). On the NT family it gets a
// protected access list of its own: full control for SYSTEM and the
// Administrators group when the process is an administrator's, otherwise
// for SYSTEM and the process's own user; nothing is inherited from the
// temporary folder. On the 95 family, which has no access lists, a plain
// folder. True when the folder was created.
[[nodiscard]] bool CreatePrivateFolder(const char* path);
