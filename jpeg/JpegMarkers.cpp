// Marker level of the decoder: construction of the fixed tables, the byte
// reader, the marker search, the marker loop and the parsing of the frame,
// Huffman table, quantization table and scan header segments.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "jpeg/JpegDecoder.h"
#include "jpeg/JpegError.h"

namespace {

// Natural (row-major) index of the k-th coefficient in stream order: the
// zig-zag walk over the 8 x 8 block (T.81 Figure A.6).
const uint8_t kZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The angle step of the inverse DCT, pi / 16 to the digits the decoder uses.
const double kTheta = 0.196349540875;

}  // namespace

JpegDecoder::JpegDecoder()
    : data(nullptr), size(0), pos(0), bitIndex(7), markerPending(0), width(0), height(0),
      componentCount(0), precision(0), maxH(0), maxV(0), scanComponentCount(0),
      restartInterval(0), pixels(nullptr), pixelsSize(0), pixelsOwned(0), scansDecoded(0),
      imageEnded(0), headerSize(0), pixelLimit(0xFFFFFFFFu), nonZero(0) {
  for (int i = 0; i < 8; ++i) bitMasks[i] = static_cast<uint8_t>(1u << i);
  for (int k = 0; k < 64; ++k) zigzag[k] = kZigzag[k];
  for (int k = 0; k < 8; ++k)
    for (int j = 0; j < 8; ++j)
      for (int a = 0; a < 8; ++a) cosines[k][j][a] = cos(static_cast<double>((2 * k + 1) * a) * kTheta);
  for (int s = 0; s < 8; ++s) {
    huffman[s] = nullptr;
    huffmanCount[s] = 0;
  }
  memset(huffmanLookup, 0, sizeof huffmanLookup);
  memset(quant, 0, sizeof quant);
  for (int i = 0; i < 3; ++i) {
    samplingH[i] = samplingV[i] = 0;
    quantId[i] = componentIds[i] = 0;
    planes[i] = nullptr;
    dcPrediction[i] = 0;
  }
  for (int i = 0; i < 4; ++i) dcTableId[i] = acTableId[i] = 0;
  memset(coefficients, 0, sizeof coefficients);
  memset(sums, 0, sizeof sums);
  memset(samples, 0, sizeof samples);
}

JpegDecoder::~JpegDecoder() { Release(); }

void JpegDecoder::Release() {
  for (int s = 0; s < 8; ++s) {
    free(huffman[s]);
    huffman[s] = nullptr;
    huffmanCount[s] = 0;
  }
  for (int i = 0; i < 3; ++i) {
    free(planes[i]);
    planes[i] = nullptr;
  }
  if (pixelsOwned) free(pixels);
  pixels = nullptr;
  pixelsOwned = 0;
  pixelsSize = 0;
}

// ---- byte reader -----------------------------------------------------------

// The bit reader may stop inside a byte; byte-level reads drop its unread low
// bits. Every byte-level read ends a pending stuffed-byte check.
void JpegDecoder::MoveToByteBoundary() {
  if (bitIndex != 7) {
    if (pos < size) ++pos;
    bitIndex = 7;
  }
  markerPending = 0;
}

int32_t JpegDecoder::ReadBytes(uint8_t* buffer, int32_t n) {
  MoveToByteBoundary();
  int32_t available = size - pos;
  int32_t count = n < available ? n : available;
  if (count <= 0) return 0;
  memcpy(buffer, data + pos, static_cast<size_t>(count));
  pos += count;
  return count;
}

int32_t JpegDecoder::ReadByte() {
  MoveToByteBoundary();
  if (pos >= size) return 0;
  return data[pos++];
}

int32_t JpegDecoder::ReadWord() {
  int32_t high = ReadByte();
  return (high << 8) | ReadByte();
}

void JpegDecoder::Skip(int32_t n) {
  MoveToByteBoundary();
  int32_t available = size - pos;
  if (n > 0) pos += n < available ? n : available;
}

