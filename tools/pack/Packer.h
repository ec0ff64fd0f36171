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
//
// Memory stays bounded whatever the sizes: the target and each file are
// read and each stream written in blocks; a thread holds at most 1 MB of a
// stream that waits for its turn to be written (then it waits too), and no
// more than two files per thread wait, beside the compressor's 1 MB of work
// memory. Beyond that only the directory grows with the number of files.
//
// Memory stays bounded whatever the sizes: each file is read and each stream
// written in blocks; a thread holds at most two streams of up to 2 MB waiting
// to be written (longer ones go on in a temporary file), with the
// compressor's 1 MB of work memory. Beyond that only the directory grows
// with the number of files.
#include <stddef.h>

#include <functional>
#include <string>
#include <vector>

struct PackSource {
  std::string path;  // the file to read
  std::string name;  // the entry name (backslashes between folders); empty: the file's name
};

// Called as files are compressed and written, in order: how many are done, of how many.
typedef std::function<void(size_t done, size_t total)> PackProgress;

// Adds every source, in order, or none: false with problem (one sentence
// naming the file or the target and saying what was left as it was).
bool PackIntoInstaller(const std::string& target, const std::vector<PackSource>& sources, std::string& problem,
                       const PackProgress& progress = PackProgress());
