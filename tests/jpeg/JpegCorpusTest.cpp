// Real pictures: the corpus that make-corpus.sh encodes with cjpeg, decoded
// here and compared with djpeg -nosmooth's decoding of the same files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/jpeg/JpegCorpus.h"
#include "tests/jpeg/JpegStreams.h"

namespace {

// Builds the picture corpus once for the whole suite, then decodes it in this process. One test
// walks the manifest and either compares a picture with its reference or expects the refusal that
// the entry names. The other decodes a few files twice, with byte and with word quantization
// tables, and wants equal pixels.
class Corpus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    directory = TARVO_JPEG_TEST_DIR "/corpus";
    std::string command = "bash " TARVO_JPEG_SOURCE_DIR "/make-corpus.sh " + directory + " 2>/dev/null";
    ASSERT_EQ(system(command.c_str()), 0) << "cjpeg and djpeg (libjpeg-turbo-progs) are needed";
  }
  static std::string directory;
};
std::string Corpus::directory;

TEST_F(Corpus, DecodesCloseToTheReferenceOrRefuses) {
  std::vector<CorpusEntry> entries = ReadManifest(directory);
  // An unreadable manifest also comes back as an empty list, and the loop would then pass without
  // checking one picture.
  ASSERT_FALSE(entries.empty());
  for (const CorpusEntry& entry : entries) {
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(ReadWholeFile(directory + "/" + entry.jpeg, jpeg)) << entry.jpeg;
    DecodeResult result = DecodeJpeg(jpeg);
    if (entry.expectation == "refuse-format") {
      EXPECT_EQ(result.error, "Unsupported JPEG format.\n") << entry.jpeg;
      continue;
    }
    ASSERT_EQ(result.error, "") << entry.jpeg;
    ASSERT_TRUE(result.decoded) << entry.jpeg;
    RgbPicture reference;
    ASSERT_TRUE(ReadPnm(directory + "/" + entry.reference, reference)) << entry.reference;
    // Checked before the PSNR, which compares only byte counts: 17 x 9 and 9 x 17 would both get
    // past it.
    ASSERT_EQ(result.width, reference.width) << entry.jpeg;
    ASSERT_EQ(result.height, reference.height) << entry.jpeg;
    EXPECT_GE(PsnrBgrAgainstRgb(result.bgr, reference.rgb), kMinimumPsnr) << entry.jpeg;
  }
}

TEST_F(Corpus, SixteenBitQuantTablesGiveTheSamePixels) {
  for (const char* name : {"c420.jpg", "c444.jpg", "grey.jpg", "q10.jpg"}) {
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(ReadWholeFile(directory + "/" + name, jpeg)) << name;
    std::vector<uint8_t> words = WithWordQuantTables(jpeg);
    // A rewritten byte table grows by 64 bytes; equal sizes would mean that the same stream is
    // decoded twice.
    ASSERT_GT(words.size(), jpeg.size()) << name;
    DecodeResult bytes = DecodeJpeg(jpeg), wide = DecodeJpeg(words);
    ASSERT_EQ(wide.error, "") << name;
    EXPECT_TRUE(wide.decoded && wide.bgr == bytes.bgr) << name;
  }
}

}  // namespace
