/*
 * Tests reading skin packages: opening a package file or falling back to the built-in one, reading
 * the bar section from skin.xml with its bitmaps, and reading the playlist section from
 * playlist.xml. Packages are built in memory from the fixture members and varied by replacing text
 * in the default XML or by dropping or swapping members. TMessages stands in for the message box,
 * so each test can count the boxes a read shows: none for bar reads, one per failed part for
 * playlist reads.
 */
#include "skinfixtures.h"
#include "testsupport.h"
#include "tmessagebox.h"
#include "tskinpackage.h"
#include "xmlaccess.h"

#include <QDir>
#include <QFile>
#include <QRegion>
#include <gtest/gtest.h>

using namespace skinfixtures;

namespace {

// Records every message box and answers OK.
class TMessages {
public:
    // The constructor installs a handler that records each request and answers OK, keeping the
    // handler it replaced. The destructor puts that handler back, so instances must end in the
    // reverse order of their creation.
    TMessages() {
        m_previous = SetMessageHandler([this](const TMessageRequest& r) {
            Requests.push_back(r);
            return TMsgResult::Ok;
        });
    }
    ~TMessages() { SetMessageHandler(m_previous); }
    std::vector<TMessageRequest> Requests;

private:
    TMessageHandler m_previous;
};

// The name given becomes the reader's file name, which the playlist error messages quote.
TZipReader openBytes(const QByteArray& bytes, const QString& name = "test.skn") {
    TZipReader zip;
    zip.OpenData(bytes, name);
    return zip;
}

// Replaces every occurrence. If `from` is absent, the text comes back unchanged and the row would
// test the default skin instead.
QByteArray replaced(QByteArray text, const char* from, const char* to) {
    return text.replace(QByteArray(from), QByteArray(to));
}

}  // namespace

// SkinFolder appends 'OrvelloSkins/' to the base path and creates that folder. Opening a missing
// package shows one information box and switches CurrentSkinName to default.skn. It also writes
// the built-in bytes over any default.skn already there and then opens that file.
TEST(SkinPackage, MissingPackageWritesAndUsesTheBuiltInOne) {
    TMessages messages;
    testsupport::TTempDir dir;
    const QString folder = SkinFolder(dir.path() + "/");
    EXPECT_EQ(folder, dir.path() + "/OrvelloSkins/");
    EXPECT_TRUE(QDir(folder).exists());

    // A build with no embedded package has an empty BuiltInPackage, so the fixture package takes
    // its place.
    const QByteArray builtIn = BuiltInPackage().isEmpty() ? PackageBytes() : BuiltInPackage();
    SetBuiltInPackage(builtIn);
    testsupport::WriteFile(folder + "default.skn", "an old damaged copy");
    CurrentSkinName = "blue.skn";
    TZipReader zip;
    OpenSkinPackage(zip, folder + "blue.skn", folder);

    ASSERT_EQ(messages.Requests.size(), 1u);
    EXPECT_EQ(messages.Requests[0].Text, folder + "blue.skn does not exist, load default skin");
    EXPECT_EQ(messages.Requests[0].Caption, "Orvello information");
    EXPECT_EQ(messages.Requests[0].Icon, TMsgIcon::Information);
    EXPECT_EQ(CurrentSkinName, "default.skn");
    EXPECT_EQ(zip.FileName(), folder + "default.skn");
    EXPECT_EQ(QByteArray::fromStdString(testsupport::ReadFile(folder + "default.skn")), builtIn);

    // An existing package is opened without a word.
    testsupport::WriteFile(folder + "other.skn", PackageBytes().toStdString());
    OpenSkinPackage(zip, folder + "other.skn", folder);
    EXPECT_EQ(messages.Requests.size(), 1u);
    EXPECT_EQ(zip.FileName(), folder + "other.skn");
    // A file that is no zip archive fails the open.
    testsupport::WriteFile(folder + "bad.skn", "no zip");
    EXPECT_THROW(OpenSkinPackage(zip, folder + "bad.skn", folder), ESkinError);
    // The built-in package is global state; clearing it keeps later tests from seeing this one.
    SetBuiltInPackage({});
}

