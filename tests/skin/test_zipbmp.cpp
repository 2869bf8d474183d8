/*
 * Tests TZipReader and DecodeBitmap by feeding them bytes built in memory, mostly through the
 * ZipBytes, Bmp24, Bmp8 and BmpRle fixtures, plus one archive written by the external zip tool.
 * Zip members are looked up by name without regard to case, and Extract returns 1 for a hit and 0
 * for a miss. Damaged archives must throw EZipError, either from OpenData when the end record or
 * central directory is bad, or from Extract when only the member is bad. Damaged bitmaps must
 * throw EBitmapError. The run-length tests write the expected pictures as strings of palette
 * digits, which digits() reads back out of a decoded image; the last test passes a small deflated
 * member straight into the decoder.
 */
#include "bmpdecode.h"
#include "skinfixtures.h"
#include "testsupport.h"
#include "tzipreader.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace skinfixtures;

namespace {

// Writes v as four little-endian bytes starting at at, the byte order that zip and BMP header
// fields use; for example 0x12345678 becomes 78 56 34 12.
void put32(QByteArray& b, qsizetype at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = char((v >> (8 * k)) & 0xFF);
}

// Offsets inside a one-member archive made by ZipBytes.
qsizetype centralOf(const QByteArray& zip) { return zip.lastIndexOf(QByteArray("PK\x01\x02", 4)); }
// The end record is the archive's last structure, so searching from the back skips earlier member
// bytes that happen to match the signature.
qsizetype endOf(const QByteArray& zip) { return zip.lastIndexOf(QByteArray("PK\x05\x06", 4)); }

// Byte k is (7k) XOR (k >> 3), cut to a char; for example, k = 8 gives 56 ^ 1 = 57. The content
// varies and repeats exactly from run to run, so a wrong offset or length during extraction shows
// up as a mismatch.
QByteArray patterned(int n) {
    QByteArray b(n, '\0');
    for (int k = 0; k < n; ++k) b[k] = char((k * 7) ^ (k >> 3));
    return b;
}

}  // namespace

TEST(ZipReader, StoredAndDeflatedMembersFoundWithoutRegardToCase) {
    const QByteArray big = patterned(100000);
    TZipReader zip;
    // Holds one stored member, one deflated member of 100000 bytes and one empty deflated member.
    // The lookups below use a different case from the stored names on purpose.
    zip.OpenData(ZipBytes({{"play.bmp", "stored bytes", false}, {"Skin.xml", big, true}, {"empty", "", true}}),
                 "mem.skn");
    ASSERT_TRUE(zip.IsOpen());
    EXPECT_EQ(zip.FileName(), "mem.skn");
    QByteArray out;
    EXPECT_EQ(zip.Extract("PLAY.BMP", out), 1);
    EXPECT_EQ(out, "stored bytes");
    EXPECT_EQ(zip.Extract("skin.xml", out), 1);
    EXPECT_EQ(out, big);
    EXPECT_EQ(zip.Extract("empty", out), 1);
    EXPECT_TRUE(out.isEmpty());
    // Filling the buffer first shows that a miss clears it rather than leaving the old contents in
    // place.
    out = "x";
    EXPECT_EQ(zip.Extract("absent.bmp", out), 0);
    EXPECT_TRUE(out.isEmpty());
}

TEST(ZipReader, OpensFilesAndReadsArchivesOfTheZipTool) {
    testsupport::TTempDir dir;
    testsupport::WriteFile(dir.file("a.txt"), std::string(5000, 'a'));
    testsupport::WriteFile(dir.file("b.txt"), "bee");
    QProcess zipTool;
    zipTool.setWorkingDirectory(dir.path());
    // -X leaves out the extra file attributes, so the archive has plain headers.
    zipTool.start("zip", {"-q", "-X", "p.skn", "a.txt", "b.txt"});
    // Without a working zip tool within 10 seconds, the test is handed to ORVELLO_TOOL_UNAVAILABLE
    // rather than failing.
    if (!zipTool.waitForFinished(10000) || zipTool.exitCode() != 0) ORVELLO_TOOL_UNAVAILABLE("no zip tool");
    TZipReader zip;
    zip.Open(dir.file("p.skn"));
    QByteArray out;
    EXPECT_EQ(zip.Extract("A.TXT", out), 1);
    EXPECT_EQ(out, QByteArray(5000, 'a'));
    // A failed Open throws and leaves the reader closed, even though it already held an archive.
    EXPECT_THROW(zip.Open(dir.file("missing.skn")), EZipError);
    EXPECT_FALSE(zip.IsOpen());
}

