// Stream parsing and scan decoding on hand-made JPEG streams: what the marker
// loop accepts, skips and refuses, and how blocks, restart intervals, stuffed
// bytes and subsampled components come out as pixels.
#include <gtest/gtest.h>
#include <string.h>

#include "tests/jpeg/JpegStreams.h"

namespace {

// Builds small JPEG streams byte by byte and checks what the decoder makes of them. Most marker
// tests are tables of StreamCase run by RunStreamCases, which looks at the error text first and at
// size and pixels only when none is expected. DecodeOneBlock goes past the marker loop and feeds
// entropy bytes straight to the block decoder, so single coefficients can be checked. The picture
// tests encode DC values, mirror the decoder's predictor while doing so, and compare the pixels
// with GreyOf. This component list, with id 1, 1 x 1 sampling and quantization table 0, is the
// frame most of them share.
const std::vector<FrameComponent> kGrey = {{1, 0x11, 0}};

// A grey 8 x 8 picture whose one block has DC difference dc: SOI, tables,
// frame, scan, entropy data, EOI, with extra bytes where a case wants them.
std::vector<uint8_t> GreyBlockEntropy(int dc) {
  BitWriter bits;
  SimpleBlockWriter::Dc(bits, dc);
  SimpleBlockWriter::Eob(bits);
  return bits.Finish();
}
// The default DC of 8 falls just short of a grey step: times 0.4999... it is 3.99, cut to 3,
// shifted to 0, so the pixel is 128. A DC of 16 gives 7, shifted to 1, so 129.
std::vector<uint8_t> GreyPicture(int dc = 8) {
  JpegWriter w = SimpleHead(8, 8, kGrey);
  SimpleScan(w, kGrey).Raw(GreyBlockEntropy(dc)).Eoi();
  return w.bytes;
}
// The first argument is taken by value and extended, so the caller's vector stays as it was and
// calls can be nested.
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// The offset must not lie past the end of the vector.
std::vector<uint8_t> Tail(const std::vector<uint8_t>& a, size_t from) { return {a.begin() + from, a.end()}; }

// The grey picture with segments put between SOI and the rest.
std::vector<uint8_t> GreyWith(const std::vector<uint8_t>& afterSoi) {
  // The picture's own SOI is cut off, because a second SOI is refused and would hide what the
  // inserted bytes do.
  return Cat(Cat({0xFF, 0xD8}, afterSoi), Tail(GreyPicture(), 2));
}
std::vector<uint8_t> Segment(uint8_t code, const std::vector<uint8_t>& payload) {
  // No SOI is written, so the result can be put into the middle of another stream.
  JpegWriter w;
  return w.Segment(code, payload).bytes;
}

struct StreamCase {
  const char* name;
  std::vector<uint8_t> jpeg;
  // What ReadHeader returns: the bytes of the B, G, R image, 8 x 8 x 3 = 192 for most cases here,
  // or 0 when the stream has no usable frame.
  uint32_t headerSize;
  bool decoded;
  const char* error;  // "" for none
  int firstPixel;     // grey value of pixel 0 when decoded
};

void RunStreamCases(const std::vector<StreamCase>& cases) {
  for (const StreamCase& c : cases) {
    DecodeResult r = DecodeJpeg(c.jpeg);
    EXPECT_EQ(r.error, c.error) << c.name;
    // A case that expects an error has no picture to look at, so its remaining fields are only
    // placeholders.
    if (*c.error) continue;
    EXPECT_EQ(r.headerSize, c.headerSize) << c.name;
    EXPECT_EQ(r.decoded, c.decoded) << c.name;
    // A firstPixel of -1 turns the pixel check off.
    if (r.decoded && c.firstPixel >= 0) {
      ASSERT_FALSE(r.bgr.empty()) << c.name;
      // The three bytes are equal because a picture of one component is grey.
      EXPECT_EQ(r.bgr[0], c.firstPixel) << c.name;
      EXPECT_EQ(r.bgr[1], c.firstPixel) << c.name;
      EXPECT_EQ(r.bgr[2], c.firstPixel) << c.name;
    }
  }
}

TEST(MarkerLoop, AcceptsSkipsAndEndsAsTheStreamSays) {
  std::vector<uint8_t> app0 = Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, 0, 0});
  // The payload holds byte pairs that would be SOI, EOI and a progressive frame if read as
  // markers. The case passes only when the segment is skipped by its length.
  std::vector<uint8_t> comWithMarkers = Segment(0xFE, {0xFF, 0xD8, 0xFF, 0xD9, 0xFF, 0xC2, 'x'});
  std::vector<uint8_t> appAll;
  // Each payload looks like the start of a scan and ends in 0xFF, directly in front of the next
  // marker.
  for (int n = 1; n <= 15; ++n) appAll = Cat(appAll, Segment(static_cast<uint8_t>(0xE0 + n), {0xFF, 0xDA, 0xFF}));
  // Table 1 of the byte table comes from id byte 0x05; table 2 is 16-bit.
  std::vector<uint8_t> twoQuantTables = Cat(QuantTablePayload(5, 2), QuantTablePayload(2, 7, true));
  JpegWriter tableOneFrame;
  tableOneFrame.Soi().Segment(0xDB, twoQuantTables).Segment(0xC4, SimpleDcTable()).Segment(0xC4, SimpleAcTable());
  // The component uses table 1, whose factor is 2: the coded DC of 8 becomes 16 and the grey 129.
  // A factor of 1 would leave 128.
  tableOneFrame.Frame(8, 8, {{1, 0x11, 1}});
  SimpleScan(tableOneFrame, {{1, 0x11, 1}}).Raw(GreyBlockEntropy(8)).Eoi();
  // Four tables in one DHT segment; the scan uses DC table 3 and AC table 2.
  std::vector<uint8_t> fourTables =
      Cat(Cat(SimpleDcTable(3), SimpleAcTable(2)), Cat(HuffmanTablePayload(0, 0, {1}, {0}), HuffmanTablePayload(1, 0, {1}, {0})));
  JpegWriter fourTableFrame;
  fourTableFrame.Soi().Segment(0xDB, QuantTablePayload(0, 1)).Segment(0xC4, fourTables).Frame(8, 8, kGrey);
  // The tables with id 0 hold a single code for symbol 0, so a scan that ignored its selectors and
  // used them would not come out at 129.
  fourTableFrame.Scan({{1, 0x32}}).Raw(GreyBlockEntropy(16)).Eoi();
  JpegWriter frameOnly = SimpleHead(8, 8, kGrey);
  frameOnly.Eoi();
  // Fill bytes (extra FFs) in front of markers belong to the marker.
  JpegWriter filledFrame;
  // The extra FF bytes stand before DQT, the frame, the scan and EOI. The one before EOI comes
  // directly behind entropy data, where the scan decoder and not the marker loop meets it first.
  filledFrame.Soi().Raw({0xFF, 0xFF}).Segment(0xDB, QuantTablePayload(0, 1)).Segment(0xC4, SimpleDcTable());
  filledFrame.Segment(0xC4, SimpleAcTable()).Raw({0xFF}).Frame(8, 8, kGrey).Raw({0xFF, 0xFF, 0xFF});
  SimpleScan(filledFrame, kGrey).Raw(GreyBlockEntropy(16)).Raw({0xFF}).Eoi();

  // A stream that ends, or reaches EOI, before a frame is no error: the header size is 0 and
  // nothing is decoded. A frame without a scan still reports 192, since the size comes from the
  // frame alone.
  RunStreamCases({
      {"plain grey block", GreyPicture(), 192, true, "", 128},
      {"DC 16", GreyPicture(16), 192, true, "", 129},
      {"junk before SOI", Cat({'M', 'Z', 0xFF, 0x00, 0x12, 0xD8}, GreyPicture()), 192, true, "", 128},
      {"FF 00 outside a scan", GreyWith({0xFF, 0x00, 0x55}), 192, true, "", 128},
      {"APP0 JFIF, COM holding marker bytes, APP1..APP15", GreyWith(Cat(Cat(app0, comWithMarkers), appAll)), 192,
       true, "", 128},
      {"DRI interval 0", GreyWith(Segment(0xDD, {0, 0})), 192, true, "", 128},
      {"DQT byte and word tables, id 5 fills table 1", tableOneFrame.bytes, 192, true, "", 129},
      {"DHT with four tables", fourTableFrame.bytes, 192, true, "", 129},
      {"frame but no scan", frameOnly.bytes, 192, false, "", -1},
      {"no SOF0 before EOI", {0xFF, 0xD8, 0xFF, 0xFE, 0, 3, 'x', 0xFF, 0xD9}, 0, false, "", -1},
      {"data ends before SOF0", {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00, 1, 2}, 0, false, "", -1},
      {"data ends inside DHT", {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x40, 0x00, 3, 1}, 0, false, "", -1},
      {"no data", {}, 0, false, "", -1},
      {"fill bytes before DQT, SOF0, SOS and EOI", filledFrame.bytes, 192, true, "", 129},
      {"fill bytes up to the end of the data", Cat(GreyPicture(), {0xFF, 0xFF, 0xFF}), 192, true, "", 128},
      {"first marker not SOI", Cat({0xFF, 0xE1}, GreyPicture()), 0, false, "Unexpected image beginning signal.\n",
       -1},
  });
}

