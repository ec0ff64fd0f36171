// implode: writes the compressed entry stream with the shortest parse the
// fixed code tables allow.
//
// Format notes. Byte 0 is the literal mode (0 binary, 1 coded), byte 1 the
// number of low distance bits (4, 5, 6 for a 1024, 2048, 4096-byte window).
// Then a bit stream filled from the least significant bit of each byte:
//   literal: flag 0, then the byte's 8 bits (binary) or its literal code;
//   copy:    flag 1, length code and extra bits, distance code (symbol 0..63)
//            and the low distance bits (2 for length 2, else the window's).
//   end:     flag 1, length code 0000000, extra bits 11111111 (length 519).
// Copies are 2..518 bytes long and reach back at most the window; a copy of
// length 2 reaches back at most 256 bytes (6-bit symbol, 2 low bits).
//
// Because every code is fixed, the bit cost of each literal and copy is known
// exactly, and the shortest stream is a shortest path over the positions of
// the input: from each position a literal leads one byte on, a copy of length
// L at distance D leads L bytes on. Distance costs never fall as the distance
// grows, so for each length only the nearest distance that reaches it counts.
// The match finder delivers exactly those: per position, the lengths 2..518
// in ascending groups that share their nearest distance.
//
// Memory stays bounded by parsing in blocks: each block is parsed a little
// past the part that is written out, so that the path at the cut is the one a
// parse of the whole input would take; the matches of the positions parsed
// twice are kept, not searched again.
#include "archive/Dcl.h"
#include "archive/DclTables.h"
#include "archive/ImplodeInternal.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

const unsigned minCopyLength = dclMinCopyLength;
const unsigned maxCopyLength = dclMaxCopyLength;
const unsigned maxShortDistance = dclMaxShortCopyDistance;  // farthest reach of a length-2 copy
const unsigned inputBlockSize = 4096;
const unsigned outputPieceSize = 2048;
const unsigned maxWindow = 4096;

// Match finder: binary trees over the window, one per hash of a key made of
// a string's first byte, the length of its run and the byte after the run.
// Nodes live in a ring indexed by position; 0 is "no node" because internal
// positions never fall below treeSlots (which is larger than any window).
const unsigned treeSlots = 8192;
const uint32_t noNode = 0;
const unsigned treeHeads = 65536;
// Internal positions are renumbered downwards before they reach this value.
const uint32_t renumberLimit = 0xE0000000u;

// The parse keeps cost and step of each position in one word: bits of the
// cheapest way to get there (from the block start) above, the length of the
// token that gets there (1 = literal) in the low bits.
const unsigned stepBits = 10;
const uint32_t stepMask = (1u << stepBits) - 1;
const int32_t unreached = 0x7FFFFFFF;

// Code tables in sending order and the exact bit costs derived from them.
struct CodeTables {
  uint16_t literalCode[256];
  uint8_t literalLength[256];                       // bits of a literal token, flag included
  uint8_t rowOfLength[maxCopyLength + 2];
  uint8_t lengthCost[maxCopyLength + 1];            // flag, length code, extra bits
  uint8_t shortDistanceCost[maxShortDistance + 1];  // distance of a length-2 copy
  uint8_t distanceCost[maxWindow + 1];              // distance of a longer copy
  int32_t lengthStep[maxCopyLength + 1];            // lengthCost << stepBits | length
};

void BuildCodeTables(CodeTables& t, bool codedLiterals, unsigned distanceLowBits) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    t.literalCode[byte] = codedLiterals ? dclLiteralCodes[byte].bits : (uint16_t)byte;
    t.literalLength[byte] = (uint8_t)(1 + (codedLiterals ? dclLiteralCodes[byte].length : 8));
  }
  for (unsigned length = 0; length <= maxCopyLength + 1; ++length)
    t.rowOfLength[length] = (uint8_t)DclLengthRowOf(length);
  for (unsigned length = 0; length <= maxCopyLength; ++length) {
    t.lengthCost[length] = (uint8_t)(1 + DclLengthBits(length));
    t.lengthStep[length] = (int32_t)(((uint32_t)t.lengthCost[length] << stepBits) | length);
  }
  t.shortDistanceCost[0] = t.distanceCost[0] = 0;
  for (unsigned d = 1; d <= maxShortDistance; ++d)
    t.shortDistanceCost[d] = (uint8_t)(dclDistanceCodes[(d - 1) >> 2].length + 2);
  for (unsigned d = 1; d <= maxWindow; ++d) {
    unsigned symbol = (d - 1) >> distanceLowBits;
    t.distanceCost[d] = (uint8_t)(symbol < 64 ? dclDistanceCodes[symbol].length + distanceLowBits : 0);
  }
}

