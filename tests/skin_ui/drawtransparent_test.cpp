// DrawTransparent by pixels: magenta is not drawn, every other colour is, stretched without
// smoothing.
#include "skinhelpers.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {
const QRgb kMag = qRgb(255, 0, 255);

QImage canvasOf(int w, int h, QRgb fill) {
    QImage c(w, h, QImage::Format_ARGB32);
    c.fill(fill);
    return c;
}
}  // namespace

TEST(DrawTransparent, MagentaShowsCanvasOtherColoursAreDrawn) {
    QImage source(3, 1, QImage::Format_RGB32);
    source.setPixel(0, 0, qRgb(1, 2, 3));
    source.setPixel(1, 0, kMag);
    source.setPixel(2, 0, qRgb(254, 0, 255));  // one step from magenta is a colour like any other
    QImage canvas = canvasOf(3, 1, qRgb(9, 9, 9));
    DrawTransparent(canvas, source, TRect{0, 0, 3, 1}, kTransparentColor, TRect{0, 0, 3, 1});
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(1, 2, 3));
    EXPECT_EQ(canvas.pixel(1, 0), qRgb(9, 9, 9));
    EXPECT_EQ(canvas.pixel(2, 0), qRgb(254, 0, 255));
}

TEST(DrawTransparent, StretchesSourceRectangleWithoutSmoothing) {
    // A 2 x 2 checker of two colours doubled to 4 x 4: every pixel is one of the two colours.
    QImage source(4, 2, QImage::Format_RGB32);
    source.fill(qRgb(50, 50, 50));
    source.setPixel(2, 0, qRgb(200, 0, 0));
    source.setPixel(3, 1, qRgb(200, 0, 0));
    source.setPixel(3, 0, kMag);
    QImage canvas = canvasOf(6, 6, qRgb(7, 7, 7));
    DrawTransparent(canvas, source, TRect{1, 1, 5, 5}, kTransparentColor, TRect{2, 0, 4, 2});
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            QRgb expected = qRgb(7, 7, 7);
            if (x >= 1 && x < 5 && y >= 1 && y < 5) {
                const int sx = (x - 1) / 2, sy = (y - 1) / 2;
                if (sx == 0 && sy == 0) expected = qRgb(200, 0, 0);
                if (sx == 1 && sy == 1) expected = qRgb(200, 0, 0);
                if (sx == 0 && sy == 1) expected = qRgb(50, 50, 50);
                // (1, 0) is magenta: the canvas keeps its pixel.
            }
            EXPECT_EQ(canvas.pixel(x, y), expected) << "at " << x << "," << y;
        }
}