TEST(MarkerLoop, RefusesWithItsMessages) {
  std::vector<uint8_t> noTables;
  {
    JpegWriter w;
    // There is a quantization table but no DHT segment, so the scan refers to Huffman tables that
    // were not defined in this stream.
    w.Soi().Segment(0xDB, QuantTablePayload(0, 1)).Frame(8, 8, kGrey);
    SimpleScan(w, kGrey).Raw(GreyBlockEntropy(8)).Eoi();
    noTables = w.bytes;
  }
  // The stream holds no tables and no scan, so the refusal can only come from the frame marker or
  // its component list.
  auto frameWith = [](uint8_t code, const std::vector<FrameComponent>& components) {
    JpegWriter w;
    return w.Soi().Frame(8, 8, components, code).Eoi().bytes;
  };
  std::vector<uint8_t> cut = GreyPicture();
  // Takes away the two bytes of EOI and the last byte of entropy data, so the block cannot be
  // finished.
  cut.resize(cut.size() - 3);
  std::vector<FrameComponent> four = {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}, {4, 0x11, 0}};
  // Cases made with GreyWith put one segment or marker into a picture that decodes without it, so
  // the inserted bytes alone cause the refusal.
  std::vector<StreamCase> cases = {
      {"progressive", frameWith(0xC2, kGrey), 0, false, "Unsupported JPEG format.\n", -1},
      {"extended", frameWith(0xC1, kGrey), 0, false, "Unsupported JPEG format.\n", -1},
      {"lossless", frameWith(0xC3, kGrey), 0, false, "Unsupported JPEG format.\n", -1},
      {"arithmetic", frameWith(0xC9, kGrey), 0, false, "Unsupported JPEG format.\n", -1},
      {"hierarchical arithmetic", frameWith(0xCF, kGrey), 0, false, "Unsupported JPEG format.\n", -1},
      {"four components", frameWith(0xC0, four), 0, false, "Unsupported plane size.\n", -1},
      {"two components", frameWith(0xC0, {{1, 0x11, 0}, {2, 0x11, 0}}), 0, false, "Unsupported plane size.\n", -1},
      {"DHT class 2", GreyWith(Segment(0xC4, HuffmanTablePayload(2, 0, {1}, {0}))), 0, false,
       "Invalid huffman table.\n", -1},
      {"DHT id 4", GreyWith(Segment(0xC4, HuffmanTablePayload(0, 4, {1}, {0}))), 0, false,
       "Invalid huffman table.\n", -1},
      {"restart marker outside a scan", GreyWith({0xFF, 0xD3}), 0, false,
       "Unexpected termination of restart interval.\n", -1},
      {"second SOI", GreyWith({0xFF, 0xD8}), 0, false, "Unexpected image beginning signal.\n", -1},
      {"DAC", GreyWith(Segment(0xCC, {0, 0})), 0, false, "Unsupported segment.\n", -1},
      {"TEM", GreyWith({0xFF, 0x01}), 0, false, "Unsupported segment.\n", -1},
      {"JPG", GreyWith({0xFF, 0xC8}), 0, false, "Unsupported segment.\n", -1},
      {"DHP", GreyWith(Segment(0xDE, {0})), 0, false, "Unsupported segment.\n", -1},
      {"EXP", GreyWith(Segment(0xDF, {0})), 0, false, "Unsupported segment.\n", -1},
      {"JPG13", GreyWith(Segment(0xFD, {0})), 0, false, "Unsupported segment.\n", -1},
      {"reserved 0xBF", GreyWith({0xFF, 0xBF}), 0, false, "Unsupported segment.\n", -1},
      {"scan with undefined tables", noTables, 0, false, "Invalid huffman code.\n", -1},
      {"data ends inside the scan", cut, 0, false, "Invalid huffman code.\n", -1},
  };
  RunStreamCases(cases);
}

