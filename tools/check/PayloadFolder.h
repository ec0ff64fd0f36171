#pragma once
// The files of a payload folder, read from the disk of the machine the
// build runs on (a Linux folder natively, a Windows folder in the Windows
// build of the tool).
#include <string>
#include <vector>

#include "tools/check/ScriptCheck.h"

// Every regular file below folder, at any depth, named by its path below the
// folder with backslashes, sorted by that name (byte order). Links are
// passed over, as folder builds always did. False when folder cannot be read.
bool ListPayloadFolder(const std::string& folder, std::vector<PayloadFile>& files);

// folder + separator + a name below it with backslashes.
std::string JoinPayloadPath(const std::string& folder, const std::string& name);

bool ReadWholeFile(const std::string& path, std::string& bytes);
bool WriteWholeFile(const std::string& path, const std::string& bytes);
bool IsFolder(const std::string& path);
bool MakeFolder(const std::string& path);
