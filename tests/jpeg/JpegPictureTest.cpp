// JPEG pictures under Wine: the bitmap JpegToBitmap makes (pixels, key
// colour, sources, pictures without an image), the BMP cache file that
// SaveBitmapAsBmp writes (layout by colour depth, size field, reading it
// back), and the corpus decoded by the product build of the decoder: every
// picture within the bound of djpeg's decoding, or refused by the process
// with the right message and exit status -1.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/jpeg/JpegCorpus.h"
#include "tests/jpeg/JpegStreams.h"
#include "ui/JpegPicture.h"

namespace {

// Checks bitmaps by bringing both sides to plain byte arrays: DecoderPixels runs the decoder
// directly, BitmapQuads reads a bitmap back through GDI, and the tests compare the two sample by
// sample. Saved BMP files are read as bytes and checked field by field through BmpHead. Files that
// the tests write go to the work folder, so the corpus itself is only read. Pictures that must be
// refused run in a child process through RunTool, because a refusal there ends the process.
const std::string kCorpus = TARVO_JPEG_CORPUS;
const std::string kWork = TARVO_JPEG_WORK;

std::string WorkPath(const std::string& name) {
  // The call fails when the folder already exists. Its result is ignored, so a test can ask for a
  // path without knowing whether another test ran first.
  CreateDirectoryA(kWork.c_str(), nullptr);
  return kWork + "\\" + name;
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  // A fatal assertion leaves only this helper, not the test that called it; the test goes on with
  // the failure recorded.
  ASSERT_NE(file, nullptr) << path;
  // An empty vector may have a null data pointer. The file is still created with length zero,
  // which the empty.jpg case relies on.
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
}

// The decoder's own B, G, R rows for a JPEG file.
std::vector<uint8_t> DecoderPixels(const std::vector<uint8_t>& jpeg, int& width, int& height) {
  JpegDecoder decoder;
  decoder.ReadHeader(jpeg.data(), static_cast<int32_t>(jpeg.size()));
  std::vector<uint8_t> bgr;
  // With a null argument the decoder supplies the pixel buffer itself. Without an image, width and
  // height keep the caller's values and the result stays empty.
  if (decoder.Decode(nullptr)) {
    width = decoder.Width();
    height = decoder.Height();
    // The copy has to be taken before Release. Rows follow each other without padding, three bytes
    // a pixel.
    bgr.assign(decoder.Pixels(), decoder.Pixels() + static_cast<size_t>(width) * height * 3);
  }
  decoder.Release();
  return bgr;
}

// A bitmap's pixels as top-down B, G, R, 0 quads.
std::vector<uint8_t> BitmapQuads(HBITMAP bitmap, int& width, int& height) {
  BITMAP info;
  GetObjectA(bitmap, sizeof info, &info);
  width = info.bmWidth;
  height = info.bmHeight;
  BITMAPINFO request = {};
  request.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  request.bmiHeader.biWidth = width;
  // A negative height asks for top-down rows, so pixel (x, y) is quad y * width + x, the same
  // order as the decoder's rows. A positive height would put the bottom row first.
  request.bmiHeader.biHeight = -height;
  request.bmiHeader.biPlanes = 1;
  // At 32 bits a row needs no padding. At 24 bits a 17 pixel row would take 52 bytes instead of
  // 51, and the plain index would drift.
  request.bmiHeader.biBitCount = 32;
  request.bmiHeader.biCompression = BI_RGB;
  std::vector<uint8_t> quads(static_cast<size_t>(width) * height * 4);
  HDC screen = GetDC(nullptr);
  int lines = GetDIBits(screen, bitmap, 0, height, quads.data(), &request, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(lines, height);
  return quads;
}

bool ScreenIsTrueColour() {
  HDC screen = GetDC(nullptr);
  int bits = GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(nullptr, screen);
  // A 16-bit display format cannot hold eight bits for each of three channels, so an exact
  // comparison of colours needs at least 24.
  return bits >= 24;
}

// ---- JpegToBitmap ------------------------------------------------------------

TEST(JpegToBitmap, BitmapHoldsTheDecodersPixels) {
  ASSERT_TRUE(ScreenIsTrueColour()) << "the test display has true colour";
  for (const char* name : {"c420.jpg", "grey.jpg", "odd17x9.jpg", "banner.jpg"}) {
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(ReadWholeFile(kCorpus + "/" + name, jpeg)) << name;
    int width = 0, height = 0;
    std::vector<uint8_t> bgr = DecoderPixels(jpeg, width, height);
    ASSERT_FALSE(bgr.empty()) << name;
    HBITMAP bitmap = JpegToBitmap((kCorpus + "/" + name).c_str(), false);
    ASSERT_NE(bitmap, nullptr) << name;
    int bw = 0, bh = 0;
    std::vector<uint8_t> quads = BitmapQuads(bitmap, bw, bh);
    DeleteObject(bitmap);
    ASSERT_EQ(bw, width) << name;
    ASSERT_EQ(bh, height) << name;
    // Mismatches are counted and reported once per picture, instead of one failure for each wrong
    // sample.
    size_t differing = 0;
    for (size_t n = 0; n < static_cast<size_t>(width) * height; ++n)
      for (int c = 0; c < 3; ++c) differing += quads[n * 4 + c] != bgr[n * 3 + c];
    EXPECT_EQ(differing, 0u) << name;
  }
}

// A grey 24 x 8 picture of three blocks: 128, 129, 128.
std::vector<uint8_t> ThreeBlockPicture() {
  const std::vector<FrameComponent> grey = {{1, 0x11, 0}};
  JpegWriter w = SimpleHead(24, 8, grey);
  SimpleScan(w, grey);
  BitWriter bits;
  // These are differences from the block before, so the DC values run 8, 16, 8 and give the greys
  // 128, 129, 128.
  for (int difference : {8, 8, -8}) {
    SimpleBlockWriter::Dc(bits, difference);
    SimpleBlockWriter::Eob(bits);
  }
  return w.Raw(bits.Finish()).Eoi().bytes;
}

// The right block has the colour of the top left pixel but is cut off from it by the middle block.
// It must change too, so the replacement has to go by colour and not by connected area.
TEST(JpegToBitmap, TransparencyReplacesExactlyTheTopLeftColour) {
  ASSERT_TRUE(ScreenIsTrueColour());
  std::string path = WorkPath("three-blocks.jpg");
  WriteFileBytes(path, ThreeBlockPicture());
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  // If the button face were this same grey, replaced and untouched pixels would look alike and the
  // transparent case would prove nothing.
  ASSERT_NE(face, RGB(128, 128, 128));
  struct Case {
    bool transparent;
    COLORREF left, middle, right;
  } cases[] = {
      {false, RGB(128, 128, 128), RGB(129, 129, 129), RGB(128, 128, 128)},
      {true, face, RGB(129, 129, 129), face},  // 129 is near the key, not equal
  };
  for (const Case& c : cases) {
    HBITMAP bitmap = JpegToBitmap(path.c_str(), c.transparent);
    ASSERT_NE(bitmap, nullptr);
    int width = 0, height = 0;
    std::vector<uint8_t> quads = BitmapQuads(bitmap, width, height);
    DeleteObject(bitmap);
    ASSERT_EQ(width, 24);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 24; ++x) {
        // Blocks are 8 pixels wide: columns 0 to 7 are left, 8 to 15 middle, 16 to 23 right.
        COLORREF expected = x < 8 ? c.left : x < 16 ? c.middle : c.right;
        // Quads hold blue first, while the RGB macro takes red first, hence the indices 2, 1, 0
        // below.
        const uint8_t* q = &quads[(y * 24 + x) * 4];
        ASSERT_EQ(RGB(q[2], q[1], q[0]), expected) << x << "," << y << " transparent " << c.transparent;
      }
    }
  }
}

