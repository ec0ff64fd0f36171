/*
 * Checks an implode compressor from the outside: generated inputs go through the harness, and the
 * resulting stream is parsed back into tokens and expanded again. ImplodeAndCheck is the path most
 * tests take; it verifies header, token bits and round trip, then hands the tokens to the caller
 * for closer checks. The input builders are seeded, so every run sees the same bytes. Two
 * shortest-path searches compute the smallest possible token cost independently of the compressor,
 * and the optimality tests compare its token bits with them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/implode/ImplodeHarness.h"

namespace {

// One parameter set of the format. lowBits is tied to dictionarySize: 64 distance symbols, each
// followed by lowBits plain bits, cover exactly the window, as in 64 << 4 = 1024 and 64 << 6 =
// 4096.
struct Mode {
  unsigned literalMode;
  unsigned dictionarySize;
  unsigned lowBits;
};
// The order matters, because some tests pick entries by index: allModes[2] is binary with 4096
// bytes and allModes[3] is coded with 1024.
const Mode allModes[] = {{0, 1024, 4}, {0, 2048, 5}, {0, 4096, 6}, {1, 1024, 4}, {1, 2048, 5}, {1, 4096, 6}};

std::string Describe(const Mode& m) {
  return (m.literalMode ? std::string("coded/") : std::string("binary/")) + std::to_string(m.dictionarySize);
}

// ---- inputs ---------------------------------------------------------------

struct Random {
  uint64_t state;
  // The state must not be zero, since the shifts and XORs in Next would then return zero forever.
  // The added 1 makes even seed 0 start from state 1.
  explicit Random(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // Returns bits 16 to 47 of the 64-bit state.
    return static_cast<uint32_t>(state >> 16);
  }
  // The result lies in 0 to n - 1, so n must be at least 1.
  unsigned Below(unsigned n) { return Next() % n; }
};

// Byte values stay below alphabet, which may be at most 256. A smaller alphabet makes repeated
// strings more frequent: with 2 symbols there are only four different byte pairs.
Bytes RandomBytes(size_t size, uint64_t seed, unsigned alphabet = 256) {
  Random r(seed);
  Bytes b(size);
  for (auto& x : b) x = static_cast<uint8_t>(r.Below(alphabet));
  return b;
}

Bytes TextLike(size_t size, uint64_t seed) {
  static const char* words[] = {"the",    "file",  "install", "copy",    "folder", "of",     "and",
                                "to",     "a",     "setup",   "version", "Windows", "program", "is",
                                "system", "with",  "shortcut", "for",    "in",     "registry"};
  Random r(seed);
  std::string text;
  while (text.size() < size) {
    // The 20 must equal the number of entries in words.
    text += words[r.Below(20)];
    // One word in 16 on average ends a sentence, one in 16 gets a comma, and the rest a space.
    unsigned p = r.Below(16);
    text += p == 0 ? ".\r\n" : p == 1 ? ", " : " ";
  }
  // The loop stops only after passing the size, so the last word or separator may be cut in the
  // middle.
  text.resize(size);
  return Bytes(text.begin(), text.end());
}

// A random block repeated with a few changed bytes each time.
Bytes Repetitive(size_t size, uint64_t seed, size_t period) {
  Random r(seed);
  // The block uses a different seed from r, so its contents and the choice of changed bytes come
  // from separate sequences. The period must be at least 1, or the loop below would never add
  // anything.
  Bytes block = RandomBytes(period, seed + 7);
  Bytes b;
  while (b.size() < size) {
    // Only the copy is altered, about one byte in 40. The block itself stays as it was, so changes
    // do not pile up from one repetition to the next.
    for (uint8_t x : block) b.push_back(r.Below(40) == 0 ? static_cast<uint8_t>(r.Next()) : x);
  }
  b.resize(size);
  return b;
}

// Long runs of one byte between short random stretches.
Bytes Runs(size_t size, uint64_t seed) {
  Random r(seed);
  Bytes b;
  while (b.size() < size) {
    // Runs of up to 700 bytes go beyond 518, the longest copy, so some of them need more than one
    // token.
    size_t run = 1 + r.Below(700);
    uint8_t value = r.Below(2) ? 0 : static_cast<uint8_t>(r.Next());
    b.insert(b.end(), run, value);
    for (unsigned k = r.Below(6); k; --k) b.push_back(static_cast<uint8_t>(r.Next()));
  }
  b.resize(size);
  return b;
}

// Runs of a few byte values, of every length up to maxRun, ended by bytes
// from a small set: many runs share their byte and length but not what
// follows, or their byte but not their length.
Bytes ShortRuns(size_t size, uint64_t seed, unsigned maxRun) {
  Random r(seed);
  Bytes b;
  while (b.size() < size) {
    // Run bytes are 0 to 2 and the closing byte is 3 to 6, so two neighbouring runs never merge
    // and each keeps the length drawn for it.
    b.insert(b.end(), 1 + r.Below(maxRun), static_cast<uint8_t>(r.Below(3)));
    b.push_back(static_cast<uint8_t>(3 + r.Below(4)));
  }
  b.resize(size);
  return b;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

// A sequence over the symbols 0..253 in which no pair of neighbouring bytes
// occurs twice (a de Bruijn sequence of order 2), so the only matches in it
// are the ones a test puts there.
Bytes DistinctPairs(size_t size) {
  // Values 254 and 255 are left out so that PlantedCopy can use them as separators that occur
  // nowhere in the filler. The full sequence has 254 * 254 = 64516 bytes; a larger size would
  // return only that many.
  const unsigned k = 254;
  Bytes out;
  std::vector<unsigned> a(3 * k, 0);
  // Lyndon words of length dividing 2, in order, concatenated.
  struct Gen {
    std::vector<unsigned>& a;
    Bytes& out;
    size_t size;
    unsigned k;
    // Fills position t of the word in a, where p is the length of the shortest block whose
    // repetition gives the prefix so far. The output begins 0, 0 1, 0 2 and so on to 0 253, then
    // 1, 1 2, 1 3: the word (0,0) has period 1 and contributes a single 0, while (0,1) has period
    // 2 and contributes both symbols.
    void Run(unsigned t, unsigned p) {
      // Ends the recursion early once enough bytes exist; without it every call would walk the
      // whole sequence.
      if (out.size() >= size) return;
      if (t > 2) {
        if (2 % p == 0)
          for (unsigned j = 1; j <= p && out.size() < size; ++j) out.push_back(static_cast<uint8_t>(a[j]));
        return;
      }
      // Repeating the symbol p places back keeps the period. The loop below tries each larger
      // symbol, which makes the whole prefix its own period, hence p becomes t.
      a[t] = a[t - p];
      Run(t + 1, p);
      for (unsigned j = a[t - p] + 1; j < k; ++j) {
        a[t] = j;
        Run(t + 1, t);
      }
    }
  } gen{a, out, size, k};
  gen.Run(1, 1);
  return out;
}

// ---- the exact minimum, by exhaustive search ------------------------------

unsigned LiteralBits(const Mode& m, uint8_t byte) {
  // One flag bit precedes the literal, which is then 8 plain bits or the code for that byte.
  return 1 + (m.literalMode ? dclLiteralCodes[byte].length : 8u);
}

// Bits of a copy, or 0 when the format cannot express it.
unsigned CopyBits(const Mode& m, unsigned length, unsigned distance) {
  // Copies of length 2 have their own split of the distance. Distance 256 gives symbol 255 >> 2 =
  // 63, the last one, while 257 gives 64 and cannot be written.
  unsigned low = length == 2 ? 2 : m.lowBits;
  unsigned symbol = (distance - 1) >> low;
  if (symbol >= 64) return 0;
  return 1 + DclLengthBits(length) + dclDistanceCodes[symbol].length + low;
}

// Fewest token bits for the input: a shortest path over the positions where
// every (length, distance) pair the format allows is an edge.
unsigned long long ExhaustiveMinimum(const Bytes& in, const Mode& m) {
  const size_t n = in.size();
  // best[i] is the cheapest way to encode the first i bytes. Every edge leads forward, so best[i]
  // is final when the loop reaches i, and the literal edge keeps it finite, so adding a cost never
  // overflows the initial maximum.
  std::vector<unsigned long long> best(n + 1, ~0ull);
  best[0] = 0;
  for (size_t i = 0; i < n; ++i) {
    best[i + 1] = std::min(best[i + 1], best[i] + LiteralBits(m, in[i]));
    for (size_t d = 1; d <= i && d <= m.dictionarySize; ++d) {
      size_t length = 0;
      while (length < 518 && i + length < n && in[i + length] == in[i + length - d]) ++length;
      // Shorter parts of a match are edges too, because stopping early can allow a cheaper token
      // afterwards. The match may overlap position i when d is smaller than the length, as in a
      // run with d = 1.
      for (size_t l = 2; l <= length; ++l) {
        unsigned bits = CopyBits(m, static_cast<unsigned>(l), static_cast<unsigned>(d));
        if (bits) best[i + l] = std::min(best[i + l], best[i] + bits);
      }
    }
  }
  return best[n];
}

// The same minimum for long inputs: for each length only the nearest distance
// that reaches it is tried (distance costs never fall with the distance).
unsigned long long NearestDistanceMinimum(const Bytes& in, const Mode& m) {
  const size_t n = in.size();
  std::vector<unsigned long long> best(n + 1, ~0ull);
  best[0] = 0;
  for (size_t i = 0; i < n; ++i) {
    best[i + 1] = std::min(best[i + 1], best[i] + LiteralBits(m, in[i]));
    // Longest length already offered at a nearer distance. Starting at 1 makes 2 the first length
    // tried, and the scan ends once 518 is reached, since no farther distance can add anything.
    size_t reached = 1;
    for (size_t d = 1; d <= i && d <= m.dictionarySize && reached < 518; ++d) {
      if (in[i] != in[i - d]) continue;
      size_t length = 0;
      while (length < 518 && i + length < n && in[i + length] == in[i + length - d]) ++length;
      // If distance 5 matches 4 bytes and distance 9 matches 7, distance 9 is tried only for
      // lengths 5 to 7; lengths 2 to 4 cost no more at distance 5.
      for (size_t l = reached + 1; l <= length; ++l) {
        unsigned bits = CopyBits(m, static_cast<unsigned>(l), static_cast<unsigned>(d));
        if (bits) best[i + l] = std::min(best[i + l], best[i] + bits);
      }
      if (length > reached) reached = length;
    }
  }
  return best[n];
}

// Implodes, checks that the stream is well formed and expands to the input,
// and returns its tokens.
TokenList ImplodeAndCheck(const Bytes& input, const Mode& m, const ImplodeOptions* options = nullptr) {
  ImplodeRun r = RunImplode(input, m.literalMode, m.dictionarySize, options);
  // These checks are EXPECT rather than ASSERT because the function returns a value, and a
  // GoogleTest ASSERT may only be used in a function returning void.
  EXPECT_EQ(unsigned(dclSuccess), r.result);
  EXPECT_EQ(m.literalMode, r.stream()[0]);
  EXPECT_EQ(m.lowBits, r.stream()[1]);
  TokenList list = TokenReader(r.stream()).Read();
  EXPECT_TRUE(list.ok);
  // The compressor's own count of token bits must agree with what the reader finds, so tests may
  // use either figure.
  EXPECT_EQ(r.stats.tokenBits, list.tokenBits);
  if (!input.empty()) {
    ExplodeResult e = RunExplode(r.stream());
    EXPECT_EQ(unsigned(dclSuccess), e.result);
    EXPECT_TRUE(e.output == input) << "round trip differs, " << input.size() << " bytes";
  }
  return list;
}

// ---- worked examples and parameters ---------------------------------------

TEST(ImplodeStream, WorkedExamples) {
  EXPECT_EQ((Bytes{0x00, 0x06, 0x01, 0xFF}), RunProductImplode({}, 0, 4096).stream());
  // Bits are taken from the lowest upwards. 0x82 and the lowest bit of 0x02 hold flag 0 and then
  // 0x41, since 0x41 << 1 = 0x82. What follows is a 1, seven 0s and eight 1s, the same 16 bits
  // that stand alone as 01 FF in the empty stream, then zero padding.
  EXPECT_EQ((Bytes{0x00, 0x06, 0x82, 0x02, 0xFE, 0x01}), RunProductImplode({0x41}, 0, 4096).stream());
}

TEST(ImplodeStream, HeaderOfEveryMode) {
  for (const Mode& m : allModes) {
    ImplodeRun r = RunProductImplode({}, m.literalMode, m.dictionarySize);
    EXPECT_EQ(unsigned(dclSuccess), r.result);
    EXPECT_EQ((Bytes{static_cast<uint8_t>(m.literalMode), static_cast<uint8_t>(m.lowBits), 0x01, 0xFF}),
              r.stream());
  }
}

TEST(ImplodeStream, BadParametersAreRefusedBeforeAnythingIsReadOrWritten) {
  struct Case {
    // In the last case both parameters are bad and the dictionary size is the one reported, which
    // fixes the order of the two checks.
    unsigned literalMode, dictionarySize, result;
  } cases[] = {
      {0, 0, dclBadDictionarySize},    {0, 512, dclBadDictionarySize},  {0, 4095, dclBadDictionarySize},
      {0, 8192, dclBadDictionarySize}, {1, 6, dclBadDictionarySize},    {2, 4096, dclBadLiteralMode},
      {0xFFFFFFFF, 1024, dclBadLiteralMode}, {5, 3000, dclBadDictionarySize},
  };
  Bytes input = TextLike(100, 1);
  for (const Case& c : cases) {
    ImplodeRun r = RunProductImplode(input, c.literalMode, c.dictionarySize);
    EXPECT_EQ(c.result, r.result) << c.literalMode << " " << c.dictionarySize;
    EXPECT_TRUE(r.run.requests.empty());
    EXPECT_TRUE(r.run.pieces.empty());
  }
}

TEST(ImplodeStream, WorkMemoryStaysWithinOneMebibyte) {
  for (ImplodeParse parse : {implodeOptimal, implodeGreedy}) {
    // After the parse come the block size, the overlap and the starting internal position, as the
    // later tests fill them.
    ImplodeOptions options{parse, 0, 0, 0};
    ImplodeRun r = RunImplode(Runs(300000, 3), 0, 4096, &options);
    EXPECT_EQ(unsigned(dclSuccess), r.result);
    EXPECT_LE(r.stats.workBytes, 1u << 20);
  }
  // A block geometry that cannot fit is refused with the out-of-memory result.
  ImplodeOptions huge{implodeOptimal, 65536, 16384, 0};
  ImplodeRun r = RunImplode(TextLike(1000, 2), 0, 4096, &huge);
  EXPECT_EQ(unsigned(dclOutOfMemory), r.result);
  EXPECT_TRUE(r.run.pieces.empty());
}

// ---- callbacks ------------------------------------------------------------

TEST(ImplodeCallbacks, InputIsPulledInBlocksAndTheRestAfterAShortRead) {
  Bytes input = RandomBytes(10000, 4);
  struct Case {
    // The most bytes one read may return. The first value exceeds the input, so requests are met
    // in full until the data runs out; 1 makes every read short.
    size_t delivery;
  } cases[] = {{1u << 30}, {4096}, {1000}, {1}};
  for (const Case& c : cases) {
    ImplodeRun r = RunImplode(input, 0, 4096, nullptr, c.delivery);
    ASSERT_EQ(unsigned(dclSuccess), r.result);
    // Each request asks for the rest of the current 4096-byte block.
    size_t filled = 0, left = input.size();
    // Replays the reads to predict each request. With full delivery the 10000 bytes arrive as
    // 4096, 4096 and 1808, and the next request is for 4096 - 1808 = 2288 and gets 0.
    for (size_t i = 0; i < r.run.requests.size(); ++i) {
      EXPECT_EQ(4096 - filled, r.run.requests[i]) << "delivery " << c.delivery << " read " << i;
      size_t got = std::min<size_t>(std::min<size_t>(r.run.requests[i], c.delivery), left);
      left -= got;
      filled = (filled + got) % 4096;
    }
    // One read returned 0 and was the last.
    EXPECT_EQ(0u, r.run.readsAfterEnd);
    EXPECT_TRUE(r.run.ended);
    EXPECT_TRUE(RunExplode(r.stream()).output == input);
  }
}

TEST(ImplodeCallbacks, OutputGoesOutInPiecesOf2048BytesAndAShorterLastOne) {
  for (size_t size : {size_t(0), size_t(2000), size_t(5000), size_t(40000)}) {
    ImplodeRun r = RunImplode(RandomBytes(size, 5), 0, 4096);
    // Even empty input produces a piece, because the header and the end code still have to go out.
    ASSERT_FALSE(r.run.pieces.empty());
    for (size_t i = 0; i + 1 < r.run.pieces.size(); ++i) EXPECT_EQ(2048u, r.run.pieces[i]);
    EXPECT_GT(r.run.pieces.back(), 0u);
    EXPECT_LE(r.run.pieces.back(), 2048u);
  }
}

// ---- what the stream may contain ------------------------------------------

// A filler without repeated byte pairs, byte 254, then `length` bytes copied
// from `distance` back, then byte 255 and more filler: the only match in the
// input is that copy.
Bytes PlantedCopy(unsigned length, unsigned distance) {
  Bytes filler = DistinctPairs(distance + length + 400);
  // The copy will begin at index start, and its source at index 8. For distance 200 and length 2,
  // 207 filler bytes and the 254 come first, then bytes 208 and 209 repeat bytes 8 and 9.
  size_t start = distance + 8;
  Bytes b(filler.begin(), filler.begin() + start - 1);
  // This byte differs from the one before the source, so the match cannot be extended backwards;
  // the 255 does the same at the far end.
  b.push_back(254);
  // b grows with each push, so the source moves along with it and may run into the copy itself:
  // distance 1 with length 3 repeats the 254 three times.
  for (unsigned i = 0; i < length; ++i) b.push_back(b[b.size() - distance]);
  b.push_back(255);
  b.insert(b.end(), filler.begin() + start, filler.begin() + start + 200);
  return b;
}

bool HasCopy(const TokenList& list, unsigned length, unsigned distance) {
  for (const Token& t : list.tokens)
    if (t.copy && t.length == length && t.distance == distance) return true;
  return false;
}

TEST(ImplodeStream, EveryLengthRowBoundaryIsWrittenAndExpands) {
  const unsigned lengths[] = {2,  3,  4,  5,  6,  7,   8,   9,   10,  11,  12,  15,  16, 23,
                              24, 39, 40, 71, 72, 135, 136, 263, 264, 265, 400, 517, 518};
  for (const Mode& m : allModes) {
    for (unsigned length : lengths) {
      // Length 2 reaches only 256 bytes back, so it gets a nearer distance. 530 is larger than the
      // longest length, 518, so those copies never overlap their source, and it fits all three
      // windows.
      unsigned distance = length == 2 ? 200 : 530;
      if (distance > m.dictionarySize) distance = m.dictionarySize;
      TokenList list = ImplodeAndCheck(PlantedCopy(length, distance), m);
      EXPECT_TRUE(HasCopy(list, length, distance)) << Describe(m) << " length " << length;
    }
  }
}

TEST(ImplodeStream, EveryDistanceSymbolBoundaryIsWrittenAndExpands) {
  for (const Mode& m : allModes) {
    // Longer copies: symbol = (distance - 1) >> lowBits, up to the window.
    for (unsigned symbol = 0; symbol < 64; ++symbol) {
      // The smallest and largest distance that share a symbol. With 4 low bits, symbol 1 covers 17
      // to 32 and symbol 63 covers 1009 to 1024, the edge of the window.
      for (unsigned distance : {(symbol << m.lowBits) + 1, (symbol + 1) << m.lowBits}) {
        TokenList list = ImplodeAndCheck(PlantedCopy(3, distance), m);
        EXPECT_TRUE(HasCopy(list, 3, distance)) << Describe(m) << " distance " << distance;
      }
    }
    // Copies of length 2 carry 2 low bits: 1 to 256.
    for (unsigned symbol = 0; symbol < 64; ++symbol) {
      for (unsigned distance : {(symbol << 2) + 1, (symbol + 1) << 2}) {
        TokenList list = ImplodeAndCheck(PlantedCopy(2, distance), m);
        EXPECT_TRUE(HasCopy(list, 2, distance)) << Describe(m) << " short distance " << distance;
      }
    }
  }
}

TEST(ImplodeStream, MatchesOutOfReachAreSentAsLiterals) {
  for (const Mode& m : allModes) {
    struct Case {
      // Each distance is beyond what its length can express. One past the window gives symbol 64,
      // as in 1024 >> 4, and 257 does the same for length 2.
      unsigned length, distance;
    } cases[] = {{2, 257}, {2, 300}, {2, 1024}, {3, m.dictionarySize + 1}, {20, m.dictionarySize + 1}};
    for (const Case& c : cases) {
      Bytes input = PlantedCopy(c.length, c.distance);
      TokenList list = ImplodeAndCheck(input, m);
      for (const Token& t : list.tokens) {
        EXPECT_FALSE(t.copy) << Describe(m) << " length " << c.length << " distance " << c.distance;
        // One failure per stream is enough; the rest of its tokens would only repeat the message.
        if (t.copy) break;
      }
    }
  }
  // Whatever the input, no copy of length 2 reaches past 256 bytes.
  Bytes input = RandomBytes(20000, 6, 16);
  // With 16 symbols there are just 256 byte pairs, so pairs recur both inside and beyond the short
  // reach.
  for (const Mode& m : allModes) {
    TokenList list = ImplodeAndCheck(input, m);
    for (const Token& t : list.tokens) {
      if (!t.copy) continue;
      if (t.length == 2) {
        ASSERT_LE(t.distance, 256u);
      }
      ASSERT_LE(t.distance, m.dictionarySize);
    }
  }
}

// ---- round trips ----------------------------------------------------------

TEST(ImplodeRoundTrip, EveryModeAndParse) {
  // The inputs cover different match patterns. A period of 5000 lies outside even the 4096-byte
  // window, so a block can never be copied from its previous repetition.
  struct Case {
    const char* name;
    Bytes input;
  } cases[] = {
      {"one byte", {0x00}},
      {"two equal bytes", {7, 7}},
      {"three equal bytes", {7, 7, 7}},
      {"random", RandomBytes(30000, 7)},
      {"small alphabet", RandomBytes(30000, 8, 3)},
      {"text", TextLike(50000, 9)},
      {"zeros", Bytes(100000, 0)},
      {"runs", Runs(60000, 10)},
      {"short runs", ShortRuns(50000, 22, 30)},
      {"repetitive", Repetitive(70000, 11, 1500)},
      {"period 5000", Repetitive(40000, 12, 5000)},
      {"mixed", Concat({TextLike(20000, 13), RandomBytes(5000, 14), Bytes(3000, 0xFF), Repetitive(20000, 15, 300)})},
  };
  for (const Case& c : cases) {
    for (const Mode& m : allModes) {
      for (ImplodeParse parse : {implodeOptimal, implodeGreedy}) {
        SCOPED_TRACE(std::string(c.name) + " " + Describe(m) + (parse == implodeGreedy ? " greedy" : ""));
        ImplodeOptions options{parse, 0, 0, 0};
        ImplodeAndCheck(c.input, m, &options);
      }
    }
  }
}

TEST(ImplodeRoundTrip, SmallBlocksGiveValidStreams) {
  // Short blocks and overlaps drive the block hand-over far more often.
  Bytes input = Concat({Runs(20000, 16), TextLike(20000, 17), RandomBytes(3000, 18)});
  struct Case {
    // Blocks range from a single position to 4096. The overlap of 519 is one more than the longest
    // copy.
    unsigned block, overlap;
  } cases[] = {{1, 1}, {7, 3}, {100, 30}, {600, 519}, {4096, 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.block) + "/" + std::to_string(c.overlap));
    ImplodeOptions options{implodeOptimal, c.block, c.overlap, 0};
    ImplodeAndCheck(input, allModes[2], &options);
  }
}

TEST(ImplodeRoundTrip, PositionRenumberingChangesNothing) {
  // Internal positions start close to the top of their range, so they are
  // renumbered during the run; the stream must be the same as from a start at 0.
  Bytes input = Concat({TextLike(60000, 19), Runs(40000, 20), RandomBytes(20000, 21)});
  for (ImplodeParse parse : {implodeOptimal, implodeGreedy}) {
    ImplodeOptions low{parse, 0, 0, 0};
    // The 120000 bytes of input cross 0xE0000000 after the first 50000, so the renumbering happens
    // in the middle of the data.
    ImplodeOptions high{parse, 0, 0, 0xE0000000u - 50000};
    ImplodeRun a = RunImplode(input, 0, 4096, &low);
    ImplodeRun b = RunImplode(input, 0, 4096, &high);
    // Confirms that the run from 0 is a true baseline; if it renumbered as well, equal streams
    // would prove nothing.
    EXPECT_EQ(0u, a.stats.renumberings);
    EXPECT_GE(b.stats.renumberings, 1u);
    EXPECT_TRUE(a.stream() == b.stream());
    EXPECT_TRUE(RunExplode(b.stream()).output == input);
  }
}

// ---- shortest streams -----------------------------------------------------

TEST(ImplodeOptimality, ReachesTheExhaustiveMinimumExactly) {
  // Inputs stay at 3000 bytes or fewer because the exhaustive search tries every distance and
  // length at every position. Period 1500 is out of reach for the 1024-byte window but within the
  // two larger ones, and 1100 zeros need more than two copies of 518.
  struct Case {
    const char* name;
    Bytes input;
  } cases[] = {
      {"random 3000", RandomBytes(3000, 30)},
      {"random 300", RandomBytes(300, 31)},
      {"alphabet 2", RandomBytes(1500, 32, 2)},
      {"alphabet 4", RandomBytes(2500, 33, 4)},
      {"alphabet 12", RandomBytes(3000, 34, 12)},
      {"text 3000", TextLike(3000, 35)},
      {"text 1200", TextLike(1200, 36)},
      {"repetitive", Repetitive(1200, 37, 90)},
      {"repetitive period 1500", Repetitive(2600, 38, 1500)},
      {"runs", Runs(900, 39)},
      {"short runs", ShortRuns(3000, 43, 12)},
      {"runs up to 60", ShortRuns(2500, 44, 60)},
      {"zeros", Bytes(1100, 0)},
      {"mixed", Concat({TextLike(700, 40), Bytes(300, 0), RandomBytes(300, 41, 5), TextLike(500, 42)})},
  };
  for (const Case& c : cases) {
    for (const Mode& m : allModes) {
      SCOPED_TRACE(std::string(c.name) + " " + Describe(m));
      TokenList list = ImplodeAndCheck(c.input, m);
      EXPECT_EQ(ExhaustiveMinimum(c.input, m), list.tokenBits);
    }
  }
}

TEST(ImplodeOptimality, BlocksLoseLessThanATenthOfAPercent) {
  Bytes input = Concat({TextLike(40000, 50), Repetitive(30000, 51, 700), Runs(30000, 52),
                        RandomBytes(10000, 53, 20), TextLike(20000, 54)});
  struct Case {
    unsigned block, overlap;
  } cases[] = {{0, 0}, {4096, 1024}, {2048, 512}};
  // These two modes cover both kinds of literal and the largest and smallest window.
  for (const Mode& m : {allModes[2], allModes[3]}) {
    unsigned long long minimum = NearestDistanceMinimum(input, m);
    for (const Case& c : cases) {
      SCOPED_TRACE(Describe(m) + " block " + std::to_string(c.block) + "/" + std::to_string(c.overlap));
      ImplodeOptions options{implodeOptimal, c.block, c.overlap, 0};
      TokenList list = ImplodeAndCheck(input, m, &options);
      // A result below the minimum would mean that the search or the bit count is wrong, so this
      // also guards the reference.
      EXPECT_GE(list.tokenBits, minimum);
      // Whole-number form of a 0.1 percent limit: a minimum of 500000 bits allows at most 500500.
      EXPECT_LE(list.tokenBits * 1000, minimum * 1001);
    }
  }
}

TEST(ImplodeOptimality, OptimalIsNeverLongerThanGreedy) {
  for (const Bytes& input : {TextLike(30000, 60), Runs(30000, 61), Repetitive(30000, 62, 400), RandomBytes(30000, 63, 8)}) {
    for (const Mode& m : allModes) {
      ImplodeOptions greedy{implodeGreedy, 0, 0, 0};
      TokenList g = ImplodeAndCheck(input, m, &greedy);
      // Passing no options selects the setup that the exhaustive comparison also uses. Equal sizes
      // are accepted, since greedy choices can happen to be the best ones.
      TokenList o = ImplodeAndCheck(input, m);
      EXPECT_LE(o.tokenBits, g.tokenBits) << Describe(m);
    }
  }
}

}  // namespace
