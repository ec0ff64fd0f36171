#pragma once
// Install mode: build the install context on the executable's own archive,
// run the ready page and the install, tear the context down.

// archivePath null: the running executable. Returns the exit code, 0.
int RunInstallMode(const char* archivePath = nullptr);
