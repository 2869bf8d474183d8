#pragma once
// Decoding of Windows bitmap (BMP) files from memory; no other image format is accepted.
// The header is checked against the data before anything is allocated, so a bitmap with absurd
// dimensions or a truncated file is refused with an EBitmapError.
#include "skinhelpers.h"

#include <QByteArray>
#include <QImage>

class EBitmapError : public ESkinError {
public:
    using ESkinError::ESkinError;
};

struct TBitmap {
    QImage Image;          // Format_RGB32
    int BitsPerPixel = 0;  // as stored in the file: 1, 4, 8, 16, 24 or 32
};

constexpr int kMaxBitmapSide = 16384;
constexpr int64_t kMaxBitmapPixels = 16ll << 20;

// Uncompressed and bit-field bitmaps of 1, 4, 8, 16, 24 and 32 bits per pixel, bottom-up or
// top-down, and 8- and 4-bit run-length encoded ones.
TBitmap DecodeBitmap(const QByteArray& data);