TEST(JpegToBitmap, GivesNoBitmapWithoutAnImage) {
  const std::vector<FrameComponent> grey = {{1, 0x11, 0}};
  // Tables and a frame but no scan: the picture's size is known, yet there are no pixels to put in
  // a bitmap.
  JpegWriter frameOnly = SimpleHead(8, 8, grey);
  frameOnly.Eoi();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty.jpg", {}},
      {"no-frame.jpg", {0xFF, 0xD8, 0xFF, 0xD9}},
      {"no-soi.jpg", {'n', 'o', 't', ' ', 'a', ' ', 'J', 'P', 'E', 'G'}},
      {"frame-no-scan.jpg", frameOnly.bytes},
  };
  for (const Case& c : cases) {
    std::string path = WorkPath(c.name);
    WriteFileBytes(path, c.bytes);
    EXPECT_EQ(JpegToBitmap(path.c_str(), false), nullptr) << c.name;
  }
  // No test here writes missing.jpg, so this covers a file that cannot be opened, as distinct from
  // the empty one above.
  EXPECT_EQ(JpegToBitmap(WorkPath("missing.jpg").c_str(), false), nullptr);
}

TEST(JpegToBitmap, DecodesAJpgImageResource) {
  // A null name gives the module of the running test program, whose own resources hold the
  // picture.
  HINSTANCE module = GetModuleHandleA(nullptr);
  HBITMAP bitmap = JpegToBitmap(module, 7, false);  // c444.jpg, see JpegPictureTest.rc
  ASSERT_NE(bitmap, nullptr);
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(ReadWholeFile(kCorpus + "/c444.jpg", jpeg));
  int width = 0, height = 0, bw = 0, bh = 0;
  std::vector<uint8_t> bgr = DecoderPixels(jpeg, width, height);
  std::vector<uint8_t> quads = BitmapQuads(bitmap, bw, bh);
  DeleteObject(bitmap);
  ASSERT_EQ(bw, width);
  ASSERT_EQ(bh, height);
  // Green sits at offset 1 in both layouts, so the index differs only in the pixel size, 4 against
  // 3. Blue and red are not compared here.
  for (size_t n = 0; n < bgr.size() / 3; ++n) ASSERT_EQ(quads[n * 4 + 1], bgr[n * 3 + 1]) << "pixel " << n;
  EXPECT_EQ(JpegToBitmap(module, 8, false), nullptr) << "no JPGIMAGE resource 8";
}

