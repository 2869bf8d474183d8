/*
 * Builds test data for skin packages in memory: ZIP archive bytes, BMP files in several header and
 * row layouts, framed image strips, and default skin and playlist XML. All multi-byte fields go
 * through put16 and put32, which write little-endian. PackageEntries pairs Skin.xml and
 * playlist.xml with one bitmap for each image name the default skin XML uses, and PackageBytes
 * passes that list to ZipBytes. Each BMP writer reads pixels from a QImage, writes the 14-byte
 * file header and an info header, then writes the rows in the order its height field states.
 */
#include "skinfixtures.h"

#include <QColor>
#include <zlib.h>

#include <map>

namespace skinfixtures {

namespace {

// Low byte first: put16(b, 0x1234) appends 0x34 then 0x12.
void put16(QByteArray& b, uint16_t v) { b.append(char(v & 0xFF)).append(char(v >> 8)); }
// Two put16 calls, low half first, give the four little-endian bytes a ZIP or BMP field needs.
void put32(QByteArray& b, uint32_t v) {
    put16(b, uint16_t(v & 0xFFFF));
    put16(b, uint16_t(v >> 16));
}

// Negative window bits give raw deflate with no zlib header or trailer, which is the form ZIP
// method 8 stores. The buffer is sized by deflateBound, so one Z_FINISH call is enough, and the
// result is then cut to total_out.
QByteArray rawDeflate(const QByteArray& in) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(in.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

}  // namespace

// Each entry adds a local header, its name and its body to file, and a matching central directory
// record to directory, which remembers where that local header starts. After the loop the
// directory is appended, followed by the end record that points back at it.
QByteArray ZipBytes(const std::vector<TZipEntry>& entries) {
    QByteArray file, directory;
    for (const TZipEntry& e : entries) {
        const QByteArray name = e.Name.toUtf8();
        // Stored entries keep their bytes; deflated ones are compressed here, while the header
        // sizes still give both lengths.
        const QByteArray body = e.Deflate ? rawDeflate(e.Data) : e.Data;
        const uint32_t crc =
            uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.Data.constData()), uInt(e.Data.size())));
        // Pure ASCII names encode the same both ways; for "ä.bmp" UTF-8 gives 6 bytes against 5 in
        // Latin-1, so bit 0x800 marks the name as UTF-8.
        const bool utf8 = name != e.Name.toLatin1() || name.contains('\x80');
        // Bit 0 only flags the entry as encrypted; the body is written unchanged either way.
        // Method 8 is deflate and 0 is stored.
        const uint16_t flags = uint16_t((e.Encrypted ? 1 : 0) | (utf8 ? 0x800 : 0)), method = e.Deflate ? 8 : 0;
        const uint32_t offset = uint32_t(file.size());
        put32(file, 0x04034b50);
        put16(file, 20);
        put16(file, flags);
        put16(file, method);
        // Time zero and a fixed date keep the output the same from run to run.
        put16(file, 0);
        put16(file, 0x21);
        put32(file, crc);
        put32(file, uint32_t(body.size()));
        put32(file, uint32_t(e.Data.size()));
        put16(file, uint16_t(name.size()));
        // No extra field follows the name.
        put16(file, 0);
        file += name;
        file += body;
        // The central record repeats the local fields and adds the made-by version, zero comment
        // length, disk, internal and external attributes, then the local header offset.
        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, flags);
        put16(directory, method);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, crc);
        put32(directory, uint32_t(body.size()));
        put32(directory, uint32_t(e.Data.size()));
        put16(directory, uint16_t(name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory += name;
    }
    // The directory starts right after the last local entry.
    const uint32_t directoryOffset = uint32_t(file.size());
    file += directory;
    // End record: both disk numbers zero, the entry count given twice (this disk and total), then
    // the directory size and offset, and a zero comment length.
    put32(file, 0x06054b50);
    put16(file, 0);
    put16(file, 0);
    put16(file, uint16_t(entries.size()));
    put16(file, uint16_t(entries.size()));
    put32(file, uint32_t(directory.size()));
    put32(file, directoryOffset);
    put16(file, 0);
    return file;
}