TEST(ZipReader, HostileArchivesAreRefused) {
    const QByteArray good = ZipBytes({{"m", patterned(4000), true}});
    const qsizetype central = centralOf(good), end = endOf(good);
    struct Case {
        const char* name;
        std::function<QByteArray()> make;
        // When true, the damage is in the end record or the central directory, so OpenData itself
        // must throw. When false, the directory parses and only Extract finds the fault.
        bool failsOnOpen;
    } cases[] = {
        {"not a zip", [] { return QByteArray("just some text, no archive at all"); }, true},
        {"empty", [] { return QByteArray(); }, true},
        {"truncated archive", [&] { return good.left(good.size() - 30); }, true},
        {"directory offset past the end",
         [&] {
             QByteArray b = good;
             // Offset 16 of the end record is where the central directory starts.
             put32(b, end + 16, 0x7FFFFFF0);
             return b;
         },
         true},
        {"directory size past the end",
         [&] {
             QByteArray b = good;
             // Offset 12 of the end record is the size of the central directory.
             put32(b, end + 12, 0xFFFFFF);
             return b;
         },
         true},
        {"name length past the directory",
         [&] {
             QByteArray b = good;
             // Bytes 28 and 29 of the directory entry hold the name length; here they become
             // 0x7FFF, which is 32767.
             b[central + 28] = char(0xFF);
             b[central + 29] = char(0x7F);
             return b;
         },
         true},
        {"local offset past the end",
         [&] {
             QByteArray b = good;
             // Offset 42 of the directory entry points to the member's local header.
             put32(b, central + 42, 0x7FFFFFFF);
             return b;
         },
         false},
        {"compressed size past the end",
         [&] {
             QByteArray b = good;
             put32(b, central + 20, 0x7FFFFFFF);
             return b;
         },
         false},
        {"declared size too small (inflates beyond it)",
         [&] {
             QByteArray b = good;
             // Offset 24 is the declared uncompressed size; the member really holds 4000 bytes.
             put32(b, central + 24, 100);
             return b;
         },
         false},
        {"declared size too large",
         [&] {
             QByteArray b = good;
             put32(b, central + 24, 5000);
             return b;
         },
         false},
        {"absurd declared size",
         [&] {
             QByteArray b = good;
             put32(b, central + 24, 0xFFFFFFF0);
             return b;
         },
         false},
        {"CRC mismatch",
         [&] {
             QByteArray b = good;
             put32(b, central + 16, 0x12345678);
             return b;
         },
         false},
        {"damaged deflate data",
         [&] {
             QByteArray b = good;
             // The 30-byte local header plus the one-byte name puts the data at offset 31, so
             // bytes 40 to 59 fall inside the deflate stream.
             for (int k = 40; k < 60; ++k) b[k] = char(0xFF);
             return b;
         },
         false},
        {"encrypted",
         [] {
             return ZipBytes({{"m", "secret", false, true}});
         },
         false},
        {"unknown method",
         [&] {
             QByteArray b = good;
             // 0 (stored) and 8 (deflate) are the methods the other tests use; this entry gets a
             // value outside them.
             b[central + 10] = 12;
             return b;
         },
         false},
    };
    // Each case gets a fresh reader. After a failed open, Extract must throw as well and must not
    // quietly return 0.
    for (const Case& c : cases) {
        TZipReader zip;
        QByteArray out;
        if (c.failsOnOpen) {
            EXPECT_THROW(zip.OpenData(c.make()), EZipError) << c.name;
            EXPECT_FALSE(zip.IsOpen()) << c.name;
            EXPECT_THROW(zip.Extract("m", out), EZipError) << c.name;
        } else {
            ASSERT_NO_THROW(zip.OpenData(c.make())) << c.name;
            EXPECT_THROW(zip.Extract("m", out), EZipError) << c.name;
        }
    }
}

