// Picture loading and the pen holder: BMP files, bitmap resources with and
// without the transparency option, the JPEG cache name, and that pens and
// page bitmaps are released.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "context/Globals.h"
#include "ui/BannerImage.h"
#include "ui/resource.h"

namespace {

std::string TempPath(const char* name) {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  return std::string(folder) + "tarvo-ui-pictures-" + name;
}

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

void Put32(std::vector<unsigned char>& out, unsigned value) {
  for (int i = 0; i < 4; i++) out.push_back((value >> (8 * i)) & 0xFF);
}

// A 24-bit BMP of width x height filled with one colour (0xRRGGBB).
std::vector<unsigned char> Bmp24(int width, int height, unsigned rgb) {
  int stride = (width * 3 + 3) & ~3;
  std::vector<unsigned char> out = {'B', 'M'};
  Put32(out, 54 + stride * height);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, width);
  Put32(out, height);
  out.push_back(1); out.push_back(0);
  out.push_back(24); out.push_back(0);
  for (int i = 0; i < 6; i++) Put32(out, 0);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < stride; x++)
      out.push_back(x < width * 3 ? (rgb >> (8 * (x % 3))) & 0xFF : 0);
  return out;
}

struct Size {
  long width, height;
};

Size SizeOf(HBITMAP bitmap) {
  BITMAP info = {};
  if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) return {0, 0};
  return {info.bmWidth, info.bmHeight};
}

COLORREF PixelOf(HBITMAP bitmap, int x, int y) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  COLORREF colour = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteDC(dc);
  return colour;
}

class Pictures : public ::testing::Test {
 protected:
  void SetUp() override { InstanceHandle = GetModuleHandleA(nullptr); }
  void TearDown() override {
    for (const std::string& path : made) DeleteFileA(path.c_str());
  }
  std::string Make(const char* name, const std::vector<unsigned char>& bytes) {
    std::string path = TempPath(name);
    WriteBytes(path, bytes);
    made.push_back(path);
    return path;
  }
  std::vector<std::string> made;
};

TEST_F(Pictures, BmpFileLoadsAtItsOwnSize) {
  std::string path = Make("banner.bmp", Bmp24(37, 11, 0x336699));
  BannerImage image(path.c_str(), 0, nullptr, false);
  ASSERT_NE(image.bitmap, nullptr);
  Size size = SizeOf(image.bitmap);
  EXPECT_EQ(size.width, 37);
  EXPECT_EQ(size.height, 11);
  EXPECT_EQ(PixelOf(image.bitmap, 3, 3), RGB(0x33, 0x66, 0x99));
  DeleteObject(image.bitmap);
}

TEST_F(Pictures, WhatCannotBeLoadedGivesNoBitmap) {
  // A JPEG stored under a .bmp name is tried as a BMP only.
  std::string jpegAsBmp =
      Make("photo.bmp", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0xFF, 0xD9});
  const struct {
    const char* what;
    std::string path;
    WORD resourceId;
  } cases[] = {
      {"missing file", TempPath("missing.bmp"), 0},
      {"JPEG under a .bmp name", jpegAsBmp, 0},
      {"resource id with no bitmap", "", 4321},
  };
  for (const auto& c : cases) {
    BannerImage image(c.path.empty() ? nullptr : c.path.c_str(), c.resourceId,
                      c.path.empty() ? InstanceHandle : nullptr, false);
    EXPECT_EQ(image.bitmap, nullptr) << c.what;
  }
}

TEST_F(Pictures, FolderResourceShowsTheFaceColourWhereItsKeyColourIs) {
  BannerImage plain(nullptr, IDB_FOLDER, InstanceHandle, false);
  BannerImage transparent(nullptr, IDB_FOLDER, InstanceHandle, true);
  ASSERT_NE(plain.bitmap, nullptr);
  ASSERT_NE(transparent.bitmap, nullptr);
  EXPECT_EQ(SizeOf(plain.bitmap).width, 15);
  EXPECT_EQ(SizeOf(plain.bitmap).height, 13);
  EXPECT_EQ(PixelOf(plain.bitmap, 0, 0), RGB(0xFF, 0x00, 0xFF));
  EXPECT_EQ(PixelOf(transparent.bitmap, 0, 0), GetSysColor(COLOR_3DFACE));
  EXPECT_EQ(PixelOf(transparent.bitmap, 14, 12), GetSysColor(COLOR_3DFACE));
  // The folder itself keeps its colours.
  EXPECT_EQ(PixelOf(transparent.bitmap, 5, 6), PixelOf(plain.bitmap, 5, 6));
  DeleteObject(plain.bitmap);
  DeleteObject(transparent.bitmap);
}

