#pragma once
// JPEG pictures for the picture loader: JpegToBitmap decodes a JPEG file or a
// "JPGIMAGE" resource with the installer's own decoder into a bitmap
// compatible with the screen; SaveBitmapAsBmp stores a bitmap as a BMP file
// (the cache kept next to a decoded JPEG file).
#include <windows.h>

// The resource type of a JPEG picture carried in a module.
extern const char jpegResourceType[];  // "JPGIMAGE"

// The JPEG file at path. Null when the file cannot be opened, is empty, or
// holds no frame or no scan. transparent: pixels of exactly the top-left
// pixel's colour become the dialog face colour (COLOR_BTNFACE).
HBITMAP JpegToBitmap(const char* path, bool transparent);
// The "JPGIMAGE" resource resourceId of module; null when there is none.
HBITMAP JpegToBitmap(HINSTANCE module, WORD resourceId, bool transparent);

// Writes bitmap as a BMP file in the screen's pixel format. True when the
// pixels were fetched and every byte written; false (and no file) with no
// bitmap. A cache file cut short by a failed write does not load, and the
// picture loader then decodes the JPEG file again.
bool SaveBitmapAsBmp(HBITMAP bitmap, const char* path);

// Size of the info block that follows the 14-byte file header for a bitmap of
// bitsPerPixel: 52 for 16 and 32 (header and three colour masks), 40 for 24,
// 40 + 4 x 2^b otherwise (header and colour table).
DWORD BmpInfoBlockSize(WORD bitsPerPixel);
