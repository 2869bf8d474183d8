// The bar's spectrum and time display by pixels: preparation, columns in both spectrum modes,
// peaks that hold and fall, digits centred or squeezed, the time texts, and pVis's clicks and
// repaints with the skinned bar form on the offscreen platform.
#include "tbarform.h"
#include "tbarspectrum.h"
#include "tbarvisdisplay.h"
#include "testsupport.h"
#include "timage.h"
#include "tsettingsfile.h"
#include "tskinpackage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr int H = 16;
constexpr int kWidth = 77;
constexpr int kGlyph = 5;
const QRgb kKey = qRgb(1, 2, 3);  // the digit picture's pixel (1, 1): drawn as transparent
const QRgb kPeak = qRgb(192, 192, 192);

// The bar's background: every pixel tells where it is.
QRgb backgroundAt(int x, int y) { return qRgb(x, y, 7); }

// Digits: the key colour, with the first column of glyph d in a colour of its own.
QRgb glyphColour(int d) { return qRgb(40 + d * 10, 200, 100); }

QImage digitStrip(int glyphWidth, int height) {
    QImage strip(glyphWidth * 12, height, QImage::Format_RGB32);
    strip.fill(kKey);
    for (int d = 0; d < 12; ++d)
        for (int y = 0; y < height; ++y) strip.setPixel(d * glyphWidth, y, glyphColour(d));
    strip.setPixel(1, 1, kKey);
    return strip;
}

TBarSpectrum::TSkin testSkin(int glyphWidth = kGlyph) {
    TBarSpectrum::TSkin skin;
    skin.Background = QImage(200, 30, QImage::Format_ARGB32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 200; ++x) skin.Background.setPixel(x, y, backgroundAt(x, y));
    skin.VisRect = QRect(2, 6, kWidth, H);
    skin.SpectrumHeight = H;
    skin.Top = RGBColor(255, 0, 0);
    skin.Mid = RGBColor(255, 255, 0);
    skin.Btm = RGBColor(0, 0, 255);
    skin.Peak = RGBColor(192, 192, 192);
    skin.Digits = digitStrip(glyphWidth, 7);
    skin.GlyphWidth = glyphWidth;
    return skin;
}

QRgb gradientRow(const TBarSpectrum& s, int row) { return s.SpectrumGradient.pixel(0, std::clamp(row, 0, H - 1)); }
bool isBackground(const TBarSpectrum& s, int x, int y) {
    return s.SpectrumFrame.pixel(x, y) == backgroundAt(x + 2, y + 6);
}

TBandOut only(int band, uint16_t value) {
    TBandOut b{};
    b[size_t(band)] = value;
    return b;
}

// The row of the peak mark over band 0's column, if any.
std::optional<int> peakRow(const TBarSpectrum& s) {
    for (int y = 0; y <= H; ++y)
        if (s.SpectrumFrame.pixel(2, y) == kPeak && s.SpectrumFrame.pixel(3, y) == kPeak) return y;
    return std::nullopt;
}

}  // namespace

TEST(BarSpectrum, PreparationCopiesTheBackgroundAndBuildsTheGradient) {
    TBarSpectrum s;
    EXPECT_EQ(s.Prepare(testSkin()), H + 1);
    ASSERT_EQ(s.SpectrumBackground.size(), QSize(kWidth, H + 1));
    ASSERT_EQ(s.SpectrumFrame.size(), QSize(kWidth, H + 1));
    EXPECT_EQ(s.SpectrumBackground.pixel(0, 0), backgroundAt(2, 6));
    EXPECT_EQ(s.SpectrumBackground.pixel(76, 16), backgroundAt(78, 22));
    ASSERT_EQ(s.SpectrumGradient.size(), QSize(2, H));
    // Top (255,0,0) to middle (255,255,0) over rows 0..7, middle to bottom (0,0,255) below;
    // each channel truncated.
    struct Case {
        int row;
        QRgb colour;
    };
    const Case cases[] = {
        {0, qRgb(255, 0, 0)},   {1, qRgb(255, 31, 0)},   {4, qRgb(255, 127, 0)},  {7, qRgb(255, 223, 0)},
        {8, qRgb(255, 255, 0)}, {9, qRgb(223, 223, 31)}, {15, qRgb(31, 31, 223)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.SpectrumGradient.pixel(0, c.row), c.colour) << "row " << c.row;
        EXPECT_EQ(s.SpectrumGradient.pixel(1, c.row), c.colour) << "row " << c.row;
    }
    // A background smaller than the area: what lies outside stays black, nothing is read past it.
    TBarSpectrum::TSkin small = testSkin();
    small.Background = small.Background.copy(0, 0, 40, 12);
    s.Prepare(small);
    EXPECT_EQ(s.SpectrumBackground.pixel(37, 5), backgroundAt(39, 11));
    EXPECT_EQ(s.SpectrumBackground.pixel(38, 5), qRgb(0, 0, 0));
    EXPECT_EQ(s.SpectrumBackground.pixel(0, 6), qRgb(0, 0, 0));
}