// Frames and scans the decoder cannot hold are refused before anything is
// read or written out of bounds.
TEST(MarkerLoop, RefusesFramesAndScansItCannotHold) {
  // Builds a full stream with tables of id 0 only, so a case can change the size, a component or a
  // scan entry and leave the rest valid.
  auto picture = [](int width, int height, const std::vector<FrameComponent>& frame,
                    const std::vector<std::pair<uint8_t, uint8_t>>& scan) {
    JpegWriter w;
    w.Soi().Segment(0xDB, QuantTablePayload(0, 1)).Segment(0xC4, SimpleDcTable()).Segment(0xC4, SimpleAcTable());
    w.Frame(width, height, frame).Scan(scan).Raw(GreyBlockEntropy(8)).Eoi();
    return w.bytes;
  };
  const std::vector<std::pair<uint8_t, uint8_t>> three = {{1, 0}, {2, 0}, {3, 0}};
  auto segmentWithLength = [](uint8_t code, int length) {
    // Two zero bytes always follow the length field. With length 2 the segment covers only that
    // field, and the marker loop then has to pass over the zeros as bytes between markers. Lengths
    // 0 and 1 do not even cover the field itself.
    return std::vector<uint8_t>{0xFF, code, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 0, 0};
  };
  std::vector<uint8_t> secondLargerFrame;
  {
    JpegWriter w = SimpleHead(8, 8, kGrey);
    SimpleScan(w, kGrey).Raw(GreyBlockEntropy(8));
    // The first frame announced 8 x 8 x 3 = 192 bytes. This one would need 768, more than a buffer
    // made for the first can hold.
    w.Frame(16, 16, kGrey);
    SimpleScan(w, kGrey).Raw(GreyBlockEntropy(8)).Eoi();
    secondLargerFrame = w.bytes;
  }
  std::vector<uint8_t> heightFromDnl, dnlEnlarges;
  {
    // Height 0 means that the number of lines comes in a DNL segment after the scan, too late to
    // size the image before decoding.
    JpegWriter w = SimpleHead(8, 0, kGrey);
    SimpleScan(w, kGrey).Raw(GreyBlockEntropy(8)).Segment(0xDC, {0, 8}).Eoi();
    heightFromDnl = w.bytes;
    JpegWriter v = SimpleHead(8, 8, kGrey);
    // DNL states 64 lines after a picture of 8 was decoded, so 1536 bytes would stand against an
    // image of 192.
    SimpleScan(v, kGrey).Raw(GreyBlockEntropy(8)).Segment(0xDC, {0, 64}).Eoi();
    dnlEnlarges = v.bytes;
  }
  std::vector<uint8_t> scanBeforeFrame;
  {
    JpegWriter w;
    // Only the DC table is defined, and no frame tells the scan which components or what size to
    // expect.
    w.Soi().Segment(0xC4, SimpleDcTable());
    SimpleScan(w, kGrey).Raw(GreyBlockEntropy(8)).Eoi();
    scanBeforeFrame = w.bytes;
  }
  // In the overflow case 65535 x 65535 is 4294836225 and still fits in 32 bits; only the factor 3
  // takes it beyond. In the factor case the widths are 3, 2 and 1, and 3 is not a multiple of 2.
  RunStreamCases({
      {"sampling factor 0", picture(8, 8, {{1, 0x01, 0}}, {{1, 0}}), 0, false, "Unsupported JPEG format.\n", -1},
      {"factor not dividing the largest",
       picture(8, 8, {{1, 0x31, 0}, {2, 0x21, 0}, {3, 0x11, 0}}, three), 0, false, "Unsupported JPEG format.\n", -1},
      {"quantization table 4 in the frame", picture(8, 8, {{1, 0x11, 4}}, {{1, 0}}), 0, false,
       "Unsupported JPEG format.\n", -1},
      {"DC table 4 in the scan", picture(8, 8, kGrey, {{1, 0x40}}), 0, false, "Invalid huffman table.\n", -1},
      {"AC table 5 in the scan", picture(8, 8, kGrey, {{1, 0x05}}), 0, false, "Invalid huffman table.\n", -1},
      {"five scan entries", picture(8, 8, {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}},
                                    {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}),
       0, false, "Unsupported JPEG format.\n", -1},
      {"scan missing a component", picture(8, 8, {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}}, {{1, 0}}), 0, false,
       "Unsupported JPEG format.\n", -1},
      {"scan out of frame order", picture(8, 8, {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}}, {{1, 0}, {3, 0}, {2, 0}}),
       0, false, "Unsupported JPEG format.\n", -1},
      {"scan before any frame", scanBeforeFrame, 0, false, "Unsupported JPEG format.\n", -1},
      {"second larger frame", secondLargerFrame, 0, false, "Unsupported JPEG format.\n", -1},
      {"height only from DNL after the scan", heightFromDnl, 0, false, "Unsupported JPEG format.\n", -1},
      {"DNL enlarging a decoded picture", dnlEnlarges, 0, false, "Unsupported JPEG format.\n", -1},
      {"width x height x 3 beyond 32 bits", picture(65535, 65535, kGrey, {{1, 0}}), 0, false,
       "Unsupported JPEG format.\n", -1},
      {"APP length 1", GreyWith(segmentWithLength(0xE1, 1)), 0, false, "Unsupported segment.\n", -1},
      {"COM length 0", GreyWith(segmentWithLength(0xFE, 0)), 0, false, "Unsupported segment.\n", -1},
      {"DHT length 1", GreyWith(segmentWithLength(0xC4, 1)), 0, false, "Unsupported segment.\n", -1},
      {"DQT length 0", GreyWith(segmentWithLength(0xDB, 0)), 0, false, "Unsupported segment.\n", -1},
      {"DHT length 2 holds nothing", GreyWith(segmentWithLength(0xC4, 2)), 192, true, "", 128},
  });
}