// Each button's Left and Top come from the first two fields of its rectangle, and style 'grid'
// reads as a layout that is not fixed. The volume part counts as complete without a fill.
TEST(SkinPackage, BarSectionOfTheDefaultShape) {
    const TZipReader zip = openBytes(PackageBytes());
    const TBarSkin bar = ReadBarSkin(zip);
    ASSERT_TRUE(bar.Complete) << bar.Error.toStdString();
    EXPECT_FALSE(*bar.FixedLayout);  // "grid"
    EXPECT_EQ(*bar.BarEdge, 2);
    EXPECT_EQ(bar.Background->Image.size(), QSize(200, 30));
    EXPECT_FALSE(bar.ButtonOrder.has_value());
    ASSERT_EQ(bar.Buttons.size(), 8u);
    for (const TSkinButton& b : bar.Buttons) {
        EXPECT_TRUE(b.Visible && b.Complete);
        EXPECT_EQ(b.Rect, (TRect{0, 5, 19, 23}));
        EXPECT_EQ(b.Left, 0);
        EXPECT_EQ(b.Top, 5);
        EXPECT_EQ(b.Strip.Image.size(), QSize(76, 18));
    }
    EXPECT_EQ(*bar.BarWidth, 40);
    EXPECT_EQ(*bar.SpectrumHeight, 12);
    EXPECT_EQ(*bar.SpectrumTopColor, ParseColor(u"#ff0000"));
    EXPECT_EQ(*bar.SpectrumPeakColor, RGBColor(192, 192, 192));
    EXPECT_TRUE(bar.Progress.Complete && bar.Progress.ThumbEmpty && bar.Progress.Bar && bar.Progress.Fill);
    EXPECT_TRUE(bar.Volume.Complete && bar.Volume.BarEmpty && bar.Volume.Thumb && !bar.Volume.Fill);
    // Visual hidden before this skin: the bar ends at the last button.
    EXPECT_EQ(*ReadBarSkin(zip, false).BarWidth, 19);
}

// A button with visible="false" stays in the list but is marked hidden, and the buttons after it
// shift left into its place. Only the exact lower-case word hides, as the 'False' row shows.
TEST(SkinPackage, BarSectionVariants) {
    const QByteArray base = DefaultSkinXml();
    // Each row builds a whole package around the changed skin text, so the other members stay the
    // default ones.
    auto read = [](const QByteArray& xml) { return ReadBarSkin(openBytes(ZipBytes(PackageEntries(xml)))); };

    // Lefts 0, 20, 40, 60 with the second hidden: the third and fourth move to 20 and 40.
    QByteArray spaced = replaced(base, "<prev image=\"prev.bmp\" position=\"0, 5, 19, 23\"",
                                 "<prev image=\"prev.bmp\" position=\"20, 5, 39, 23\" visible=\"false\"");
    spaced = replaced(spaced, "<next image=\"next.bmp\" position=\"0, 5, 19, 23\"",
                      "<next image=\"next.bmp\" position=\"40, 5, 59, 23\"");
    spaced = replaced(spaced, "<stop image=\"stop.bmp\" position=\"0, 5, 19, 23\"",
                      "<stop image=\"stop.bmp\" position=\"60, 5, 79, 23\"");
    spaced = replaced(spaced, "<mute image=\"mute.bmp\" position=\"0, 5, 19, 23\"",
                      "<mute image=\"mute.bmp\" position=\"60, 5, 79, 23\" visible=\"False\"");
    TBarSkin bar = read(spaced);
    ASSERT_TRUE(bar.Complete) << bar.Error.toStdString();
    EXPECT_FALSE(bar.Buttons[2].Visible);
    EXPECT_EQ(bar.Buttons[3].Left, 20);
    EXPECT_EQ(bar.Buttons[4].Left, 40);
    EXPECT_TRUE(bar.Buttons[5].Visible);  // "False" shows

    // Trailing blank in the bar section zeroes the bottom; FIXED in any case.
    bar = read(replaced(replaced(base, "style=\"grid\"", "style=\"fixed\" edge=\"$5\" button_order=\"Play,List\""),
                        "<list image=\"list.bmp\" position=\"0, 5, 19, 23\"",
                        "<list image=\"list.bmp\" position=\"84, 73, 103, 91 \""));
    ASSERT_TRUE(bar.Complete) << bar.Error.toStdString();
    EXPECT_TRUE(*bar.FixedLayout);
    // '$5' goes through the integer reader, so hexadecimal edges are accepted.
    EXPECT_EQ(*bar.BarEdge, 5);
    EXPECT_EQ(*bar.ButtonOrder, "Play,List");
    EXPECT_EQ(bar.Buttons[7].Rect, (TRect{84, 73, 103, 0}));

    // SpectrumTopColor without SpectrumPeakColor: three colours, then the read stops.
    bar = read(replaced(base, " SpectrumPeakColor=\"#c0c0c0\"", ""));
    EXPECT_FALSE(bar.Complete);
    EXPECT_TRUE(bar.SpectrumMidColor.has_value());
    EXPECT_FALSE(bar.SpectrumPeakColor.has_value());
    // Reached being false shows that the read stopped before the progress part, after the mid
    // colour had been set.
    EXPECT_FALSE(bar.Progress.Reached);
    // No spectrum colours at all: they stay unset and the read goes on.
    bar = read(replaced(base, " SpectrumTopColor=\"#ff0000\"", ""));
    EXPECT_TRUE(bar.Complete);
    EXPECT_FALSE(bar.SpectrumTopColor.has_value());
    // An unreadable edge stops the read before the background.
    bar = read(replaced(base, "style=\"grid\"", "edge=\"2 \""));
    EXPECT_FALSE(bar.Complete);
    EXPECT_FALSE(bar.Background.has_value());
    // A bad colour stops the read with the conversion error.
    bar = read(replaced(base, "#ff0000", "#zz0000"));
    EXPECT_FALSE(bar.Complete);
    EXPECT_TRUE(bar.Error.contains("not a valid integer value"));
}

