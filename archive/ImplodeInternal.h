#pragma once
// Internal entry of the compressor for tests and the benchmark: the same
// implode with a choice of parse, a tunable block size and a record of what
// was written. The product calls implode() of archive/Dcl.h, which is
// ImplodeWith() with the default options (optimal parse).
#include "archive/Dcl.h"

enum ImplodeParse {
  implodeOptimal = 0,  // shortest stream the fixed code tables allow (per block)
  implodeGreedy = 1    // longest match at every position, for comparison only
};

struct ImplodeOptions {
  ImplodeParse parse;
  // Positions committed per optimal-parse block and the positions parsed past
  // them so that the path near the block end is already settled; 0 = default.
  unsigned blockPositions;
  unsigned overlapPositions;
  // Internal position of the first input byte; 0 = default. Tests start high
  // to drive the position renumbering that keeps long inputs in range.
  unsigned firstPosition;
};

struct ImplodeStats {
  unsigned long long tokenBits;  // bits of all literal and copy tokens (no header, end marker, padding)
  unsigned long long literals;
  unsigned long long copies;
  unsigned long long renumberings;  // times the internal positions were moved down
  unsigned workBytes;               // size of the work memory allocated
};

// Default block geometry of the optimal parse.
enum { implodeDefaultBlock = 16384, implodeDefaultOverlap = 2048 };

// options may be null (defaults); stats may be null.
unsigned ImplodeWith(DclReadFunction read, DclWriteFunction write, void* context, unsigned literalMode,
                     unsigned dictionarySize, const ImplodeOptions* options, ImplodeStats* stats);