// Finds the next FF xx with xx neither 0 nor FF and gives xx. Any marker may
// be preceded by fill bytes (further FFs, T.81 B.1.1.2): they are passed
// over, so FF FF C0 is the marker C0. FF 00 (a stuffed byte) and every other
// byte are passed over too. 0 when fewer than 2 bytes remain.
int32_t JpegDecoder::NextMarker() {
  MoveToByteBoundary();
  while (size - pos >= 2) {
    int32_t byte = data[pos++];
    if (byte != 0xFF) continue;
    while (pos < size - 1 && data[pos] == 0xFF) ++pos;
    int32_t code = data[pos++];
    if (code != 0 && code != 0xFF) return code;
  }
  return 0;
}

// ---- interface ---------------------------------------------------------------

uint32_t JpegDecoder::ReadHeader(const uint8_t* jpeg, int32_t length) {
  Release();
  data = jpeg;
  size = jpeg && length > 0 ? length : 0;
  pos = 0;
  bitIndex = 7;
  markerPending = 0;
  restartInterval = 0;
  componentCount = 0;
  width = height = 0;
  scansDecoded = 0;
  headerSize = 0;
  imageEnded = 0;
  memset(huffmanLookup, 0, sizeof huffmanLookup);
  if (NextMarker() != 0xD8) return 0;
  if (MarkerLoop() != LoopFrameHeader) return 0;
  headerSize = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 3u;
  return headerSize;
}

bool JpegDecoder::Decode(uint8_t* callerPixels) {
  if (callerPixels) {
    if (pixelsOwned) free(pixels);
    pixels = callerPixels;
    pixelsOwned = 0;
    pixelsSize = headerSize;
  }
  while (MarkerLoop() == LoopFrameHeader) {
  }
  return scansDecoded > 0;
}

// ---- marker loop -------------------------------------------------------------

int32_t JpegDecoder::MarkerLoop() {
  for (;;) {
    // An EOI that the restart search took after a scan's last MCU has ended
    // the picture; whatever follows it is not read.
    if (imageEnded) return LoopEndOfImage;
    int32_t code = NextMarker();
    switch (code) {
      case 0x00:  // end of data
      case 0xD9:  // EOI
        return LoopEndOfImage;
      case 0xC0:  // SOF0, baseline
        ReadWord();
        ReadFrameHeader();
        return LoopFrameHeader;
      case 0xC4:
        ReadHuffmanTables(ReadWord());
        break;
      case 0xDB:
        ReadQuantTables(ReadWord());
        break;
      case 0xDA:
        ReadWord();
        ReadScanHeader();
        DecodeScan();
        break;
      case 0xDD:  // DRI
        ReadWord();
        restartInterval = ReadWord();
        break;
      case 0xDC:  // DNL: the frame's height, given after the first scan
        ReadWord();
        height = ReadWord();
        CheckFrameSize();
        break;
      case 0xFE:  // COM
        SkipSegment(ReadWord());
        break;
      case 0xC1: case 0xC2: case 0xC3: case 0xC5: case 0xC6: case 0xC7:
      case 0xC9: case 0xCA: case 0xCB: case 0xCD: case 0xCE: case 0xCF:
        JpegFail(kUnsupportedJpegFormat);
      case 0xD0: case 0xD1: case 0xD2: case 0xD3: case 0xD4: case 0xD5: case 0xD6: case 0xD7:
        JpegFail(kUnexpectedRestartEnd);
      case 0xD8:
        JpegFail(kUnexpectedImageBeginning);
      case 0x01: case 0x02: case 0xBF: case 0xC8: case 0xCC: case 0xDE: case 0xDF:
        JpegFail(kUnsupportedSegment);
      default:
        if (code >= 0xE0 && code <= 0xEF) {  // APP0..APP15
          SkipSegment(ReadWord());
        } else if (code >= 0xF0 && code <= 0xFD) {  // JPG0..JPG13
          JpegFail(kUnsupportedSegment);
        }
        // 0x03..0xBE and 0xFF: not a segment; the search goes on after it.
        break;
    }
  }
}