TEST(MarkerLoop, DecodeWithoutAScanLeavesNoPixelImage) {
  // Declared before the decoder, so it is in place for the decoder's whole life and an error
  // arrives as a JpegFailure.
  CatchJpegErrors catcher;
  JpegWriter w = SimpleHead(8, 8, kGrey);
  w.Eoi();
  JpegDecoder decoder;
  EXPECT_EQ(decoder.ReadHeader(w.bytes.data(), static_cast<int32_t>(w.bytes.size())), 192u);
  EXPECT_FALSE(decoder.Decode(nullptr));
  // A null pixel pointer, and not a blank image, is how a caller can tell that no scan was
  // decoded.
  EXPECT_EQ(decoder.Pixels(), nullptr);
}

// ---- blocks ----------------------------------------------------------------------

// Decodes one block of the simple tables from entropy bytes.
struct BlockOutcome {
  // Empty when the block was decoded.
  std::string error;
  // Stored by position in the 8 x 8 block and not in coding order, so the tests look up index k
  // through the zigzag table.
  int32_t coefficients[64];
};
BlockOutcome DecodeOneBlock(const std::vector<uint8_t>& entropy) {
  CatchJpegErrors catcher;
  // The marker and two more bytes stand behind the entropy data, for reads that go past the last
  // code. The decoder keeps a bare pointer into this vector, so the vector has to outlive the
  // decoding.
  std::vector<uint8_t> data = Cat(entropy, {0xFF, 0xD9, 0, 0});
  JpegDecoder decoder;
  std::vector<uint8_t> dc = SimpleDcTable(), ac = SimpleAcTable();
  // A table payload is one byte of class and id, then 16 code counts, then the symbols, hence the
  // offsets 1 and 17. DC table 0 goes to slot 0 and AC table 0 to slot 4.
  decoder.DefineHuffmanTable(0, &dc[1], &dc[17]);
  decoder.DefineHuffmanTable(4, &ac[1], &ac[17]);
  decoder.data = data.data();
  decoder.size = static_cast<int32_t>(data.size());
  // Needs data and size to be set. It handles entropy data whose very first byte is a stuffed
  // 0xFF, a start that this shortcut past the scan header has to ask for itself.
  decoder.CheckStuffedStart();
  BlockOutcome outcome;
  try {
    decoder.DecodeBlock(0);
  } catch (const JpegFailure& failure) {
    outcome.error = failure.message;
  }
  // Copied after a failure too; the coefficients are then only what the decoder had reached.
  memcpy(outcome.coefficients, decoder.coefficients, sizeof outcome.coefficients);
  // The pointer was borrowed from the local vector, so it is taken back before the decoder is
  // destroyed.
  decoder.data = nullptr;
  return outcome;
}

