// Scan level of the decoder: the bit reader, Huffman decoding, coefficient
// blocks, dequantization, the inverse DCT, upsampling by replication and the
// YCbCr to RGB conversion into the pixel image.
//
// The arithmetic is part of the output and is kept exactly: the inverse DCT
// is the direct double-precision sum of 64 weighted cosine products per
// sample, truncated and shifted; the colour conversion uses the constants
// 1.402, 0.3441, 0.7139 and 1.7718. The fast paths below give the very same
// results: zero coefficients are skipped (adding a zero product never changes
// a double sum), the products that do not depend on the sample row are formed
// once per block, and Huffman codes of up to kHuffmanLookupBits bits come from
// a table that finds the code the bit-by-bit search finds, used only where no
// 0xFF byte and no end of data can intervene.
#include <stdlib.h>
#include <string.h>

#include "jpeg/JpegDecoder.h"
#include "jpeg/JpegError.h"

namespace {

// Weights of the direct sum: the DC term, the first row and column, and 1 for
// every other coefficient.
const double kWeightDc = 0.499999999736182;
const double kWeightEdge = 0.707106781;

// EXTEND: an s-bit value below 2^(s-1) stands for a negative number.
inline int32_t Extend(int32_t v, int32_t s) {
  if (v < (1 << (s - 1))) v = v + 1 - (1 << s);
  return v;
}

// Truncation toward zero; a sum beyond the 32-bit range (only from damaged
// data) saturates instead of being undefined. (Written as a clamp of the
// double, which compiles to min, max and one conversion.)
inline int32_t TruncateSum(double sum) {
  sum = sum < 2147483647.0 ? sum : 2147483647.0;
  sum = sum > -2147483648.0 ? sum : -2147483648.0;
  return static_cast<int32_t>(sum);
}

// Floor division by 4: an arithmetic shift right by 2, so -5 gives -2 (the
// compilers this builds with shift signed values arithmetically).
inline int32_t ShiftDown2(int32_t t) { return t >> 2; }

// Above 255 gives 255, below 0 gives 0, anything else is truncated toward
// zero: the same as truncating first and clamping the integer, which is what
// this does. The colour sums stay far inside the 32-bit range (samples are
// at most about 2^29 in size), so the truncation is always defined.
inline int32_t ClampToByte(double v) {
  int32_t t = static_cast<int32_t>(v);
  t = t > 0 ? t : 0;
  return t < 255 ? t : 255;
}

inline int CountTrailingZeros(uint64_t v) { return __builtin_ctzll(v); }

// On 64-bit x86 Linux hosts, in GCC builds, the inverse DCT and the colour
// conversion also come in an AVX2 build chosen at load time: the same double
// operations in the same order, four samples per instruction (no fused
// multiply-add, which would round differently).
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__)
#define TARVO_JPEG_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define TARVO_JPEG_WIDE_VECTORS
#endif

}  // namespace

double InverseDctWeight(int p, int q) {
  if (p == 0 && q == 0) return kWeightDc;
  if (p == 0 || q == 0) return kWeightEdge;
  return 1.0;
}

// ---- bit reader --------------------------------------------------------------

// A scan, and each restart interval, may begin with a stuffed FF 00.
void JpegDecoder::CheckStuffedStart() { markerPending = pos < size && data[pos] == 0xFF ? 1 : 0; }

