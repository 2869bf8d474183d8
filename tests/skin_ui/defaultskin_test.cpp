// The built-in package as the build makes it: the facts the loaders and layout rely on, read
// back through the skin core, and the properties of the drawing that the windows need.
#include "bmpdecode.h"
#include "tmessagebox.h"
#include "tskinpackage.h"
#include "tzipreader.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

const QRgb kMag = qRgb(255, 0, 255);

class DefaultSkin : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = SetMessageHandler([this](const TMessageRequest& r) {
            Messages << r.Text;
            return TMsgResult::Ok;
        });
        Archive.Open(QStringLiteral(ORVELLO_DEFAULT_SKN_FILE));
    }
    void TearDown() override { SetMessageHandler(m_previous); }
    QByteArray member(const char* name) {
        QByteArray out;
        EXPECT_EQ(Archive.Extract(QString::fromLatin1(name), out), 1) << name;
        return out;
    }
    QImage bitmap(const char* name) { return DecodeBitmap(member(name)).Image; }

    TZipReader Archive;
    QStringList Messages;

private:
    TMessageHandler m_previous;
};

}  // namespace

TEST_F(DefaultSkin, ArchiveMembersAreDeflatedWithSkinXmlCapitalised) {
    QStringList names;
    for (const auto& m : Archive.Members()) {
        names << m.Name;
        EXPECT_EQ(m.Method, 8) << m.Name.toStdString();
    }
    EXPECT_TRUE(names.contains("Skin.xml"));
    EXPECT_FALSE(names.contains("skin.xml"));
    EXPECT_TRUE(names.contains("playlist.xml"));
    // Every other member is a bitmap of 24 bits per pixel.
    for (const QString& n : names) {
        if (n.endsWith(".xml")) continue;
        QByteArray data;
        ASSERT_EQ(Archive.Extract(n, data), 1);
        EXPECT_EQ(DecodeBitmap(data).BitsPerPixel, 24) << n.toStdString();
    }
}

