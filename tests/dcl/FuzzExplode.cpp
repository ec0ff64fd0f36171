// libFuzzer target: explode on any input must end with a result code, stay
// inside its buffers, keep the piece rule of its output, and give the same
// result and output whether the input comes in whole requests or in short
// reads of 7 bytes.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "archive/Dcl.h"

namespace {

struct Run {
  const uint8_t* data;
  size_t size;
  size_t offset;
  size_t delivery;
  std::vector<uint8_t> output;
  bool shortPieceSeen;  // a piece shorter than 4096 bytes was already written
};

unsigned Read(char* buffer, unsigned* size, void* context) {
  Run* run = static_cast<Run*>(context);
  if (*size != 2048) abort();
  size_t count = run->size - run->offset;
  if (count > *size) count = *size;
  if (count > run->delivery) count = run->delivery;
  memcpy(buffer, run->data + run->offset, count);
  run->offset += count;
  return static_cast<unsigned>(count);
}

void Write(char* buffer, unsigned* size, void* context) {
  Run* run = static_cast<Run*>(context);
  // Only the last piece may be shorter than 4096 bytes, and none is empty.
  if (run->shortPieceSeen || *size == 0 || *size > 4096) abort();
  if (*size < 4096) run->shortPieceSeen = true;
  run->output.insert(run->output.end(), buffer, buffer + *size);
}

unsigned Explode(Run& run) {
  // Exactly the part of the work buffer explode may use, on the heap so that
  // AddressSanitizer sees every byte past it.
  std::vector<char> work(dclExplodeWorkSize);
  return explode(Read, Write, work.data(), &run);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run whole{data, size, 0, 2048, {}, false};
  Run piecemeal{data, size, 0, 7, {}, false};
  unsigned result = Explode(whole);
  if (result > dclDistanceTooFar) abort();
  if (Explode(piecemeal) != result || piecemeal.output != whole.output) abort();
  return 0;
}
