#pragma once
// File-to-file compression and expansion of archive entries through the
// compression kit (archive/Dcl.h). Every entry is written with binary
// literals and a 4096-byte dictionary, so its stream begins with 00 06.
#include "fileio/DiskFile.h"

// The context both operations hand to the kit, which passes it back to every
// callback. Cleared to zero before each operation.
struct StreamEndpoints {
  DiskFile* source;       // file the kit's input is read from
  DiskFile* destination;  // file the kit's output is written to
  bool readFailed;        // filled by DiskFile's Read on every read callback
  bool writeFailed;       // set by the write callback when a write fails; never cleared
};

// The kit's read callback: reads up to *size bytes from the source at its
// current position; returns the count, 0 at the end of the input.
unsigned ReadSource(char* buffer, unsigned* size, void* context);
// The kit's write callback: writes *size bytes to the destination at its
// current position and records a failed write in writeFailed.
void WriteDestination(char* buffer, unsigned* size, void* context);

// Compresses the whole source file into the destination (created or
// truncated). True only when the destination holds the complete stream: both
// files opened, implode succeeded and no read or write failed. With
// showErrors, a failure shows one message box (caption "Install").
bool CompressFile(const char* sourcePath, const char* destinationPath, bool showErrors);

// Expands the stream held in the source file into the destination (created
// or truncated). A source of 4 bytes or fewer (also one that cannot be
// opened) gives an empty destination and true, silently. Otherwise true only
// when the destination holds the complete expanded file. On failure the
// destination keeps what was decoded before it.
bool ExpandFile(const char* sourcePath, const char* destinationPath, bool showErrors);