TEST(ZipReader, ZipBombIsCappedWithoutAllocatingItsSize) {
    // 200 MiB of zeros deflate to about 200 KiB; the member is over the cap whatever it declares.
    z_stream z{};
    // Negative window bits give raw deflate without the zlib wrapper, which is the form zip
    // members store.
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray body(1 << 20, Qt::Uninitialized);
    QByteArray deflated;
    // Feeds 200 blocks of 1 MiB of zeros. The inner loop drains output until a pass leaves room in
    // the buffer. Z_FINISH is passed only with the last block, so the stream is ended exactly
    // once.
    for (int k = 0; k < 200; ++k) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        z.avail_in = uInt(zeros.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(body.data());
            z.avail_out = uInt(body.size());
            deflate(&z, k == 199 ? Z_FINISH : Z_NO_FLUSH);
            deflated.append(body.constData(), body.size() - qsizetype(z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    // Claim a small size: inflating stops one byte past it.
    QByteArray zip = ZipBytes({{"bomb", "tiny", false}});
    const qsizetype central = centralOf(zip);
    // Keeps the stored archive's 30-byte local header and the 4-byte name "bomb", and drops its
    // data.
    QByteArray forged = zip.left(30 + 4);  // local header and name
    forged[8] = 8;                         // deflate
    // Offset 18 of the local header is the compressed size; it must match the deflated bytes
    // appended after it.
    put32(forged, 18, uint32_t(deflated.size()));
    forged += deflated;
    // The directory entry is patched to match the local header: method at 10, compressed size at
    // 20, and a declared size of 1000 at 24.
    QByteArray dir = zip.mid(central, endOf(zip) - central);
    dir[10] = 8;
    put32(dir, 20, uint32_t(deflated.size()));
    put32(dir, 24, 1000);
    QByteArray end = zip.mid(endOf(zip));
    // The directory now starts right after the forged member, so the end record's offset must
    // follow it.
    put32(end, 16, uint32_t(forged.size()));
    TZipReader reader;
    reader.OpenData(forged + dir + end);
    QByteArray out;
    EXPECT_THROW(reader.Extract("bomb", out), EZipError);
    // Declaring the true size is refused by the cap before any allocation.
    put32(dir, 24, 200u << 20);
    // The same reader is opened again because the directory bytes changed; OpenData replaces the
    // previous archive.
    reader.OpenData(forged + dir + end);
    EXPECT_THROW(reader.Extract("bomb", out), EZipError);
}

TEST(BmpDecode, DepthsAndOrientations) {
    // Pixel (x, y) is (50x, 100y, 7), so every pixel differs. A 5-pixel row takes 15 bytes at 24
    // bits, padded to 16, and 5 bytes at 8 bits, padded to 8, so the row stride is tested too.
    QImage img(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) img.setPixel(x, y, qRgb(x * 50, y * 100, 7));
    const struct {
        const char* name;
        QByteArray bytes;
        int bpp;
    } cases[] = {
        {"24 bits", Bmp24(img), 24},
        {"8 bits", Bmp8(img), 8},
        {"8 bits top-down", Bmp8(img, true), 8},
    };
    for (const auto& c : cases) {
        const TBitmap b = DecodeBitmap(c.bytes);
        EXPECT_EQ(b.BitsPerPixel, c.bpp) << c.name;
        ASSERT_EQ(b.Image.size(), img.size()) << c.name;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(b.Image.pixel(x, y), img.pixel(x, y)) << c.name << x << y;
    }
    // Qt's own writer gives a 32-bit or 24-bit file; the pixels must agree.
    QByteArray qtBmp;
    QBuffer buffer(&qtBmp);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "BMP");
    const TBitmap q = DecodeBitmap(qtBmp);
    // Only the bottom-right corner is compared, so the check holds whichever depth Qt writes.
    EXPECT_EQ(q.Image.pixel(4, 2), img.pixel(4, 2));
}

TEST(BmpDecode, BadBitmapsAreRefused) {
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(qRgb(1, 2, 3));
    // The header fields patched below are at offset 10 (pixel data offset), 14 (info header size),
    // 18 (width), 22 (height), 28 (bits per pixel) and 30 (compression).
    const QByteArray good = Bmp24(img);
    auto with32 = [&](qsizetype at, uint32_t v) {
        QByteArray b = good;
        put32(b, at, v);
        return b;
    };
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"PNG", QByteArray("\x89PNG\r\n\x1a\n0000000000000000000000000000000000000000000000000", 57)},
        {"empty", QByteArray()},
        {"truncated pixels", good.left(good.size() - 5)},
        {"absurd width", with32(18, 1u << 30)},
        {"absurd height", with32(22, 0x7FFFFFFF)},
        {"huge area",
         [&] {
             // 16000 × 16000 is 256,000,000 pixels; each side alone is an ordinary width.
             QByteArray b = with32(18, 16000);
             put32(b, 22, 16000);
             return b;
         }()},
        {"zero width", with32(18, 0)},
        {"pixel offset past the end", with32(10, 0xFFFFFFF0)},
        {"header size past the end", with32(14, 0xFFFFFF)},
        {"odd depth",
         [&] {
             QByteArray b = good;
             b[28] = 7;
             return b;
         }()},
        {"unknown compression", with32(30, 9)},
    };
    for (const auto& c : cases) EXPECT_THROW(DecodeBitmap(c.bytes), EBitmapError) << c.name;
}

