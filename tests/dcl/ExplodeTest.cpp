/*
 * Checks the result code, output bytes and callback sizes of explode on streams held in memory.
 * Each test builds a stream with StreamWriter, which also keeps the bytes its tokens stand for,
 * runs it through RunExplode, and compares what came back with that record. The tests go from the
 * header and the first read through copies, literals and the end of the stream to the callbacks.
 * Where a code is spelled out with Sent, Expect must follow, because Sent alone neither records
 * output nor marks the end of a token.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/Dcl.h"
#include "tests/dcl/StreamWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Sizes the write callback should see: full pieces of 4096, then the remainder if there is one. An
// output of 12289 bytes gives 4096, 4096, 4096, 1, while 8192 gives just two pieces and 0 gives
// none, so an empty piece counts as an error.
std::vector<unsigned> PiecesFor(size_t outputSize) {
  std::vector<unsigned> pieces(outputSize / 4096, 4096u);
  if (outputSize % 4096) pieces.push_back(static_cast<unsigned>(outputSize % 4096));
  return pieces;
}

// ---- Header and first read ------------------------------------------------

TEST(ExplodeHeader, WorkedExampleOfOneByte) {
  // After the two header bytes the bits run from the lowest of each byte: flag 0, then 1000 0010
  // for the literal 0x41, then flag 1, seven 0 bits and eight 1 bits for the end marker. That
  // makes 25 bits, hence four bytes.
  ExplodeRun run = RunExplode({0x00, 0x06, 0x82, 0x02, 0xFE, 0x01});
  EXPECT_EQ(unsigned(dclSuccess), run.result);
  EXPECT_EQ(Bytes{0x41}, run.output);
}

TEST(ExplodeHeader, EmptyFileStreamIsTooShortAloneButDecodesWithTrailingBytes) {
  // 00 06 01 FF is the whole stream of an empty file: explode refuses a first
  // read that short (callers store such a file without calling it).
  EXPECT_EQ(unsigned(dclInputTooShort), RunExplode({0x00, 0x06, 0x01, 0xFF}).result);
  // The extra byte only lifts the first read to 5 bytes; decoding stops at the end marker before
  // it.
  ExplodeRun run = RunExplode({0x00, 0x06, 0x01, 0xFF, 0x00});
  EXPECT_EQ(unsigned(dclSuccess), run.result);
  EXPECT_TRUE(run.output.empty());
  EXPECT_TRUE(run.pieces.empty());
}

// Each refused row has just one bad header byte, so the table does not fix which code wins when
// both are bad.
TEST(ExplodeHeader, ResultCodesOfTheHeader) {
  struct Case {
    uint8_t literalMode, sizeCode;
    unsigned result;
  } cases[] = {
      {0, 4, dclSuccess},           {0, 5, dclSuccess},           {0, 6, dclSuccess},
      {1, 4, dclSuccess},           {1, 5, dclSuccess},           {1, 6, dclSuccess},
      {0, 7, dclBadDictionarySize}, {0, 3, dclBadDictionarySize}, {0, 0, dclBadDictionarySize},
      {1, 0xFF, dclBadDictionarySize}, {2, 6, dclBadLiteralMode}, {0xFF, 4, dclBadLiteralMode},
  };
  for (const Case& c : cases) {
    StreamWriter writer(c.literalMode, c.sizeCode);
    // Six literals make the stream 11 bytes long, so a refusal here cannot come from the short
    // first read.
    writer.Literals(BytesOf("header"));
    writer.End();
    ExplodeRun run = RunExplode(writer.Bytes());
    EXPECT_EQ(c.result, run.result) << int(c.literalMode) << " " << int(c.sizeCode);
    if (c.result == dclSuccess) {
      EXPECT_EQ(BytesOf("header"), run.output);
    } else {
      EXPECT_TRUE(run.pieces.empty());
    }
  }
}

TEST(ExplodeHeader, FirstReadOfFourBytesOrFewerIsRefused) {
  StreamWriter writer(0, 6);
  writer.Literals(BytesOf("a longer stream than four bytes"));
  writer.End();
  for (size_t size = 0; size <= 4; ++size) {
    Bytes cut(writer.Bytes().begin(), writer.Bytes().begin() + size);
    ExplodeRun run = RunExplode(cut);
    EXPECT_EQ(unsigned(dclInputTooShort), run.result) << size;
    EXPECT_TRUE(run.pieces.empty());
    // A short first read is final: explode does not ask again to fill it up, not even after a read
    // of 0 bytes.
    EXPECT_EQ(1u, run.requests.size());
  }
  // The rule is about the first read, not the stream: a source that hands
  // over 4 bytes at a time is refused too.
  EXPECT_EQ(unsigned(dclInputTooShort), RunExplode(writer.Bytes(), 4).result);
  EXPECT_EQ(unsigned(dclSuccess), RunExplode(writer.Bytes(), 5).result);
}

// ---- Hand-built streams ---------------------------------------------------

TEST(ExplodeCopies, DistanceOneLengthTenRepeatsTheLastByte) {
  StreamWriter writer(0, 6);
  writer.Literal(0x41);
  // flag, length row 8 (00100) + extra bit 0, distance symbol 0 (11) + 6 low bits 0
  writer.Sent("1" "00100" "0" "11" "000000");
  // The source is a single byte, so each byte written becomes the source of the next: one literal
  // and ten copies give 11 bytes.
  writer.Expect(Bytes(10, 0x41));
  writer.End();
  ExplodeRun run = RunExplode(writer.Bytes());
  EXPECT_EQ(unsigned(dclSuccess), run.result);
  EXPECT_EQ(Bytes(11, 0x41), run.output);
}

TEST(ExplodeCopies, FarthestDistanceOfEachDictionaryReachesTheOldestByte) {
  // Symbol 63 (00000000) with all low bits set is the window size itself.
  struct Case {
    uint8_t sizeCode;
    size_t window;
  } cases[] = {{4, 1024}, {5, 2048}, {6, 4096}};
  for (const Case& c : cases) {
    // Twice the window first, so that the oldest byte has also passed through
    // a handed-on piece when the window is 4096.
    Bytes history = NoiseBytes(c.window * 2, c.sizeCode);
    StreamWriter writer(0, c.sizeCode);
    writer.Literals(history);
    writer.Sent("1" "11" "00000000");  // length 3, distance symbol 63
    // Only the lowest sizeCode bits of 0xFF are sent. For code 4 the value is 63 * 16 + 15 = 1023,
    // and the distance is one more, 1024. Counted back from the end of a history of two windows,
    // that lands on history[window].
    writer.Bits(0xFF, c.sizeCode);
    writer.Expect({history[c.window], history[c.window + 1], history[c.window + 2]});
    writer.End();
    ExplodeRun run = RunExplode(writer.Bytes());
    EXPECT_EQ(unsigned(dclSuccess), run.result) << int(c.sizeCode);
    EXPECT_EQ(writer.Expected(), run.output) << int(c.sizeCode);
  }
}

// A copy of length 2 has two low distance bits whatever the dictionary size, so its farthest
// distance is 63 * 4 + 3 + 1 = 256. In a history of 300 bytes that is index 44.
TEST(ExplodeCopies, LengthTwoTakesTwoLowBitsAndReaches256Back) {
  for (uint8_t sizeCode : {4, 5, 6}) {
    Bytes history = NoiseBytes(300, 7);
    StreamWriter writer(0, sizeCode);
    writer.Literals(history);
    writer.Sent("1" "101" "00000000" "11");  // length 2, symbol 63, low bits 3
    writer.Expect({history[300 - 256], history[300 - 255]});
    writer.End();
    ExplodeRun run = RunExplode(writer.Bytes());
    EXPECT_EQ(unsigned(dclSuccess), run.result);
    EXPECT_EQ(writer.Expected(), run.output);
  }
}

TEST(ExplodeCopies, EveryLengthRowAndDistanceSymbolBoundary) {
  const unsigned lengths[] = {2,  3,  4,  5,  6,  7,   8,   9,   10,  11,  12,  15, 16,
                              23, 24, 39, 40, 71, 72, 135, 136, 263, 264, 517, 518};
  for (unsigned literalMode : {0u, 1u}) {
    for (unsigned sizeCode : {4u, 5u, 6u}) {
      StreamWriter writer(literalMode, sizeCode);
      // The largest distance below is (63 << 6) + 64 = 4096, so this much history keeps every copy
      // inside the output.
      writer.Literals(NoiseBytes(4096, sizeCode + literalMode));
      for (unsigned length : lengths) {
        unsigned low = DclLowDistanceBits(length, sizeCode);
        for (unsigned symbol = 0; symbol < 64; ++symbol) {
          // The stream holds distance - 1, so with 6 low bits symbol 1 covers the distances 65 to
          // 128.
          writer.Copy(length, (symbol << low) + 1);          // first distance of the symbol
          writer.Copy(length, (symbol << low) + (1u << low));  // last distance of the symbol
        }
      }
      writer.End();
      ExplodeRun run = RunExplode(writer.Bytes());
      ASSERT_EQ(unsigned(dclSuccess), run.result) << literalMode << " " << sizeCode;
      EXPECT_EQ(writer.Expected(), run.output) << literalMode << " " << sizeCode;
    }
  }
}

TEST(ExplodeCopies, ShortPeriodsRepeatTheirPattern) {
  // Distances below a machine word copy a pattern that overlaps itself.
  StreamWriter writer(0, 6);
  writer.Literals(NoiseBytes(20, 3));
  for (unsigned distance = 1; distance <= 20; ++distance) {
    // The lengths lie around multiples of 8 and end with a long one. Distance 3 with length 7 must
    // turn abc into abcabca, which a block copy that reads its source before writing would get
    // wrong.
    for (unsigned length : {2u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 33u, 518u}) writer.Copy(length, distance);
  }
  writer.End();
  ExplodeRun run = RunExplode(writer.Bytes());
  EXPECT_EQ(unsigned(dclSuccess), run.result);
  EXPECT_EQ(writer.Expected(), run.output);
}

// The limit is the number of bytes already put out: after 3 literals distance 3 is allowed, even
// with length 5, and distance 4 is not. The rows at 4095 and 4096 literals check the same edge for
// the full window.
TEST(ExplodeCopies, CopyBeforeTheFirstOutputByteIsADamagedStream) {
  struct Case {
    size_t literals;
    unsigned length, distance;
    unsigned result;
  } cases[] = {
      {0, 3, 1, dclDistanceTooFar},    {3, 5, 4, dclDistanceTooFar},
      {3, 5, 3, dclSuccess},           {255, 2, 256, dclDistanceTooFar},
      {4095, 10, 4096, dclDistanceTooFar}, {4096, 10, 4096, dclSuccess},
  };
  for (const Case& c : cases) {
    StreamWriter writer(0, 6);
    Bytes history = NoiseBytes(c.literals, 11);
    writer.Literals(history);
    writer.Copy(c.length, c.distance);
    writer.Literals(BytesOf("after"));
    writer.End();
    ExplodeRun run = RunExplode(writer.Bytes());
    EXPECT_EQ(c.result, run.result) << c.literals << " " << c.distance;
    // What was decoded before the damaged copy is still handed on.
    EXPECT_EQ(c.result == dclSuccess ? writer.Expected() : history, run.output);
  }
}

// ---- Literals -------------------------------------------------------------

TEST(ExplodeLiterals, CodedLiteralsOfEveryByteValue) {
  for (unsigned sizeCode : {4u, 5u, 6u}) {
    StreamWriter writer(1, sizeCode);
    for (unsigned byte = 0; byte < 256; ++byte) writer.Literal(static_cast<uint8_t>(byte));
    // The condition tests before it decrements, so the body sees 255 down to 0 and the unsigned
    // counter ends the loop correctly.
    for (unsigned byte = 256; byte-- > 0;) writer.Literal(static_cast<uint8_t>(byte));
    writer.Literals(BytesOf("The quick brown fox, the lazy dog.\r\n"));
    // The text is 36 bytes long, so distance 38 starts at the last two bytes of the descending
    // run, 1 and 0, and goes on into the text.
    writer.Copy(10, 38);
    writer.End();
    ExplodeRun run = RunExplode(writer.Bytes());
    EXPECT_EQ(unsigned(dclSuccess), run.result);
    EXPECT_EQ(writer.Expected(), run.output);
  }
}

TEST(ExplodeLiterals, CodedSpaceIsFourOneBits) {
  StreamWriter writer(1, 6);
  // The code is written by hand because Literal would take it from dclLiteralCodes, and a wrong
  // table entry could then go unnoticed.
  writer.Sent("0" "1111");
  writer.Expect(BytesOf(" "));
  writer.End();
  writer.Bits(0, 8);  // the first read must be longer than 4 bytes
  ExplodeRun run = RunExplode(writer.Bytes());
  EXPECT_EQ(unsigned(dclSuccess), run.result);
  EXPECT_EQ(BytesOf(" "), run.output);
}

// ---- End of the stream ----------------------------------------------------

TEST(ExplodeEnd, BytesAfterTheEndMarkerAreIgnored) {
  StreamWriter writer(0, 6);
  writer.Literals(BytesOf("payload"));
  writer.End();
  // 5000 trailing bytes are more than one request of 2048 can hold, so part of them lies beyond
  // the first read.
  for (size_t trailing : {size_t(1), size_t(100), size_t(5000)}) {
    Bytes stream = writer.Bytes();
    stream.insert(stream.end(), trailing, 0xFF);
    ExplodeRun run = RunExplode(stream);
    EXPECT_EQ(unsigned(dclSuccess), run.result);
    EXPECT_EQ(BytesOf("payload"), run.output);
  }
}

TEST(ExplodeEnd, StreamCutBeforeItsEndWritesWhatWasDecoded) {
  for (unsigned literalMode : {0u, 1u}) {
    StreamWriter writer(literalMode, 6);
    writer.Literals(NoiseBytes(5000, 5));
    writer.Copy(518, 4096);
    writer.Copy(2, 1);
    writer.Literals(BytesOf("tail"));
    writer.End();
    const Bytes& whole = writer.Bytes();
    // Starts at 5 because shorter first reads give dclInputTooShort instead.
    for (size_t size = 5; size < whole.size(); ++size) {
      // Tries every cut near both ends, where the header, the copies and the end marker lie, and
      // only multiples of 97 in between.
      if (size > 40 && size + 40 < whole.size() && size % 97 != 0) continue;
      Bytes cut(whole.begin(), whole.begin() + size);
      ExplodeRun run = RunExplode(cut);
      ASSERT_EQ(unsigned(dclInputEnded), run.result) << size;
      // Only whole tokens count. With plain literals of 9 bits, a cut at 5 bytes leaves 24 bits
      // after the header, so two literals are delivered and the third is lost.
      size_t delivered = writer.ExpectedAfterCut(size);
      // Must stop the test on a mismatch, since the comparison below walks the expected bytes by
      // the length of the output.
      ASSERT_EQ(delivered, run.output.size()) << size;
      EXPECT_TRUE(std::equal(run.output.begin(), run.output.end(), writer.Expected().begin())) << size;
      EXPECT_EQ(PiecesFor(delivered), run.pieces) << size;
    }
  }
}

// ---- Callbacks ------------------------------------------------------------

TEST(ExplodeCallbacks, InputRequestsAndOutputPieces) {
  for (size_t outputSize : {size_t(0), size_t(1), size_t(4095), size_t(4096), size_t(4097), size_t(8192),
                            size_t(12289), size_t(40000)}) {
    StreamWriter writer(0, 6);
    writer.Literals(NoiseBytes(outputSize, 9));
    writer.End();
    // With no output the stream would be just 4 bytes and be refused; this padding makes it 5.
    writer.Bits(0, 8);
    ExplodeRun run = RunExplode(writer.Bytes());
    EXPECT_EQ(unsigned(dclSuccess), run.result);
    EXPECT_EQ(writer.Expected(), run.output);
    EXPECT_EQ(PiecesFor(outputSize), run.pieces) << outputSize;
    // Checks that each request asks for 2048 bytes, however much input is left; the number of
    // requests is left open.
    EXPECT_EQ(std::vector<unsigned>(run.requests.size(), 2048u), run.requests) << outputSize;
  }
}

TEST(ExplodeCallbacks, ShortReadsGiveTheSameOutput) {
  StreamWriter writer(0, 6);
  writer.Literals(NoiseBytes(3000, 2));
  // Distances stay within 1 to 3000, the number of literals, so no copy reaches before the output.
  for (unsigned i = 0; i < 200; ++i) writer.Copy(3 + i % 300, 1 + (i * 37) % 3000);
  writer.End();
  // 5 is the smallest delivery the first read accepts. Such small reads split tokens at many
  // different bit positions.
  for (unsigned delivery : {5u, 6u, 7u, 8u, 9u, 13u, 1000u, 2047u}) {
    ExplodeRun run = RunExplode(writer.Bytes(), delivery);
    EXPECT_EQ(unsigned(dclSuccess), run.result) << delivery;
    EXPECT_EQ(writer.Expected(), run.output) << delivery;
  }
}

TEST(ExplodeCallbacks, DamagedStreamsEndWithAResult) {
  // Every single-bit change near the start of a valid stream must still end
  // in a result code, reading and writing nothing it must not (the tests
  // also run under AddressSanitizer).
  StreamWriter writer(1, 4);
  writer.Literals(BytesOf("damaged streams end with a result"));
  writer.Copy(20, 30);
  writer.Copy(2, 4);
  writer.End();
  for (size_t bit = 0; bit < writer.Bytes().size() * 8; ++bit) {
    Bytes stream = writer.Bytes();
    stream[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    ExplodeRun run = RunExplode(stream);
    // A changed bit may still leave a valid stream, for example size code 4 turned into 5, so
    // success is allowed and the output is not compared. The check relies on dclDistanceTooFar
    // being the highest result code.
    EXPECT_LE(run.result, unsigned(dclDistanceTooFar)) << bit;
  }
}

}  // namespace