TEST_F(DefaultSkin, XmlTextFacts) {
    const QByteArray skin = member("skin.xml");
    EXPECT_TRUE(skin.contains("encoding="));
    EXPECT_TRUE(skin.contains("style=\"grid\""));
    EXPECT_TRUE(skin.contains("SpectrumTopColor=\"#ff0000\""));
    // The bare number the playlist window's repairs are there for, followed by a blank.
    const int section = skin.indexOf("<playlist_window");
    ASSERT_GE(section, 0);
    EXPECT_GT(skin.indexOf(" resize_tile=1 ", section), section);
    EXPECT_TRUE(member("playlist.xml").startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
}

TEST_F(DefaultSkin, PlaylistSectionReadsCompletely) {
    const TPlaylistSkin s = ReadPlaylistSkin(Archive);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join("|").toStdString();
    EXPECT_TRUE(s.Errors.isEmpty());
    ASSERT_TRUE(s.WindowSize && s.Background && s.ResizeRect);
    EXPECT_EQ(*s.WindowSize, QSize(420, 199));
    EXPECT_EQ(s.Background->Image.size(), QSize(272, 74));
    EXPECT_EQ(*s.ResizeRect, (TRect{146, 20, 147, 24}));
    ASSERT_TRUE(s.ToolbarRect);
    EXPECT_EQ(*s.ToolbarRect, (TRect{57, 174, 270, 192}));  // moved down by 199 - 74
    EXPECT_EQ(s.ToolbarAnchors, TAnchors(akLeft | akBottom));
    ASSERT_TRUE(s.CloseAnchors);
    EXPECT_EQ(*s.CloseAnchors, TAnchors(akRight | akTop));
    ASSERT_TRUE(s.Colors && s.ListBackground);
    // The list area of the background is painted in the odd-row colour of the list.
    EXPECT_EQ(*s.ListBackground, s.Colors->Bkgnd);
}

TEST_F(DefaultSkin, BarSectionGivesButtonsOfNineteenByEighteenAndBarWidthForty) {
    const TBarSkin s = ReadBarSkin(Archive);
    ASSERT_TRUE(s.Error.isEmpty()) << s.Error.toStdString();
    EXPECT_TRUE(s.Complete);
    EXPECT_EQ(s.FixedLayout, std::optional<bool>(false));
    ASSERT_EQ(s.Buttons.size(), 8u);
    for (const TSkinButton& b : s.Buttons) {
        EXPECT_EQ(b.Rect, (TRect{0, 5, 19, 23})) << b.Element.toStdString();
        EXPECT_EQ(b.Strip.Image.size(), QSize(76, 18)) << b.Element.toStdString();
    }
    EXPECT_EQ(s.BarWidth, std::optional<int>(40));
    EXPECT_EQ(s.SpectrumTopColor, std::optional<TColor>(RGBColor(255, 0, 0)));
    ASSERT_TRUE(s.Background);
    EXPECT_EQ(s.Background->BitsPerPixel, 24);
}

TEST_F(DefaultSkin, DigitStripHasTwelveGlyphsEndingWithADash) {
    const QImage digits = bitmap("digits.bmp");
    ASSERT_EQ(digits.width() % 12, 0);
    const int g = digits.width() / 12;
    const QRgb transparent = digits.pixel(1, 1);
    EXPECT_EQ(transparent, kMag | 0xFF000000u);
    // Every glyph draws something; the twelfth only in a flat band (a dash), wider than high.
    for (int i = 0; i < 12; ++i) {
        int minX = g, maxX = -1, minY = digits.height(), maxY = -1;
        for (int y = 0; y < digits.height(); ++y)
            for (int x = 0; x < g; ++x)
                if (digits.pixel(i * g + x, y) != transparent) {
                    minX = std::min(minX, x), maxX = std::max(maxX, x);
                    minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
        ASSERT_GE(maxX, 0) << "glyph " << i << " is empty";
        if (i == 11) {
            EXPECT_GT(maxX - minX, 2 * (maxY - minY)) << "the last glyph is no dash";
        }
    }
}

TEST_F(DefaultSkin, BarBackgroundIsTheSameAlongTheButtonRowAndCutAtTheCorners) {
    // The layout moves buttons after they were composed over the background at their skin
    // place, so the rows they cover must look the same at every x between the bar's ends.
    const QImage bar = bitmap("bar.bmp");
    EXPECT_EQ(bar.height(), 30);
    for (int y = 5; y < 23; ++y)
        for (int x = 3; x < bar.width() - 3; ++x) ASSERT_EQ(bar.pixel(x, y), bar.pixel(2, y)) << x << "," << y;
    EXPECT_EQ(bar.pixel(0, 0), kMag | 0xFF000000u);
    EXPECT_EQ(bar.pixel(bar.width() - 1, bar.height() - 1), kMag | 0xFF000000u);
    EXPECT_NE(bar.pixel(bar.width() / 2, bar.height() / 2), kMag | 0xFF000000u);
}

TEST_F(DefaultSkin, PlaylistBackgroundStretchesWithoutSeams) {
    // The column and the rows that nine-slice painting stretches equal their neighbours, so a
    // resized window shows no band where the stretch happens.
    const QImage bg = bitmap("playlist.bmp");
    for (int y = 0; y < bg.height(); ++y) {
        ASSERT_EQ(bg.pixel(146, y), bg.pixel(145, y)) << "row " << y;
        ASSERT_EQ(bg.pixel(146, y), bg.pixel(147, y)) << "row " << y;
    }
    for (int x = 0; x < bg.width(); ++x)
        for (int y = 20; y < 24; ++y) ASSERT_EQ(bg.pixel(x, y), bg.pixel(x, 19)) << x << "," << y;
}

TEST_F(DefaultSkin, FrameStripsKeepTheirEdgesTransparent) {
    // Bar buttons show the bar through their border pixels in the normal frame.
    for (const char* name :
         {"play.bmp", "pause.bmp", "prev.bmp", "next.bmp", "stop.bmp", "mute.bmp", "open.bmp", "list.bmp"}) {
        const QImage s = bitmap(name);
        for (int x = 0; x < 19; ++x) EXPECT_EQ(s.pixel(x, 0), kMag | 0xFF000000u) << name;
        // The hover and pressed frames differ from the normal one.
        int differHover = 0, differPressed = 0;
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 19; ++x) {
                differHover += s.pixel(x, y) != s.pixel(19 + x, y);
                differPressed += s.pixel(19 + x, y) != s.pixel(38 + x, y);
            }
        EXPECT_GT(differHover, 50) << name;
        EXPECT_GT(differPressed, 50) << name;
    }
}

TEST_F(DefaultSkin, BitmapsWhoseRowsNeedPaddingDecodeRowByRow) {
    // 9 pixels make 27 bytes a row, padded to 28: a wrong stride would shear the track.
    const QImage track = bitmap("scrollbar.bmp");
    ASSERT_EQ(track.width() % 4, 1);
    for (int y = 1; y < track.height(); ++y)
        for (int x = 0; x < track.width(); ++x) ASSERT_EQ(track.pixel(x, y), track.pixel(x, 0)) << x << "," << y;
    EXPECT_NE(track.pixel(0, 0), track.pixel(track.width() - 1, 0));  // shade left, light right
}
