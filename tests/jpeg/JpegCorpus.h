#pragma once
// Test helpers for the generated picture corpus (make-corpus.sh): its
// manifest, the reference decodings (PPM or PGM), the PSNR of a decoding
// against its reference, and a rewrite of 8-bit quantization tables as
// 16-bit ones. Platform-free: used by the native and the Windows tests.
#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

// The bound that a real decoding fault (a wrong table, a lost restart, a
// shifted block) falls far below; this decoder's own arithmetic (truncation,
// unclamped samples, its colour constants) stays well above it.
const double kMinimumPsnr = 40.0;

inline bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return false;
  bytes.clear();
  uint8_t chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  fclose(file);
  return true;
}

struct CorpusEntry {
  std::string jpeg, reference, expectation;
};

inline std::vector<CorpusEntry> ReadManifest(const std::string& directory) {
  std::vector<CorpusEntry> entries;
  FILE* file = fopen((directory + "/manifest").c_str(), "r");
  if (!file) return entries;
  char a[256], b[256], c[256];
  while (fscanf(file, "%255s %255s %255s", a, b, c) == 3) entries.push_back({a, b, c});
  fclose(file);
  return entries;
}

// A binary PPM (P6) or PGM (P5) as R, G, B triplets.
struct RgbPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

inline bool ReadPnm(const std::string& path, RgbPicture& picture) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes) || bytes.size() < 2 || bytes[0] != 'P') return false;
  int channels = bytes[1] == '6' ? 3 : bytes[1] == '5' ? 1 : 0;
  if (!channels) return false;
  size_t at = 2;
  int fields[3];
  for (int& field : fields) {
    while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\n' || bytes[at] == '\r' || bytes[at] == '\t')) ++at;
    field = 0;
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') field = field * 10 + (bytes[at++] - '0');
  }
  ++at;  // the one whitespace byte before the samples
  picture.width = fields[0];
  picture.height = fields[1];
  size_t samples = static_cast<size_t>(picture.width) * picture.height * channels;
  if (bytes.size() < at + samples) return false;
  picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
  for (size_t n = 0; n < static_cast<size_t>(picture.width) * picture.height; ++n)
    for (int c = 0; c < 3; ++c) picture.rgb[n * 3 + c] = bytes[at + n * channels + (channels == 3 ? c : 0)];
  return true;
}

// PSNR in dB of B, G, R bytes against R, G, B bytes of the same size.
inline double PsnrBgrAgainstRgb(const std::vector<uint8_t>& bgr, const std::vector<uint8_t>& rgb) {
  if (bgr.size() != rgb.size() || bgr.empty()) return 0.0;
  double squares = 0;
  for (size_t n = 0; n < bgr.size(); n += 3)
    for (int c = 0; c < 3; ++c) {
      double d = static_cast<double>(bgr[n + 2 - c]) - rgb[n + c];
      squares += d * d;
    }
  double mse = squares / static_cast<double>(bgr.size());
  return mse == 0 ? 99.0 : 10.0 * log10(255.0 * 255.0 / mse);
}

// The same JPEG with every 8-bit quantization table written as 16-bit
// words (the DQT segments grow; nothing else changes).
inline std::vector<uint8_t> WithWordQuantTables(const std::vector<uint8_t>& jpeg) {
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
    size_t length = static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3];
    if (at + 2 + length > jpeg.size()) break;
    if (jpeg[at + 1] == 0xDB) {
      std::vector<uint8_t> payload;
      for (size_t p = at + 4; p < at + 2 + length;) {
        bool words = (jpeg[p] >> 4) != 0;
        payload.push_back(static_cast<uint8_t>(jpeg[p] | 0x10));
        ++p;
        for (int k = 0; k < 64; ++k) {
          if (words) {
            payload.push_back(jpeg[p++]);
          } else {
            payload.push_back(0);
          }
          payload.push_back(jpeg[p++]);
        }
      }
      size_t newLength = payload.size() + 2;
      out.insert(out.end(), {0xFF, 0xDB, static_cast<uint8_t>(newLength >> 8), static_cast<uint8_t>(newLength)});
      out.insert(out.end(), payload.begin(), payload.end());
    } else {
      out.insert(out.end(), jpeg.begin() + at, jpeg.begin() + at + 2 + length);
    }
    at += 2 + length;
  }
  out.insert(out.end(), jpeg.begin() + at, jpeg.end());
  return out;
}
