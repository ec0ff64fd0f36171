#pragma once
// Test helpers: a writer for hand-made JPEG streams (segments and Huffman
// coded entropy data), and a decode that turns the decoder's fatal errors into
// a result the test can look at. Native test builds have exceptions, so the
// error handler throws and the decoder's state is then released.
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "jpeg/JpegDecoder.h"
#include "jpeg/JpegError.h"

struct JpegFailure {
  std::string message;
};

inline void ThrowJpegFailure(const char* message) { throw JpegFailure{message}; }

// Installs the throwing handler for the life of the object.
struct CatchJpegErrors {
  CatchJpegErrors() { SetJpegErrorHandler(ThrowJpegFailure); }
  ~CatchJpegErrors() { SetJpegErrorHandler(nullptr); }
};

struct DecodeResult {
  uint32_t headerSize = 0;
  bool decoded = false;
  std::string error;  // empty when the decoder did not fail
  int32_t width = 0, height = 0;
  std::vector<uint8_t> bgr;
};

inline DecodeResult DecodeJpeg(const std::vector<uint8_t>& jpeg) {
  CatchJpegErrors catcher;
  DecodeResult result;
  JpegDecoder decoder;
  try {
    result.headerSize = decoder.ReadHeader(jpeg.data(), static_cast<int32_t>(jpeg.size()));
    result.decoded = decoder.Decode(nullptr);
    result.width = decoder.Width();
    result.height = decoder.Height();
    if (result.decoded)
      result.bgr.assign(decoder.Pixels(), decoder.Pixels() + static_cast<size_t>(result.width) * result.height * 3);
  } catch (const JpegFailure& failure) {
    result.error = failure.message;
  }
  decoder.Release();
  return result;
}

// Huffman coded bits, most significant first; a 0xFF byte gets its stuffed
// 0x00, and the last byte is filled with 1 bits.
class BitWriter {
 public:
  void Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      current = static_cast<uint8_t>((current << 1) | ((value >> i) & 1));
      if (++count == 8) Emit();
    }
  }
  std::vector<uint8_t> Finish() {
    while (count != 0) Put(1, 1);
    return out;
  }
  void Restart(int n, int fillBytes = 0) {  // fill the byte, fill bytes FF, then RSTn
    while (count != 0) Put(1, 1);
    out.insert(out.end(), static_cast<size_t>(fillBytes), 0xFF);
    out.push_back(0xFF);
    out.push_back(static_cast<uint8_t>(0xD0 + n));
  }

 private:
  void Emit() {
    out.push_back(current);
    if (current == 0xFF) out.push_back(0x00);
    current = 0;
    count = 0;
  }
  std::vector<uint8_t> out;
  uint8_t current = 0;
  int count = 0;
};

struct FrameComponent {
  uint8_t id, factors, quantTable;
};

