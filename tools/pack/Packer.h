#pragma once
// The one packer of the build machine: appends files to a copy of
// TarvoSetup.exe, writing byte for byte what one pack-mode run per file, in
// the same order, would write.
//
// The target must exist and must not be signed. The new file is written
// beside it and replaces it in one step, so a failure or a kill leaves the
// target as it was; what a killed run left beside the target the next run
// removes. The packer is the target's only writer: it holds a lock on the
// target from before it reads it until the new file has replaced it, and a
// second packer meanwhile is refused at once.
#include <stddef.h>

#include <functional>
#include <string>
#include <vector>

struct PackSource {
  std::string path;  // the file to read
  std::string name;  // the entry name (backslashes between folders); empty: the file's name
};

// Called as files are compressed: how many are done, of how many.
typedef std::function<void(size_t done, size_t total)> PackProgress;

// Adds every source, in order, or none: false with problem (one sentence
// naming the file or the target and saying what was left as it was).
bool PackIntoInstaller(const std::string& target, const std::vector<PackSource>& sources, std::string& problem,
                       const PackProgress& progress = PackProgress());