// ---- SaveBitmapAsBmp -----------------------------------------------------------

#pragma pack(push, 1)
struct BmpHead {
  // Two bytes, after which default packing would leave a gap of two. Packed, the four fields
  // before the info header take 14 bytes, as they do in the file, so a plain memcpy puts each
  // field in its place.
  uint16_t type;
  uint32_t fileSize;
  uint32_t reserved;
  uint32_t pixelOffset;
  BITMAPINFOHEADER info;
};
#pragma pack(pop)

// A DIB section of the given depth with a few coloured pixels.
HBITMAP MakeBitmap(int bits, int width, int height) {
  struct {
    BITMAPINFOHEADER header;
    // Room for the largest palette, that of 8 bits a pixel. It lies directly behind the header,
    // where BITMAPINFO expects its colours, which makes the cast below work.
    RGBQUAD colours[256];
  } info = {};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = width;
  info.header.biHeight = height;
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(bits);
  info.header.biCompression = BI_RGB;
  // RGBQUAD starts with blue, so entry i has blue i, green 255 - i and red 77. One bit a pixel
  // uses the first two entries, four bits the first sixteen.
  for (int i = 0; i < 256; ++i) info.colours[i] = {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), 77, 0};
  void* pixels = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (bitmap && pixels) {
    // DIB rows are rounded up to whole 32-bit words. For 13 pixels at 24 bits, 312 + 31 = 343,
    // divided by 32 is 10, times 4 is 40 bytes for 39 bytes of pixels.
    int stride = (width * bits + 31) / 32 * 4;
    // The factor is odd, so 256 bytes in a row are all different. The padding at the row ends is
    // filled as well.
    for (int n = 0; n < stride * height; ++n) static_cast<uint8_t*>(pixels)[n] = static_cast<uint8_t>(n * 37);
  }
  return bitmap;
}

// The sizes are the 40 byte header plus what follows it: 2, 16 or 256 palette entries of four
// bytes (48, 104, 1064), or three four-byte words for 16 and 32 bits (52), the space of BMP colour
// masks. At 24 bits nothing follows.
TEST(SaveBitmapAsBmp, InfoBlockSizeByDepth) {
  struct Case {
    WORD bits;
    DWORD size;
  } cases[] = {{1, 48}, {4, 104}, {8, 1064}, {16, 52}, {24, 40}, {32, 52}};
  for (const Case& c : cases) EXPECT_EQ(BmpInfoBlockSize(c.bits), c.size) << c.bits << " bits";
}