// n bits, most significant first. A read that would leave no bit of the data
// behind it is an error. Leaving a byte 0xFF, the byte after it must be the
// stuffed 0x00, which is skipped.
int32_t JpegDecoder::ReadBits(int32_t n) {
  if (static_cast<int64_t>(pos) * 8 - bitIndex + n + 7 >= static_cast<int64_t>(size) * 8)
    JpegFail(kInvalidHuffmanCode);
  // Fast path: the bits lie within data[pos..pos+2] and neither of the two
  // bytes after the current one is 0xFF, so no stuffing check can happen.
  if (n <= 16 && !markerPending && pos + 2 < size && data[pos + 1] != 0xFF && data[pos + 2] != 0xFF) {
    uint32_t window = (static_cast<uint32_t>(data[pos]) << 16) | (static_cast<uint32_t>(data[pos + 1]) << 8) |
                      data[pos + 2];
    int32_t used = 7 - bitIndex;
    uint32_t value = (window >> (24 - used - n)) & ((1u << n) - 1u);
    int32_t total = used + n;
    pos += total >> 3;
    bitIndex = 7 - (total & 7);
    return static_cast<int32_t>(value);
  }
  uint32_t result = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (pos >= size) JpegFail(kInvalidHuffmanCode);  // only after a stuffed byte at the very end
    result = result * 2u + ((data[pos] & bitMasks[bitIndex]) ? 1u : 0u);
    if (--bitIndex < 0) {
      ++pos;
      bitIndex = 7;
      if (markerPending) {
        if (pos >= size) JpegFail(kInvalidHuffmanCode);
        if (data[pos] != 0x00) JpegFail(kUnexpectedMarker);
        ++pos;
        markerPending = 0;
      }
      if (pos < size && data[pos] == 0xFF) markerPending = 1;
    }
  }
  return static_cast<int32_t>(result);
}

// The symbol of the next code of the slot's table. The search reads one bit
// at a time and compares the code so far with the entries of that length.
int32_t JpegDecoder::DecodeHuffman(int32_t huffmanClass, int32_t component) {
  int32_t slot = huffmanClass * 4 + (huffmanClass == DcClass ? dcTableId[component] : acTableId[component]);
  int32_t count = huffmanCount[slot];
  if (count == 0) JpegFail(kInvalidHuffmanCode);
  if (!markerPending && pos + 2 < size && data[pos + 1] != 0xFF && data[pos + 2] != 0xFF) {
    uint32_t window = (static_cast<uint32_t>(data[pos]) << 16) | (static_cast<uint32_t>(data[pos + 1]) << 8) |
                      data[pos + 2];
    int32_t used = 7 - bitIndex;
    uint32_t peek = (window >> (24 - used - kHuffmanLookupBits)) & ((1u << kHuffmanLookupBits) - 1u);
    uint16_t found = huffmanLookup[slot][peek];
    if (found) {
      int32_t total = used + (found >> 8);
      pos += total >> 3;
      bitIndex = 7 - (total & 7);
      return found & 0xFF;
    }
  }
  const HuffmanCode* entries = huffman[slot];
  int32_t code = 0;
  int32_t entry = 0;
  for (int32_t length = 1; length <= 16; ++length) {
    code = code * 2 + ReadBits(1);
    while (entry < count && entries[entry].codeLength == length) {
      if (entries[entry].code == code) return entries[entry].value;
      ++entry;
    }
    if (entry >= count) break;
  }
  JpegFail(kInvalidHuffmanCode);
}

// ---- blocks --------------------------------------------------------------------

