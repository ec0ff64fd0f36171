#pragma once
// Install mode: build the install context on the executable's own archive,
// run the ready page and the install, tear the context down.

// archivePath null: the running executable. Returns the exit code: the
// outcome recorded during the run (engine/InstallExitCode.h).
int RunInstallMode(const char* archivePath = nullptr);