// A bar read stops at the first failure and keeps what it read before it, so the Buttons list ends
// with the failing button, marked incomplete. The rows cover a missing skin.xml, a background that
// is 8-bit or not a BMP, and a missing strip for the fourth button.
TEST(SkinPackage, BarFailuresStopWhereTheyHappen) {
    auto entries = PackageEntries();
    // Both helpers copy the default members, so each row starts from the full package.
    auto without = [&](const char* name) {
        auto e = entries;
        std::erase_if(e, [&](const TZipEntry& x) { return x.Name == name; });
        return e;
    };
    auto replacing = [&](const char* name, QByteArray data) {
        auto e = entries;
        for (auto& x : e)
            if (x.Name == name) x.Data = data;
        return e;
    };
    QImage palette(200, 30, QImage::Format_RGB32);
    palette.fill(qRgb(1, 2, 3));
    TMessages messages;
    const struct {
        const char* name;
        std::vector<TZipEntry> entries;
        size_t buttons;
        bool background;
    } cases[] = {
        {"no skin.xml", without("Skin.xml"), 0, false},
        {"bar bitmap of 8 bits", replacing("bar.bmp", Bmp8(palette)), 0, false},
        {"bar bitmap is no BMP", replacing("bar.bmp", "GIF89a....."), 0, false},
        {"member of the fourth button missing", without("next.bmp"), 4, true},
    };
    for (const auto& c : cases) {
        const TBarSkin bar = ReadBarSkin(openBytes(ZipBytes(c.entries)));
        EXPECT_FALSE(bar.Complete) << c.name;
        EXPECT_FALSE(bar.Error.isEmpty()) << c.name;
        ASSERT_EQ(bar.Buttons.size(), c.buttons) << c.name;
        EXPECT_EQ(bar.Background.has_value(), c.background) << c.name;
        if (c.buttons) {
            // With four buttons read, index 2 must be complete and index 3, whose bitmap is gone,
            // incomplete.
            EXPECT_TRUE(bar.Buttons[c.buttons - 2].Complete && !bar.Buttons[c.buttons - 1].Complete);
        }
    }
    EXPECT_TRUE(messages.Requests.empty());  // the bar fails without a message
}