TEST(Blocks, AcSymbolsRunsAndEndOfBlock) {
  // This decoder decodes nothing; it only lends its zigzag table.
  JpegDecoder order;
  const int32_t* zz = order.zigzag;
  {  // 0xF0: sixteen zeros, then a value at k = 17; EOB zeros the rest
    BitWriter bits;
    SimpleBlockWriter::Dc(bits, 3);
    SimpleBlockWriter::Ac(bits, 0, 5);
    // After the value at k = 1 the next index is 2. The sixteen zeros fill 2 to 17, so the -1 that
    // follows lands on k = 18, the index that the loop below expects.
    SimpleBlockWriter::AcSymbol(bits, 0xF0);
    SimpleBlockWriter::Ac(bits, 0, -1);
    SimpleBlockWriter::Eob(bits);
    BlockOutcome b = DecodeOneBlock(bits.Finish());
    EXPECT_EQ(b.error, "");
    for (int k = 0; k < 64; ++k) {
      int expected = k == 0 ? 3 : k == 1 ? 5 : k == 18 ? -1 : 0;
      EXPECT_EQ(b.coefficients[zz[k]], expected) << "k " << k;
    }
  }
  {  // a value at k = 63 ends the block without EOB
    BitWriter bits;
    SimpleBlockWriter::Dc(bits, -2);
    // Three runs of sixteen from k = 1 fill 1 to 48, so the next index is 49. The run of one zero
    // below then puts its value at 50.
    for (int i = 0; i < 3; ++i) SimpleBlockWriter::AcSymbol(bits, 0xF0);
    SimpleBlockWriter::Ac(bits, 1, 1);   // k 50
    SimpleBlockWriter::Ac(bits, 2, 1);   // k 53
    SimpleBlockWriter::Ac(bits, 3, 1);   // k 57
    SimpleBlockWriter::Ac(bits, 2, -1);  // k 60
    SimpleBlockWriter::Ac(bits, 1, 1);   // k 62
    SimpleBlockWriter::Ac(bits, 0, -1);  // k 63
    BlockOutcome b = DecodeOneBlock(bits.Finish());
    EXPECT_EQ(b.error, "");
    EXPECT_EQ(b.coefficients[zz[63]], -1);
    EXPECT_EQ(b.coefficients[zz[62]], 1);
    EXPECT_EQ(b.coefficients[zz[60]], -1);
    // Index 61 is the one zero of the run in front of k = 62.
    EXPECT_EQ(b.coefficients[zz[61]], 0);
  }
  struct Refused {
    const char* name;
    std::vector<uint8_t> symbols;
  } refused[] = {
      {"0x20: zero size with a run other than 15", {0x20}},
      {"run past the end of the block", {0xF0, 0xF0, 0xF0, 0xF0}},
  };
  for (const Refused& r : refused) {
    BitWriter bits;
    SimpleBlockWriter::Dc(bits, 0);
    // Four runs of sixteen from k = 1 would end at 64, one past the last index 63. The symbol 0x20
    // has size 0, which has a meaning only with run 0 (end of block) or run 15.
    for (uint8_t s : r.symbols) SimpleBlockWriter::AcSymbol(bits, s);
    EXPECT_EQ(DecodeOneBlock(bits.Finish()).error, "Invalid huffman code.\n") << r.name;
  }
}

