#pragma once
// Install mode: build the install context on the executable's own archive,
// run the ready page and the install, tear the context down. The command line
// is read first: <Unattended> answers every message without a box, <Log>
// writes the run log, and a malformed line is refused before anything is done.

// archivePath null: the running executable. Returns the exit code: the
// outcome recorded during the run (format/InstallExitCode.h).
int RunInstallMode(const char* archivePath = nullptr);