TEST(SaveBitmapAsBmp, CacheLayoutForEachDepth) {
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    // A width of 13 leaves row padding at each of these depths but 32 bits, so a size computed
    // without rounding would show.
    HBITMAP bitmap = MakeBitmap(bits, 13, 5);
    ASSERT_NE(bitmap, nullptr) << bits;
    std::string path = WorkPath("depth" + std::to_string(bits) + ".bmp");
    // A file left by an earlier run must not pass for the one saved now.
    DeleteFileA(path.c_str());
    ASSERT_TRUE(SaveBitmapAsBmp(bitmap, path.c_str())) << bits;
    std::vector<uint8_t> file;
    ASSERT_TRUE(ReadWholeFile(path, file));
    ASSERT_GE(file.size(), sizeof(BmpHead));
    BmpHead head;
    memcpy(&head, file.data(), sizeof head);
    DWORD infoSize = BmpInfoBlockSize(head.info.biBitCount);
    // The bytes 'B' and 'M' read as one little-endian word: 0x42 comes first and is the low byte.
    EXPECT_EQ(head.type, 0x4D42) << bits;
    EXPECT_EQ(head.fileSize, file.size()) << bits;
    EXPECT_EQ(head.info.biSize, 40u) << bits;
    EXPECT_EQ(head.info.biBitCount, bits) << "the bitmap's own depth";
    EXPECT_EQ(head.pixelOffset, 14 + infoSize) << bits;
    // For 8 bits: rows of 16 bytes times 5 make 80, so the file has 14 + 1064 + 80 = 1158 bytes.
    EXPECT_EQ(file.size(), 14 + infoSize + head.info.biSizeImage) << bits;
    EXPECT_EQ(head.info.biSizeImage, static_cast<DWORD>((13 * bits + 31) / 32 * 4 * 5)) << bits;
    DeleteObject(bitmap);
  }
}

