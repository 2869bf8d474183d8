#pragma once
// The bar's spectrum and time display, composed off-screen: the pictures prepared after each
// skin load, one frame per delivery of band values, and the mode changes of clicks. No window
// here (QImage only): the bar shows SpectrumFrame in pVis with one block copy.
//
// Frames are composed from prepared pictures by row copies: the background under pVis, a
// two-pixel column of the three-colour gradient, the digit strip; no colour is computed per
// frame. All of it runs on the UI thread.
#include "skinhelpers.h"
#include "tspectrumbands.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <array>

class TBarSpectrum {
public:
    static constexpr int kBands = 25;
    // Frames a peak mark stays before it falls, and how much faster it falls each frame after.
    static constexpr int kPeakHoldFrames = 8;
    static constexpr float kPeakFallStep = 0.3f;

    // What the skin gives the display.
    struct TSkin {
        QImage Background;        // the bar's background picture (img)
        QRect VisRect;            // pVis in the bar
        int SpectrumHeight = 12;  // H
        TColor Top = RGBColor(255, 0, 0);
        TColor Mid = RGBColor(255, 255, 0);
        TColor Btm = RGBColor(129, 254, 0);
        TColor Peak = RGBColor(192, 192, 192);
        QImage Digits;       // 12 glyphs: 0-9, the colon, one not used
        int GlyphWidth = 0;  // the digit picture's width / 12 (its control's Tag)
    };

    // Rebuilds SpectrumBackground, SpectrumFrame (pVis's width, H + 1 high), SpectrumGradient
    // (2 x H) and the digits from the skin. Answers the height pVis takes: H + 1.
    int Prepare(const TSkin& skin);

    // One frame into SpectrumFrame: columns with peaks (mode 0), fine columns (mode 1) or the
    // time text (modes 2 and 3, digits and colons).
    void PaintFrame(const TBandOut& bands, const QString& timeText);

    // Click: the next mode (0 after 3); double click: the previous one (0 below 0). Columns are
    // 1 pixel wide in mode 1, else 2.
    void Click();
    void DblClick();
    void ResetPeaks();

    // A plug-in window notification's window value: the first non-zero one is remembered; a
    // different one later answers true (the plug-in is to quit) and is forgotten; 0 (the
    // window closed) forgets the remembered one.
    bool VisWindowValue(uint32_t value);

    // The time texts, in total minutes and seconds as the playlist shows lengths below 100
    // minutes ("62:03"); the digits have no letter for its hours form, so from 100 minutes on
    // the minutes take a third digit ("100:00"). The length comes as the bar keeps it, "nn:ss"
    // or "hh:nn:ss".
    static QString ElapsedText(uint32_t ms);
    static QString LengthText(const QString& totalTimeText);

    int32_t VisMode = 0;
    int32_t BarColumnWidth = 2;
    std::array<float, kBands> PeakLevels{};
    std::array<int32_t, kBands> PeakHoldTicks{};
    uint32_t FirstVisWindowValue = 0;
    QImage SpectrumBackground;
    QImage SpectrumFrame;
    QImage SpectrumGradient;

private:
    // Copies `rows` rows of the gradient, from gradient row `fromRow` on, to (x, y) of the frame.
    // Rows the gradient does not have (one above its first in mode 1, one below its last in
    // mode 0) repeat the nearest one: columns keep their end colours to the frame's extra row.
    void copyColumn(int x, int y, int rows, int fromRow);
    void peakLine(int x, int y);
    void drawTime(const QString& text);

    int m_height = 0;  // H
    QRgb m_peak = 0;
    QImage m_digits;  // RGB32
    int m_glyphWidth = 0;
    TColor m_digitKey = kTransparentColor;
};
