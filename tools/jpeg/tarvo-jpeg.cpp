// tarvo-jpeg IN.jpg OUT.ppm: decodes a JPEG picture with the installer's own
// decoder and writes it as a binary PPM (P6, RGB order). Installer authors use
// it to check a banner before shipping it; it also lets the decoder be
// compared with others. A picture the decoder refuses ends the tool with the
// decoder's own message on standard output and exit status -1 (255), exactly
// as it would end the installer.
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "jpeg/JpegDecoder.h"

namespace {

bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes) {
  FILE* file = fopen(path, "rb");
  if (!file) return false;
  uint8_t chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  bool ok = !ferror(file);
  fclose(file);
  return ok;
}

// The decoder's B, G, R rows become R, G, B in place, then one write.
bool WritePpm(const char* path, uint8_t* pixels, int32_t width, int32_t height) {
  FILE* file = fopen(path, "wb");
  if (!file) return false;
  fprintf(file, "P6\n%d %d\n255\n", width, height);
  size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
  for (size_t n = 0; n < bytes; n += 3) {
    uint8_t blue = pixels[n];
    pixels[n] = pixels[n + 2];
    pixels[n + 2] = blue;
  }
  bool ok = fwrite(pixels, 1, bytes, file) == bytes;
  return fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: tarvo-jpeg IN.jpg OUT.ppm\n");
    return 2;
  }
  std::vector<uint8_t> jpeg;
  if (!ReadWholeFile(argv[1], jpeg)) {
    fprintf(stderr, "tarvo-jpeg: cannot read %s\n", argv[1]);
    return 2;
  }
  if (jpeg.size() > 0x7FFFFFFF) {
    fprintf(stderr, "tarvo-jpeg: %s is too large\n", argv[1]);
    return 2;
  }
  JpegDecoder decoder;
  decoder.ReadHeader(jpeg.data(), static_cast<int32_t>(jpeg.size()));
  if (!decoder.Decode(nullptr)) {
    fprintf(stderr, "tarvo-jpeg: %s holds no frame with a scan\n", argv[1]);
    return 1;
  }
  if (!WritePpm(argv[2], decoder.Pixels(), decoder.Width(), decoder.Height())) {
    fprintf(stderr, "tarvo-jpeg: cannot write %s\n", argv[2]);
    return 2;
  }
  decoder.Release();
  return 0;
}