// Uncompressed 24-bit bitmap: the pixels start at byte 54 (14-byte file header plus 40-byte info
// header), rows run bottom-up, and each pixel is stored as blue, green, red.
QByteArray Bmp24(const QImage& image) {
    const int w = image.width(), h = image.height();
    // Rows are padded to a multiple of four bytes: a width of 10 needs 30 bytes, rounded up to 32.
    const int stride = (w * 3 + 3) & ~3;
    QByteArray b;
    b.append("BM");
    put32(b, uint32_t(54 + stride * h));
    put32(b, 0);
    put32(b, 54);
    put32(b, 40);
    put32(b, uint32_t(w));
    // A positive height marks the rows as stored bottom-up.
    put32(b, uint32_t(h));
    put16(b, 1);
    put16(b, 24);
    put32(b, 0);
    put32(b, uint32_t(stride * h));
    // 2835 pixels per metre, about 72 dpi, for both axes.
    put32(b, 2835);
    put32(b, 2835);
    // Zero colours used and zero important, as no palette follows.
    put32(b, 0);
    put32(b, 0);
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row;
        for (int x = 0; x < w; ++x) {
            const QRgb p = image.pixel(x, y);
            row.append(char(qBlue(p))).append(char(qGreen(p))).append(char(qRed(p)));
        }
        // Pads each row to stride with zero bytes.
        row.append(QByteArray(stride - row.size(), '\0'));
        b += row;
    }
    return b;
}

// Builds the palette from the distinct colours in scan order, with alpha forced to 0xFF so colours
// that differ only in alpha share one index. Each pixel becomes one index byte, and rows are
// padded to four bytes.
QByteArray Bmp8(const QImage& image, bool topDown) {
    const int w = image.width(), h = image.height();
    std::map<QRgb, int> index;
    std::vector<QRgb> palette;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb p = image.pixel(x, y) | 0xFF000000u;
            if (!index.count(p)) {
                index[p] = int(palette.size());
                palette.push_back(p);
            }
        }
    const int stride = (w + 3) & ~3;
    // The palette sits between the 54 header bytes and the pixels, 4 bytes per entry: two colours
    // put the pixels at 62.
    const uint32_t offset = uint32_t(54 + 4 * palette.size());
    QByteArray b;
    b.append("BM");
    put32(b, uint32_t(offset + stride * h));
    put32(b, 0);
    put32(b, offset);
    put32(b, 40);
    put32(b, uint32_t(w));
    // A negative height marks the rows as top-down; the cast stores its two's complement.
    put32(b, uint32_t(topDown ? -h : h));
    put16(b, 1);
    put16(b, 8);
    put32(b, 0);
    put32(b, uint32_t(stride * h));
    put32(b, 0);
    put32(b, 0);
    // Colours used equals the palette size, so a reader takes only the entries written here.
    put32(b, uint32_t(palette.size()));
    put32(b, 0);
    // Each palette entry is blue, green, red and a zero reserved byte.
    for (QRgb p : palette) b.append(char(qBlue(p))).append(char(qGreen(p))).append(char(qRed(p))).append('\0');
    for (int k = 0; k < h; ++k) {
        // Rows follow the order the height sign promised.
        const int y = topDown ? k : h - 1 - k;
        QByteArray row;
        for (int x = 0; x < w; ++x) row.append(char(index[image.pixel(x, y) | 0xFF000000u]));
        row.append(QByteArray(stride - row.size(), '\0'));
        b += row;
    }
    return b;
}

// Four bytes per pixel need no row padding. With v5Header the header grows to 124 bytes and uses
// compression 3 with explicit red, green, blue and alpha masks; otherwise it is the plain 40-byte
// header with compression 0.
QByteArray Bmp32(const QImage& image, bool v5Header) {
    const int w = image.width(), h = image.height();
    const uint32_t headerSize = v5Header ? 124 : 40, offset = 14 + headerSize;
    QByteArray b;
    b.append("BM");
    put32(b, offset + uint32_t(4 * w * h));
    put32(b, 0);
    put32(b, offset);
    put32(b, headerSize);
    put32(b, uint32_t(w));
    put32(b, uint32_t(h));
    put16(b, 1);
    put16(b, 32);
    put32(b, v5Header ? 3 : 0);
    put32(b, uint32_t(4 * w * h));
    put32(b, 2835);
    put32(b, 2835);
    put32(b, 0);
    put32(b, 0);
    if (v5Header) {
        put32(b, 0x00FF0000);
        put32(b, 0x0000FF00);
        put32(b, 0x000000FF);
        put32(b, 0xFF000000);
        put32(b, 0x73524742);  // "sRGB"
        // The 40 header bytes, four masks and the colour space tag make 60 bytes; the rest of the
        // 124 is zero.
        b.append(QByteArray(int(headerSize) - 60, '\0'));
    }
    // Bottom-up rows, each pixel stored as blue, green, red, alpha.
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) {
            const QRgb p = image.pixel(x, y);
            b.append(char(qBlue(p))).append(char(qGreen(p))).append(char(qRed(p))).append(char(qAlpha(p)));
        }
    return b;
}