// A match as the finder reports it: the longest length reached at one
// distance; all lengths above the previous entry's up to this one have that
// distance as their nearest.
inline uint32_t MatchEntry(unsigned length, unsigned distance) { return length | (uint32_t)distance << stepBits; }
inline unsigned MatchLength(uint32_t entry) { return entry & stepMask; }
inline unsigned MatchDistance(uint32_t entry) { return entry >> stepBits; }

// A run of equal bytes that has ended, kept on its byte's list of runs that
// no newer run outdoes: newer runs are shorter going down the list.
struct EndedRun {
  uint32_t end;     // position after its last byte
  uint32_t length;  // at most 518
  uint32_t older;   // end of the next older run on the list, or noNode
};

// Work memory: carved from one allocation.
struct WorkLayout {
  unsigned block, overlap, span;  // span = block + overlap positions per parse
  unsigned dataCapacity;
  unsigned poolCapacity;
  size_t headsOffset, linksOffset, keysOffset, runsOffset, dataOffset, costOffset, matchStartOffset, poolOffset, total;
};

const size_t workLimit = 1u << 20;

// limit: bytes the layout may take (the state record is counted by the caller).
WorkLayout PlanWork(bool optimal, unsigned block, unsigned overlap, size_t limit) {
  WorkLayout w;
  w.block = block;
  w.overlap = overlap;
  w.span = block + overlap;
  // The window before the block, the parsed span, the lookahead of its last
  // position (the greedy parse may be up to one copy further), and room for
  // one more input block read.
  w.dataCapacity = maxWindow + w.span + 2 * maxCopyLength + inputBlockSize;
  size_t at = 0;
  w.headsOffset = at;
  at += treeHeads * sizeof(uint32_t);
  w.linksOffset = at;
  at += 2 * treeSlots * sizeof(uint32_t);
  w.keysOffset = at;
  at += treeSlots * sizeof(uint32_t);
  w.runsOffset = at;
  at += treeSlots * sizeof(EndedRun);
  w.dataOffset = at;
  at += (w.dataCapacity + 15) & ~15u;
  w.costOffset = at;
  w.matchStartOffset = at;
  w.poolOffset = at;
  w.poolCapacity = 0;
  if (optimal) {
    at += (size_t)(w.span + maxCopyLength + 1) * sizeof(int32_t);
    w.matchStartOffset = at;
    at += (size_t)(w.span + 1) * sizeof(uint32_t);
    w.poolOffset = at;
    size_t left = limit > at ? limit - at : 0;
    w.poolCapacity = (unsigned)(left / sizeof(uint32_t));
    at += (size_t)w.poolCapacity * sizeof(uint32_t);
  } else {
    w.poolCapacity = maxCopyLength + 1;
    at += (size_t)w.poolCapacity * sizeof(uint32_t);
  }
  w.total = at;
  return w;
}

// The compressor's state for one call.
struct Imploder {
  DclReadFunction read;
  DclWriteFunction write;
  void* context;
  unsigned literalMode;
  unsigned distanceLowBits;  // 4, 5 or 6
  unsigned window;           // 1024, 2048 or 4096
  CodeTables tables;
  WorkLayout layout;
  unsigned char* work;

  // Input: data[0] holds internal position dataBase; bytes up to dataEnd are
  // read. Reads go in 4096-byte blocks; blockFill is how far the current one is.
  uint8_t* data;
  uint32_t dataBase;
  uint32_t dataEnd;
  unsigned blockFill;
  bool inputEnded;

