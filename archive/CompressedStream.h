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
  unsigned long long bytesRead;  // bytes the read callback delivered
};

// The kit's read callback: reads up to *size bytes from the source at its
// current position; returns the count, 0 at the end of the input.
unsigned ReadSource(char* buffer, unsigned* size, void* context);
// The kit's write callback: writes *size bytes to the destination at its
// current position and records a failed write in writeFailed.
void WriteDestination(char* buffer, unsigned* size, void* context);

// Compresses the whole source file into the destination (created or
// truncated). True only when the destination holds the complete stream: both
// files opened, implode succeeded, no write failed and exactly as many bytes
// were read as the source held when it was opened (a read error part way
// ends the input early, which the kit cannot tell from its end). With
// showErrors, a failure shows one message box (caption "Install").
bool CompressFile(const char* sourcePath, const char* destinationPath, bool showErrors);

// Expands the stream held in the source file into the destination (created
// or truncated). A source of 4 bytes or fewer is the stream of an empty file
// only when it is exactly that stream's encoding (an empty destination and
// true, silently); any other that short, or one that cannot be opened, is a
// damaged stream (false, the read form). Otherwise true only
// when the destination holds the complete expanded file. On failure the
// destination keeps what was decoded before it.
bool ExpandFile(const char* sourcePath, const char* destinationPath, bool showErrors);