// Wraps data the caller has already run-length encoded: the compression field is 2 for 4 bits per
// pixel and 1 otherwise, and the image size is the length of data. The data is appended after the
// palette without being checked.
QByteArray BmpRle(int width, int height, int bitsPerPixel, const std::vector<QRgb>& palette, const QByteArray& data) {
    const uint32_t offset = uint32_t(54 + 4 * palette.size());
    QByteArray b;
    b.append("BM");
    put32(b, offset + uint32_t(data.size()));
    put32(b, 0);
    put32(b, offset);
    put32(b, 40);
    put32(b, uint32_t(width));
    put32(b, uint32_t(height));
    put16(b, 1);
    put16(b, uint16_t(bitsPerPixel));
    put32(b, bitsPerPixel == 4 ? 2 : 1);
    put32(b, uint32_t(data.size()));
    put32(b, 0);
    put32(b, 0);
    put32(b, uint32_t(palette.size()));
    put32(b, 0);
    for (QRgb p : palette) b.append(char(qBlue(p))).append(char(qGreen(p))).append(char(qRed(p))).append('\0');
    return b + data;
}

// Frames sit side by side, each frameWidth wide. Each frame gets a one-pixel border in #ff00ff,
// the transparent colour the default skin declares, around an inside filled with its colour: 19
// wide, 18 high and four colours give a 76 by 18 image, each inside spanning x 1 to 17 and y 1 to
// 16.
QImage Strip(int frameWidth, int height, const std::vector<QRgb>& colours) {
    QImage img(frameWidth * int(colours.size()), height, QImage::Format_RGB32);
    img.fill(qRgb(255, 0, 255));
    for (size_t k = 0; k < colours.size(); ++k)
        for (int y = 1; y < height - 1; ++y)
            for (int x = 1; x < frameWidth - 1; ++x) img.setPixel(int(k) * frameWidth + x, y, colours[k]);
    return img;
}

// Lines end in CRLF; the visual element puts position before image, and some image attributes are
// empty strings.
QByteArray DefaultSkinXml() {
    // A bare numeric resize_tile and a blank before a closing quote, as hand-made skins have.
    return QByteArray(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<skin version=\"1.0\" name=\"Test\" transparent_color=\"#ff00ff\">\r\n"
        "  <mini_window image=\"bar.bmp\" style=\"grid\">\r\n"
        "    <pause image=\"pause.bmp\" position=\"0, 5, 19, 23\"/>\r\n"
        "    <play image=\"play.bmp\" position=\"0, 5, 19, 23\"/>\r\n"
        "    <prev image=\"prev.bmp\" position=\"0, 5, 19, 23\"/>\r\n"
        "    <next image=\"next.bmp\" position=\"0, 5, 19, 23\"/>\r\n"
        "    <stop image=\"stop.bmp\" position=\"0, 5, 19, 23\"/>\r\n"
        "    <mute image=\"mute.bmp\" position=\"0, 5, 19, 23\"/>\r\n"
        "    <open image=\"open.bmp\" position=\"0, 5, 19, 23\"/>\r\n"
        "    <list image=\"list.bmp\" position=\"0, 5, 19, 23\"/>\r\n"
        "    <visual position=\"2, 6, 40, 18\" image=\"digits.bmp\" SpectrumTopColor=\"#ff0000\""
        " SpectrumBtmColor=\"#00ff00\" SpectrumMidColor=\"#ffff00\" SpectrumPeakColor=\"#c0c0c0\"/>\r\n"
        "    <progress position=\"2, 24, 60, 28\" bar_image=\"progress.bmp\" thumb_image=\"\" "
        "fill_image=\"fill.bmp\"/>\r\n"
        "    <volume position=\"2, 24, 60, 28\" bar_image=\"\" thumb_image=\"vthumb.bmp\" fill_image=\"\" "
        "vertical=\"0\"/>\r\n"
        "  </mini_window>\r\n"
        "  <playlist_window position=\"0, 0, 420, 199\" resize_rect=\"146, 20, 147, 24\" image=\"pl.bmp\" "
        "resize_tile=1 hilight=\"#ffffff\">\r\n"
        "    <close position=\"250, 2, 270, 16 \" image=\"close.bmp\" align=\"right\"/>\r\n"
        "    <toolbar position=\"57, 49, 270, 67\" image=\"tools.bmp\" hot_image=\"toolshot.bmp\" "
        "align=\"bottom+left\"/>\r\n"
        "    <scrollbar buttons_image=\"sbuttons.bmp\" thumb_image=\"sthumb.bmp\" bar_image=\"sbar.bmp\"/>\r\n"
        "    <playlist position=\"3, 18, 268, 43\"/>\r\n"
        "  </playlist_window>\r\n"
        "</skin>\r\n");
}