  // Match finder.
  uint32_t* heads;  // newest position of each tree (by the hash of its key)
  uint32_t* links;  // per ring slot: smaller child, greater child
  uint32_t* keys;   // per ring slot: the node's key (first byte, run length, byte after the run)
  EndedRun* runs;   // per ring slot of a run's end
  uint32_t newestRun[256];  // per byte: end of its newest listed run, or noNode
  uint32_t runBegin;        // where the run of equal bytes before the next position began
  uint32_t runPosition;     // last position whose run length ahead is known, and that length
  unsigned runLength;

  // Optimal parse of one block starting at blockStart.
  int32_t* cost;          // per position from blockStart: cost << stepBits | step
  uint32_t* matchStart;   // per position from matchesFrom: first pool entry (and one past the last)
  uint32_t* pool;         // match entries
  uint32_t matchesFrom;   // position whose matches start the pool
  uint32_t matchesUntil;  // positions before this one have their matches in the pool

  // Output: bits not yet in a byte, and the piece being filled.
  uint64_t bitBuffer;
  unsigned bitCount;
  unsigned pieceFill;
  uint8_t piece[outputPieceSize];

  ImplodeStats stats;
};

// ---- input ----------------------------------------------------------------

// Pulls one read: the rest of the current 4096-byte block. A read of 0 bytes
// is the end of the input; a short read is followed by another for the rest.
void ReadInput(Imploder& s) {
  unsigned wanted = inputBlockSize - s.blockFill;
  unsigned size = wanted;
  unsigned got = s.read((char*)s.data + (s.dataEnd - s.dataBase), &size, s.context);
  if (got == 0) {
    s.inputEnded = true;
    return;
  }
  if (got > wanted) got = wanted;  // a callback that claims more than asked gets no more room
  s.dataEnd += got;
  s.blockFill = (s.blockFill + got) % inputBlockSize;
}

// Makes the input available up to position end (exclusive) or to its end.
void FillInputTo(Imploder& s, uint32_t end) {
  while (!s.inputEnded && (int32_t)(end - s.dataEnd) > 0) ReadInput(s);
}

// Moves the buffered input down so that it starts one window before from.
void KeepWindowBefore(Imploder& s, uint32_t from) {
  uint32_t keepFrom = from - s.window;
  if ((int32_t)(keepFrom - s.dataBase) <= 0) return;
  memmove(s.data, s.data + (keepFrom - s.dataBase), s.dataEnd - keepFrom);
  s.dataBase = keepFrom;
}

// ---- output ---------------------------------------------------------------

void FlushPiece(Imploder& s) {
  unsigned size = s.pieceFill;
  if (size != 0) s.write((char*)s.piece, &size, s.context);
  s.pieceFill = 0;
}

// Appends count (at most 32) bits, first bit in bit 0 of value.
inline void PutBits(Imploder& s, uint32_t value, unsigned count) {
  s.bitBuffer |= (uint64_t)value << s.bitCount;
  s.bitCount += count;
  while (s.bitCount >= 8) {
    s.piece[s.pieceFill++] = (uint8_t)s.bitBuffer;
    s.bitBuffer >>= 8;
    s.bitCount -= 8;
    if (s.pieceFill == outputPieceSize) FlushPiece(s);
  }
}

void WriteLiteral(Imploder& s, uint8_t byte) {
  unsigned bits = s.tables.literalLength[byte];
  PutBits(s, (uint32_t)s.tables.literalCode[byte] << 1, bits);  // flag 0, then the byte or its code
  s.stats.tokenBits += bits;
  ++s.stats.literals;
}

// Flag 1, the length row's code, then length - base in the row's extra bits.
unsigned WriteLength(Imploder& s, unsigned length) {
  unsigned row = s.tables.rowOfLength[length];
  const DclCode& code = dclLengthCodes[row];
  uint32_t value = 1u | (uint32_t)code.bits << 1 | (uint32_t)(length - dclLengthRows[row].base) << (1 + code.length);
  unsigned bits = 1 + code.length + dclLengthRows[row].extraBits;
  PutBits(s, value, bits);
  return bits;
}

// The distance symbol's code, then the low bits of distance - 1.
void WriteCopy(Imploder& s, unsigned length, unsigned distance) {
  unsigned bits = WriteLength(s, length);
  unsigned lowBits = length == 2 ? 2 : s.distanceLowBits;
  unsigned symbol = (distance - 1) >> lowBits;
  const DclCode& code = dclDistanceCodes[symbol];
  unsigned codeLength = code.length;
  uint32_t low = (distance - 1) & ((1u << lowBits) - 1);
  PutBits(s, code.bits | low << codeLength, codeLength + lowBits);
  s.stats.tokenBits += bits + codeLength + lowBits;
  ++s.stats.copies;
}

