#pragma once
// JpegDecoder: a small baseline JPEG decoder for pictures held in memory.
//
// Supported: the baseline sequential, Huffman-coded process (SOF0) with one or
// three components, 8-bit (or other) sample precision, one interleaved scan
// holding every frame component in frame order, up to four Huffman tables of
// each class and four quantization tables, restart intervals.
// Output: 3 bytes per pixel in the order blue, green, red, rows from top to
// bottom, each row exactly 3 x width bytes (no padding).
//
// Errors never return: they go through JpegFail (jpeg/JpegError.h), which by
// default prints the message to standard output and exits with status -1.
//
// Use: construct; ReadHeader(data, size); Decode(pixels or null); Width,
// Height, Pixels; Release. The data stays the caller's and must stay alive
// until Decode returns.
//
// The fields are public: the object is a plain decoder state record, and its
// tests drive the single steps (bit reader, Huffman decoding, inverse DCT).
#include <stddef.h>
#include <stdint.h>

// One Huffman code of a table, in code-length order.
struct HuffmanCode {
  int32_t codeLength;  // 1..16
  int32_t code;        // the code's bits as a number, first bit most significant
  int32_t value;       // the symbol byte
};

enum HuffmanClass { DcClass = 0, AcClass = 1 };

// Results of the marker loop.
enum MarkerLoopResult { LoopEndOfImage = 0, LoopFrameHeader = 1 };

// Codes of up to this many bits are found with one table look-up.
const int kHuffmanLookupBits = 9;

class JpegDecoder {
 public:
  JpegDecoder();
  ~JpegDecoder();  // Release()
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  // Attaches the data and reads up to and including the frame header. Gives
  // width x height x 3, or 0 when the data has no SOI first or no SOF0 before
  // its end.
  uint32_t ReadHeader(const uint8_t* data, int32_t size);
  // Continues the marker loop to the end of the image, decoding every scan.
  // pixels, when given, must hold the size ReadHeader gave; otherwise the
  // decoder allocates the pixel image at the first scan and owns it. True when
  // at least one scan was decoded.
  bool Decode(uint8_t* pixels);
  int32_t Width() const { return width; }
  int32_t Height() const { return height; }
  uint8_t* Pixels() const { return pixels; }
  // Frees the Huffman tables, the scan planes and an owned pixel image. Safe to
  // call more than once, also after an error handler has unwound a decode.
  void Release();

  // ---- byte reader (each first moves to a byte boundary, clears markerPending)
  void MoveToByteBoundary();
  int32_t ReadBytes(uint8_t* buffer, int32_t n);
  int32_t ReadByte();   // 0 when the data has ended
  int32_t ReadWord();   // most significant byte first; missing bytes read as 0
  void Skip(int32_t n);
  int32_t NextMarker();  // marker code, or 0 when fewer than 2 bytes remain

  // ---- marker loop and segments
  int32_t MarkerLoop();  // MarkerLoopResult
  void ReadFrameHeader();
  void ReadHuffmanTables(int32_t length);
  void ReadQuantTables(int32_t length);
  void ReadScanHeader();
  void SkipSegment(int32_t length);
  void CheckFrameComponents();
  void CheckFrameSize();
  void DefineHuffmanTable(int32_t slot, const uint8_t counts[16], const uint8_t* values);
  void BuildHuffmanLookup(int32_t slot);

  // ---- scan decoding
  void DecodeScan();
  void DecodeMcu();
  void DecodeBlock(int32_t component);
  void Dequantize(int32_t component);
  void InverseDct();  // into samples
  void InverseDctTo(int32_t* out, int32_t stride);
  void CopyBlockToPlane(int32_t* place, int32_t rowLength, int32_t hf, int32_t vf);
  void WriteMcuPixels(int32_t mcuColumn, int32_t mcuRow);
  int32_t ReadBits(int32_t n);
  int32_t DecodeHuffman(int32_t huffmanClass, int32_t component);
  bool DecodeCodeAndValue(int32_t slot, bool dc, int32_t& symbol, int32_t& value);
  void CheckStuffedStart();  // the 0xFF check at the start of entropy data

  // ---- reader state (the data is the caller's, not copied)
  const uint8_t* data;
  int32_t size;
  int32_t pos;            // index of the current byte
  int32_t bitIndex;       // next bit of data[pos], 7 (most significant) .. 0
  uint8_t bitMasks[8];    // 1, 2, 4, ... 128
  int32_t markerPending;  // data[pos] is 0xFF: the next byte must be a stuffed 0x00

  // ---- tables
  HuffmanCode* huffman[8];    // slot class x 4 + id, or null
  int32_t huffmanCount[8];    // entries in each slot
  // Per slot: for the next kHuffmanLookupBits bits, the symbol (low byte) and
  // code length (high byte) of the code the bit-by-bit search would find
  // within that many bits; 0 when it would need more bits.
  uint16_t huffmanLookup[8][1 << kHuffmanLookupBits];
  int32_t quant[4][64];       // natural (row-major) order
  int32_t zigzag[64];         // natural index of the k-th coefficient in stream order
  double cosines[8][8][8];    // cosines[k][j][a] = cos(((2k + 1) a) theta), same for every j

  // ---- frame and scan
  int32_t width, height;      // height may be replaced by DNL
  int32_t componentCount;     // 1 or 3; 0 before a frame header
  int16_t precision;
  int16_t maxH, maxV;
  int16_t samplingH[3], samplingV[3];
  uint8_t quantId[3];
  uint8_t componentIds[3];    // identifiers of the frame components, to check scans against
  int32_t scanComponentCount;
  int32_t dcTableId[4], acTableId[4];
  int32_t restartInterval;    // MCUs between restart markers; 0 = none
  int32_t* planes[3];         // per-scan sample planes, maxH x maxV x 64 each
  int32_t dcPrediction[3];
  uint8_t* pixels;
  uint32_t pixelsSize;        // bytes the pixel image holds
  int32_t pixelsOwned;
  int32_t scansDecoded;
  int32_t imageEnded;         // the restart search after a scan's last MCU met EOI
  uint32_t headerSize;        // what ReadHeader gave: the size of a caller's pixel buffer
  uint32_t pixelLimit;        // frames needing more pixel bytes are refused (all by default)

  // ---- per block
  int32_t coefficients[64];   // F, natural order
  uint64_t nonZero;           // bit n set when coefficients[n] may be non-zero; all others are 0
  double sums[64];            // inverse DCT sums before truncation, row y, column x
  int32_t samples[64];        // inverse DCT output, row y, column x
};

// The inverse DCT weight of coefficient row p, column q.
double InverseDctWeight(int p, int q);