TEST(Blocks, StuffedBytesAndMarkersInEntropyData) {
  {  // the first entropy byte is 0xFF: its stuffed 0x00 is skipped too
    BitWriter bits;
    SimpleBlockWriter::Dc(bits, 0x7800);  // size 15: 1111, then 1111 000 ...
    SimpleBlockWriter::Eob(bits);
    std::vector<uint8_t> entropy = bits.Finish();
    // These two checks secure the premise: with another first byte the case would pass without
    // touching the stuffed start.
    ASSERT_EQ(entropy[0], 0xFF);
    ASSERT_EQ(entropy[1], 0x00);
    BlockOutcome b = DecodeOneBlock(entropy);
    EXPECT_EQ(b.error, "");
    EXPECT_EQ(b.coefficients[0], 0x7800);
  }
  {  // FF D0 where coefficient data is still expected: DC size 12 takes the
     // bits of the 0xFF byte, and the byte after it is no stuffed 0x00
    EXPECT_EQ(DecodeOneBlock({0xC0, 0xFF, 0xD0, 0x00, 0x00}).error, "Unexpected marker.\n");
    // 0xC0 gives the code 1100 for size 12 and four value bits; the other eight come from 0xFF. A
    // zero behind it makes it plain data, so the same block with this one byte changed decodes.
    EXPECT_EQ(DecodeOneBlock({0xC0, 0xFF, 0x00, 0x00, 0x00}).error, "");
  }
  {  // a DC size above 16 is no valid code
    JpegWriter w;
    // One code of length 1 for symbol 17. The zero bits of the entropy data select it at once, so
    // the size check is what refuses the stream.
    std::vector<uint8_t> bigDc = HuffmanTablePayload(0, 0, {1}, {17});
    w.Soi().Segment(0xDB, QuantTablePayload(0, 1)).Segment(0xC4, bigDc).Segment(0xC4, SimpleAcTable());
    w.Frame(8, 8, kGrey);
    SimpleScan(w, kGrey).Raw({0x00, 0x00, 0x00, 0x00, 0x00}).Eoi();
    EXPECT_EQ(DecodeJpeg(w.bytes).error, "Invalid huffman code.\n");
  }
}

// ---- pictures --------------------------------------------------------------------

// Grey value of a DC-only block with dequantized DC d.
int GreyOf(int d) { return (static_cast<int>(d * 0.499999999736182) >> 2) + 128; }