// End marker (length 519, no distance), zero bits to the byte boundary, and
// the last piece.
void WriteEnd(Imploder& s) {
  WriteLength(s, maxCopyLength + 1);
  if (s.bitCount != 0) PutBits(s, 0, 8 - s.bitCount);
  FlushPiece(s);
}

// ---- match finder ---------------------------------------------------------

inline uint32_t* NodeLinks(Imploder& s, uint32_t position) { return s.links + 2 * (position & (treeSlots - 1)); }

// Common prefix length of a and b from known on, at most limit.
inline unsigned ExtendMatch(const uint8_t* a, const uint8_t* b, unsigned known, unsigned limit) {
  unsigned n = known;
  while (n + 8 <= limit) {
    uint64_t x, y;
    memcpy(&x, a + n, 8);
    memcpy(&y, b + n, 8);
    uint64_t diff = x ^ y;
    if (diff != 0) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__) || defined(__aarch64__))
      return n + (unsigned)(__builtin_ctzll(diff) >> 3);
#else
      break;
#endif
    }
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// The match finder sees each string as a run of equal bytes (byte c,
// length b), the byte d after it, and the rest. Two strings whose runs
// differ in length share exactly the shorter run; only strings with the same
// (c, b, d) share more. So a string with a run of length a is matched
//   - for lengths up to a, by the nearest earlier run of c at least that long:
//     one byte back when the position is inside a run, otherwise from the
//     list of ended runs of c;
//   - for longer lengths, by the strings with the same key (c, a, d), which
//     sit in a binary tree ordered by key and then by the rest of the string.
// In that tree newer nodes sit above older ones, so the search path meets
// the nearest node of every common-prefix length first, and everything below
// a node beyond the window is older still. A node equal to the new one over
// the whole length limit is replaced by it: the new node is nearer and
// matches every later string at least as far. Run-based keys keep long runs
// from stringing the tree out into chains that every search walks.

// Length of the run of equal bytes that starts at position (at most limit),
// taken over from the previous position where the run continues.
unsigned RunLengthAt(Imploder& s, uint32_t position, const uint8_t* current, unsigned limit) {
  unsigned length = 1;
  if (s.runPosition + 1 == position && s.runLength > 1) length = s.runLength - 1;
  if (length > limit) length = limit;
  while (length < limit && current[length] == current[0]) ++length;
  s.runPosition = position;
  s.runLength = length;
  return length;
}

// Puts the run of byte c that ended at end on its byte's list; runs that are
// older and no longer leave the list, since the new run is nearer for every
// length they offer.
void ListEndedRun(Imploder& s, uint8_t c, uint32_t end, uint32_t length) {
  if (length < minCopyLength) return;
  if (length > maxCopyLength) length = maxCopyLength;
  uint32_t older = s.newestRun[c];
  while (older != noNode) {
    const EndedRun& r = s.runs[older & (treeSlots - 1)];
    if (r.end != older || r.length > length) break;
    older = r.older;
  }
  EndedRun& r = s.runs[end & (treeSlots - 1)];
  r.end = end;
  r.length = length;
  r.older = older;
  s.newestRun[c] = end;
}

// Lengths 2..run at their nearest distances from the ended runs of c, for a
// position that starts a run (its byte differs from the one before it).
unsigned MatchEndedRuns(Imploder& s, uint32_t position, uint8_t c, unsigned run, uint32_t* out) {
  unsigned count = 0, reached = minCopyLength - 1;
  uint32_t end = s.newestRun[c];
  while (end != noNode && reached < run) {
    const EndedRun& r = s.runs[end & (treeSlots - 1)];
    if (r.end != end) break;  // the slot was reused: that run is far beyond the window
    unsigned longest = r.length < run ? r.length : run;
    for (unsigned length = reached + 1; length <= longest; ++length) {
      uint32_t distance = position - end + length;  // its last `length` bytes
      if (distance > s.window) return count;
      out[count++] = MatchEntry(length, distance);
    }
    if (longest > reached) reached = longest;
    end = r.older;
  }
  return count;
}

