/*
 * Decodes a BMP held in memory into an RGB32 QImage. It reads the file header and either the
 * 12-byte OS/2 header or a Windows header of 40 bytes or more, and checks size, depth and
 * compression against each other and against the data length. It then loads the palette for depths
 * up to 8 and either expands run-length data command by command or converts each stored row. Every
 * refusal is an EBitmapError thrown through fail, so the caller gets either a picture or an
 * exception.
 */
#include "bmpdecode.h"

#include <algorithm>
#include <bit>
#include <string>

namespace {

uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

[[noreturn]] void fail(const std::string& what) { throw EBitmapError("invalid bitmap: " + what); }

// Scales the bits of one channel mask to 0..255.
struct TChannel {
    uint32_t Mask = 0;
    int Shift = 0;
    uint32_t Max = 0;
    // Example for the 16-bit red mask 0x7C00: Shift 10 and Max 31, so a field value of 16 gives 16
    // * 255 / 31 = 131 and 31 gives 255. A zero mask leaves Max 0, and the channel then reads 0.
    explicit TChannel(uint32_t mask) : Mask(mask) {
        if (mask) {
            Shift = std::countr_zero(mask);
            Max = mask >> Shift;
        }
    }
    int operator()(uint32_t pixel) const {
        if (!Max) return 0;
        return int(uint64_t((pixel & Mask) >> Shift) * 255 / Max);
    }
};

enum : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

}  // namespace

