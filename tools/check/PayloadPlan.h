#pragma once
// What a build packs from a payload: every check of the installer's files
// before anything is packed, and the files as the installer is to get them
// (the script with CR LF line ends, in the code page, its "[CopyFolder]"
// commands expanded; the terms text likewise; a JPEG banner as setup.bmp).
#include <string>
#include <vector>

#include "tools/check/CodePages.h"
#include "tools/check/ScriptCheck.h"

// One entry to pack, in packing order: its name, and either the file to read
// or (when made here) the bytes to write first.
struct PlannedEntry {
  std::string name;
  std::string source;  // empty when made
  std::string made;
  bool isMade = false;
};

struct PayloadPlan {
  std::vector<Diagnostic> diagnostics;
  std::vector<std::string> notes;  // what the build changes ("setup.dat: LF line ends become CR LF")
  std::vector<PlannedEntry> entries;
  bool HasErrors() const;
};

// files: the payload (from a folder, or files given one by one, named after
// their file names). scriptOnly: a lone setup.dat is checked, no payload.
void PlanPayload(const std::vector<PayloadFile>& files, bool scriptOnly, const CodePage& codePage,
                 PayloadPlan& plan);