TEST(BarSpectrum, ColumnsInBothSpectrumModes) {
    TBarSpectrum s;
    s.Prepare(testSkin());

    // Mode 0: a value above H is a full column over all H + 1 rows, each row in its own
    // colour; a low column shows only the bottom colours. Columns are 2 wide, 3 apart.
    TBandOut b{};
    b[0] = 1000;
    b[1] = 4;
    s.PaintFrame(b, {});
    for (int y = 0; y <= H; ++y) {
        EXPECT_EQ(s.SpectrumFrame.pixel(2, y), gradientRow(s, y)) << y;
        EXPECT_EQ(s.SpectrumFrame.pixel(3, y), gradientRow(s, y)) << y;
        EXPECT_TRUE(isBackground(s, 4, y));
        EXPECT_EQ(s.SpectrumFrame.pixel(5, y), y >= H - 4 ? gradientRow(s, y) : backgroundAt(7, y + 6)) << y;
    }
    EXPECT_TRUE(isBackground(s, 7, H)) << "band 3 has no value";

    // Mode 1: 1-pixel columns 2 apart, each from the top colour down, and an in-between
    // column at the mean height of its neighbours.
    s.Click();
    ASSERT_EQ(s.BarColumnWidth, 1);
    b = {};
    b[0] = 8;
    b[1] = 4;
    s.PaintFrame(b, {});
    for (int y = 0; y <= H; ++y) {
        // Band 0 at x 2 from row 8: the row above the gradient's first, then rows 0, 1, ...
        EXPECT_EQ(s.SpectrumFrame.pixel(2, y), y >= 8 ? gradientRow(s, y - 9) : backgroundAt(4, y + 6)) << y;
        // In-between at x 3 from row ((16-8)+(16-4))/2 = 10, band 0's height.
        EXPECT_EQ(s.SpectrumFrame.pixel(3, y), y >= 10 ? gradientRow(s, y - 11) : backgroundAt(5, y + 6)) << y;
        EXPECT_EQ(s.SpectrumFrame.pixel(4, y), y >= 12 ? gradientRow(s, y - 13) : backgroundAt(6, y + 6)) << y;
    }
    // The last band's column has no right neighbour: nothing is drawn after it.
    b = {};
    b[24] = 6;
    s.PaintFrame(b, {});
    EXPECT_NE(s.SpectrumFrame.pixel(50, H), backgroundAt(52, H + 6));
    for (int y = 0; y <= H; ++y) EXPECT_TRUE(isBackground(s, 51, y)) << y;
    // Silence draws nothing at all.
    s.PaintFrame(TBandOut{}, {});
    EXPECT_EQ(s.SpectrumFrame, s.SpectrumBackground);
}

TEST(BarSpectrum, PeakHoldsThenFallsFasterEachFrame) {
    TBarSpectrum s;
    s.Prepare(testSkin());
    s.PaintFrame(only(0, 10), {});
    EXPECT_FALSE(peakRow(s)) << "no mark while the column reaches it";
    // Height of the mark in the frames after the band drops to 0: eight frames held, then
    // falls of 0, 0.3, 0.6, ... pixels.
    const std::vector<int> expected = {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 9, 9, 8, 7, 5, 3, 1};
    for (size_t frame = 0; frame < expected.size(); ++frame) {
        s.PaintFrame(TBandOut{}, {});
        ASSERT_EQ(peakRow(s), H - expected[frame]) << "frame " << frame;
    }
    s.PaintFrame(TBandOut{}, {});
    EXPECT_FALSE(peakRow(s)) << "down at the bottom";
    EXPECT_LT(s.PeakLevels[0], 1.0f);

    // A column that rises again takes the mark up at once; mode 1 draws no marks.
    s.PaintFrame(only(0, 5), {});
    s.PaintFrame(only(0, 2), {});
    EXPECT_EQ(peakRow(s), H - 5);
    s.Click();
    s.PaintFrame(only(0, 2), {});
    for (int y = 0; y <= H; ++y) EXPECT_NE(s.SpectrumFrame.pixel(2, y), kPeak);
}