TEST(Pictures, RestartIntervalsResetThePredictors) {
  // 64 x 16 grey: 16 MCUs of one block, a restart marker after every fourth.
  // Each interval starts from predictor 0, so its first difference is the
  // block's own DC. The search after the 16th MCU meets EOI, which ends the
  // picture: bytes behind it (here a whole second picture) are not read.
  struct RestartCase {
    const char* name;
    bool sameMarker;
    int fillBytes;  // extra FFs before each RST and before EOI
    std::vector<uint8_t> appended;
  };
  const std::vector<RestartCase> cases = {
      {"RST0..RST2", false, 0, {}},
      {"RST0 every time", true, 0, {}},
      {"fill bytes before RST and EOI", false, 2, {}},
      {"a picture appended after EOI", false, 0, GreyPicture()},
      {"a stray SOI and RST appended after EOI", false, 1, {0xFF, 0xD8, 0xFF, 0xD0, 0x12}},
  };
  for (const RestartCase& c : cases) {
    // Eight blocks across and two down.
    JpegWriter w = SimpleHead(64, 16, kGrey);
    w.Restart(4);
    SimpleScan(w, kGrey);
    BitWriter bits;
    std::vector<int> dc;
    int previous = 0;
    for (int block = 0; block < 16; ++block) {
      if (block > 0 && block % 4 == 0) {
        // RST numbers run from 0 to 7 and start over; blocks 4, 8 and 12 get 0, 1 and 2. The
        // sameMarker cases show that the decoder does not insist on the sequence.
        bits.Restart(c.sameMarker ? 0 : (block / 4 - 1) % 8, c.fillBytes);
        // Mirrors the reset in the decoder. Block 8 has the value 88 and is coded as 88; a decoder
        // that kept block 7's 72 would arrive at 160.
        previous = 0;
      }
      // The values rise and fall, so negative differences occur too: block 4 is 64 and block 5 is
      // 40, coded as -24.
      int value = 8 * (block % 5) + 8 * block;
      dc.push_back(value);
      SimpleBlockWriter::Dc(bits, value - previous);
      SimpleBlockWriter::Eob(bits);
      previous = value;
    }
    w.Raw(bits.Finish()).Raw(std::vector<uint8_t>(static_cast<size_t>(c.fillBytes), 0xFF)).Eoi().Raw(c.appended);
    SCOPED_TRACE(c.name);
    DecodeResult r = DecodeJpeg(w.bytes);
    ASSERT_EQ(r.error, "");
    ASSERT_TRUE(r.decoded);
    ASSERT_EQ(r.width, 64);
    for (int block = 0; block < 16; ++block) {
      // One pixel is enough, since a block with only a DC value is flat. Block 9 is read at x =
      // 11, y = 13.
      int x = (block % 8) * 8 + 3, y = (block / 8) * 8 + 5;
      EXPECT_EQ(r.bgr[(y * 64 + x) * 3], std::min(255, GreyOf(dc[block]))) << "block " << block;
    }
  }
}

TEST(Pictures, OneComponentWithLargerFactorsHasOneBlockPerMcu) {
  // 16 x 16 grey declared with 2 x 2 sampling: the four blocks come in rows
  // over the picture, one block per MCU, and a restart interval counts blocks.
  const std::vector<FrameComponent> frame = {{1, 0x22, 0}};
  JpegWriter w = SimpleHead(16, 16, frame);
  // A marker after each block. Had the 2 x 2 factors made one MCU of four blocks, no restart would
  // be due inside the picture.
  w.Restart(1);
  SimpleScan(w, frame);
  BitWriter bits;
  const int dc[4] = {8, 80, 160, 240};
  for (int block = 0; block < 4; ++block) {
    if (block > 0) bits.Restart(block - 1);
    // No predecessor is subtracted, because the restart before each block sets the predictor to 0.
    SimpleBlockWriter::Dc(bits, dc[block]);
    SimpleBlockWriter::Eob(bits);
  }
  w.Raw(bits.Finish()).Eoi();
  DecodeResult r = DecodeJpeg(w.bytes);
  ASSERT_EQ(r.error, "");
  for (int block = 0; block < 4; ++block) {
    // Block 2 is the lower left one, read at x = 4, y = 12. The four greys are 128, 137, 147 and
    // 157, so swapped blocks would show.
    int x = (block % 2) * 8 + 4, y = (block / 2) * 8 + 4;
    EXPECT_EQ(r.bgr[(y * 16 + x) * 3], GreyOf(dc[block])) << "block " << block;
  }
}

TEST(Pictures, PartialMcusAreCutAtTheImageEdge) {
  // 17 x 9 with 2 x 2 luma: 2 x 1 MCUs of four luma blocks and one block of
  // each chroma component; only the pixels inside the picture are written.
  std::vector<FrameComponent> frame = {{1, 0x22, 0}, {2, 0x11, 0}, {3, 0x11, 0}};
  JpegWriter w = SimpleHead(17, 9, frame);
  SimpleScan(w, frame);
  BitWriter bits;
  // Follows the luma component only and carries on from one MCU to the next. The chroma components
  // have predictors of their own, which stay at 0.
  int predictor = 0;
  for (int mcu = 0; mcu < 2; ++mcu) {
    for (int b = 0; b < 4; ++b) {
      int value = 40 * (mcu * 4 + b);
      SimpleBlockWriter::Dc(bits, value - predictor);
      predictor = value;
      SimpleBlockWriter::Eob(bits);
    }
    for (int c = 0; c < 2; ++c) {  // neutral chroma
      SimpleBlockWriter::Dc(bits, 0);
      SimpleBlockWriter::Eob(bits);
    }
  }
  w.Raw(bits.Finish()).Eoi();
  CatchJpegErrors catcher;
  JpegDecoder decoder;
  uint32_t size = decoder.ReadHeader(w.bytes.data(), static_cast<int32_t>(w.bytes.size()));
  ASSERT_EQ(size, 17u * 9u * 3u);
  // The 64 bytes behind the image are filled with a known value, so a write past the last row or
  // pixel can be seen afterwards.
  std::vector<uint8_t> buffer(size + 64, 0xAB);
  ASSERT_TRUE(decoder.Decode(buffer.data()));
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 17; ++x) {
      // Pixel (16, 0) belongs to MCU 1, block 4 in coding order, with DC 160 and grey 147. Pixel
      // (0, 8) is in block 2, with DC 80 and grey 137.
      int mcu = x / 16, bx = (x % 16) / 8, by = y / 8;
      int expected = std::min(255, GreyOf(40 * (mcu * 4 + by * 2 + bx)));
      // Green is read, but with neutral chroma the three channels are equal.
      EXPECT_EQ(buffer[(y * 17 + x) * 3 + 1], expected) << x << "," << y;
    }
  }
  for (size_t n = size; n < buffer.size(); ++n) EXPECT_EQ(buffer[n], 0xAB) << "byte " << n << " past the image";
  decoder.Release();
  EXPECT_EQ(buffer[0], GreyOf(0));  // a caller's buffer is not freed
}

