#pragma once
// The rules for "[Project Name]". Any name installs; the name only decides
// whether and how the uninstall record is written. The record is a registry
// key named as the project below ...\CurrentVersion\Uninstall and the files
// "<System>TarvoUninstall-<part>.dat" and ".bmp", where <part> is the name
// itself, or, when the name holds characters a file name cannot hold, the
// name with each of them replaced by '_' and "-" plus a short hash of the
// whole name appended (so "Foo:Bar" and "Foo?Bar" never share a file).
// Platform-free.
#include <stddef.h>

// Longest name a registry key can carry, in characters.
const size_t projectNameKeyLimit = 255;

enum ProjectNameProblem {
  ProjectNameUsable,          // key and files named by the name itself
  ProjectNameReplaced,        // key named by the name; the files' <part> has replacements
  ProjectNameEmpty,           // no record: it would be the Uninstall key itself
  ProjectNameOutside,         // no record: a '\' or ".." would reach outside the key or the folder
  ProjectNameTooLong,         // no record: longer than a key can be
};

ProjectNameProblem CheckProjectName(const char* name);

// True for the problems that leave the install without a record.
bool ProjectNameWritesNoRecord(ProjectNameProblem problem);

// The record file name "TarvoUninstall-<part><suffix>" of projectName into
// name (size bytes). False (name empty) when the name writes no record or
// the file name does not fit.
bool RecordFileName(const char* projectName, const char* suffix, char* name, size_t size);

// Why a name writes no record, for messages ("the project name is empty").
const char* ProjectNameMessage(ProjectNameProblem problem);