inline uint32_t TreeKey(uint8_t c, unsigned run, uint8_t after) {
  return (uint32_t)c << 20 | (uint32_t)run << 8 | after;
}

inline unsigned TreeOfKey(uint32_t key) { return (key * 2654435761u) >> 16; }

// Inserts position into the tree of its key and reports the lengths beyond
// its run (run + 1 and more), each at its nearest distance.
unsigned MatchTree(Imploder& s, uint32_t position, const uint8_t* current, unsigned run, unsigned limit,
                   uint32_t* out) {
  uint32_t key = TreeKey(current[0], run, current[run]);
  unsigned tree = TreeOfKey(key);
  uint32_t node = s.heads[tree];
  s.heads[tree] = position;
  s.keys[position & (treeSlots - 1)] = key;
  uint32_t* smallerLink = NodeLinks(s, position);
  uint32_t* greaterLink = smallerLink + 1;
  // Bytes of the rest (after the key) shared with the nearest smaller and
  // greater node on the path; -1 while such a node has another key.
  int smallerLength = -1, greaterLength = -1;
  const unsigned restLimit = limit - run - 1;
  const uint8_t* rest = current + run + 1;
  unsigned count = 0, best = run;
  for (;;) {
    uint32_t distance = position - node;
    if (distance > s.window) {
      *smallerLink = *greaterLink = noNode;
      break;
    }
    uint32_t* nodeLinks = NodeLinks(s, node);
    uint32_t nodeKey = s.keys[node & (treeSlots - 1)];
    bool nodeSmaller;
    int length = -1;
    if (nodeKey != key) {
      nodeSmaller = nodeKey < key;
    } else {
      int bound = smallerLength < greaterLength ? smallerLength : greaterLength;
      unsigned known = bound > 0 ? (unsigned)bound : 0;
      const uint8_t* candidate = rest - distance;
      unsigned shared = known < restLimit ? ExtendMatch(candidate, rest, known, restLimit) : restLimit;
      if (run + 1 + shared > best) {
        best = run + 1 + shared;
        out[count++] = MatchEntry(best, distance);
      }
      if (shared == restLimit) {
        *smallerLink = nodeLinks[0];
        *greaterLink = nodeLinks[1];
        break;
      }
      nodeSmaller = candidate[shared] < rest[shared];
      length = (int)shared;
    }
    if (nodeSmaller) {
      *smallerLink = node;
      smallerLink = nodeLinks + 1;
      node = *smallerLink;
      smallerLength = length;
    } else {
      *greaterLink = node;
      greaterLink = nodeLinks;
      node = *greaterLink;
      greaterLength = length;
    }
  }
  return count;
}

// Reports, in order of growing length, each longest length reached at its
// nearest distance, and adds position to the finder. Positions are given in
// order, each once; requires the input up to position + 518 or to its end.
unsigned FindMatches(Imploder& s, uint32_t position, uint32_t* out) {
  const uint8_t* current = s.data + (position - s.dataBase);
  // A run of equal bytes ends where this position's byte differs.
  if (position != s.runBegin && current[-1] != current[0]) {
    ListEndedRun(s, current[-1], position, position - s.runBegin);
    s.runBegin = position;
  }
  unsigned available = s.dataEnd - position;
  unsigned limit = available < maxCopyLength ? available : maxCopyLength;
  if (limit < minCopyLength) return 0;
  unsigned run = RunLengthAt(s, position, current, limit);
  unsigned count = 0;
  if (run >= minCopyLength) {
    if (position != s.runBegin)
      out[count++] = MatchEntry(run, 1);
    else
      count = MatchEndedRuns(s, position, current[0], run, out);
  }
  // A run that fills the whole limit has no byte after it; no later string
  // needs it in a tree (the run lists serve it).
  if (run < limit) count += MatchTree(s, position, current, run, limit, out + count);
  return count;
}