// A JPEG stream put together segment by segment.
class JpegWriter {
 public:
  JpegWriter& Raw(const std::vector<uint8_t>& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
  JpegWriter& Marker(uint8_t code) { return Raw({0xFF, code}); }
  JpegWriter& Segment(uint8_t code, const std::vector<uint8_t>& payload) {
    size_t length = payload.size() + 2;
    Raw({0xFF, code, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    return Raw(payload);
  }
  JpegWriter& Soi() { return Marker(0xD8); }
  JpegWriter& Eoi() { return Marker(0xD9); }
  JpegWriter& Frame(int width, int height, const std::vector<FrameComponent>& components, uint8_t code = 0xC0,
                    uint8_t precision = 8) {
    std::vector<uint8_t> p = {precision, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
                              static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width),
                              static_cast<uint8_t>(components.size())};
    for (const FrameComponent& c : components) p.insert(p.end(), {c.id, c.factors, c.quantTable});
    return Segment(code, p);
  }
  // Scan entries: (selector, tables byte) pairs.
  JpegWriter& Scan(const std::vector<std::pair<uint8_t, uint8_t>>& entries) {
    std::vector<uint8_t> p = {static_cast<uint8_t>(entries.size())};
    for (const auto& e : entries) p.insert(p.end(), {e.first, e.second});
    p.insert(p.end(), {0, 63, 0});
    return Segment(0xDA, p);
  }
  JpegWriter& Restart(int interval) {
    return Segment(0xDD, {static_cast<uint8_t>(interval >> 8), static_cast<uint8_t>(interval)});
  }
  std::vector<uint8_t> bytes;
};

// DHT payload of one table: class/id byte, 16 counts, the symbols.
inline std::vector<uint8_t> HuffmanTablePayload(int tableClass, int id, const std::vector<int>& counts,
                                                const std::vector<uint8_t>& symbols) {
  std::vector<uint8_t> p = {static_cast<uint8_t>(tableClass << 4 | id)};
  for (int n = 0; n < 16; ++n) p.push_back(static_cast<uint8_t>(n < static_cast<int>(counts.size()) ? counts[n] : 0));
  p.insert(p.end(), symbols.begin(), symbols.end());
  return p;
}

// DQT payload of one table with every value v.
inline std::vector<uint8_t> QuantTablePayload(int id, int v, bool words = false) {
  std::vector<uint8_t> p = {static_cast<uint8_t>((words ? 0x10 : 0) | id)};
  for (int k = 0; k < 64; ++k) {
    if (words) p.push_back(static_cast<uint8_t>(v >> 8));
    p.push_back(static_cast<uint8_t>(v));
  }
  return p;
}

// The fixed tables of the hand-made streams: DC sizes 0..15 as 4-bit codes
// (the code is the size), and AC symbols as 8-bit codes numbered in the order
// of kAcSymbols.
const std::vector<uint8_t> kAcSymbols = {0x00, 0xF0, 0x01, 0x02, 0x03, 0x04, 0x11, 0x21, 0x20, 0x31, 0x05, 0x08, 0xE1};

inline std::vector<uint8_t> SimpleDcTable(int id = 0) {
  std::vector<uint8_t> symbols;
  for (int s = 0; s < 16; ++s) symbols.push_back(static_cast<uint8_t>(s));
  return HuffmanTablePayload(0, id, {0, 0, 0, 16}, symbols);
}
inline std::vector<uint8_t> SimpleAcTable(int id = 0) {
  return HuffmanTablePayload(1, id, {0, 0, 0, 0, 0, 0, 0, static_cast<int>(kAcSymbols.size())}, kAcSymbols);
}

// Writes coefficients with the simple tables.
class SimpleBlockWriter {
 public:
  static void Dc(BitWriter& bits, int difference) {
    int a = difference < 0 ? -difference : difference;
    int s = 0;
    while (a >> s) ++s;
    bits.Put(static_cast<uint32_t>(s), 4);
    if (s) bits.Put(static_cast<uint32_t>(difference < 0 ? difference + (1 << s) - 1 : difference), s);
  }
  static void AcSymbol(BitWriter& bits, uint8_t symbol) {
    for (size_t i = 0; i < kAcSymbols.size(); ++i)
      if (kAcSymbols[i] == symbol) return bits.Put(static_cast<uint32_t>(i), 8);
    abort();  // a symbol the simple AC table lacks: the test itself is wrong
  }
  // An AC value after run zeros (the symbol must be among kAcSymbols).
  static void Ac(BitWriter& bits, int run, int v) {
    int a = v < 0 ? -v : v;
    int s = 0;
    while (a >> s) ++s;
    AcSymbol(bits, static_cast<uint8_t>(run << 4 | s));
    bits.Put(static_cast<uint32_t>(v < 0 ? v + (1 << s) - 1 : v), s);
  }
  static void Eob(BitWriter& bits) { AcSymbol(bits, 0x00); }
};

// The stream head of a hand-made picture: SOI, quantization table 0 of ones,
// the simple tables as 0, the frame and its scan listing every component.
inline JpegWriter SimpleHead(int width, int height, const std::vector<FrameComponent>& components) {
  JpegWriter w;
  w.Soi().Segment(0xDB, QuantTablePayload(0, 1)).Segment(0xC4, SimpleDcTable()).Segment(0xC4, SimpleAcTable());
  w.Frame(width, height, components);
  return w;
}
inline JpegWriter& SimpleScan(JpegWriter& w, const std::vector<FrameComponent>& components) {
  std::vector<std::pair<uint8_t, uint8_t>> entries;
  for (const FrameComponent& c : components) entries.push_back({c.id, 0x00});
  return w.Scan(entries);
}
