// Picture loading for the wizard pages and the pen holder of their rules.
#include "ui/BannerImage.h"

#include "context/Globals.h"
#include "fileio/Paths.h"
#include "fileio/Text.h"
#include "ui/JpegPicture.h"

namespace {

bool IsJpegExtension(const char* path) {
  char extension[MAX_PATH];
  ExtensionPart(path, extension);
  return lstrcmpiA(extension, ".JPEG") == 0 || lstrcmpiA(extension, ".JPG") == 0;
}

}  // namespace

bool JpegCacheName(const char* path, char* cacheName, size_t cacheNameSize) {
  char name[MAX_PATH];
  if (!CopyText(name, sizeof name, path) || !AppendText(name, sizeof name, "c")) return false;
  return CopyText(cacheName, cacheNameSize, name);
}

BannerImage::BannerImage(const char* path, WORD resourceId, HINSTANCE instance, bool transparent)
    : bitmap(nullptr) {
  const char* loadName = path;
  const char* jpegFallback = nullptr;
  char cacheName[MAX_PATH];

  if (path) {
    if (IsJpegExtension(path)) {
      // A cache name that does not fit in a path buffer cannot be written or
      // read back, so such a picture is decoded every time.
      bool haveCacheName = JpegCacheName(path, cacheName, sizeof cacheName);
      if (!haveCacheName || !PathExists(cacheName)) {
        bitmap = JpegToBitmap(path, transparent);
        if (haveCacheName) SaveBitmapAsBmp(bitmap, cacheName);
        return;
      }
      loadName = cacheName;
      jpegFallback = path;
    }
  } else if (FindResourceA(instance, MAKEINTRESOURCEA(resourceId), jpegResourceType)) {
    bitmap = JpegToBitmap(instance, resourceId, transparent);
    return;
  }

  UINT options = path ? LR_LOADFROMFILE : 0;
  if (transparent) options |= LR_LOADTRANSPARENT | LR_LOADMAP3DCOLORS;

  if (resourceId != 0) {
    bitmap = static_cast<HBITMAP>(
        LoadImageA(instance, MAKEINTRESOURCEA(resourceId), IMAGE_BITMAP, 0, 0, options));
    return;
  }
  if (!loadName) return;
  bitmap = static_cast<HBITMAP>(LoadImageA(instance, loadName, IMAGE_BITMAP, 0, 0, options));
  if (!bitmap && jpegFallback) bitmap = JpegToBitmap(jpegFallback, transparent);
}

ScopedPen::ScopedPen(COLORREF colour, HDC dc, int width, int style)
    : pen(CreatePen(style, width, colour)), dc(nullptr), replaced(nullptr) {
  if (dc) Select(dc);
}

ScopedPen::~ScopedPen() { Restore(); }

void ScopedPen::Select(HDC newDc) {
  Restore();
  if (!newDc || !pen.Holds()) return;
  replaced = SelectObject(newDc, pen.Get());
  dc = newDc;
}

void ScopedPen::Restore() {
  if (replaced) SelectObject(dc, replaced);
  replaced = nullptr;
  dc = nullptr;
}

void ShowPicture(HWND dialog, int id, PageBitmap& holder, const char* path, WORD resourceId,
                 bool transparent) {
  BannerImage image(path, resourceId, path ? nullptr : InstanceHandle, transparent);
  SendDlgItemMessageA(dialog, id, STM_SETIMAGE, IMAGE_BITMAP,
                      reinterpret_cast<LPARAM>(image.bitmap));
  holder.Reset(image.bitmap);
}