// A length word counts itself, so a length below 2 describes no segment.
void JpegDecoder::SkipSegment(int32_t length) {
  if (length < 2) JpegFail(kUnsupportedSegment);
  Skip(length - 2);
}

// ---- frame header ------------------------------------------------------------

// SOF0: precision, height, width, Nf, then per component its identifier,
// sampling factors (H high nibble, V low nibble) and quantization table.
void JpegDecoder::ReadFrameHeader() {
  precision = static_cast<int16_t>(ReadByte());
  height = ReadWord();
  width = ReadWord();
  int32_t count = ReadByte();
  if (count != 1 && count != 3) JpegFail(kUnsupportedPlaneSize);
  componentCount = count;
  maxH = maxV = 0;
  for (int i = 0; i < count; ++i) {
    componentIds[i] = static_cast<uint8_t>(ReadByte());
    int32_t factors = ReadByte();
    samplingH[i] = static_cast<int16_t>(factors >> 4);
    samplingV[i] = static_cast<int16_t>(factors & 15);
    if (samplingH[i] > maxH) maxH = samplingH[i];
    if (samplingV[i] > maxV) maxV = samplingV[i];
    quantId[i] = static_cast<uint8_t>(ReadByte());
  }
  CheckFrameComponents();
  // A scan of one component is not interleaved: each MCU is one block and
  // the blocks run in rows over the whole picture, whatever sampling factors
  // the frame declares.
  if (count == 1) samplingH[0] = samplingV[0] = maxH = maxV = 1;
  CheckFrameSize();
}

// The MCU layout divides by every sampling factor and replicates each
// component by maxH / H and maxV / V: factors must be non-zero and divide the
// largest ones. Quantization tables 0..3 exist.
void JpegDecoder::CheckFrameComponents() {
  for (int i = 0; i < componentCount; ++i) {
    if (samplingH[i] == 0 || samplingV[i] == 0 || maxH % samplingH[i] != 0 ||
        maxV % samplingV[i] != 0 || quantId[i] > 3) {
      componentCount = 0;  // no frame the scan decoder could use
      JpegFail(kUnsupportedJpegFormat);
    }
  }
}

// The pixel image must be addressable with 32 bits, within the configured
// limit, and no larger than a pixel image already made for an earlier frame.
void JpegDecoder::CheckFrameSize() {
  uint64_t need = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 3u;
  if (need > 0xFFFFFFFFu || need > pixelLimit || (pixels && need > pixelsSize)) {
    componentCount = 0;
    JpegFail(kUnsupportedJpegFormat);
  }
}

// ---- Huffman tables ------------------------------------------------------------

// DHT: one or more tables, each a class/id byte, 16 counts of codes of length
// 1..16, and one symbol byte per code. The segment ends when length - 2 bytes
// have been consumed (or the data has ended).
void JpegDecoder::ReadHuffmanTables(int32_t length) {
  if (length < 2) JpegFail(kUnsupportedSegment);
  int32_t start = pos;
  while (pos - start < length - 2 && pos < size) {
    int32_t classAndId = ReadByte();
    int32_t tableClass = classAndId >> 4;
    int32_t id = classAndId & 15;
    if (tableClass > 1 || id > 3) JpegFail(kInvalidHuffmanTable);
    uint8_t counts[16] = {};
    ReadBytes(counts, 16);
    int32_t total = 0;
    for (int n = 0; n < 16; ++n) total += counts[n];
    uint8_t values[16 * 255] = {};
    ReadBytes(values, total);
    DefineHuffmanTable(tableClass * 4 + id, counts, values);
  }
}

