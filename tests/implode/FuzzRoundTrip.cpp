// libFuzzer target: implode then explode must give the input back, in every
// literal mode, window and parse (chosen by the first input byte, the rest is
// the data), with the stream well formed and the callbacks' piece rules kept.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "tests/implode/ImplodeHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned windows[] = {1024, 2048, 4096};
  uint8_t choice = data[0];
  unsigned literalMode = choice & 1;
  unsigned dictionarySize = windows[(choice >> 1) % 3];
  ImplodeOptions options{(choice & 0x80) ? implodeGreedy : implodeOptimal, 0, 0, 0};
  // Small blocks now and then, so that block hand-overs happen on short inputs.
  if (choice & 0x40) {
    options.blockPositions = 1 + (choice & 0x0F) * 37;
    options.overlapPositions = 1 + ((choice >> 4) & 0x03) * 200;
  }
  // Input trickles in at a size taken from the second byte.
  size_t delivery = size > 1 && (data[1] & 1) ? 1 + data[1] * 13 : 1u << 30;
  Bytes input(data + 1, data + size);
  ImplodeRun r = RunImplode(input, literalMode, dictionarySize, &options, delivery);
  if (r.result != dclSuccess) abort();
  for (size_t i = 0; i + 1 < r.run.pieces.size(); ++i)
    if (r.run.pieces[i] != 2048) abort();
  if (r.run.pieces.empty() || r.run.pieces.back() == 0 || r.run.pieces.back() > 2048) abort();
  if (r.run.readsAfterEnd != 0) abort();
  TokenList list = TokenReader(r.stream()).Read();
  if (!list.ok || list.tokenBits != r.stats.tokenBits) abort();
  for (const Token& t : list.tokens) {
    if (t.copy && (t.distance > dictionarySize || (t.length == 2 && t.distance > 256))) abort();
  }
  if (input.empty()) return 0;  // the 4-byte stream of nothing is never expanded
  ExplodeResult e = RunExplode(r.stream());
  if (e.result != dclSuccess || e.output != input) abort();
  return 0;
}