TEST(BarSpectrum, DigitsCentredOrSqueezedWithTheirTransparentColour) {
    // The glyph of each place: the colour of its first column, or none.
    auto glyphAt = [](const TBarSpectrum& s, int x) {
        for (int d = 0; d < 12; ++d)
            if (s.SpectrumFrame.pixel(x, 3) == glyphColour(d)) return d;
        return -1;
    };
    struct Case {
        const char* name;
        int glyphWidth;
        const char* text;
        int left, step;
        std::vector<int> glyphs;
    };
    const Case cases[] = {
        // 5 places of 15 pixels; 5-pixel glyphs centred: (77 - 25) / 2 = 26.
        {"narrow glyphs centred", 5, "12:34", 26, 5, {1, 2, 10, 3, 4}},
        // 20-pixel glyphs squeezed to a fifth of 77 each, from the left.
        {"wide glyphs squeezed", 20, "07:59", 0, 15, {0, 7, 10, 5, 9}},
        // Six characters take six places of 12 pixels: (77 - 30) / 2 = 23.
        {"a third digit of minutes", 5, "100:00", 23, 5, {1, 0, 0, 10, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBarSpectrum s;
        s.Prepare(testSkin(c.glyphWidth));
        s.VisMode = 2;
        s.PaintFrame(TBandOut{}, QString::fromLatin1(c.text));
        for (size_t k = 0; k < c.glyphs.size(); ++k)
            EXPECT_EQ(glyphAt(s, c.left + int(k) * c.step), c.glyphs[k]) << "place " << k;
        // The transparent colour shows the background, and so does the area left of the text.
        EXPECT_TRUE(isBackground(s, c.left + 1, 3));
        if (c.left > 0) {
            EXPECT_TRUE(isBackground(s, c.left - 1, 3));
        }
        for (int y = 0; y <= H; ++y)
            for (int x = 0; x < kWidth; ++x) ASSERT_NE(s.SpectrumFrame.pixel(x, y), kKey);
    }
}

TEST(BarSpectrum, TimeTextsInTotalMinutes) {
    struct Case {
        const char* total;
        const char* shown;
    };
    const Case lengths[] = {
        {"", ""},
        {"00:00", "00:00"},
        {"59:59", "59:59"},
        {"01:00:00", "60:00"},
        {"01:02:03", "62:03"},
        {"01:39:59", "99:59"},
        {"01:40:00", "100:00"},
        {"23:59:59", "1439:59"},
    };
    for (const Case& c : lengths)
        EXPECT_EQ(TBarSpectrum::LengthText(QString::fromLatin1(c.total)), QString::fromLatin1(c.shown)) << c.total;
    EXPECT_EQ(TBarSpectrum::ElapsedText(0), "00:00");
    EXPECT_EQ(TBarSpectrum::ElapsedText(59999), "00:59");
    EXPECT_EQ(TBarSpectrum::ElapsedText(3723000), "62:03");
    EXPECT_EQ(TBarSpectrum::ElapsedText(6000000), "100:00");
}

TEST(BarSpectrum, PluginWindowValuesAskForAQuitOnlyForASecondWindow) {
    struct Case {
        const char* name;
        std::vector<uint32_t> values;
        std::vector<bool> quits;
    };
    const Case cases[] = {
        {"one window", {5, 5}, {false, false}},
        {"another window while it is open", {5, 9}, {false, true}},
        {"after a quit the next is remembered", {5, 9, 11, 11}, {false, true, false, false}},
        {"closed, then a new plug-in", {5, 0, 9}, {false, false, false}},
    };
    for (const Case& c : cases) {
        TBarSpectrum s;
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(s.VisWindowValue(c.values[i]), c.quits[i]) << c.name << " " << i;
    }
}

// ---------------------------------------------------------------------------------------------
// pVis in the skinned bar form

namespace {

// The bar in the built-in skin with the display on its pVis, in the order of the bar's start:
// the skin, the preparation, then the layout.
class TBarWithDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        ProgramFolder = m_dir.path() + "/";
        SettingsFileName = SettingsFilePath(ProgramFolder);
        CurrentSkinName = QStringLiteral("default.skn");
        QDir().mkpath(SkinFolder(ProgramFolder));
        ASSERT_TRUE(QFile::copy(testsupport::BuiltProgramFolder() + "OrvelloSkins/default.skn",
                                SkinFolder(ProgramFolder) + "default.skn"));
        Display = new TBarVisDisplay(
            Bar.pVis, [] { return nullptr; }, [] { return QStringLiteral("01:02:03"); });
        Bar.LoadBarSkin(SkinFolder(ProgramFolder) + CurrentSkinName);
        Display->Prepare(Bar);
        Bar.BarLayout();
        Bar.ShapeBar();
        Bar.show();
    }
    testsupport::TTempDir m_dir;
    TBarForm Bar;
    TBarVisDisplay* Display = nullptr;
};

}  // namespace

