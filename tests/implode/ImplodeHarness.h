#pragma once
// Memory-backed callbacks around implode/explode and a reader that lists the
// tokens of a stream with their exact bit costs, for the compressor's tests
// and its round-trip fuzzer.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "archive/Dcl.h"
#include "archive/DclTables.h"
#include "archive/ImplodeInternal.h"

using Bytes = std::vector<uint8_t>;

// Input handed out in at most `delivery` bytes per read; every request and
// every written piece is recorded.
struct MemoryRun {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t offset = 0;
  size_t delivery = 1u << 30;
  unsigned readsAfterEnd = 0;
  bool ended = false;
  std::vector<unsigned> requests;
  std::vector<unsigned> pieces;
  Bytes output;
};

inline unsigned MemoryRead(char* buffer, unsigned* size, void* context) {
  MemoryRun* run = static_cast<MemoryRun*>(context);
  run->requests.push_back(*size);
  if (run->ended) ++run->readsAfterEnd;
  size_t count = run->size - run->offset;
  if (count > *size) count = *size;
  if (count > run->delivery) count = run->delivery;
  if (count) memcpy(buffer, run->data + run->offset, count);
  run->offset += count;
  if (count == 0) run->ended = true;
  return static_cast<unsigned>(count);
}

inline void MemoryWrite(char* buffer, unsigned* size, void* context) {
  MemoryRun* run = static_cast<MemoryRun*>(context);
  run->pieces.push_back(*size);
  run->output.insert(run->output.end(), buffer, buffer + *size);
}

struct ImplodeRun {
  unsigned result = 0;
  MemoryRun run;
  ImplodeStats stats{};
  const Bytes& stream() const { return run.output; }
};

inline ImplodeRun RunImplode(const Bytes& input, unsigned literalMode, unsigned dictionarySize,
                             const ImplodeOptions* options = nullptr, size_t delivery = 1u << 30) {
  ImplodeRun r;
  r.run.data = input.data();
  r.run.size = input.size();
  r.run.delivery = delivery;
  r.result = ImplodeWith(MemoryRead, MemoryWrite, &r.run, literalMode, dictionarySize, options, &r.stats);
  return r;
}

// The product entry, as CompressFile calls it.
inline ImplodeRun RunProductImplode(const Bytes& input, unsigned literalMode, unsigned dictionarySize) {
  ImplodeRun r;
  r.run.data = input.data();
  r.run.size = input.size();
  std::vector<char> work(dclWorkBufferSize);
  r.result = implode(MemoryRead, MemoryWrite, work.data(), &r.run, &literalMode, &dictionarySize);
  return r;
}

struct ExplodeResult {
  unsigned result;
  Bytes output;
};

inline ExplodeResult RunExplode(const Bytes& stream) {
  MemoryRun run;
  run.data = stream.data();
  run.size = stream.size();
  std::vector<char> work(dclWorkBufferSize);
  unsigned result = explode(MemoryRead, MemoryWrite, work.data(), &run);
  return {result, run.output};
}

// One token of a stream: a literal, a copy, or the end marker.
struct Token {
  bool copy;
  unsigned length;    // 1 for a literal
  unsigned distance;  // copies only
  uint8_t literal;
  unsigned bits;
};

// Reads the tokens of a stream written by implode, bit by bit with the code
// tables, without expanding anything. ok is false when the stream breaks the
// format (unknown code, missing end marker, bits after it other than zero
// padding, or bytes after the end).
struct TokenList {
  bool ok = false;
  unsigned literalMode = 0, lowBits = 0;
  std::vector<Token> tokens;  // without the end marker
  unsigned long long tokenBits = 0;
};

class TokenReader {
 public:
  explicit TokenReader(const Bytes& stream) : stream_(stream) {}

  TokenList Read() {
    TokenList list;
    if (stream_.size() < 2) return list;
    list.literalMode = stream_[0];
    list.lowBits = stream_[1];
    if (list.literalMode > 1 || list.lowBits < 4 || list.lowBits > 6) return list;
    bit_ = 16;
    for (;;) {
      size_t start = bit_;
      int flag = Bit();
      if (flag < 0) return list;
      Token t{};
      if (flag == 0) {
        int value = list.literalMode ? Code(dclLiteralCodes.code, dclLiteralCount) : Plain(8);
        if (value < 0) return list;
        t.length = 1;
        t.literal = static_cast<uint8_t>(value);
      } else {
        int row = Code(dclLengthCodes.code, dclLengthRowCount);
        if (row < 0) return list;
        int extra = Plain(dclLengthRows[row].extraBits);
        if (extra < 0) return list;
        t.copy = true;
        t.length = dclLengthRows[row].base + extra;
        if (t.length == dclEndMarkerLength) break;
        int symbol = Code(dclDistanceCodes.code, dclDistanceSymbolCount);
        unsigned low = t.length == 2 ? 2 : list.lowBits;
        int lowValue = Plain(low);
        if (symbol < 0 || lowValue < 0) return list;
        t.distance = (static_cast<unsigned>(symbol) << low) + lowValue + 1;
      }
      t.bits = static_cast<unsigned>(bit_ - start);
      list.tokenBits += t.bits;
      list.tokens.push_back(t);
    }
    // Zero padding to the byte boundary, and nothing after that byte.
    while (bit_ % 8) {
      if (Bit() != 0) return list;
    }
    list.ok = bit_ / 8 == stream_.size();
    return list;
  }

 private:
  int Bit() {
    if (bit_ / 8 >= stream_.size()) return -1;
    int b = (stream_[bit_ / 8] >> (bit_ % 8)) & 1;
    ++bit_;
    return b;
  }
  int Plain(unsigned count) {
    int value = 0;
    for (unsigned i = 0; i < count; ++i) {
      int b = Bit();
      if (b < 0) return -1;
      value |= b << i;
    }
    return value;
  }
  // Prefix code: gather bits until they equal the code of some symbol.
  int Code(const DclCode* codes, int count) {
    unsigned bits = 0;
    for (unsigned length = 1; length <= 16; ++length) {
      int b = Bit();
      if (b < 0) return -1;
      bits |= static_cast<unsigned>(b) << (length - 1);
      for (int symbol = 0; symbol < count; ++symbol) {
        if (codes[symbol].length == length && codes[symbol].bits == bits) return symbol;
      }
    }
    return -1;
  }

  const Bytes& stream_;
  size_t bit_ = 0;
};
