#pragma once
// A plain 24-bit pixel canvas for drawing skin bitmaps pixel by pixel. No smoothing anywhere:
// every pixel the skin shows is one this code set on purpose.
#include <cstdint>
#include <string>
#include <vector>

// Colours here are 0xRRGGBB.
constexpr uint32_t kMagenta = 0xFF00FF;

class TCanvas {
public:
    TCanvas() = default;
    TCanvas(int width, int height, uint32_t fill = kMagenta);

    int width() const { return m_width; }
    int height() const { return m_height; }
    uint32_t pixel(int x, int y) const;
    void set(int x, int y, uint32_t colour);                               // ignores pixels outside the canvas
    void fill(int left, int top, int right, int bottom, uint32_t colour);  // right/bottom exclusive
    void hline(int x0, int x1, int y, uint32_t colour);                    // inclusive
    void vline(int x, int y0, int y1, uint32_t colour);                    // inclusive
    // A vertical gradient between two colours over rows top..bottom-1.
    void vgradient(int left, int top, int right, int bottom, uint32_t from, uint32_t to);
    // Draws the '#' cells of an ASCII mask (rows of equal length) at (x, y).
    void mask(int x, int y, const std::vector<std::string>& rows, uint32_t colour);
    // Copies `source` (all of it) to (x, y); pixels of `transparent` are skipped when asked.
    void blit(int x, int y, const TCanvas& source, bool skipMagenta = true);
    // Copies the part (sx, sy, sw, sh) of `source` to (x, y), skipping magenta.
    void blitPart(int x, int y, const TCanvas& source, int sx, int sy, int sw, int sh, bool skipMagenta = true);
    // Plain nearest-neighbour stretch of a source part into a destination rectangle.
    void stretchPart(const TCanvas& source, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh);

    // A Windows bitmap file: 24 bits per pixel, bottom-up rows padded to four bytes.
    std::string bmpBytes() const;
    // A PNG file of the canvas enlarged `scale` times (for looking at the pixels).
    std::string pngBytes(int scale = 1) const;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint32_t> m_pixels;
};

uint32_t Mix(uint32_t a, uint32_t b, int percentOfB);