TEST_F(TBarWithDisplay, FourClicksReturnToModeZeroAndDoubleClicksUndoTheirClick) {
    EXPECT_EQ(Bar.SpectrumHeight, 16);
    EXPECT_EQ(Bar.pVis->height(), Bar.SpectrumHeight + 1);
    const QPoint centre = Bar.pVis->geometry().center();
    const std::pair<int, int> afterClick[] = {{1, 1}, {2, 2}, {3, 2}, {0, 2}};
    for (const auto& [mode, width] : afterClick) {
        QTest::mouseClick(Bar.windowHandle(), Qt::LeftButton, {}, centre);
        EXPECT_EQ(Display->Spectrum.VisMode, mode);
        EXPECT_EQ(Display->Spectrum.BarColumnWidth, width);
    }
    // A double click as the window system gives it (press, release, press, double click,
    // release) is a click and a double click: the mode stays, except from mode 3.
    for (int from = 0; from < 4; ++from) {
        Display->Spectrum.VisMode = from;
        QTest::mouseDClick(Bar.windowHandle(), Qt::LeftButton, {}, centre);
        EXPECT_EQ(Display->Spectrum.VisMode, from == 3 ? 0 : from) << "from mode " << from;
        EXPECT_EQ(Display->Spectrum.BarColumnWidth, Display->Spectrum.VisMode == 1 ? 1 : 2);
    }
}

TEST_F(TBarWithDisplay, AFrameShowsOnceAndARepaintShowsTheBackground) {
    const QRect area = Bar.pVis->geometry();
    // The layout moved pVis after the preparation: the background is the one at its place now.
    ASSERT_GE(area.left(), 0);
    EXPECT_EQ(Display->Spectrum.SpectrumBackground.pixel(5, 3),
              Bar.img->Picture().pixel(area.left() + 5, area.top() + 3));
    const QImage before = Bar.grab(area).toImage();
    TBandOut full{};
    full.fill(1000);
    Display->NewFFTData(full);
    const QImage frame = Bar.grab(area).toImage();
    EXPECT_EQ(frame.pixel(2, 0), Display->Spectrum.SpectrumGradient.pixel(0, 0));
    EXPECT_NE(frame, before);
    // Shown: the next repaint of the area has the bar's background again.
    EXPECT_EQ(Bar.grab(area).toImage(), before);

    // The track-length mode draws the length as the bar keeps it ("01:02:03"), in total
    // minutes: 5 places of 15 pixels, 5-pixel glyphs from x 26.
    Bar.imgnumber->SetPicture(digitStrip(kGlyph, 7));
    Bar.imgnumber->Tag = kGlyph;
    Display->Prepare(Bar);
    Display->Spectrum.VisMode = 3;
    Display->NewFFTData(full);
    const QImage length = Bar.grab(area).toImage();
    const int digits[] = {6, 2, 10, 0, 3};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(length.pixel(26 + 5 * k, 3), glyphColour(digits[k])) << "place " << k;
}
