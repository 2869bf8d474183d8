/*
 * Composes the bar's spectrum and time display as pictures. Prepare turns the skin into a copy of
 * the background under pVis, a two-pixel gradient column and the digit strip. PaintFrame then
 * restores the background into SpectrumFrame and copies gradient rows for each band, or draws the
 * time text. Click and DblClick change VisMode and the column width, and peak levels carry over
 * from frame to frame. Prepare must run first: PaintFrame does nothing while the frame is null or
 * differs in size from the background.
 */
#include "tbarspectrum.h"

#include <algorithm>
#include <cstring>

namespace {
// Splits a TColor into its channels and packs them as an opaque QRgb, so it can be written
// straight into an RGB32 row.
QRgb toRgb(TColor c) {
    int r, g, b;
    SplitColor(c, r, g, b);
    return qRgb(r, g, b);
}
}  // namespace

int TBarSpectrum::Prepare(const TSkin& skin) {
    // A negative skin height becomes 0. Then the frame is one row high, the gradient has no rows
    // and copyColumn draws nothing.
    m_height = std::max(0, skin.SpectrumHeight);
    const int width = std::max(0, skin.VisRect.width());
    // One row below the gradient's H rows. For example, H = 12 gives a frame 13 rows high.
    const int height = m_height + 1;

    // The bar's background under pVis; what lies outside the picture stays black.
    SpectrumBackground = QImage(width, height, QImage::Format_RGB32);
    SpectrumBackground.fill(Qt::black);
    const QImage background = skin.Background.convertToFormat(QImage::Format_RGB32);
    // Clipped to the background picture so that both memcpy ranges stay inside their images.
    const QRect under = QRect(skin.VisRect.topLeft(), QSize(width, height)).intersected(background.rect());
    // Background row y goes to spectrum row y - VisRect.top(), at 4 bytes per RGB32 pixel. With
    // pVis at (100, 5), background pixel (100, 5) becomes spectrum pixel (0, 0).
    for (int y = under.top(); y <= under.bottom(); ++y)
        std::memcpy(SpectrumBackground.scanLine(y - skin.VisRect.top()) + 4 * (under.left() - skin.VisRect.left()),
                    background.constScanLine(y) + 4 * under.left(), size_t(4 * under.width()));
    // A separate buffer of the same size, so PaintFrame can restore it from SpectrumBackground
    // with one memcpy.
    SpectrumFrame = SpectrumBackground.copy();

    // One row per height step: top to middle over the upper half, middle to bottom below.
    SpectrumGradient = QImage(2, m_height, QImage::Format_RGB32);
    int top[3], mid[3], btm[3];
    SplitColor(skin.Top, top[0], top[1], top[2]);
    SplitColor(skin.Mid, mid[0], mid[1], mid[2]);
    SplitColor(skin.Btm, btm[0], btm[1], btm[2]);
    const double h = m_height;
    for (int m = 0; m < m_height; ++m) {
        int c[3];
        for (int k = 0; k < 3; ++k) {
            // For H = 12, row 0 is Top and row 6 is exactly Mid. Row 11 is Mid plus 10/12 of the
            // way to Btm, so Btm itself is never reached. With a red channel of Mid 255 and Btm
            // 129, row 11 gets 255 - 105 = 150.
            const double v = m < h / 2 ? top[k] + 2.0 * m * (mid[k] - top[k]) / h
                                       : mid[k] + 2.0 * (m - h / 2) * (btm[k] - mid[k]) / h;
            c[k] = std::clamp(int(v), 0, 255);  // int() truncates towards zero
        }
        // Both pixels, whatever the column width now: a skin loaded in mode 1 still gives whole
        // 2-pixel columns when the mode changes.
        auto* row = reinterpret_cast<QRgb*>(SpectrumGradient.scanLine(m));
        row[0] = row[1] = qRgb(c[0], c[1], c[2]);
    }
    m_peak = toRgb(skin.Peak);

    m_digits = skin.Digits.convertToFormat(QImage::Format_RGB32);
    m_glyphWidth = skin.GlyphWidth;
    // When the strip is smaller than 2 x 2, kTransparentColor is the key. Otherwise pixel (1, 1)
    // of the strip is the colour DrawTransparent leaves out.
    m_digitKey = kTransparentColor;
    if (m_digits.width() > 1 && m_digits.height() > 1) {
        const QRgb key = m_digits.pixel(1, 1);
        m_digitKey = RGBColor(qRed(key), qGreen(key), qBlue(key));
    }
    return height;
}

