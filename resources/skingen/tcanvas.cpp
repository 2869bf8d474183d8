/*
 * Implements the canvas as a row-major vector of 0xRRGGBB pixels indexed y * width + x. Every
 * drawing call ends in set, which drops pixels outside the canvas, so shapes may run past the
 * edges. Reads go through pixel, which answers magenta outside the canvas, so copying from beyond
 * a source counts as transparent. The two encoders turn the same pixels into a bottom-up 24-bit
 * BMP for the skin package and a zlib-compressed, optionally enlarged PNG for previews.
 */
#include "tcanvas.h"

#include <algorithm>

#include <zlib.h>

TCanvas::TCanvas(int width, int height, uint32_t fill)
    : m_width(width), m_height(height), m_pixels(size_t(width) * size_t(height), fill) {}

uint32_t TCanvas::pixel(int x, int y) const {
    // Outside the canvas reads as magenta, so blitPart with skipMagenta leaves the destination
    // untouched wherever the requested source part overruns the source.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return kMagenta;
    return m_pixels[size_t(y) * size_t(m_width) + size_t(x)];
}

void TCanvas::set(int x, int y, uint32_t colour) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    m_pixels[size_t(y) * size_t(m_width) + size_t(x)] = colour;
}

void TCanvas::fill(int left, int top, int right, int bottom, uint32_t colour) {
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) set(x, y, colour);
}

void TCanvas::hline(int x0, int x1, int y, uint32_t colour) {
    for (int x = x0; x <= x1; ++x) set(x, y, colour);
}

void TCanvas::vline(int x, int y0, int y1, uint32_t colour) {
    for (int y = y0; y <= y1; ++y) set(x, y, colour);
}

uint32_t Mix(uint32_t a, uint32_t b, int percentOfB) {
    auto channel = [&](int shift) {
        const int ca = int((a >> shift) & 0xFF), cb = int((b >> shift) & 0xFF);
        // Each channel is rounded to nearest by adding 50 before the division: Mix(0x000000,
        // 0xFFFFFF, 50) gives (255 * 50 + 50) / 100 = 128 per channel, that is 0x808080.
        return uint32_t((ca * (100 - percentOfB) + cb * percentOfB + 50) / 100) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

void TCanvas::vgradient(int left, int top, int right, int bottom, uint32_t from, uint32_t to) {
    const int rows = bottom - top;
    for (int y = top; y < bottom; ++y) {
        // The first row gets exactly from and the last exactly to: for five rows the percentages
        // are 0, 25, 50, 75, 100, and a single row gets from.
        const int percent = rows > 1 ? (y - top) * 100 / (rows - 1) : 0;
        hline(left, right - 1, y, Mix(from, to, percent));
    }
}

void TCanvas::mask(int x, int y, const std::vector<std::string>& rows, uint32_t colour) {
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            if (rows[r][c] == '#') set(x + int(c), y + int(r), colour);
}

void TCanvas::blit(int x, int y, const TCanvas& source, bool skipMagenta) {
    blitPart(x, y, source, 0, 0, source.width(), source.height(), skipMagenta);
}

void TCanvas::blitPart(int x, int y, const TCanvas& source, int sx, int sy, int sw, int sh, bool skipMagenta) {
    for (int r = 0; r < sh; ++r)
        for (int c = 0; c < sw; ++c) {
            const uint32_t p = source.pixel(sx + c, sy + r);
            if (skipMagenta && p == kMagenta) continue;
            set(x + c, y + r, p);
        }
}

void TCanvas::stretchPart(const TCanvas& source, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) {
    if (sw <= 0 || sh <= 0) return;
    // Source coordinates are floored: sw 2 stretched to dw 6 picks columns sx, sx, sx, sx+1, sx+1,
    // sx+1, and a zero dw or dh draws nothing.
    for (int r = 0; r < dh; ++r)
        for (int c = 0; c < dw; ++c) set(dx + c, dy + r, source.pixel(sx + c * sw / dw, sy + r * sh / dh));
}

namespace {
void put16(std::string& out, uint32_t v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char((v >> 8) & 0xFF));
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
}  // namespace

std::string TCanvas::bmpBytes() const {
    // Rows are padded to a multiple of four bytes: width 5 gives 15 pixel bytes and a stride of
    // (15 + 3) & ~3 = 16.
    const uint32_t stride = (uint32_t(m_width) * 3 + 3) & ~3u;
    const uint32_t imageSize = stride * uint32_t(m_height);
    std::string out;
    out.reserve(54 + imageSize);
    out += "BM";
    put32(out, 54 + imageSize);
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, uint32_t(m_width));
    // A positive height marks bottom-up rows, which is why the loop below starts at the last row.
    put32(out, uint32_t(m_height));
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);  // no compression
    put32(out, imageSize);
    put32(out, 2835);  // 72 dpi
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (int y = m_height - 1; y >= 0; --y) {
        const size_t start = out.size();
        for (int x = 0; x < m_width; ++x) {
            const uint32_t p = pixel(x, y);
            out.push_back(char(p & 0xFF));          // blue
            out.push_back(char((p >> 8) & 0xFF));   // green
            out.push_back(char((p >> 16) & 0xFF));  // red
        }
        out.append(stride - (out.size() - start), '\0');
    }
    return out;
}

namespace {
void putBig32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((v >> shift) & 0xFF));
}
// Each chunk is its length, its type, its data and a CRC computed over type and data together, as
// PNG requires.
void pngChunk(std::string& out, const char* type, const std::string& data) {
    putBig32(out, uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    putBig32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}
}  // namespace

std::string TCanvas::pngBytes(int scale) const {
    // A scale below one is taken as one; each canvas pixel then becomes a scale-by-scale block
    // through the x / scale and y / scale lookups.
    scale = std::max(1, scale);
    const int w = m_width * scale, h = m_height * scale;
    std::string raw;
    raw.reserve(size_t(h) * (size_t(w) * 3 + 1));
    for (int y = 0; y < h; ++y) {
        raw.push_back('\0');  // no filter
        for (int x = 0; x < w; ++x) {
            const uint32_t p = pixel(x / scale, y / scale);
            raw.push_back(char((p >> 16) & 0xFF));
            raw.push_back(char((p >> 8) & 0xFF));
            raw.push_back(char(p & 0xFF));
        }
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::string packed(packedSize, '\0');
    // compress2 produces a zlib stream, the form IDAT data takes; if it fails, the whole PNG is an
    // empty string.
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                  uLong(raw.size()), 9)
        != Z_OK)
        return {};
    packed.resize(packedSize);

    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    putBig32(header, uint32_t(w));
    putBig32(header, uint32_t(h));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, truecolour
    pngChunk(out, "IHDR", header);
    pngChunk(out, "IDAT", packed);
    pngChunk(out, "IEND", {});
    return out;
}
