#pragma once
// Fixtures for the skin tests, the fuzz seeds and the benchmark: a small zip writer (stored and
// deflated members), BMP writers and a complete package in the shape of the built-in one.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <vector>

namespace skinfixtures {

struct TZipEntry {
    QString Name;
    QByteArray Data;
    bool Deflate = true;
    bool Encrypted = false;  // only sets the flag bit
};

QByteArray ZipBytes(const std::vector<TZipEntry>& entries);

// A bottom-up 24-bit BMP of the picture.
QByteArray Bmp24(const QImage& image);
// An 8-bit paletted BMP (the picture must use at most 256 colours), top-down when asked.
QByteArray Bmp8(const QImage& image, bool topDown = false);

// A 32-bit BMP whose fourth byte of each pixel is its alpha. With v5Header the file carries a
// 124-byte header with colour masks (red, green, blue, alpha), as current editors save; else the
// plain 40-byte one.
QByteArray Bmp32(const QImage& image, bool v5Header = false);
// A bottom-up run-length encoded BMP (RLE8 for 8 bits per pixel, RLE4 for 4) of the given size
// and palette, with `data` as its encoded pixels.
QByteArray BmpRle(int width, int height, int bitsPerPixel, const std::vector<QRgb>& palette, const QByteArray& data);

// A frame strip: `frames` frames of w x h, frame k filled with colours[k], a magenta border.
QImage Strip(int frameWidth, int height, const std::vector<QRgb>& colours);

// Members of a package shaped like the built-in one: Skin.xml (capital S), playlist.xml and its
// bitmaps. skinXml and playlistXml replace the texts when not empty.
std::vector<TZipEntry> PackageEntries(const QByteArray& skinXml = {}, const QByteArray& playlistXml = {});
QByteArray DefaultSkinXml();
QByteArray DefaultPlaylistXml();
QByteArray PackageBytes();

}  // namespace skinfixtures
