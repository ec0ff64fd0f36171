// libFuzzer target: ReadHeader and Decode on any bytes. Decoding errors are
// caught through the error handler (they would end the process otherwise);
// every allocation of the decoder is then freed by Release.
#include <stddef.h>
#include <stdint.h>

#include "jpeg/JpegDecoder.h"
#include "jpeg/JpegError.h"

namespace {
struct Failure {};
void ThrowFailure(const char*) { throw Failure{}; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  SetJpegErrorHandler(ThrowFailure);
  JpegDecoder decoder;
  // Pictures beyond 16 MB of pixels only cost the fuzzer time and memory.
  decoder.pixelLimit = 16u << 20;
  try {
    decoder.ReadHeader(data, static_cast<int32_t>(size));
    if (decoder.Decode(nullptr)) {
      // Touch the whole pixel image so that a short one shows.
      const uint8_t* pixels = decoder.Pixels();
      size_t bytes = static_cast<size_t>(decoder.Width()) * decoder.Height() * 3;
      volatile uint8_t sum = 0;
      for (size_t n = 0; n < bytes; ++n) sum = static_cast<uint8_t>(sum + pixels[n]);
    }
  } catch (const Failure&) {
  }
  decoder.Release();
  return 0;
}