TBitmap DecodeBitmap(const QByteArray& bytes) {
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.constData());
    const int64_t size = bytes.size();
    // The 14 bytes of file header plus the 12 of the smallest info header must be present before
    // any field is read.
    if (size < 14 + 12 || d[0] != 'B' || d[1] != 'M') fail("not a BMP file");
    const uint32_t pixelOffset = le32(d + 10);
    const uint32_t headerSize = le32(d + 14);
    // The info header must lie wholly inside the data; its size also tells which layout follows.
    if (headerSize < 12 || int64_t(14) + headerSize > size) fail("truncated header");

    int64_t width = 0, height = 0;
    int bpp = 0;
    uint32_t compression = kRgb, colorsUsed = 0;
    uint32_t masks[3] = {0, 0, 0};
    int paletteEntrySize = 4;
    if (headerSize == 12) {  // the old OS/2 header
        width = le16(d + 18);
        // The OS/2 height is signed, so a negative value marks top-down rows here too.
        height = int16_t(le16(d + 20));
        bpp = le16(d + 24);
        paletteEntrySize = 3;
    } else {
        if (headerSize < 40) fail("unknown header");
        width = int32_t(le32(d + 18));
        height = int32_t(le32(d + 22));
        bpp = le16(d + 28);
        compression = le32(d + 30);
        colorsUsed = le32(d + 46);
        if (compression == kBitFields || compression == kAlphaBitFields) {
            // Masks inside a larger header, or right after the 40-byte one.
            const int64_t at = headerSize >= 52 ? 14 + 40 : 14 + headerSize;
            if (at + 12 > size) fail("truncated colour masks");
            for (int k = 0; k < 3; ++k) masks[k] = le32(d + at + 4 * k);
        }
    }
    // A negative height means the first stored row is the top one.
    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (width <= 0 || height <= 0) fail("empty picture");
    // Checked before the QImage is made; with both sides at most 16384 the product fits easily in
    // 64 bits.
    if (width > kMaxBitmapSide || height > kMaxBitmapSide || width * height > kMaxBitmapPixels)
        fail("picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is too large");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        fail(std::to_string(bpp) + " bits per pixel");
    const bool rle = compression == kRle8 || compression == kRle4;
    if (compression == kRle8 && bpp != 8) fail("RLE8 needs 8 bits per pixel");
    if (compression == kRle4 && bpp != 4) fail("RLE4 needs 4 bits per pixel");
    if ((compression == kBitFields || compression == kAlphaBitFields) && bpp != 16 && bpp != 32)
        fail("bit fields need 16 or 32 bits per pixel");
    if (compression != kRgb && !rle && compression != kBitFields && compression != kAlphaBitFields)
        fail("unsupported compression " + std::to_string(compression));
    // Plain 16- and 32-bit data use fixed 5-5-5 and 8-8-8 layouts and are read through the same
    // TChannel path as bit fields.
    if (compression == kRgb) {
        if (bpp == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
        if (bpp == 32) masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
    }

    QRgb palette[256] = {};
    if (bpp <= 8) {
        // Zero colours used means all 2^bpp entries, and a larger count is capped, so an 8-bit
        // file claiming 300 colours reads 256.
        uint32_t entries = colorsUsed ? colorsUsed : (1u << bpp);
        if (entries > (1u << bpp)) entries = 1u << bpp;
        const int64_t at = 14 + int64_t(headerSize) + ((compression == kBitFields && headerSize == 40) ? 12 : 0);
        if (at + int64_t(entries) * paletteEntrySize > size) fail("truncated palette");
        for (uint32_t k = 0; k < entries; ++k) {
            const unsigned char* e = d + at + k * paletteEntrySize;
            palette[k] = qRgb(e[2], e[1], e[0]);
        }
        // Indices the file does not define are black.
        for (uint32_t k = entries; k < 256; ++k) palette[k] = qRgb(0, 0, 0);
    }

    // Rows are padded to whole 32-bit words: width 10 at 24 bits is 240 bits, and (240 + 31) / 32
    // = 8 words, so each row takes 32 bytes.
    const int64_t stride = ((width * bpp + 31) / 32) * 4;
    if (pixelOffset > size) fail("pixel data outside the file");
    // Run-length data has no fixed length, so its bounds are checked while it is read.
    if (!rle && int64_t(pixelOffset) + stride * height > size) fail("truncated pixel data");

    TBitmap result;
    result.BitsPerPixel = bpp;
    QImage image(int(width), int(height), QImage::Format_RGB32);
    if (image.isNull()) fail("out of memory");
    const int w = int(width), h = int(height);
    auto rowOf = [&](int fileRow) {
        return reinterpret_cast<QRgb*>(image.scanLine(topDown ? fileRow : h - 1 - fileRow));
    };

    if (rle) {
        // The position only moves forward and never leaves the picture: a run is cut at the end
        // of its row, and a jump (delta escape) that would leave the picture is refused. Every
        // pixel is thus written at most once, and a stream longer than any picture of this size
        // needs (runs past the row end do nothing) stops at a budget of commands, so the work is
        // bounded by the picture's size whatever the data holds.
        image.fill(palette[0]);
        const unsigned char* p = d + pixelOffset;
        const unsigned char* const e = d + size;
        int x = 0, row = 0;
        const bool four = compression == kRle4;
        auto pixel = [&](const unsigned char* data, int k) {
            return four ? ((k & 1) ? data[k / 2] & 0x0F : data[k / 2] >> 4) : data[k];
        };
        // Example: a picture of 10 x 2 pixels allows 2 * (20 + 2) + 16 = 60 commands.
        int64_t commands = 2 * (int64_t(w) * h + h) + 16;
        // Decoding stops without an error at the end of the data, after the last row, or when the
        // budget runs out.
        while (p + 2 <= e && row < h && commands-- > 0) {
            const int count = p[0], value = p[1];
            p += 2;
            if (count > 0) {
                // RLE4 runs alternate the two colours of their byte, the high nibble first.
                const QRgb even = palette[four ? value >> 4 : value];
                const QRgb odd = palette[four ? value & 0x0F : value];
                // A run is cut at the row end; the rest of it is dropped, not carried to the next
                // row.
                const int n = std::min(count, w - x);
                QRgb* out = rowOf(row);
                for (int k = 0; k < n; ++k) out[x + k] = (k & 1) ? odd : even;
                x += n;
            } else if (value == 0) {
                // Escape 0,0 ends the line; 0,1 below ends the picture.
                x = 0, ++row;
            } else if (value == 1) {
                break;
            } else if (value == 2) {
                // A jump whose two bytes are missing ends decoding with what has been drawn so
                // far.
                if (p + 2 > e) break;
                // A jump may land exactly on row h, which then stops the loop.
                if (p[0] > w - x || p[1] > h - row) fail("run-length jump outside the picture");
                x += p[0], row += p[1];
                p += 2;
            } else {
                // In absolute mode, value pixels follow, two per byte in RLE4, padded to an even
                // byte count: 5 RLE4 pixels take 3 bytes, and the read position advances by 4.
                const int bytesUsed = four ? (value + 1) / 2 : value;
                if (p + bytesUsed > e) fail("truncated run-length data");
                const int n = std::min(value, w - x);
                QRgb* out = rowOf(row);
                for (int k = 0; k < n; ++k) out[x + k] = palette[pixel(p, k)];
                x += n;
                p += std::min<int64_t>((bytesUsed + 1) & ~1, e - p);  // the pad byte may be missing at the end
            }
        }
        result.Image = std::move(image);
        return result;
    }

    const TChannel red(masks[0]), green(masks[1]), blue(masks[2]);
    for (int y = 0; y < h; ++y) {
        const unsigned char* s = d + pixelOffset + stride * y;
        QRgb* out = rowOf(y);
        switch (bpp) {
        case 24:
            // 24-bit pixels are stored blue, green, red.
            for (int x = 0; x < w; ++x, s += 3) out[x] = qRgb(s[2], s[1], s[0]);
            break;
        case 32:
            for (int x = 0; x < w; ++x, s += 4) {
                const uint32_t v = le32(s);
                out[x] = qRgb(red(v), green(v), blue(v));
            }
            break;
        case 16:
            for (int x = 0; x < w; ++x, s += 2) {
                const uint32_t v = le16(s);
                out[x] = qRgb(red(v), green(v), blue(v));
            }
            break;
        default: {
            // For 1, 4 and 8 bits, pixels are packed from the high bits down: at 4 bits x = 0 uses
            // shift 4 and x = 1 uses shift 0, and at 1 bit x = 0 uses shift 7.
            const int perByte = 8 / bpp, mask = (1 << bpp) - 1;
            for (int x = 0; x < w; ++x) {
                const int shift = 8 - bpp * (x % perByte + 1);
                out[x] = palette[(s[x / perByte] >> shift) & mask];
            }
        }
        }
    }
    result.Image = std::move(image);
    return result;
}
