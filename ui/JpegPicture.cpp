// JPEG pictures for the picture loader: decoding into a screen-compatible
// bitmap, and storing a bitmap as the BMP cache file next to a JPEG file.
#include "ui/JpegPicture.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "fileio/DiskFile.h"
#include "fileio/handles/Handles.h"
#include "jpeg/JpegDecoder.h"

const char jpegResourceType[] = "JPGIMAGE";

namespace {

#pragma pack(push, 1)
// The 14-byte header that opens a BMP file.
struct BmpFileHeader {
  uint16_t type;         // "BM"
  uint32_t fileSize;     // 14 + info block + pixel data
  uint16_t reserved1;
  uint16_t reserved2;
  uint32_t pixelOffset;  // 14 + info block
};
#pragma pack(pop)
static_assert(sizeof(BmpFileHeader) == 14, "BMP file header is 14 bytes");
static_assert(offsetof(BmpFileHeader, fileSize) == 2, "file size at offset 2");
static_assert(offsetof(BmpFileHeader, pixelOffset) == 10, "pixel offset at offset 10");

// Room for a 40-byte header and the largest colour table (256 entries).
const DWORD kLargestInfoBlock = 40 + 4 * 256;

// Puts the decoded B, G, R rows into a bitmap compatible with the screen
// (the desktop window's context). The rows go in as one top-down 32-bit DIB,
// which the system converts to the bitmap's format as SetPixel would pixel by
// pixel; the key colour (top-left pixel) becomes the face colour when asked.
HBITMAP MakeScreenBitmap(const uint8_t* bgr, int32_t width, int32_t height, bool transparent) {
  size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (pixelCount > (~static_cast<size_t>(0)) / 4) return nullptr;
  HeapBytes rows(AllocateHeapBytes(pixelCount * 4));
  if (!rows.Holds()) return nullptr;
  const uint8_t keyB = bgr[0], keyG = bgr[1], keyR = bgr[2];
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  const uint8_t faceB = GetBValue(face), faceG = GetGValue(face), faceR = GetRValue(face);
  uint8_t* out = rows.Get();
  for (size_t n = 0; n < pixelCount; ++n, bgr += 3, out += 4) {
    if (transparent && bgr[0] == keyB && bgr[1] == keyG && bgr[2] == keyR) {
      out[0] = faceB;
      out[1] = faceG;
      out[2] = faceR;
    } else {
      out[0] = bgr[0];
      out[1] = bgr[1];
      out[2] = bgr[2];
    }
    out[3] = 0;
  }
  WindowDcHolder desktop(DcOfWindow(GetDesktopWindow()));
  if (!desktop.Holds()) return nullptr;
  HDC desktopDc = desktop.Get().dc;
  BitmapHolder bitmap(CreateCompatibleBitmap(desktopDc, width, height));
  if (bitmap.Holds()) {
    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    if (SetDIBits(desktopDc, bitmap.Get(), 0, static_cast<UINT>(height), rows.Get(), &info,
                  DIB_RGB_COLORS) == 0) {
      bitmap.Reset();
    }
  }
  return bitmap.Release();
}

// Decodes the JPEG data; none when it holds no frame or no scan.
HBITMAP DecodeToBitmap(const uint8_t* jpeg, DWORD size, bool transparent) {
  if (size > 0x7FFFFFFFu) return nullptr;
  JpegDecoder decoder;
  decoder.ReadHeader(jpeg, static_cast<int32_t>(size));
  HBITMAP bitmap = nullptr;
  if (decoder.Decode(nullptr))
    bitmap = MakeScreenBitmap(decoder.Pixels(), decoder.Width(), decoder.Height(), transparent);
  decoder.Release();
  return bitmap;
}

}  // namespace

DWORD BmpInfoBlockSize(WORD bitsPerPixel) {
  if (bitsPerPixel == 16 || bitsPerPixel == 32) return 52;
  if (bitsPerPixel == 24) return 40;
  if (bitsPerPixel > 8) return 40;  // no other depth has a colour table
  return 40 + 4 * (1u << bitsPerPixel);
}

HBITMAP JpegToBitmap(const char* path, bool transparent) {
  DiskFile file;
  if (!file.Open(path, GENERIC_READ, OPEN_EXISTING, false, true)) return nullptr;
  DWORD size = static_cast<DWORD>(file.Size());
  if (size == 0) return nullptr;
  HeapBytes jpeg(AllocateHeapBytes(size));
  if (!jpeg.Holds()) return nullptr;
  DWORD got = file.Read(jpeg.Get(), size, AtStart);
  file.Close();
  if (got == 0) return nullptr;
  return DecodeToBitmap(jpeg.Get(), got, transparent);
}

HBITMAP JpegToBitmap(HINSTANCE module, WORD resourceId, bool transparent) {
  HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(resourceId), jpegResourceType);
  if (!resource) return nullptr;
  DWORD size = SizeofResource(module, resource);
  if (size == 0) return nullptr;
  HGLOBAL loaded = LoadResource(module, resource);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return nullptr;
  HeapBytes jpeg(AllocateHeapBytes(size));
  if (!jpeg.Holds()) return nullptr;
  memcpy(jpeg.Get(), bytes, size);
  return DecodeToBitmap(jpeg.Get(), size, transparent);
}

bool SaveBitmapAsBmp(HBITMAP bitmap, const char* path) {
  if (!bitmap) return false;
  DiskFile file;
  if (!file.Open(path, GENERIC_WRITE, OPEN_ALWAYS, false, true)) return false;
  WindowDcHolder screen(DcOfWindow(nullptr));
  if (!screen.Holds()) return false;
  // The info block: the header GetDIBits fills for the bitmap, then room for
  // the colour masks or colour table it adds when the pixels are fetched.
  union {
    BITMAPINFOHEADER header;
    uint8_t bytes[kLargestInfoBlock];
  } info;
  memset(&info, 0, sizeof info);
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biBitCount = 0;
  if (GetDIBits(screen.Get().dc, bitmap, 0, 0, nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS) == 0)
    return false;
  LONG lines = info.header.biHeight < 0 ? -info.header.biHeight : info.header.biHeight;
  DWORD pixelBytes = info.header.biSizeImage;
  if (pixelBytes == 0) {
    uint64_t stride = (static_cast<uint64_t>(info.header.biWidth) * info.header.biBitCount + 31) / 32 * 4;
    uint64_t total = stride * static_cast<uint64_t>(lines);
    if (total > 0xFFFFFFFFu) return false;
    pixelBytes = static_cast<DWORD>(total);
    info.header.biSizeImage = pixelBytes;
  }
  GlobalBlock pixelData(pixelBytes ? GlobalAlloc(GPTR, pixelBytes) : nullptr);
  if (!pixelData.Get()) return false;
  DWORD infoBytes = BmpInfoBlockSize(info.header.biBitCount);
  BmpFileHeader header;
  header.type = 0x4D42;
  header.fileSize = 14 + infoBytes + pixelBytes;
  header.reserved1 = 0;
  header.reserved2 = 0;
  header.pixelOffset = 14 + infoBytes;
  bool written = file.Write(&header, sizeof header);
  if (GetDIBits(screen.Get().dc, bitmap, 0, static_cast<UINT>(lines), pixelData.Get(),
                reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS) == 0) {
    SetEndOfFile(file.Handle());
    return false;
  }
  written = written && file.Write(info.bytes, infoBytes) && file.Write(pixelData.Get(), pixelBytes);
  // A cache file left longer by an earlier write would otherwise keep its
  // old tail, and its size field would no longer be its length.
  SetEndOfFile(file.Handle());
  file.Close();
  return written;
}