namespace {

// Palette entry k of the run-length tests; pictures are written as rows of palette digits.
QRgb rleColour(int k) { return qRgb(16 * k, 255 - 16 * k, 7); }
// Sixteen distinct colours, for example k = 3 gives (48, 207, 7), so each colour maps back to
// exactly one hex digit.
const std::vector<QRgb> kRlePalette = [] {
    std::vector<QRgb> p;
    for (int k = 0; k < 16; ++k) p.push_back(rleColour(k));
    return p;
}();

// Each value is cut to a char, so callers pass bytes from 0 to 255.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values) b.append(char(v));
    return b;
}

// The picture as rows of palette digits, top row first; '?' for a colour outside the palette.
std::vector<std::string> digits(const QImage& image) {
    std::vector<std::string> rows;
    for (int y = 0; y < image.height(); ++y) {
        std::string row;
        for (int x = 0; x < image.width(); ++x) {
            const auto at = std::find(kRlePalette.begin(), kRlePalette.end(), image.pixel(x, y));
            // The index found in the palette picks the matching character of the hex digit string.
            row += at == kRlePalette.end() ? '?' : "0123456789abcdef"[at - kRlePalette.begin()];
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

// First case traced from the bottom row: {2, 1} draws two pixels of colour 1; {0, 3, 2, 3, 4, 0}
// is an absolute run of 2, 3 and 4 followed by a pad byte; {0, 0} ends the line; {5, 5} fills the
// next row with colour 5; and {0, 1} ends the picture. This gives "11234" below "55555".
TEST(BmpDecode, RunLengthEncoded) {
    // Data runs from the bottom row up: the last row of `picture` is the first one encoded.
    // An empty picture means the bitmap is refused.
    const struct {
        const char* name;
        int width, height, bpp;
        QByteArray data;
        std::vector<std::string> picture;
    } cases[] = {
        {"RLE8 runs, absolute mode, end of line, end of picture",
         5,
         2,
         8,
         bytes({2, 1, 0, 3, 2, 3, 4, 0, 0, 0, 5, 5, 0, 1}),
         {"55555", "11234"}},
        {"RLE4 runs alternate their two colours, absolute mode packs two a byte",
         5,
         2,
         4,
         bytes({5, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 0, 1}),
         {"34567", "12121"}},
        {"a jump skips pixels, which keep colour 0",
         4,
         3,
         8,
         bytes({1, 1, 0, 2, 2, 1, 1, 2, 0, 1}),
         {"0000", "0002", "1000"}},
        {"no end of picture: the rest keeps colour 0", 2, 2, 8, bytes({2, 1}), {"00", "11"}},
        {"data past the last row is not read", 2, 1, 8, bytes({2, 3, 0, 0, 2, 4, 0, 2, 9, 9}), {"33"}},
        {"RLE8 run past the row end is cut at the row end", 3, 2, 8, bytes({7, 1, 0, 0, 1, 2, 0, 1}), {"200", "111"}},
        {"RLE8 absolute run past the row end is cut",
         3,
         2,
         8,
         bytes({0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 1, 6, 0, 1}),
         {"600", "123"}},
        {"RLE4 run past the row end is cut", 3, 2, 4, bytes({9, 0x12, 0, 0, 1, 0x30}), {"300", "121"}},
        {"RLE4 absolute run past the row end is cut", 3, 1, 4, bytes({0, 6, 0x12, 0x34, 0x56, 0}), {"123"}},
        {"runs after a full row draw nothing", 2, 2, 8, bytes({2, 1, 200, 2, 3, 3, 0, 0, 1, 4}), {"40", "11"}},
        {"a jump to the row end is allowed", 4, 1, 8, bytes({0, 2, 4, 0, 3, 5}), {"0000"}},
        {"a jump past the right edge is refused", 4, 2, 8, bytes({1, 1, 0, 2, 4, 0, 1, 2}), {}},
        {"a jump past the last row is refused", 4, 2, 8, bytes({0, 2, 0, 3}), {}},
        {"jumps adding up past the right edge are refused", 300, 1, 8, bytes({0, 2, 255, 0, 0, 2, 255, 0}), {}},
        {"truncated absolute run is refused", 8, 1, 8, bytes({0, 6, 1, 2}), {}},
    };
    for (const auto& c : cases) {
        // BmpRle wraps the encoded data in a header of the given size and depth with the
        // sixteen-colour palette.
        const QByteArray bmp = BmpRle(c.width, c.height, c.bpp, kRlePalette, c.data);
        if (c.picture.empty()) {
            EXPECT_THROW(DecodeBitmap(bmp), EBitmapError) << c.name;
            continue;
        }
        // Catching the exception reports a wrongly refused case by its name and message, and the
        // loop moves on to the remaining cases.
        try {
            const TBitmap b = DecodeBitmap(bmp);
            EXPECT_EQ(b.BitsPerPixel, c.bpp) << c.name;
            EXPECT_EQ(digits(b.Image), c.picture) << c.name;
        } catch (const EBitmapError& e) {
            ADD_FAILURE() << c.name << ": " << e.what();
        }
    }
}

TEST(BmpDecode, RunsFarPastTheRowEndInASmallDeflatedMember) {
    // 8.9 million runs of 255 pixels each, 17 MiB that deflate to about 17 KiB: together they
    // reach past the largest int. The first run fills the row; the rest are cut to nothing.
    QByteArray data = bytes({2, 1});
    data.reserve(17 << 20);
    while (data.size() < (17 << 20)) data.append(char(255)).append(char(2));
    TZipReader zip;
    zip.OpenData(ZipBytes({{"bar.bmp", BmpRle(2, 2, 8, kRlePalette, data), true}}));
    // This check confirms that the member really is small, so the huge count of pixels comes from
    // decoding and not from the archive's size.
    EXPECT_LT(zip.Members()[0].CompressedSize, 64u << 10);
    const TBitmap b = DecodeBitmap(zip.ExtractAt(0));
    // Bottom row: the first run fills it with colour 1. No later run wraps into the top row, so
    // the top row keeps colour 0.
    EXPECT_EQ(digits(b.Image), (std::vector<std::string>{"00", "11"}));
}