// One 8 x 8 block: the DC difference to the component's predictor, then the
// AC coefficients as (run of zeros, size) symbols in zig-zag order, ended by
// EOB (0x00) or by the 63rd coefficient; 0xF0 is a run of sixteen zeros.
void JpegDecoder::DecodeBlock(int32_t component) {
  // Only the coefficients the last block set can be non-zero.
  for (uint64_t last = nonZero; last; last &= last - 1) coefficients[CountTrailingZeros(last)] = 0;
  nonZero = 0;
  int32_t dcSlot = DcClass * 4 + dcTableId[component];
  int32_t acSlot = AcClass * 4 + acTableId[component];
  int32_t s = 0;
  int32_t difference = 0;
  if (!DecodeCodeAndValue(dcSlot, true, s, difference)) {
    s = DecodeHuffman(DcClass, component);
    if (s != 0) {
      // DC differences need at most 16 bits; a larger size is no valid code.
      if (s > 16) JpegFail(kInvalidHuffmanCode);
      difference = Extend(ReadBits(s), s);
    }
  }
  dcPrediction[component] =
      static_cast<int32_t>(static_cast<uint32_t>(dcPrediction[component]) + static_cast<uint32_t>(difference));
  coefficients[0] = dcPrediction[component];
  uint64_t mask = 1;
  for (int32_t k = 1; k <= 63;) {
    int32_t rs = 0;
    int32_t v = 0;
    if (!DecodeCodeAndValue(acSlot, false, rs, v)) {
      rs = DecodeHuffman(AcClass, component);
      if ((rs & 15) != 0) v = Extend(ReadBits(rs & 15), rs & 15);
    }
    if (rs == 0) break;
    int32_t r = rs >> 4;
    if ((rs & 15) == 0 && r != 15) JpegFail(kInvalidHuffmanCode);
    if (k + r > 63) JpegFail(kInvalidHuffmanCode);
    k += r;
    if (v != 0) {
      coefficients[zigzag[k]] = v;
      mask |= uint64_t(1) << zigzag[k];
    }
    ++k;
  }
  nonZero = mask;
}

// A code and the value bits that follow it (size: the DC symbol, or the low
// nibble of an AC symbol) in one step, from the bytes data[pos..pos+2], when
// neither byte after the current one is 0xFF and the look-up finds the code:
// then DecodeHuffman and ReadBits would find the same, no check of theirs
// could fail and no stuffed byte could come between. False (nothing read)
// otherwise, and for a DC size above 16, which the slow path refuses.
bool JpegDecoder::DecodeCodeAndValue(int32_t slot, bool dc, int32_t& symbol, int32_t& value) {
  if (markerPending || pos + 2 >= size || data[pos + 1] == 0xFF || data[pos + 2] == 0xFF) return false;
  uint32_t window =
      (static_cast<uint32_t>(data[pos]) << 16) | (static_cast<uint32_t>(data[pos + 1]) << 8) | data[pos + 2];
  int32_t used = 7 - bitIndex;
  uint32_t peek = (window >> (24 - used - kHuffmanLookupBits)) & ((1u << kHuffmanLookupBits) - 1u);
  uint16_t found = huffmanLookup[slot][peek];
  if (!found) return false;
  int32_t code = found & 0xFF;
  int32_t bits = dc ? code : (code & 15);
  int32_t total = used + (found >> 8) + bits;
  if (bits > 16 || total > 23) return false;
  value = bits ? Extend(static_cast<int32_t>((window >> (24 - total)) & ((1u << bits) - 1u)), bits) : 0;
  symbol = code;
  pos += total >> 3;
  bitIndex = 7 - (total & 7);
  return true;
}

// Products wrap at 32 bits like the coefficients they come from.
void JpegDecoder::Dequantize(int32_t component) {
  const int32_t* table = quant[quantId[component]];
  for (uint64_t mask = nonZero; mask; mask &= mask - 1) {
    int n = CountTrailingZeros(mask);
    coefficients[n] =
        static_cast<int32_t>(static_cast<uint32_t>(coefficients[n]) * static_cast<uint32_t>(table[n]));
  }
}

// sample(y, x) = floor(trunc(sum) / 4) + level shift, where sum adds, for
// p = 0..7 (outer) and q = 0..7 (inner), ((F[p][q] * cos((2x+1) q theta)) *
// cos((2y+1) p theta)) * w(p, q) in double precision. The eight samples of a
// row are summed side by side, coefficient by coefficient in that order, so
// each sample sees its terms in the same sequence; zero coefficients add
// nothing.
void JpegDecoder::InverseDct() { InverseDctTo(samples, 8); }