// Moves all internal positions down by a multiple of the ring size when they
// approach the top of their range; nodes older than the window are dropped.
void RenumberPositions(Imploder& s, uint32_t& from) {
  if (from < renumberLimit) return;
  uint32_t shift = ((from - 2 * treeSlots) / treeSlots) * treeSlots;
  for (unsigned i = 0; i < treeHeads; ++i) s.heads[i] = s.heads[i] > shift ? s.heads[i] - shift : noNode;
  for (unsigned i = 0; i < 2 * treeSlots; ++i) s.links[i] = s.links[i] > shift ? s.links[i] - shift : noNode;
  s.dataBase -= shift;
  s.dataEnd -= shift;
  s.matchesFrom -= shift;
  s.matchesUntil -= shift;
  for (unsigned i = 0; i < treeSlots; ++i) {
    EndedRun& r = s.runs[i];
    r.end = r.end > shift ? r.end - shift : noNode;
    r.older = r.older > shift ? r.older - shift : noNode;
  }
  for (unsigned i = 0; i < 256; ++i) s.newestRun[i] = s.newestRun[i] > shift ? s.newestRun[i] - shift : noNode;
  s.runBegin -= shift;
  s.runPosition = s.runPosition > shift ? s.runPosition - shift : noNode;
  from -= shift;
  ++s.stats.renumberings;
}

// ---- optimal parse --------------------------------------------------------

// Drops the matches of positions before blockStart from the pool and makes
// the kept ones start it.
void KeepMatchesFrom(Imploder& s, uint32_t blockStart) {
  unsigned skip = blockStart - s.matchesFrom;
  unsigned kept = s.matchesUntil - blockStart;
  uint32_t first = s.matchStart[skip];
  memmove(s.pool, s.pool + first, (s.matchStart[skip + kept] - first) * sizeof(uint32_t));
  for (unsigned i = 0; i <= kept; ++i) s.matchStart[i] = s.matchStart[skip + i] - first;
  s.matchesFrom = blockStart;
}

// From position (index j of the block), offers a literal to j + 1 and every
// copy length at its nearest distance to j + length.
inline void RelaxFrom(Imploder& s, unsigned j, uint32_t position) {
  int32_t* reach = s.cost + j;
  uint32_t here = (uint32_t)reach[0] >> stepBits;
  uint8_t byte = s.data[position - s.dataBase];
  int32_t literal = (int32_t)(((here + s.tables.literalLength[byte]) << stepBits) | 1);
  if (literal < reach[1]) reach[1] = literal;
  const uint32_t* entry = s.pool + s.matchStart[j];
  const uint32_t* entryEnd = s.pool + s.matchStart[j + 1];
  unsigned from = minCopyLength;
  for (; entry < entryEnd; ++entry) {
    unsigned length = MatchLength(*entry), distance = MatchDistance(*entry);
    if (from == minCopyLength) {
      if (distance <= maxShortDistance) {
        int32_t v = (int32_t)((here + s.tables.shortDistanceCost[distance]) << stepBits) + s.tables.lengthStep[2];
        if (v < reach[2]) reach[2] = v;
      }
      from = minCopyLength + 1;
    }
    int32_t add = (int32_t)((here + s.tables.distanceCost[distance]) << stepBits);
    const int32_t* step = s.tables.lengthStep;
    for (unsigned l = from; l <= length; ++l) {
      int32_t v = add + step[l];
      reach[l] = v < reach[l] ? v : reach[l];
    }
    from = length + 1;
  }
}

// Nearest distance of a copy of the given length from the block's index j.
unsigned DistanceFor(Imploder& s, unsigned j, unsigned length) {
  const uint32_t* entry = s.pool + s.matchStart[j];
  while (MatchLength(*entry) < length) ++entry;
  return MatchDistance(*entry);
}

// Walks the cheapest path back from the block's index last and turns each
// position's step into the step taken from it.
void ReversePath(Imploder& s, unsigned last) {
  unsigned j = last;
  unsigned step = (uint32_t)s.cost[j] & stepMask;
  while (j > 0) {
    unsigned previous = j - step;
    unsigned previousStep = (uint32_t)s.cost[previous] & stepMask;
    s.cost[previous] = (int32_t)(((uint32_t)s.cost[previous] & ~stepMask) | step);
    j = previous;
    step = previousStep;
  }
}