TEST_F(Pictures, JpegFileWithACacheLoadsTheCacheWhateverTheCaseOfItsExtension) {
  const char* names[] = {"cached.jpg", "cached.JPG", "cached.Jpeg"};
  for (const char* name : names) {
    // The picture itself is not a valid JPEG: only the cache can have loaded.
    std::string path = Make(name, {0x00, 0x01, 0x02});
    Make((std::string(name) + "c").c_str(), Bmp24(9, 4, 0x102030));
    BannerImage image(path.c_str(), 0, nullptr, false);
    ASSERT_NE(image.bitmap, nullptr) << name;
    EXPECT_EQ(SizeOf(image.bitmap).width, 9) << name;
    DeleteObject(image.bitmap);
  }
}

// The JPEG picture (64 x 32) carried by this program as resource 2000.
std::vector<unsigned char> JpegBytes() {
  HRSRC resource = FindResourceA(nullptr, MAKEINTRESOURCEA(2000), MAKEINTRESOURCEA(10));  // RT_RCDATA
  if (!resource) return {};
  const unsigned char* data =
      static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, resource)));
  return std::vector<unsigned char>(data, data + SizeofResource(nullptr, resource));
}

TEST_F(Pictures, JpegFileIsDecodedOnceThenLoadedFromItsCache) {
  std::vector<unsigned char> jpeg = JpegBytes();
  ASSERT_FALSE(jpeg.empty());
  std::string path = Make("photo.Jpeg", jpeg);
  std::string cache = path + "c";
  made.push_back(cache);
  DeleteFileA(cache.c_str());
  {
    BannerImage first(path.c_str(), 0, nullptr, false);
    ASSERT_NE(first.bitmap, nullptr);
    EXPECT_EQ(SizeOf(first.bitmap).width, 64);
    EXPECT_EQ(SizeOf(first.bitmap).height, 32);
    DeleteObject(first.bitmap);
  }
  ASSERT_NE(GetFileAttributesA(cache.c_str()), INVALID_FILE_ATTRIBUTES) << "no cache written";
  // Were the picture decoded again, this would not be a JPEG any more.
  WriteBytes(path, {'n', 'o', 't', ' ', 'a', ' ', 'J', 'P', 'E', 'G'});
  BannerImage second(path.c_str(), 0, nullptr, false);
  ASSERT_NE(second.bitmap, nullptr);
  EXPECT_EQ(SizeOf(second.bitmap).width, 64);
  DeleteObject(second.bitmap);
}

TEST_F(Pictures, JpegResourceWinsOverABitmapOfTheSameId) {
  BannerImage image(nullptr, 2001, InstanceHandle, false);
  ASSERT_NE(image.bitmap, nullptr);
  EXPECT_EQ(SizeOf(image.bitmap).width, 64) << "the bitmap resource was loaded, not the JPEG";
  EXPECT_EQ(SizeOf(image.bitmap).height, 32);
  DeleteObject(image.bitmap);
}

TEST(JpegCacheNames, AppendCUnlessThePathWouldNotFit) {
  char name[MAX_PATH];
  ASSERT_TRUE(JpegCacheName("C:\\pictures\\banner.jpg", name, sizeof name));
  EXPECT_STREQ(name, "C:\\pictures\\banner.jpgc");
  std::string longest(MAX_PATH - 1, 'a');
  EXPECT_FALSE(JpegCacheName(longest.c_str(), name, sizeof name));
}

TEST(ScopedPens, RestoreTheReplacedPenAndDeleteTheirOwn) {
  HDC first = CreateCompatibleDC(nullptr);
  HDC second = CreateCompatibleDC(nullptr);
  HGDIOBJ firstOriginal = GetCurrentObject(first, OBJ_PEN);
  HGDIOBJ secondOriginal = GetCurrentObject(second, OBJ_PEN);
  HPEN pen = nullptr;
  {
    ScopedPen scoped(0x808080, first, 0, PS_SOLID);
    pen = scoped.Handle();
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(GetCurrentObject(first, OBJ_PEN), pen);
    // Selecting into another context first gives the first one its pen back.
    scoped.Select(second);
    EXPECT_EQ(GetCurrentObject(first, OBJ_PEN), firstOriginal);
    EXPECT_EQ(GetCurrentObject(second, OBJ_PEN), pen);
    scoped.Restore();
    EXPECT_EQ(GetCurrentObject(second, OBJ_PEN), secondOriginal);
    scoped.Select(second);
  }
  EXPECT_EQ(GetCurrentObject(second, OBJ_PEN), secondOriginal);
  EXPECT_EQ(GetObjectType(pen), 0u) << "the pen outlived its holder";
  DeleteDC(first);
  DeleteDC(second);
}

TEST(PageBitmaps, DeleteWhatTheyHoldWhenReplacedOrReset) {
  HBITMAP first = CreateBitmap(2, 2, 1, 1, nullptr);
  HBITMAP second = CreateBitmap(2, 2, 1, 1, nullptr);
  PageBitmap holder;
  holder.Reset(first);
  holder.Reset(second);
  EXPECT_EQ(GetObjectType(first), 0u);
  EXPECT_EQ(GetObjectType(second), static_cast<DWORD>(OBJ_BITMAP));
  holder.Reset(nullptr);
  EXPECT_EQ(GetObjectType(second), 0u);
}

}  // namespace