TARVO_JPEG_WIDE_VECTORS
void JpegDecoder::InverseDctTo(int32_t* out, int32_t stride) {
  // The products that do not depend on the sample row, per non-zero
  // coefficient in row-major order: F[p][q] * cos((2x+1) q theta) for x = 0..7,
  // with the coefficient's row p and weight (multiplying by a weight of 1 is
  // exact, so every term can take its weight).
  double across[64][8];
  int32_t rowOf[64];
  double weightOf[64];
  int32_t count = 0;
  for (uint64_t mask = nonZero; mask; mask &= mask - 1) {
    int n = CountTrailingZeros(mask);
    if (coefficients[n] == 0) continue;
    int p = n >> 3;
    int q = n & 7;
    double f = static_cast<double>(coefficients[n]);
    for (int x = 0; x < 8; ++x) across[count][x] = f * cosines[x][0][q];
    rowOf[count] = p;
    weightOf[count] = InverseDctWeight(p, q);
    ++count;
  }
  // Each sample row's eight sums stay in registers while the terms are added
  // in coefficient order.
  for (int y = 0; y < 8; ++y) {
    double row[8] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    for (int32_t k = 0; k < count; ++k) {
      double down = cosines[y][0][rowOf[k]];
      double w = weightOf[k];
      for (int x = 0; x < 8; ++x) row[x] += (across[k][x] * down) * w;
    }
    for (int x = 0; x < 8; ++x) sums[8 * y + x] = row[x];
  }
  int32_t levelShift = precision == 8 ? 128 : 2048;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) out[y * stride + x] = ShiftDown2(TruncateSum(sums[8 * y + x])) + levelShift;
}

// ---- MCUs ------------------------------------------------------------------------

// Each component's H x V blocks, in rows, each block's samples replicated
// maxH / H times across and maxV / V times down into the component's plane.
void JpegDecoder::DecodeMcu() {
  int32_t rowLength = 8 * maxH;
  for (int32_t i = 0; i < componentCount; ++i) {
    int32_t h = samplingH[i];
    int32_t v = samplingV[i];
    int32_t hf = maxH / h;
    int32_t vf = maxV / v;
    int32_t* plane = planes[i];
    for (int32_t bv = 0; bv < v; ++bv) {
      for (int32_t bh = 0; bh < h; ++bh) {
        DecodeBlock(i);
        Dequantize(i);
        int32_t* place = plane + bv * 8 * vf * rowLength + bh * 8 * hf;
        if (hf == 1 && vf == 1) {
          InverseDctTo(place, rowLength);  // no replication: straight into the plane
        } else {
          InverseDct();
          CopyBlockToPlane(place, rowLength, hf, vf);
        }
      }
    }
  }
}

// Output sample [r / vf][q / hf] to plane row r, column q of the block's
// place (r < 8 vf, q < 8 hf): each sample repeated hf times across, each row
// vf times down.
void JpegDecoder::CopyBlockToPlane(int32_t* place, int32_t rowLength, int32_t hf, int32_t vf) {
  for (int32_t y = 0; y < 8; ++y) {
    const int32_t* in = samples + 8 * y;
    int32_t* out = place + y * vf * rowLength;
    if (hf == 1) {
      memcpy(out, in, 8 * sizeof(int32_t));
    } else if (hf == 2) {
      for (int32_t x = 0; x < 8; ++x) out[2 * x] = out[2 * x + 1] = in[x];
    } else {
      for (int32_t x = 0; x < 8; ++x)
        for (int32_t i = 0; i < hf; ++i) out[x * hf + i] = in[x];
    }
    for (int32_t copy = 1; copy < vf; ++copy) {
      int32_t* again = out + copy * rowLength;
      for (int32_t x = 0; x < 8 * hf; ++x) again[x] = out[x];
    }
  }
}