// Width is clipped at the frame's right edge and rows at its top and bottom. The source row is
// clamped to 0..H-1. For example, with H = 12 and v = 5 in mode 0, the call is (x, 7, 6, 7): frame
// rows 7..12 take gradient rows 7..11, and row 11 is repeated.
void TBarSpectrum::copyColumn(int x, int y, int rows, int fromRow) {
    if (m_height <= 0) return;
    const int width = std::min(BarColumnWidth, SpectrumFrame.width() - x);
    if (x < 0 || width <= 0) return;
    const int first = std::max(0, -y), last = std::min(rows, SpectrumFrame.height() - y);
    for (int r = first; r < last; ++r) {
        const int source = std::clamp(fromRow + r, 0, m_height - 1);
        std::memcpy(SpectrumFrame.scanLine(y + r) + 4 * x, SpectrumGradient.constScanLine(source), size_t(4 * width));
    }
}

// Draws a horizontal mark BarColumnWidth pixels wide, clipped to the frame; a row outside the
// frame draws nothing.
void TBarSpectrum::peakLine(int x, int y) {
    if (y < 0 || y >= SpectrumFrame.height()) return;
    auto* row = reinterpret_cast<QRgb*>(SpectrumFrame.scanLine(y));
    for (int px = std::max(x, 0); px < x + BarColumnWidth && px < SpectrumFrame.width(); ++px) row[px] = m_peak;
}

void TBarSpectrum::PaintFrame(const TBandOut& bands, const QString& timeText) {
    if (SpectrumFrame.isNull() || SpectrumFrame.size() != SpectrumBackground.size()) return;
    std::memcpy(SpectrumFrame.bits(), SpectrumBackground.constBits(), size_t(SpectrumBackground.sizeInBytes()));
    // Bands are capped at H. Column i starts at (BarColumnWidth + 1) * (i - 1) + 2. With width 2,
    // columns 1, 2 and 25 start at 2, 5 and 74; in mode 1 they start at 2, 3, ..., 26, so x + 1 is
    // the next band's column.
    const int H = m_height;
    if (VisMode == 0 || VisMode == 1) {
        for (int i = 1; i <= kBands; ++i) {
            const int v = std::min<int>(bands[size_t(i - 1)], H);
            const int x = (BarColumnWidth + 1) * (i - 1) + 2;
            if (v > 0) {
                if (VisMode == 1 && i < kBands) {
                    // Between this column and the next, at the mean of their tops; the last
                    // column has no neighbour, and the curve ends there.
                    const int w = std::min<int>(bands[size_t(i)], H);
                    // With H = 12, v = 4 and w = 8, the in-between column starts at row 6 and is 5
                    // rows high from gradient row -1, which is clamped to row 0.
                    copyColumn(x + 1, ((H - v) + (H - w)) / 2, v + 1, -1);
                }
                // Mode 0: each height keeps its own colours; mode 1: every column the whole
                // gradient from its top colour down.
                copyColumn(x, H - v, v + 1, VisMode == 0 ? H - v : -1);
            }
            // Peaks exist only in mode 0.
            if (VisMode != 0) continue;
            float& p = PeakLevels[size_t(i - 1)];
            int32_t& hold = PeakHoldTicks[size_t(i - 1)];
            const int P = int(p);
            // The + 0.01 makes int(p) give back v on the next frame. Reaching or passing the peak
            // restarts its hold.
            if (v >= P) {
                p = float(v) + 0.01f;
                hold = 0;
            } else if (P > 0) {
                peakLine(x, H - P);
                // The fall grows each frame after the hold: by 0 at hold 8, 0.3 at hold 9 and 0.6
                // at hold 10. When p drops below 0 it stays at 0 and the hold stops counting; the
                // next frame resets both.
                if (hold >= kPeakHoldFrames) p -= float(hold - kPeakHoldFrames) * kPeakFallStep;
                if (p < 0)
                    p = 0;
                else
                    ++hold;
            }
        }
    } else {
        // Modes 2 and 3 draw the digits over the restored background, without columns.
        drawTime(timeText);
    }
}

