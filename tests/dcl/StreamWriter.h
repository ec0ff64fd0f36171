#pragma once
// Test helpers: a bit writer that builds compressed entry streams token by
// token while keeping the bytes they must expand to, and a driver that runs
// explode over a byte vector with recording callbacks.
#include <stdint.h>

#include <string>
#include <vector>

#include "archive/Dcl.h"
#include "archive/DclTables.h"

class StreamWriter {
 public:
  StreamWriter(unsigned literalMode, unsigned sizeCode) : literalMode(literalMode), sizeCode(sizeCode) {
    bytes.push_back(static_cast<uint8_t>(literalMode));
    bytes.push_back(static_cast<uint8_t>(sizeCode));
  }

  // A plain number of count bits, least significant bit first.
  void Bits(unsigned value, unsigned count) {
    for (unsigned bit = 0; bit < count; ++bit) PutBit((value >> bit) & 1);
  }
  // Bits written in sending order, as the format tables show them ("0101").
  void Sent(const char* bits) {
    for (; *bits; ++bits) PutBit(*bits == '1');
  }
  void Code(const DclCode& code) { Bits(code.bits, code.length); }

  void Literal(uint8_t byte) {
    PutBit(0);
    if (literalMode == dclLiteralCoded) {
      Code(dclLiteralCodes[byte]);
    } else {
      Bits(byte, 8);
    }
    expected.push_back(byte);
    MarkToken();
  }
  void Literals(const std::vector<uint8_t>& data) {
    for (uint8_t byte : data) Literal(byte);
  }
  // A copy token; the expected bytes follow the copy rule one byte at a time.
  // A copy reaching back before the first byte adds no expected bytes.
  void Copy(unsigned length, unsigned distance) {
    PutBit(1);
    PutLength(length);
    unsigned low = DclLowDistanceBits(length, sizeCode);
    unsigned value = distance - 1;
    Code(dclDistanceCodes[value >> low]);
    Bits(value & ((1u << low) - 1), low);
    if (distance <= expected.size()) {
      for (unsigned i = 0; i < length; ++i) expected.push_back(expected[expected.size() - distance]);
    }
    MarkToken();
  }
  void End() {
    PutBit(1);
    PutLength(dclEndMarkerLength);
    MarkToken();
  }
  // Records a hand-written token (raw bits) and the bytes it stands for.
  void Expect(const std::vector<uint8_t>& data) {
    expected.insert(expected.end(), data.begin(), data.end());
    MarkToken();
  }

  const std::vector<uint8_t>& Bytes() const { return bytes; }
  const std::vector<uint8_t>& Expected() const { return expected; }
  // Output that a stream cut after byteCount bytes can deliver: the bytes
  // of every token that lies wholly inside the cut.
  size_t ExpectedAfterCut(size_t byteCount) const {
    size_t delivered = 0;
    for (const TokenMark& mark : marks) {
      if (mark.endBit > (byteCount - 2) * 8) break;
      delivered = mark.outputSize;
    }
    return delivered;
  }

 private:
  struct TokenMark {
    size_t endBit;      // bit position after the token, counted from byte 2
    size_t outputSize;  // expected output size after it
  };

  void PutBit(unsigned bit) {
    if (bitCount % 8 == 0) bytes.push_back(0);
    if (bit) bytes.back() |= static_cast<uint8_t>(1u << (bitCount % 8));
    ++bitCount;
  }
  void PutLength(unsigned length) {
    int row = DclLengthRowOf(length);
    Code(dclLengthCodes[row]);
    Bits(length - dclLengthRows[row].base, dclLengthRows[row].extraBits);
  }
  void MarkToken() { marks.push_back({bitCount, expected.size()}); }

  unsigned literalMode;
  unsigned sizeCode;
  std::vector<uint8_t> bytes;
  size_t bitCount = 0;
  std::vector<uint8_t> expected;
  std::vector<TokenMark> marks;
};

// One explode run over a stream held in memory.
struct ExplodeRun {
  unsigned result = 0;
  std::vector<uint8_t> output;
  std::vector<unsigned> requests;    // sizes explode asked of the read callback
  std::vector<unsigned> pieces;      // sizes it handed to the write callback
};

// Runs explode with a work buffer of exactly the size it may use. Each read
// delivers at most `delivery` bytes (a short read that is not the end).
inline ExplodeRun RunExplode(const std::vector<uint8_t>& stream, unsigned delivery = 2048) {
  struct Source {
    const std::vector<uint8_t>* stream;
    size_t offset;
    unsigned delivery;
    ExplodeRun* run;
  };
  ExplodeRun run;
  Source source{&stream, 0, delivery, &run};
  auto read = [](char* buffer, unsigned* size, void* context) -> unsigned {
    Source* s = static_cast<Source*>(context);
    s->run->requests.push_back(*size);
    size_t count = s->stream->size() - s->offset;
    if (count > *size) count = *size;
    if (count > s->delivery) count = s->delivery;
    for (size_t i = 0; i < count; ++i) buffer[i] = static_cast<char>((*s->stream)[s->offset + i]);
    s->offset += count;
    return static_cast<unsigned>(count);
  };
  auto write = [](char* buffer, unsigned* size, void* context) {
    Source* s = static_cast<Source*>(context);
    s->run->pieces.push_back(*size);
    s->run->output.insert(s->run->output.end(), buffer, buffer + *size);
  };
  std::vector<char> work(dclExplodeWorkSize);
  run.result = explode(read, write, work.data(), &source);
  return run;
}

inline std::vector<uint8_t> BytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Reproducible bytes that rarely repeat, for histories a copy can point into.
inline std::vector<uint8_t> NoiseBytes(size_t count, uint32_t seed) {
  std::vector<uint8_t> data(count);
  for (size_t i = 0; i < count; ++i) {
    seed = seed * 1664525u + 1013904223u;
    data[i] = static_cast<uint8_t>(seed >> 24);
  }
  return data;
}
