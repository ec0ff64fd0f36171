/*
 * Checks the branding code on byte vectors built in memory: version texts are parsed, a version
 * resource is built and read back, icon files are split and unfit executables are refused. The
 * small readers Word, Dword and WideText look at the built blocks at fixed offsets, low byte
 * first. Icon makes both good and damaged icon files from the same four numbers, so a case differs
 * from a valid file only in the number it changes.
 */
#include "tools/brand/Branding.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

TEST(VersionNumbers, FourPartsEachEndingAtItsFirstNonDigit) {
  const struct {
    const char* text;
    uint16_t parts[4];
  } cases[] = {
      {"1.4.2", {1, 4, 2, 0}},
      {"3.2.1.7", {3, 2, 1, 7}},
      {"1.2.3.4.5", {1, 2, 3, 4}},
      {"2.0 beta", {2, 0, 0, 0}},
      {"10.5b.3", {10, 5, 0, 0}},
      {"70000.1", {65535, 1, 0, 0}},
      {"v1.2", {0, 0, 0, 0}},
      {"", {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Left unset on purpose of the check: the parser has to write all four parts, also for an
    // empty text.
    uint16_t parts[4];
    ParseVersionNumbers(c.text, parts);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.parts[i], parts[i]) << i;
  }
}

// Neither reader checks the range; the caller makes sure that the bytes exist.
uint16_t Word(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
uint32_t Dword(const std::vector<uint8_t>& b, size_t at) { return Word(b, at) | (uint32_t(Word(b, at + 2)) << 16); }

// Keeps the low byte of each 16-bit unit, which is enough for the ASCII key, and stops at the zero
// unit.
std::string WideText(const std::vector<uint8_t>& b, size_t at) {
  std::string text;
  for (; Word(b, at) != 0; at += 2) text.push_back(char(Word(b, at)));
  return text;
}

// The layout readers of the version resource rely on: the root's length is
// the whole block, its key, the fixed information on a 32-bit boundary with
// its signature and versions, and each text (with its terminator) in the
// string table.
TEST(VersionResource, RootLengthKeyFixedInformationAndTexts) {
  BrandDetails details;
  details.productName = "Tarvo Notes";
  details.productVersion = "1.4.2";
  // Code page 1252 bytes: E9 and 80 must come out as U+00E9 and U+20AC below.
  details.companyName = "Caf\xE9 \x80 Works";
  std::vector<uint8_t> block = BuildVersionResource(details);
  // The header takes 6 bytes and the key with its terminator 32, which makes 38, padded to 40; the
  // 52 bytes of fixed information end at 92. The fixed offsets read below all lie within that.
  ASSERT_GE(block.size(), 92u);
  EXPECT_EQ(block.size(), Word(block, 0));
  EXPECT_EQ(52, Word(block, 2));
  EXPECT_EQ("VS_VERSION_INFO", WideText(block, 6));
  EXPECT_EQ(0xFEEF04BDu, Dword(block, 40));
  EXPECT_EQ(0x00010004u, Dword(block, 48));  // file version 1.4
  EXPECT_EQ(0x00020000u, Dword(block, 52));  // .2.0
  // Seen as 16-bit units from the start, so a text at an odd offset would not be found.
  std::u16string all(reinterpret_cast<const char16_t*>(block.data()), block.size() / 2);
  for (const char16_t* text : {u"FileDescription", u"Tarvo Notes Setup", u"ProductVersion", u"1.4.2",
                               u"Caf\u00E9 \u20AC Works", u"040904B0", u"Translation"}) {
    EXPECT_NE(std::u16string::npos, all.find(text));
  }
}

TEST(VersionResource, NoVersionTextsWithoutAVersion) {
  BrandDetails details;
  details.productName = "P";
  std::vector<uint8_t> block = BuildVersionResource(details);
  std::u16string all(reinterpret_cast<const char16_t*>(block.data()), block.size() / 2);
  EXPECT_EQ(std::u16string::npos, all.find(u"FileVersion"));
  EXPECT_EQ(0u, Dword(block, 48));
}

// Six header bytes are followed by 16 bytes for each image, and every entry points at the same
// data. Entries that do not fit into fileSize are left out while the count stays, which is how a
// cut directory is made.
std::vector<uint8_t> Icon(uint16_t count, uint32_t imageSize, uint32_t imageOffset, size_t fileSize) {
  std::vector<uint8_t> ico(fileSize, 0);
  ico[2] = 1;
  ico[4] = uint8_t(count);
  for (uint16_t i = 0; i < count && 6 + 16u * i + 16 <= fileSize; ++i) {
    size_t e = 6 + 16u * i;
    ico[e] = 16;
    ico[e + 1] = 16;
    ico[e + 6] = 32;
    memcpy(&ico[e + 8], &imageSize, 4);
    memcpy(&ico[e + 12], &imageOffset, 4);
  }
  return ico;
}

TEST(Icon, ImagesAndTheGroupThatNamesThem) {
  IconResources icon;
  std::string problem;
  // The image starts at 6 + 16 = 22 and its 40 bytes end exactly at the file size of 62.
  ASSERT_TRUE(SplitIcon(Icon(1, 40, 22, 62), 1, icon, problem)) << problem;
  ASSERT_EQ(1u, icon.images.size());
  EXPECT_EQ(40u, icon.images[0].size());
  // A group entry has 14 bytes instead of 16, since a 2-byte resource id replaces the 4-byte file
  // offset.
  ASSERT_EQ(6u + 14u, icon.group.size());
  EXPECT_EQ(1, Word(icon.group, 4));
  EXPECT_EQ(40u, Dword(icon.group, 6 + 8));
  EXPECT_EQ(1, Word(icon.group, 6 + 12));
}

TEST(Icon, RefusesFilesThatAreNoIconOrPointOutsideThemselves) {
  // The limits are tested closely: 22 + 41 = 63 is one byte past a file of 62, and two entries
  // would need 38 bytes where the file has 30.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"a cursor", {0, 0, 2, 0, 1, 0}},
      {"no images", Icon(0, 0, 0, 6)},
      {"directory cut off", Icon(2, 40, 38, 30)},
      {"image past the end", Icon(1, 41, 22, 62)},
      {"image offset past the end", Icon(1, 1, 0xFFFFFFF0u, 62)},
      {"empty image", Icon(1, 0, 22, 62)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IconResources icon;
    std::string problem;
    EXPECT_FALSE(SplitIcon(c.bytes, 1, icon, problem));
    EXPECT_FALSE(problem.empty());
  }
}

TEST(Brandable, RefusesWhatIsNoPlainImage) {
  // Just the DOS header. Its last four bytes, the offset of the PE header, are zero and so lead
  // back to "MZ", which is no PE signature.
  std::vector<uint8_t> mz(0x40, 0);
  mz[0] = 'M';
  mz[1] = 'Z';
  std::vector<uint8_t> farPe = mz;
  farPe[0x3C] = 0xF0;
  farPe[0x3F] = 0x7F;  // the PE header far beyond the end
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* part;
  } cases[] = {
      {"empty", {}, "no MZ header"},
      {"text", std::vector<uint8_t>(100, 'x'), "no MZ header"},
      {"MZ only", mz, "no PE signature"},
      {"PE offset past the end", farPe, "no PE signature"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string problem;
    EXPECT_FALSE(CheckBrandable(c.bytes, problem));
    EXPECT_NE(std::string::npos, problem.find(c.part)) << problem;
    // Branding works in place, so a copy shows that a refused image keeps its bytes.
    std::vector<uint8_t> image = c.bytes;
    BrandDetails details;
    details.productName = "P";
    EXPECT_FALSE(BrandExecutable(image, details, problem));
    EXPECT_EQ(c.bytes, image);
  }
}

}  // namespace
