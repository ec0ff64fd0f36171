// The real error path, through the tarvo-jpeg tool: each message of the
// decoder goes to standard output, exactly, and the process ends with exit
// status -1; a good picture becomes a PPM equal to the decoder's pixels.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include "tests/jpeg/JpegCorpus.h"
#include "tests/jpeg/JpegStreams.h"

namespace {

struct ToolRun {
  // Stays -1 when a signal ends the tool, which no exit status of 0 to 255 can equal.
  int exitStatus = -1;
  std::string output;
};

// Hands the stream over in a file and collects standard output only, as popen leaves standard
// error alone. The name goes into a single-quoted shell command, so it must hold no quote.
ToolRun RunTool(const std::vector<uint8_t>& jpeg, const std::string& name) {
  std::string in = TARVO_JPEG_TEST_DIR "/tool-" + name + ".jpg";
  std::string ppm = TARVO_JPEG_TEST_DIR "/tool-" + name + ".ppm";
  FILE* file = fopen(in.c_str(), "wb");
  fwrite(jpeg.data(), 1, jpeg.size(), file);
  fclose(file);
  ToolRun run;
  FILE* pipe = popen(("'" TARVO_JPEG_TOOL "' '" + in + "' '" + ppm + "'").c_str(), "r");
  char buffer[256];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
  int status = pclose(pipe);
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

const std::vector<FrameComponent> kGrey = {{1, 0x11, 0}};

// The headers describe a valid one-block picture, so only the entropy bytes can fail. They are
// added raw, without stuffing, which lets a case put a marker inside the scan.
std::vector<uint8_t> WithScanEntropy(const std::vector<uint8_t>& entropy) {
  JpegWriter w = SimpleHead(8, 8, kGrey);
  return SimpleScan(w, kGrey).Raw(entropy).Eoi().bytes;
}

TEST(Tool, EveryMessageGoesToStandardOutputWithExitStatusMinusOne) {
  JpegWriter frame4;
  frame4.Soi().Frame(8, 8, {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}, {4, 0x11, 0}});
  JpegWriter badTable;
  badTable.Soi().Segment(0xC4, HuffmanTablePayload(1, 7, {1}, {0}));
  JpegWriter progressive;
  progressive.Soi().Frame(8, 8, kGrey, 0xC2);
  JpegWriter segment;
  segment.Soi().Segment(0xCC, {0, 0});
  JpegWriter restart;
  restart.Soi().Marker(0xD5);
  JpegWriter secondSoi;
  secondSoi.Soi().Soi();
  BitWriter acSymbol20;
  SimpleBlockWriter::Dc(acSymbol20, 0);
  // The AC table does have a code for 0x20, 00001000, but a run of 2 with size 0 has no meaning in
  // baseline JPEG.
  SimpleBlockWriter::AcSymbol(acSymbol20, 0x20);
  // In the marker case 0xC0 gives DC size 12 and the first four of its bits, so 0xFF 0xD0 turns up
  // while eight are still needed.
  struct Case {
    const char* name;
    std::vector<uint8_t> jpeg;
    const char* message;
  } cases[] = {
      {"planes", frame4.bytes, "Unsupported plane size.\n"},
      {"table", badTable.bytes, "Invalid huffman table.\n"},
      {"format", progressive.bytes, "Unsupported JPEG format.\n"},
      {"segment", segment.bytes, "Unsupported segment.\n"},
      {"restart", restart.bytes, "Unexpected termination of restart interval.\n"},
      {"soi", secondSoi.bytes, "Unexpected image beginning signal.\n"},
      {"code", WithScanEntropy(acSymbol20.Finish()), "Invalid huffman code.\n"},
      {"marker", WithScanEntropy({0xC0, 0xFF, 0xD0, 0x00}), "Unexpected marker.\n"},
  };
  for (const Case& c : cases) {
    ToolRun run = RunTool(c.jpeg, c.name);
    EXPECT_EQ(run.output, c.message) << c.name;
    // The system keeps the low eight bits of an exit status, so -1 arrives as 255.
    EXPECT_EQ(run.exitStatus, 255) << c.name;
  }
}

TEST(Tool, WritesTheDecodedPixelsAsRgbPpm) {
  JpegWriter w = SimpleHead(16, 8, {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}});
  SimpleScan(w, {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}});
  BitWriter bits;
  for (int block = 0; block < 6; ++block) {  // two MCUs of Y, Cb, Cr
    // Each component adds up its own DC differences: Cr starts at 200 and the later 0 keeps it
    // there, while Y goes from 0 to 40. With quantizer 1, 200 / 8 raises the Cr samples by 25, so
    // red exceeds blue.
    SimpleBlockWriter::Dc(bits, block == 2 ? 200 : block == 3 ? 40 : 0);
    SimpleBlockWriter::Eob(bits);
  }
  w.Raw(bits.Finish()).Eoi();
  ToolRun run = RunTool(w.bytes, "good");
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  RgbPicture ppm;
  ASSERT_TRUE(ReadPnm(TARVO_JPEG_TEST_DIR "/tool-good.ppm", ppm));
  DecodeResult decoded = DecodeJpeg(w.bytes);
  ASSERT_EQ(ppm.width, 16);
  ASSERT_EQ(ppm.height, 8);
  EXPECT_EQ(PsnrBgrAgainstRgb(decoded.bgr, ppm.rgb), 99.0) << "identical pixels, R G B order";
  EXPECT_NE(ppm.rgb[0], ppm.rgb[2]) << "a coloured picture, so that the channel order shows";
}

}  // namespace