// The part of the MCU inside the image, converted to B, G, R bytes:
// R = (Cr - 128) 1.402 + Y, G = Y - (Cb - 128) 0.3441 - (Cr - 128) 0.7139,
// B = (Cb - 128) 1.7718 + Y, each clamped to 0..255 and truncated.
TARVO_JPEG_WIDE_VECTORS
void JpegDecoder::WriteMcuPixels(int32_t mcuColumn, int32_t mcuRow) {
  int32_t x0 = 8 * maxH * mcuColumn;
  int32_t y0 = 8 * maxV * mcuRow;
  int32_t columns = width - x0 < 8 * maxH ? width - x0 : 8 * maxH;
  int32_t rows = height - y0 < 8 * maxV ? height - y0 : 8 * maxV;
  int32_t rowLength = 8 * maxH;
  for (int32_t r = 0; r < rows; ++r) {
    const int32_t* luma = planes[0] + r * rowLength;
    const int32_t* blue = planes[1] + r * rowLength;
    const int32_t* red = planes[2] + r * rowLength;
    // The three results of a row side by side first (a loop the compiler
    // can vectorise), then interleaved into the pixel row.
    int32_t b[8 * 15], g[8 * 15], rr[8 * 15];
    for (int32_t c = 0; c < columns; ++c) {
      double y = luma[c];
      double cb = static_cast<double>(blue[c] - 128);
      double cr = static_cast<double>(red[c] - 128);
      b[c] = ClampToByte(cb * 1.7718 + y);
      g[c] = ClampToByte(y - cb * 0.3441 - cr * 0.7139);
      rr[c] = ClampToByte(cr * 1.402 + y);
    }
    uint8_t* out = pixels + (static_cast<size_t>(y0 + r) * static_cast<size_t>(width) + x0) * 3;
    for (int32_t c = 0; c < columns; ++c) {
      out[0] = static_cast<uint8_t>(b[c]);
      out[1] = static_cast<uint8_t>(g[c]);
      out[2] = static_cast<uint8_t>(rr[c]);
      out += 3;
    }
  }
}

// ---- scan ------------------------------------------------------------------------

void JpegDecoder::DecodeScan() {
  // The scan is decoded with the height known when it starts; a frame whose
  // height is still 0 (to come from DNL) cannot be held.
  if (width == 0 || height == 0) JpegFail(kUnsupportedJpegFormat);
  CheckFrameSize();
  int32_t blockColumns = (width + 7) / 8;
  int32_t blockRows = (height + 7) / 8;
  int32_t mcuColumns = (blockColumns + maxH - 1) / maxH;
  int32_t mcuRows = (blockRows + maxV - 1) / maxV;
  uint32_t need = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 3u;
  if (!pixels) {
    pixels = static_cast<uint8_t*>(malloc(need));
    if (!pixels) JpegFail(kUnsupportedJpegFormat);
    pixelsOwned = 1;
    pixelsSize = need;
  }
  size_t planeSamples = static_cast<size_t>(maxH) * static_cast<size_t>(maxV) * 64;
  for (int i = 0; i < 3; ++i) {
    free(planes[i]);
    planes[i] = static_cast<int32_t*>(malloc(planeSamples * sizeof(int32_t)));
    if (!planes[i]) JpegFail(kUnsupportedJpegFormat);
  }
  for (size_t n = 0; n < planeSamples; ++n) planes[1][n] = planes[2][n] = 128;
  dcPrediction[0] = dcPrediction[1] = dcPrediction[2] = 0;
  int32_t restartCount = 0;
  CheckStuffedStart();
  for (int32_t row = 0; row < mcuRows; ++row) {
    for (int32_t column = 0; column < mcuColumns; ++column) {
      DecodeMcu();
      WriteMcuPixels(column, row);
      if (restartInterval != 0 && ++restartCount == restartInterval) {
        restartCount = 0;
        int32_t marker = NextMarker();
        if (marker >= 0xD0 && marker <= 0xD7) {
          dcPrediction[0] = dcPrediction[1] = dcPrediction[2] = 0;
          CheckStuffedStart();
        } else if (marker == 0xD9 && row == mcuRows - 1 && column == mcuColumns - 1) {
          imageEnded = 1;
        }
      }
    }
  }
  for (int i = 0; i < 3; ++i) {
    free(planes[i]);
    planes[i] = nullptr;
  }
  ++scansDecoded;
}