// Backgrounds of 24 and 32 bits, with either header, must keep their pixels intact. ShapeRegion
// keeps every pixel whose colour, ignoring alpha, differs from exact magenta.
TEST(SkinPackage, BarBackgroundOf24Or32BitsIsShapedByItsMagentaPixels) {
    // Magenta pixels are cut out whatever their alpha; other pixels stay, alpha 0 included.
    QImage bar(40, 6, QImage::Format_ARGB32);
    bar.fill(qRgba(40, 44, 52, 255));
    const QRgb magenta = qRgb(255, 0, 255);
    for (int x = 0; x < 40; ++x) bar.setPixel(x, 0, qRgba(255, 0, 255, 0));  // the top row
    bar.setPixel(0, 3, qRgba(255, 0, 255, 255));
    bar.setPixel(39, 5, qRgba(255, 0, 255, 128));
    bar.setPixel(7, 4, qRgba(255, 0, 254, 0));  // near magenta stays
    bar.setPixel(8, 4, qRgba(12, 13, 14, 0));   // transparent for an editor, kept here
    const struct {
        const char* name;
        QByteArray bmp;
        int bpp;
    } cases[] = {
        {"24 bits", Bmp24(bar), 24},
        {"32 bits, plain header", Bmp32(bar), 32},
        {"32 bits, header with colour and alpha masks", Bmp32(bar, true), 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto entries = PackageEntries();
        for (auto& e : entries)
            if (e.Name == "bar.bmp") e.Data = c.bmp;
        const TBarSkin skin = ReadBarSkin(openBytes(ZipBytes(entries)));
        ASSERT_TRUE(skin.Complete) << skin.Error.toStdString();
        ASSERT_EQ(skin.Background->BitsPerPixel, c.bpp);
        const QImage& image = skin.Background->Image;
        ASSERT_EQ(image.size(), bar.size());
        // ORing in full alpha compares colour only; the pixel with alpha 0 must keep its colour.
        EXPECT_EQ(image.pixel(8, 4) | 0xFF000000u, qRgb(12, 13, 14));
        const QRegion shape = ShapeRegion(image);
        // The whole top row is magenta, so the shape starts at y = 1 and is 5 rows high across all
        // 40 columns.
        EXPECT_EQ(shape.boundingRect(), QRect(0, 1, 40, 5));
        for (int y = 0; y < bar.height(); ++y)
            for (int x = 0; x < bar.width(); ++x)
                EXPECT_EQ(shape.contains(QPoint(x, y)), (bar.pixel(x, y) | 0xFF000000u) != magenta) << x << "," << y;
    }
    // A picture with alpha is shaped by its colour alone too.
    EXPECT_EQ(ShapeRegion(bar), ShapeRegion(bar.convertToFormat(QImage::Format_RGB32)));
    // A null picture gives an empty shape.
    EXPECT_TRUE(ShapeRegion(QImage()).isEmpty());
}

// Expected values are written as the arithmetic the reader must perform. Toolbar lefts step by
// IconWidth 18 from 57. A -1 marks an entry that is not placed, and the next placed entry takes
// the next step (111 + 18 = 129). ListMargins keeps the left and top of the lists rectangle and
// gives right and bottom as distances from the edges of the 272 by 74 background.
TEST(SkinPackage, PlaylistSectionOfTheDefaultShape) {
    TMessages messages;
    const TZipReader zip = openBytes(PackageBytes());
    const TPlaylistSkin pl = ReadPlaylistSkin(zip);
    EXPECT_TRUE(messages.Requests.empty());
    ASSERT_TRUE(pl.WindowOk && pl.ChildrenOk && pl.Colors) << pl.Errors.join("; ").toStdString();
    EXPECT_EQ(*pl.WindowSize, QSize(420, 199));
    EXPECT_EQ(*pl.ResizeRect, (TRect{146, 20, 147, 24}));
    EXPECT_EQ(pl.Background->Image.size(), QSize(272, 74));
    // The close position ends in a blank before its quote: here it still reads 16.
    EXPECT_EQ(pl.CloseLeft, 270 - 12);
    // This is the centring formula (top + bottom - 12) / 2 on the span 2 to 16: (2 + 16 - 12) / 2
    // = 3.
    EXPECT_EQ(pl.CloseTop, (2 + 16 - 12) / 2);
    EXPECT_EQ(*pl.CloseAnchors, akRight | akTop);
    EXPECT_EQ(*pl.ToolbarRect, (TRect{57, 174, 270, 192}));
    EXPECT_EQ(pl.ToolbarAnchors, akLeft | akBottom);
    EXPECT_EQ(pl.IconWidth, 18);
    // (174 + 192 - 16) / 2 = 175 by integer division.
    EXPECT_EQ(pl.ToolbarTop, (174 + 192 - 16) / 2);
    EXPECT_EQ(pl.ToolbarLefts, (std::array<int, 7>{57, 75, 93, 111, -1, -1, 129}));
    EXPECT_TRUE(pl.ToolbarHotImage.has_value());
    EXPECT_EQ(*pl.ListsRect, (TRect{3, 18, 109, 43}));
    EXPECT_EQ(*pl.ListMargins, (TRect{3, 18, 272 - 268, 74 - 43}));
    EXPECT_EQ(*pl.ListBackground, RGBColor(3, 54, 90));
    EXPECT_EQ(pl.Colors->Text, RGBColor(0xc8, 0xd0, 0xe0));
    EXPECT_EQ(pl.Colors->Bkgnd2, RGBColor(0x24, 0x2c, 0x3c));
    // The selection colour is the per-channel mean of the text colour and 0x20, 0x28, 0x38,
    // rounded down; red is (0xc8 + 0x20) / 2 = 0x74.
    EXPECT_EQ(pl.Colors->SelectionColor, RGBColor((0xc8 + 0x20) / 2, (0xd0 + 0x28) / 2, (0xe0 + 0x38) / 2));
    // GroupListRight is left + 0.4 * (right - left), rounded to nearest. So 3 + 0.4 * 265 = 109,
    // 0.4 * 3 = 1.2 gives 1, and 0.4 * 4 = 1.6 gives 2.
    EXPECT_EQ(GroupListRight(3, 268), 109);
    EXPECT_EQ(GroupListRight(0, 3), 1);  // 1.2
    EXPECT_EQ(GroupListRight(0, 4), 2);  // 1.6
}

// Each failed part of a playlist read shows one error box, with the package name after a carriage
// return. The read goes on to the next part, except that a missing background ends it. Without
// playlist.xml the window part still succeeds while the colours stay unset.
TEST(SkinPackage, PlaylistFailuresShowTheMessagePerPart) {
    const QString expectedText = QString("this file doesn't exist or not correct skin file!\r") + "pkg.skn";
    auto entries = PackageEntries();
    auto without = [&](std::initializer_list<const char*> names) {
        auto e = entries;
        for (const char* n : names) std::erase_if(e, [&](const TZipEntry& x) { return x.Name == n; });
        return e;
    };
    const struct {
        const char* name;
        std::vector<TZipEntry> entries;
        size_t messages;
        bool window, children, colours;
    } cases[] = {
        {"no playlist.xml: one message, the window takes the skin", without({"playlist.xml"}), 1, true, true, false},
        {"no background: the read ends", without({"pl.bmp"}), 1, false, false, false},
        {"no close bitmap and no playlist.xml", without({"close.bmp", "playlist.xml"}), 2, true, false, false},
        {"no hot image is no failure", without({"toolshot.bmp"}), 0, true, true, true},
        {"bad colour", PackageEntries({}, replaced(DefaultPlaylistXml(), "#ffffff", "#fff")), 1, true, true, false},
    };
    for (const auto& c : cases) {
        // Each row gets a fresh recorder, so counts start at zero; it ends with the iteration,
        // before the next one is created.
        TMessages messages;
        const TPlaylistSkin pl = ReadPlaylistSkin(openBytes(ZipBytes(c.entries), "pkg.skn"));
        ASSERT_EQ(messages.Requests.size(), c.messages) << c.name;
        for (const auto& r : messages.Requests) {
            EXPECT_EQ(r.Text, expectedText);
            EXPECT_EQ(r.Caption, "error");
            EXPECT_EQ(r.Icon, TMsgIcon::Error);
        }
        EXPECT_EQ(pl.WindowOk, c.window) << c.name;
        EXPECT_EQ(pl.ChildrenOk, c.children) << c.name;
        EXPECT_EQ(pl.Colors.has_value(), c.colours) << c.name;
    }
    // A package that is not open at all fails once, at the window attributes.
    TMessages messages;
    TZipReader closed;
    ReadPlaylistSkin(closed);
    EXPECT_EQ(messages.Requests.size(), 1u);
}

// The fixture stores the member as Skin.xml, yet it is read as skin.xml, so member lookup ignores
// case. The image attribute, written in GB2312 bytes, must find the member stored under its
// Unicode name, which the complete bar read confirms.
TEST(SkinPackage, Gb2312SkinWithoutEncodingKeepsChineseText) {
    // A skin.xml with no declaration is GB2312: "默认" in the name attribute must come through.
    QByteArray xml = DefaultSkinXml();
    // Dropping everything before the root element removes the declaration, so the text is taken as
    // GB2312.
    xml.remove(0, xml.indexOf("<skin"));
    xml.replace("name=\"Test\"", "name=\"\xC4\xAC\xC8\xCF\"");
    xml.replace("image=\"bar.bmp\"", "image=\"\xC4\xAC\xC8\xCF.bmp\"");
    auto entries = PackageEntries(xml);
    for (auto& e : entries)
        if (e.Name == "bar.bmp") e.Name = QString::fromUtf8("默认.bmp");
    const TZipReader zip = openBytes(ZipBytes(entries));
    pugi::xml_document doc;
    // The attribute is checked on the prepared and parsed text alone before the full bar read
    // runs.
    ParseXmlText(doc, PrepareBarSkinXml(ReadMember(zip, "skin.xml")));
    EXPECT_EQ(ReadAttribute(DocumentElement(doc), "name"), QString::fromUtf8("默认"));
    const TBarSkin bar = ReadBarSkin(zip);
    EXPECT_TRUE(bar.Complete) << bar.Error.toStdString();
}

// Runs only when the build embeds a package. It checks that package against the shape the fixtures
// imitate: every member deflated (zip method 8), a capital Skin.xml, a bare resize_tile value and
// a UTF-8 playlist.
TEST(SkinPackage, BuiltInPackageFacts) {
    const QByteArray builtIn = BuiltInPackage();
    if (builtIn.isEmpty()) GTEST_SKIP() << "this build embeds no built-in package";
    TZipReader zip;
    zip.OpenData(builtIn, "default.skn");
    bool hasCapitalSkin = false;
    for (const auto& m : zip.Members()) {
        EXPECT_EQ(m.Method, 8) << m.Name.toStdString() << " is not deflated";
        hasCapitalSkin |= m.Name == "Skin.xml";
    }
    EXPECT_TRUE(hasCapitalSkin);
    const QByteArray skinXml = ReadMember(zip, "skin.xml");
    EXPECT_TRUE(skinXml.contains("resize_tile=1"));
    EXPECT_TRUE(skinXml.contains("\"#ff0000\""));
    EXPECT_TRUE(ReadMember(zip, "playlist.xml").contains("encoding=\"UTF-8\""));

    const TBarSkin bar = ReadBarSkin(zip);
    ASSERT_TRUE(bar.Complete) << bar.Error.toStdString();
    EXPECT_FALSE(*bar.FixedLayout);
    for (const TSkinButton& b : bar.Buttons) {
        EXPECT_EQ(b.Rect, (TRect{0, 5, 19, 23}));
        EXPECT_EQ(b.Strip.Image.size(), QSize(76, 18));
    }
    EXPECT_EQ(*bar.BarWidth, 40);
    EXPECT_EQ(*bar.SpectrumTopColor, RGBColor(255, 0, 0));
    ASSERT_TRUE(bar.Digits.has_value());
    // The test requires the digits picture's width to be a multiple of 12.
    EXPECT_EQ(bar.Digits->width() % 12, 0);

    TMessages messages;
    const TPlaylistSkin pl = ReadPlaylistSkin(zip);
    EXPECT_TRUE(messages.Requests.empty());
    EXPECT_EQ(*pl.WindowSize, QSize(420, 199));
    EXPECT_EQ(pl.Background->Image.size(), QSize(272, 74));
    EXPECT_EQ(*pl.ResizeRect, (TRect{146, 20, 147, 24}));
    EXPECT_EQ(*pl.ToolbarRect, (TRect{57, 174, 270, 192}));
    EXPECT_EQ(*pl.CloseAnchors, akRight | akTop);
    EXPECT_TRUE(pl.Colors.has_value());
}
