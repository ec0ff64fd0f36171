#pragma once
// The compression kit: implode and explode of the compressed entry stream.
// Platform-free (no Windows header): all input and output goes through the
// caller's callbacks, which receive the caller's context pointer back.
//
// Stream layout: byte 0 literal mode (0 binary, 1 coded), byte 1 dictionary
// size code (4, 5, 6 = 1024, 2048, 4096-byte window), then a bit stream read
// from the least significant bit of each byte: tokens of one flag bit (0
// literal, 1 copy), copies as length code + extra bits + distance code + low
// distance bits, ended by the copy of length 519 (no distance follows).
//
// Results (both operations):
//   0  success (explode: end marker reached)
//   1  dictionary size not 1024/2048/4096 (implode) or size code not 4..6 (explode)
//   2  literal mode not 0 or 1
//   3  explode: the first read returned 4 bytes or fewer
//   4  explode: the input ended before the end marker
//   5  explode: a copy reaches back before the first output byte (damaged stream)
//   6  implode: its work memory could not be allocated

// Read callback: fill buffer with at most *size bytes and return how many were
// stored; 0 means end of input. Must not change *size.
typedef unsigned (*DclReadFunction)(char* buffer, unsigned* size, void* context);
// Write callback: take *size bytes from buffer.
typedef void (*DclWriteFunction)(char* buffer, unsigned* size, void* context);

enum DclResult {
  dclSuccess = 0,
  dclBadDictionarySize = 1,
  dclBadLiteralMode = 2,
  dclInputTooShort = 3,
  dclInputEnded = 4,
  dclDistanceTooFar = 5,
  dclOutOfMemory = 6
};

enum {
  dclLiteralBinary = 0,
  dclLiteralCoded = 1,
  // The work buffer both operations are handed by their callers.
  dclWorkBufferSize = 36312,
  // The part of the work buffer that explode uses.
  dclExplodeWorkSize = 12596
};

// Compresses everything the read callback delivers (pulled in 4096-byte
// blocks) and hands the stream on in 2048-byte pieces, the last one shorter.
// *literalMode is dclLiteralBinary or dclLiteralCoded; *dictionarySize is 1024,
// 2048 or 4096. The stream is as small as the format allows (optimal parse).
unsigned implode(DclReadFunction read, DclWriteFunction write, char* workBuffer, void* context,
                 unsigned* literalMode, unsigned* dictionarySize);

// Expands one stream, pulling input in 2048-byte requests and handing output
// on in 4096-byte pieces and then the remainder; what was decoded before an
// error is still written out. Bytes after the end marker are never used.
unsigned explode(DclReadFunction read, DclWriteFunction write, char* workBuffer, void* context);