TEST(SaveBitmapAsBmp, NoBitmapMakesNoFile) {
  std::string path = WorkPath("none.bmp");
  // An old file of this name would fail the check below even when the call writes nothing.
  DeleteFileA(path.c_str());
  EXPECT_FALSE(SaveBitmapAsBmp(nullptr, path.c_str()));
  EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

// The loader's cache: a decoded JPEG written next to itself (path + "c") and
// loaded back as a plain BMP file, with the same pixels; a longer file left
// at that name loses its old tail.
TEST(SaveBitmapAsBmp, CacheReadsBackAsTheSamePicture) {
  std::string jpegPath = WorkPath("cached.jpg");
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(ReadWholeFile(kCorpus + "/banner.jpg", jpeg));
  // The JPEG is copied to the work folder so that its cache file lands there too, and not in the
  // corpus.
  WriteFileBytes(jpegPath, jpeg);
  std::string cachePath = jpegPath + "c";
  // A 500 x 70 picture at four bytes a pixel needs 140000 bytes plus headers, so the old file is
  // longer and the save has to shorten it.
  WriteFileBytes(cachePath, std::vector<uint8_t>(400000, 0x5A));
  HBITMAP decoded = JpegToBitmap(jpegPath.c_str(), false);
  ASSERT_NE(decoded, nullptr);
  ASSERT_TRUE(SaveBitmapAsBmp(decoded, cachePath.c_str()));
  std::vector<uint8_t> file;
  ASSERT_TRUE(ReadWholeFile(cachePath, file));
  BmpHead head;
  memcpy(&head, file.data(), sizeof head);
  EXPECT_EQ(head.fileSize, file.size());
  EXPECT_LT(file.size(), 400000u);
  // Zero width and height without LR_DEFAULTSIZE load the picture in its own size.
  HBITMAP loaded = static_cast<HBITMAP>(LoadImageA(nullptr, cachePath.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  ASSERT_NE(loaded, nullptr);
  int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  // Both bitmaps are read as 32-bit top-down quads, so a difference in their own depth or row
  // order does not matter.
  std::vector<uint8_t> a = BitmapQuads(decoded, w1, h1), b = BitmapQuads(loaded, w2, h2);
  EXPECT_EQ(w1, 500);
  EXPECT_EQ(h1, 70);
  EXPECT_EQ(w2, w1);
  EXPECT_EQ(h2, h1);
  size_t differing = 0;
  // The size checks above do not stop the test, so the loop is bounded by both vectors. The fourth
  // byte of a quad is no colour and is left out.
  for (size_t n = 0; n < a.size() && n < b.size(); n += 4)
    for (int c = 0; c < 3; ++c) differing += a[n + c] != b[n + c];
  EXPECT_EQ(differing, 0u);
  DeleteObject(decoded);
  DeleteObject(loaded);
}

// ---- the corpus with the product build of the decoder --------------------------

// Runs the Windows build of tarvo-jpeg with its standard output in a file.
// The runtime's standard output is in text mode, so a message's closing
// newline arrives as CR LF.
DWORD RunTool(const std::string& jpeg, std::string& output) {
  std::string outPath = WorkPath("tool-output.txt");
  // The TRUE makes the file handle inheritable. The child gets it only because CreateProcessA is
  // also told to pass handles on.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  // CREATE_ALWAYS empties the file, so the output of an earlier run cannot be taken for this one.
  HANDLE out = CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  EXPECT_NE(out, INVALID_HANDLE_VALUE);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out;
  startup.hStdError = out;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  std::string command = "\"" TARVO_JPEG_TOOL_EXE "\" \"" + jpeg + "\" \"" + WorkPath("tool.ppm") + "\"";
  // CreateProcessA takes a non-const command line, so it gets a writable copy, ended by a zero.
  std::vector<char> line(command.begin(), command.end());
  line.push_back(0);
  PROCESS_INFORMATION process = {};
  // Stays when the process cannot be started or does not end within 60 seconds, and so cannot be
  // mistaken for the expected -1.
  DWORD status = 12345;
  if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  // Closed on both paths, started or not, before the output is read back.
  CloseHandle(out);
  std::vector<uint8_t> text;
  ReadWholeFile(outPath, text);
  output.assign(text.begin(), text.end());
  return status;
}

TEST(Corpus, DecodesCloseToTheReferenceOrIsRefused) {
  std::vector<CorpusEntry> entries = ReadManifest(kCorpus);
  ASSERT_FALSE(entries.empty());
  for (const CorpusEntry& entry : entries) {
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(ReadWholeFile(kCorpus + "/" + entry.jpeg, jpeg)) << entry.jpeg;
    if (entry.expectation == "refuse-format") {
      std::string output;
      // The exit status -1 read as an unsigned DWORD.
      EXPECT_EQ(RunTool(kCorpus + "/" + entry.jpeg, output), 0xFFFFFFFFu) << entry.jpeg;
      EXPECT_EQ(output, "Unsupported JPEG format.\r\n") << entry.jpeg;
      continue;
    }
    int width = 0, height = 0;
    std::vector<uint8_t> bgr = DecoderPixels(jpeg, width, height);
    RgbPicture reference;
    ASSERT_TRUE(ReadPnm(kCorpus + "/" + entry.reference, reference)) << entry.reference;
    // Without an image DecoderPixels leaves both sizes at 0, so a missing picture fails here.
    ASSERT_EQ(width, reference.width) << entry.jpeg;
    ASSERT_EQ(height, reference.height) << entry.jpeg;
    EXPECT_GE(PsnrBgrAgainstRgb(bgr, reference.rgb), kMinimumPsnr) << entry.jpeg;
  }
}

TEST(Corpus, ADamagedScanEndsTheProcessWithItsMessage) {
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(ReadWholeFile(kCorpus + "/c420.jpg", jpeg));
  jpeg.resize(jpeg.size() / 2);  // the scan's data ends early
  std::string path = WorkPath("cut.jpg");
  WriteFileBytes(path, jpeg);
  std::string output;
  // The message is the scan's own: a stream that ends before its frame is not an error to the
  // decoder, only one without a picture.
  EXPECT_EQ(RunTool(path, output), 0xFFFFFFFFu);
  EXPECT_EQ(output, "Invalid huffman code.\r\n");
}

}  // namespace
