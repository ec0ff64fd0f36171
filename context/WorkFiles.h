#pragma once
// Paths of the control files (setup.dat, setup.bmp, setup.lic) in the
// running install's work directory.

// WorkPath of the current context followed by name, into a MAX_PATH buffer.
// False (path empty) without a context or when the path does not fit.
bool WorkFilePath(const char* name, char* path);