// A single PlayList element holds the font and the list colours as attributes.
QByteArray DefaultPlaylistXml() {
    return QByteArray(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<playlist><PlayList Font=\"Sans\" Color_Text=\"#c8d0e0\" Color_Hilight=\"#ffffff\""
        " Color_Bkgnd=\"#202838\" Color_Number=\"#8090a0\" Color_Duration=\"#8090a0\""
        " Color_Bkgnd2=\"#242c3c\" Color_Select=\"#405070\"/></playlist>\r\n");
}

// Empty arguments fall back to the default XML, so a caller passes only the document it varies.
// The bitmaps carry the names the default skin XML refers to.
std::vector<TZipEntry> PackageEntries(const QByteArray& skinXml, const QByteArray& playlistXml) {
    auto solid = [](int w, int h, QRgb c) {
        QImage i(w, h, QImage::Format_RGB32);
        i.fill(c);
        return i;
    };
    // The top-left pixel carries the skin's transparent colour.
    QImage bar = solid(200, 30, qRgb(40, 44, 52));
    bar.setPixel(0, 0, qRgb(255, 0, 255));
    QImage pl(272, 74, QImage::Format_RGB32);
    // Each pixel's colour depends on its place: (10, 2) is (10, 6, 90). y * 3 reaches 219 at most
    // and stays in range.
    for (int y = 0; y < 74; ++y)
        for (int x = 0; x < 272; ++x) pl.setPixel(x, y, qRgb(x % 256, y * 3, 90));
    // Four 19-wide frames, three coloured and one near black, in one 76 by 18 strip.
    const QImage button = Strip(19, 18, {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200), qRgb(9, 9, 9)});
    std::vector<TZipEntry> e = {
        {"Skin.xml", skinXml.isEmpty() ? DefaultSkinXml() : skinXml},
        {"playlist.xml", playlistXml.isEmpty() ? DefaultPlaylistXml() : playlistXml},
        {"bar.bmp", Bmp24(bar)},
        {"digits.bmp", Bmp24(solid(108, 11, qRgb(255, 255, 255)))},
        {"progress.bmp", Bmp24(solid(10, 4, qRgb(60, 60, 60)))},
        {"fill.bmp", Bmp24(solid(10, 4, qRgb(0, 160, 255)))},
        {"vthumb.bmp", Bmp24(Strip(6, 6, {qRgb(1, 1, 1), qRgb(2, 2, 2), qRgb(3, 3, 3), qRgb(4, 4, 4)}))},
        {"pl.bmp", Bmp24(pl)},
        {"close.bmp", Bmp24(Strip(12, 12, {qRgb(90, 0, 0), qRgb(120, 0, 0), qRgb(150, 0, 0), qRgb(1, 0, 0)}))},
        {"tools.bmp", Bmp8(solid(7 * 18, 16, qRgb(200, 200, 200)))},
        {"toolshot.bmp", Bmp8(solid(7 * 18, 16, qRgb(255, 255, 255)))},
        {"sbuttons.bmp", Bmp24(solid(3 * 10, 2 * 9, qRgb(70, 70, 70)))},
        {"sthumb.bmp", Bmp24(solid(3 * 10, 12, qRgb(90, 90, 90)))},
        {"sbar.bmp", Bmp24(solid(10, 20, qRgb(30, 30, 30)))},
    };
    // The eight button elements of the default skin all share the same strip.
    for (const char* name : {"pause", "play", "prev", "next", "stop", "mute", "open", "list"})
        e.push_back({QString::fromLatin1(name) + ".bmp", Bmp24(button)});
    return e;
}

// The whole default package as ZIP bytes.
QByteArray PackageBytes() { return ZipBytes(PackageEntries()); }

}  // namespace skinfixtures