// Gives the codes their lengths in order and numbers them as T.81 Annex C
// does: within a length the codes count up by one; a longer length shifts the
// next code left by the difference.
void JpegDecoder::DefineHuffmanTable(int32_t slot, const uint8_t counts[16], const uint8_t* values) {
  free(huffman[slot]);
  huffman[slot] = nullptr;
  huffmanCount[slot] = 0;
  int32_t total = 0;
  for (int n = 0; n < 16; ++n) total += counts[n];
  if (total > 0) {
    huffman[slot] = static_cast<HuffmanCode*>(malloc(sizeof(HuffmanCode) * static_cast<size_t>(total)));
    if (!huffman[slot]) JpegFail(kUnsupportedJpegFormat);
    int32_t entry = 0;
    for (int n = 0; n < 16; ++n)
      for (int c = 0; c < counts[n]; ++c) huffman[slot][entry++].codeLength = n + 1;
    int32_t code = 0;
    int32_t previousLength = 0;
    for (int32_t e = 0; e < total; ++e) {
      if (huffman[slot][e].codeLength > previousLength) {
        code <<= huffman[slot][e].codeLength - previousLength;
        previousLength = huffman[slot][e].codeLength;
      }
      huffman[slot][e].code = code;
      huffman[slot][e].value = values[e];
      ++code;
    }
    huffmanCount[slot] = total;
  }
  BuildHuffmanLookup(slot);
}

// For every pattern of the next kHuffmanLookupBits bits: the code that the
// bit-by-bit search finds first. Entries are in length order, so filling only
// free places gives each pattern the shortest matching code; a code whose
// number does not fit its length never matches and is left out.
void JpegDecoder::BuildHuffmanLookup(int32_t slot) {
  uint16_t* lookup = huffmanLookup[slot];
  memset(lookup, 0, sizeof huffmanLookup[slot]);
  for (int32_t e = 0; e < huffmanCount[slot]; ++e) {
    const HuffmanCode& entry = huffman[slot][e];
    if (entry.codeLength > kHuffmanLookupBits || entry.code >= (1 << entry.codeLength)) continue;
    int32_t spare = kHuffmanLookupBits - entry.codeLength;
    int32_t first = entry.code << spare;
    for (int32_t p = 0; p < (1 << spare); ++p) {
      if (lookup[first + p] == 0)
        lookup[first + p] = static_cast<uint16_t>((entry.codeLength << 8) | entry.value);
    }
  }
}

// ---- quantization tables -------------------------------------------------------

// DQT: per table a precision/id byte (id = its two low bits; high nibble 0:
// 64 bytes follow, otherwise 64 words), values in zig-zag order.
void JpegDecoder::ReadQuantTables(int32_t length) {
  if (length < 2) JpegFail(kUnsupportedSegment);
  int32_t start = pos;
  while (pos - start < length - 2 && pos < size) {
    int32_t precisionAndId = ReadByte();
    int32_t id = precisionAndId & 3;
    bool words = (precisionAndId >> 4) != 0;
    for (int k = 0; k < 64; ++k) quant[id][zigzag[k]] = words ? ReadWord() : ReadByte();
  }
}

// ---- scan header ---------------------------------------------------------------

// SOS: Ns, per entry a component selector and the DC/AC table ids, then the
// spectral selection and successive approximation bytes (fixed in baseline).
// The scan decoder takes entry i as frame component i, so a scan must list
// every frame component, in frame order, with table ids 0..3.
void JpegDecoder::ReadScanHeader() {
  int32_t count = ReadByte();
  scanComponentCount = count;
  if (componentCount == 0 || count != componentCount) JpegFail(kUnsupportedJpegFormat);
  for (int i = 0; i < count; ++i) {
    int32_t selector = ReadByte();
    int32_t tables = ReadByte();
    if (selector != componentIds[i]) JpegFail(kUnsupportedJpegFormat);
    dcTableId[i] = tables >> 4;
    acTableId[i] = tables & 15;
    if (dcTableId[i] > 3 || acTableId[i] > 3) JpegFail(kInvalidHuffmanTable);
  }
  ReadByte();
  ReadByte();
  ReadByte();
}