TEST(Pictures, SubsampledChromaSpreadsOverTwoByTwoPixels) {
  // 4:2:0, flat luma, Cb with horizontal and vertical detail.
  std::vector<FrameComponent> frame = {{1, 0x22, 0}, {2, 0x11, 0}, {3, 0x11, 0}};
  JpegWriter w = SimpleHead(16, 16, frame);
  SimpleScan(w, frame);
  BitWriter bits;
  for (int b = 0; b < 4; ++b) {
    SimpleBlockWriter::Dc(bits, 0);
    SimpleBlockWriter::Eob(bits);
  }
  // The Cb block; its detail lies only in the two lowest frequencies, so neighbouring samples
  // differ.
  SimpleBlockWriter::Dc(bits, 0);
  SimpleBlockWriter::Ac(bits, 0, 200);  // F[0][1]
  SimpleBlockWriter::Ac(bits, 0, 20);   // F[1][0]
  SimpleBlockWriter::Eob(bits);
  SimpleBlockWriter::Dc(bits, 0);
  SimpleBlockWriter::Eob(bits);
  w.Raw(bits.Finish()).Eoi();
  DecodeResult r = DecodeJpeg(w.bytes);
  ASSERT_EQ(r.error, "");
  // Luma is flat and Cr neutral, so a change in blue can only come from Cb.
  auto blue = [&](int x, int y) { return r.bgr[(y * 16 + x) * 3]; };
  int changes = 0;
  for (int y = 0; y < 16; y += 2) {
    for (int x = 0; x < 16; x += 2) {
      // One chroma sample covers two pixels each way. Smoothing between samples would break these
      // equalities.
      EXPECT_EQ(blue(x + 1, y), blue(x, y));
      EXPECT_EQ(blue(x, y + 1), blue(x, y));
      EXPECT_EQ(blue(x + 1, y + 1), blue(x, y));
      // Compares a 2 x 2 group with its left neighbour. A decoder that dropped the chroma would
      // meet the equalities above and be caught only by this count.
      if (x > 0 && blue(x, y) != blue(x - 2, y)) ++changes;
    }
  }
  EXPECT_GT(changes, 0) << "the chroma detail must show";
}

}  // namespace

// A worked case of the colour conversion, where the fourth decimal of the
// blue factor decides the result: Y = 203, Cb = 14, Cr = 128 gives
// B = 203 - 114 x 1.7718 = 1.0148, so 1 (with 1.772 it would be 0),
// G = 203 + 114 x 0.3441 = 242.2 and R = 203.
TEST(Pictures, ColourConversionOfAWorkedCase) {
  // Ties the DC values to the samples of the worked case. 604 gives 301, shifted to 75, plus 128
  // is 203. -910 gives -454, which the shift rounds down to -114, so 14.
  ASSERT_EQ(GreyOf(604), 203);
  ASSERT_EQ(GreyOf(-910), 14);
  std::vector<FrameComponent> frame = {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}};
  JpegWriter w = SimpleHead(8, 8, frame);
  SimpleScan(w, frame);
  BitWriter bits;
  // One block for each of Y, Cb and Cr. Each component starts from its own predictor of 0, so
  // these are plain DC values, and the 0 gives Cr = 128.
  for (int dc : {604, -910, 0}) {
    SimpleBlockWriter::Dc(bits, dc);
    SimpleBlockWriter::Eob(bits);
  }
  w.Raw(bits.Finish()).Eoi();
  DecodeResult r = DecodeJpeg(w.bytes);
  ASSERT_EQ(r.error, "");
  // The blocks are flat and not subsampled, so all 64 pixels must show the same three bytes.
  for (int pixel = 0; pixel < 64; ++pixel) {
    EXPECT_EQ(r.bgr[pixel * 3 + 0], 1) << pixel;
    EXPECT_EQ(r.bgr[pixel * 3 + 1], 242) << pixel;
    EXPECT_EQ(r.bgr[pixel * 3 + 2], 203) << pixel;
  }
}