void TBarSpectrum::drawTime(const QString& text) {
    const int G = m_glyphWidth;
    const int glyphHeight = m_digits.height();
    if (G <= 0 || glyphHeight <= 0) return;
    const int width = SpectrumFrame.width();
    // Five places, or as many as the text has; glyphs wider than a place are squeezed to it.
    const int places = std::max<int>(5, int(text.size()));
    // With a frame 75 wide, the text "03:25" and G = 9, each place is 15 wide, g is 9 and left
    // starts at (75 - 45) / 2 = 15. A character other than a digit or a colon leaves its place
    // blank.
    const int place = width / places;
    int g = G;
    if (G > place) g = place;
    if (g <= 0) return;
    int left = 0;
    if (g < place) left = (width - places * g) / 2;
    for (const QChar ch : text) {
        int glyph = -1;
        if (ch == u':')
            glyph = 10;
        else if (ch >= u'0' && ch <= u'9')
            glyph = ch.unicode() - u'0';
        if (glyph >= 0)
            DrawTransparent(SpectrumFrame, m_digits, TRect{left, 0, left + g, glyphHeight}, m_digitKey,
                            TRect{glyph * G, 0, glyph * G + G, glyphHeight});
        left += g;
    }
}

void TBarSpectrum::Click() {
    // Modes go 0, 1, 2, 3 and then back to 0.
    VisMode = VisMode + 1 > 3 ? 0 : VisMode + 1;
    BarColumnWidth = VisMode == 1 ? 1 : 2;
}

// The first press and release of a double click has already run Click, so this steps back. After
// mode 3, that Click wrapped to 0 and the mode stays at 0.
void TBarSpectrum::DblClick() {
    VisMode = VisMode - 1 < 0 ? 0 : VisMode - 1;
    BarColumnWidth = VisMode == 1 ? 1 : 2;
}

void TBarSpectrum::ResetPeaks() {
    PeakLevels.fill(0);
    PeakHoldTicks.fill(0);
}

// Example sequence: 5 gives false (remembered), 5 gives false, 7 gives true (forgotten), and a
// later 7 is remembered again with false.
bool TBarSpectrum::VisWindowValue(uint32_t value) {
    if (value == 0) {
        FirstVisWindowValue = 0;
        return false;
    }
    if (FirstVisWindowValue == 0) {
        FirstVisWindowValue = value;
        return false;
    }
    if (value == FirstVisWindowValue) return false;
    FirstVisWindowValue = 0;
    return true;
}

// Minutes are not wrapped into hours. 3,723,000 ms is 3723 s, which gives "62:03"; 6000 s gives
// "100:00".
QString TBarSpectrum::ElapsedText(uint32_t ms) {
    const uint32_t seconds = ms / 1000;
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString TBarSpectrum::LengthText(const QString& totalTimeText) {
    const QStringList parts = totalTimeText.split(u':');
    // A two-part "nn:ss" text, an empty text or anything that is not a number is returned
    // unchanged. "1:02:03" becomes 3723 s, which gives "62:03".
    if (parts.size() != 3) return totalTimeText;
    bool okHours = false, okMinutes = false, okSeconds = false;
    const uint32_t hours = parts[0].toUInt(&okHours), minutes = parts[1].toUInt(&okMinutes);
    const uint32_t seconds = parts[2].toUInt(&okSeconds);
    if (!okHours || !okMinutes || !okSeconds) return totalTimeText;
    return ElapsedText(((hours * 60 + minutes) * 60 + seconds) * 1000);
}