// Writes the path's tokens from the block start until the first token
// boundary at or past index until; returns that boundary.
unsigned WritePath(Imploder& s, uint32_t blockStart, unsigned until) {
  unsigned j = 0;
  while (j < until) {
    unsigned step = (uint32_t)s.cost[j] & stepMask;
    if (step == 1)
      WriteLiteral(s, s.data[blockStart + j - s.dataBase]);
    else
      WriteCopy(s, step, DistanceFor(s, j, step));
    j += step;
  }
  return j;
}

// On x86-64 Linux the parse also exists built for AVX2, picked at load time
// when the processor has it: inside long runs of equal bytes nearly all the
// time goes to the per-length minimum of RelaxFrom, which then takes eight
// lengths per instruction. Integer work only, so the stream is the same.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__)
#define TARVO_WIDE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TARVO_WIDE_VECTOR_CLONES
#endif

// Parses from blockStart as far as the block span, the match pool or the
// input allow; returns the index one past the last parsed position.
TARVO_WIDE_VECTOR_CLONES unsigned ParseBlock(Imploder& s, uint32_t blockStart) {
  for (unsigned j = 0; j <= s.layout.span + maxCopyLength; ++j) s.cost[j] = unreached;
  s.cost[0] = 0;
  unsigned j = 0;
  for (; j < s.layout.span; ++j) {
    uint32_t position = blockStart + j;
    if (position == s.matchesUntil) {
      FillInputTo(s, position + maxCopyLength);
      if (s.inputEnded && position == s.dataEnd) break;
      if (s.layout.poolCapacity - s.matchStart[j] < maxCopyLength) break;
      unsigned found = FindMatches(s, position, s.pool + s.matchStart[j]);
      s.matchStart[j + 1] = s.matchStart[j] + found;
      s.matchesUntil = position + 1;
    }
    RelaxFrom(s, j, position);
  }
  return j;
}

void ImplodeOptimal(Imploder& s, uint32_t start) {
  uint32_t blockStart = start;
  s.matchesFrom = s.matchesUntil = blockStart;
  s.matchStart[0] = 0;
  for (;;) {
    RenumberPositions(s, blockStart);
    KeepWindowBefore(s, blockStart);
    KeepMatchesFrom(s, blockStart);
    unsigned parsed = ParseBlock(s, blockStart);
    bool last = s.inputEnded && blockStart + parsed == s.dataEnd;
    if (parsed == 0) break;  // only when the input is used up
    ReversePath(s, parsed);
    // Write the block's share and leave the overlap to the next block, which
    // parses it again with what follows.
    unsigned until = parsed;
    if (!last) until = parsed > s.layout.overlap ? parsed - s.layout.overlap : (parsed + 1) / 2;
    blockStart += WritePath(s, blockStart, until);
    if (last) break;
  }
}

// ---- greedy parse ---------------------------------------------------------

// Cheaper to send the copy than its bytes as literals?
bool CopyPays(Imploder& s, uint32_t position, unsigned length, unsigned distance) {
  if (length == 2 && distance > maxShortDistance) return false;
  unsigned copyBits = s.tables.lengthCost[length] +
                      (length == 2 ? s.tables.shortDistanceCost[distance] : s.tables.distanceCost[distance]);
  unsigned literalBits = 0;
  const uint8_t* bytes = s.data + (position - s.dataBase);
  for (unsigned i = 0; i < length; ++i) literalBits += s.tables.literalLength[bytes[i]];
  return copyBits < literalBits;
}

void ImplodeGreedy(Imploder& s, uint32_t start) {
  uint32_t position = start;
  uint32_t* found = s.pool;
  for (;;) {
    if (position - s.dataBase >= s.window + s.layout.span) {
      RenumberPositions(s, position);
      KeepWindowBefore(s, position);
    }
    FillInputTo(s, position + maxCopyLength);
    if (s.inputEnded && position == s.dataEnd) break;
    unsigned count = FindMatches(s, position, found);
    unsigned length = 0, distance = 0;
    if (count != 0) {
      length = MatchLength(found[count - 1]);
      distance = MatchDistance(found[count - 1]);
    }
    if (length >= minCopyLength && CopyPays(s, position, length, distance)) {
      WriteCopy(s, length, distance);
      for (unsigned i = 1; i < length; ++i) {
        FillInputTo(s, position + i + maxCopyLength);
        FindMatches(s, position + i, found);
      }
      position += length;
    } else {
      WriteLiteral(s, s.data[position - s.dataBase]);
      ++position;
    }
  }
}

unsigned LowBitsOfWindow(unsigned dictionarySize) {
  switch (dictionarySize) {
    case 1024: return 4;
    case 2048: return 5;
    case 4096: return 6;
  }
  return 0;
}

}  // namespace

unsigned ImplodeWith(DclReadFunction read, DclWriteFunction write, void* context, unsigned literalMode,
                     unsigned dictionarySize, const ImplodeOptions* options, ImplodeStats* stats) {
  unsigned lowBits = LowBitsOfWindow(dictionarySize);
  if (lowBits == 0) return dclBadDictionarySize;
  if (literalMode != dclLiteralBinary && literalMode != dclLiteralCoded) return dclBadLiteralMode;

  ImplodeOptions chosen = {implodeOptimal, 0, 0, 0};
  if (options) chosen = *options;
  bool optimal = chosen.parse == implodeOptimal;
  unsigned block = chosen.blockPositions ? chosen.blockPositions : (unsigned)implodeDefaultBlock;
  unsigned overlap = chosen.overlapPositions ? chosen.overlapPositions : (unsigned)implodeDefaultOverlap;
  if (block > 65536) block = 65536;
  if (overlap > 16384) overlap = 16384;
  uint32_t start = chosen.firstPosition >= treeSlots ? chosen.firstPosition : treeSlots;
  if (start > renumberLimit) start = renumberLimit;

  Imploder* s = (Imploder*)malloc(sizeof(Imploder));
  if (!s) return dclOutOfMemory;
  memset(s, 0, sizeof(Imploder));
  s->layout = PlanWork(optimal, block, overlap, workLimit - sizeof(Imploder));
  // A geometry whose pool cannot hold the matches of a few positions does not fit the work limit.
  if (optimal && s->layout.poolCapacity < 8 * maxCopyLength) {
    free(s);
    return dclOutOfMemory;
  }
  s->work = (unsigned char*)malloc(s->layout.total);
  if (!s->work) {
    free(s);
    return dclOutOfMemory;
  }
  s->read = read;
  s->write = write;
  s->context = context;
  s->literalMode = literalMode;
  s->distanceLowBits = lowBits;
  s->window = dictionarySize;
  BuildCodeTables(s->tables, literalMode == dclLiteralCoded, lowBits);
  s->heads = (uint32_t*)(s->work + s->layout.headsOffset);
  s->links = (uint32_t*)(s->work + s->layout.linksOffset);
  s->keys = (uint32_t*)(s->work + s->layout.keysOffset);
  s->runs = (EndedRun*)(s->work + s->layout.runsOffset);
  s->data = s->work + s->layout.dataOffset;
  s->cost = (int32_t*)(s->work + s->layout.costOffset);
  s->matchStart = (uint32_t*)(s->work + s->layout.matchStartOffset);
  s->pool = (uint32_t*)(s->work + s->layout.poolOffset);
  memset(s->heads, 0, treeHeads * sizeof(uint32_t));
  memset(s->links, 0, 2 * treeSlots * sizeof(uint32_t));
  memset(s->keys, 0, treeSlots * sizeof(uint32_t));
  memset(s->runs, 0, treeSlots * sizeof(EndedRun));
  s->runBegin = start;
  s->dataBase = s->dataEnd = start;
  s->stats.workBytes = (unsigned)(s->layout.total + sizeof(Imploder));

  PutBits(*s, literalMode, 8);
  PutBits(*s, lowBits, 8);
  if (optimal)
    ImplodeOptimal(*s, start);
  else
    ImplodeGreedy(*s, start);
  WriteEnd(*s);

  if (stats) *stats = s->stats;
  free(s->work);
  free(s);
  return dclSuccess;
}

unsigned implode(DclReadFunction read, DclWriteFunction write, char* workBuffer, void* context,
                 unsigned* literalMode, unsigned* dictionarySize) {
  // The caller's work buffer is too small for the optimal parse; the
  // compressor allocates its own bounded work memory instead.
  (void)workBuffer;
  return ImplodeWith(read, write, context, *literalMode, *dictionarySize, 0, 0);
}
