// The skinned bar form on the offscreen platform, from its own program folder: the built-in skin
// applied and laid out, the window shape, the Skins menu and a change of skin, a fixed layout,
// the Button Visible submenu with the settings file, the options dialog, and broken packages and
// settings files that must load as far as they can.
#include "skinfixtures.h"
#include "tbarform.h"
#include "testsupport.h"
#include "tfoptions.h"
#include "timage.h"
#include "tmessagebox.h"
#include "tsettingsfile.h"
#include "tskinpackage.h"
#include "xmlaccess.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace skinfixtures;

namespace {

const QRgb kMagenta = qRgb(255, 0, 255);

class TTestBar : public TBarForm {
public:
    std::vector<int> HookWidths;
    int Prepared = 0, PlaylistApplied = 0;

protected:
    uint32_t EngineVolume() const override { return 128; }
    void HookChangeSize(int32_t width) override { HookWidths.push_back(width); }
    void PrepareSpectrumBitmaps() override { ++Prepared; }
    void ApplyPlaylistSkinHook() override { ++PlaylistApplied; }
};

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

QImage member(const QString& package, const char* name) {
    TZipReader zip;
    zip.Open(package);
    return ReadBitmap(zip, QString::fromLatin1(name)).Image;
}

// What a skinned control over the background shows in its normal state at its place.
QImage expectedFrame(const QImage& background, const QImage& strip, QPoint at) {
    const int w = strip.width() / 4, h = strip.height();
    QImage out = background.copy(at.x(), at.y(), w, h).convertToFormat(QImage::Format_ARGB32);
    DrawTransparent(out, strip, TRect{0, 0, w, h}, kTransparentColor, TRect{0, 0, w, h});
    return out;
}

// The window shape as the pixels say: the whole picture without its magenta pixels, one pixel
// at a time.
QRegion shapeByPixels(const QImage& picture) {
    QRegion region(picture.rect());
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if ((picture.pixel(x, y) | 0xFF000000u) == kMagenta) region -= QRegion(x, y, 1, 1);
    return region;
}

bool sameShape(const QRegion& a, const QRegion& b) { return (a ^ b).isEmpty(); }

class BarForm : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = SetMessageHandler([this](const TMessageRequest& r) {
            Messages.push_back(r);
            return TMsgResult::Ok;
        });
        ProgramFolder = m_dir.path() + "/";
        SettingsFileName = SettingsFilePath(ProgramFolder);
        CurrentSkinName = QStringLiteral("default.skn");
        Skins = SkinFolder(ProgramFolder);
        addPackage("default.skn");
        addPackage("light.skn");
    }
    void TearDown() override { SetMessageHandler(m_previous); }

    void addPackage(const char* name, const QString& as = {}) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(ORVELLO_SKINS_DIR) + name,
                                Skins + (as.isEmpty() ? QString::fromLatin1(name) : as)));
    }
    // The skin steps of the bar's start, in their order.
    void startUp(TTestBar& bar) {
        bar.BuildSkinsMenu();
        bar.LoadBarSkin(Skins + CurrentSkinName);
        if (!bar.FixedLayout) bar.BarLayout();
        bar.ShapeBar();
        bar.resize(bar.BarWidth, bar.height());
    }
    QAction* skinItem(TTestBar& bar, const QString& name) {
        for (QAction* a : bar.mnSkins->actions())
            if (a->data().toString() == name) return a;
        ADD_FAILURE() << "no Skins item " << name.toStdString();
        return bar.mnSkins->actions().value(0);
    }
    QAction* item(TTestBar& bar, int tag) { return bar.VisibleItems[size_t(tag)]; }
    std::vector<int> lefts(TTestBar& bar) {
        std::vector<int> out;
        for (int slot = 0; slot < 8; ++slot)
            out.push_back(bar.SlotControl(slot)->isVisibleTo(&bar) ? bar.SlotControl(slot)->x() : -1);
        return out;
    }

    testsupport::TTempDir m_dir;
    QString Skins;
    std::vector<TMessageRequest> Messages;

private:
    TMessageHandler m_previous;
};

}  // namespace

TEST_F(BarForm, BuiltInSkinIsAppliedLaidOutAndShaped) {
    TTestBar bar;
    // Before the first load: the design-time pictures.
    EXPECT_EQ(bar.img->Picture().size(), QSize(200, 30));
    EXPECT_EQ(bar.imgnumber->Picture().size(), QSize(108, 11));

    bar.BuildSkinsMenu();
    bar.LoadBarSkin(Skins + "default.skn");
    // As the skin places them: every button at 0, 5 and 19 x 18, the bar 40 wide.
    for (TImage* b :
         {bar.btnPause, bar.btnPlay, bar.btnPre, bar.btnNext, bar.btnStop, bar.btnMute, bar.btnOpen, bar.btnList})
        EXPECT_EQ(b->geometry(), QRect(0, 5, 19, 18)) << b->objectName().toStdString();
    EXPECT_EQ(bar.BarWidth, 40);
    EXPECT_EQ(bar.pVis->geometry(), QRect(-37, 6, 77, 16));
    EXPECT_EQ(bar.SpectrumHeight, 16);
    EXPECT_EQ(bar.SpectrumTopColor, RGBColor(255, 0, 0));
    EXPECT_EQ(bar.imgnumber->Tag, 9);
    EXPECT_EQ(bar.btnthumb->Tag, 1);
    EXPECT_EQ(bar.btnvthumb->Tag, 0);
    EXPECT_FALSE(bar.btnvthumb->isVisibleTo(&bar));
    EXPECT_FALSE(bar.FixedLayout);
    EXPECT_TRUE(bar.miBtnvisible->menuAction()->isEnabled());

    bar.BarLayout();
    // Visual, Play, Prev, Next, Stop, Mute, Open, List from the edge on.
    EXPECT_EQ(lefts(bar), (std::vector<int>{79, 98, 117, 136, 155, 174, 193, 2}));
    EXPECT_EQ(bar.btnPlay->geometry(), bar.btnPause->geometry());
    EXPECT_TRUE(bar.btnPlay->isVisibleTo(&bar));
    EXPECT_EQ(bar.BarWidth, 212);
    EXPECT_EQ(bar.width(), 212);
    EXPECT_EQ(bar.imgProgress->geometry(), QRect(2, 24, 208, 4));
    EXPECT_EQ(bar.imgVol->geometry(), QRect(2, 2, 208, 3));
    EXPECT_EQ(bar.HookWidths, std::vector<int>{212});
    for (QAction* a : bar.VisibleItems) EXPECT_TRUE(a->isChecked()) << a->text().toStdString();

    // Every button shows its normal frame over the background of the place the layout gave it.
    const QString package = Skins + "default.skn";
    const QImage background = bar.img->Picture();
    const std::pair<TImage*, const char*> buttons[] = {
        {bar.btnPlay, "play.bmp"}, {bar.btnPre, "prev.bmp"},  {bar.btnNext, "next.bmp"}, {bar.btnStop, "stop.bmp"},
        {bar.btnMute, "mute.bmp"}, {bar.btnOpen, "open.bmp"}, {bar.btnList, "list.bmp"}};
    for (const auto& [button, strip] : buttons)
        EXPECT_EQ(button->Picture(), expectedFrame(background, member(package, strip), button->pos())) << strip;
    // The volume bar shows the engine's volume (128 of 255) over the background.
    const QImage volume = bar.imgVol->Picture();
    EXPECT_EQ(volume.size(), QSize(208, 3));
    const QImage volFill = member(package, "volfill.bmp");
    EXPECT_EQ(volume.pixel(0, 1), volFill.pixel(0, 1));
    EXPECT_EQ(volume.pixel(208 * 128 / 255 - 1, 1), volFill.pixel(3, 1));
    EXPECT_EQ(volume.pixel(208 * 128 / 255, 1), background.pixel(2 + 208 * 128 / 255, 3));

    bar.ShapeBar();
    EXPECT_EQ(bar.size(), QSize(212, 30));
    EXPECT_TRUE(sameShape(bar.mask(), shapeByPixels(background)));
    EXPECT_FALSE(bar.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(bar.mask().contains(QPoint(106, 15)));
    EXPECT_TRUE(Messages.empty());
}

TEST_F(BarForm, TheButtonVisibleSubmenuWritesItsPairAndLaysOutAgain) {
    TTestBar bar;
    startUp(bar);
    ASSERT_EQ(bar.BarWidth, 212);

    // Hiding "Play" hides play and pause; the file gets the order and the check list only.
    item(bar, 0)->trigger();
    EXPECT_FALSE(bar.btnPause->isVisibleTo(&bar));
    EXPECT_FALSE(bar.btnPlay->isVisibleTo(&bar));
    EXPECT_FALSE(item(bar, 0)->isChecked());
    EXPECT_EQ(bar.BarWidth, 193);
    EXPECT_EQ(bar.width(), 193);
    EXPECT_EQ(bar.HookWidths.back(), 193);
    EXPECT_EQ(lefts(bar), (std::vector<int>{-1, 79, 98, 117, 136, 155, 174, 2}));
    TSettingsRead read = ReadSkinSettings(SettingsFileName, "default.skn");
    ASSERT_EQ(read.State, TSettingsState::Found);
    EXPECT_EQ(*read.Values.ButtonOrder, "Visual,Play,Prev,Next,Stop,Mute,Open,List");
    EXPECT_EQ(*read.Values.ButtonCheck, "y,n,y,y,y,y,y,y");
    EXPECT_FALSE(read.Values.ProgressShow || read.Values.VolumnShow);

    // "Progress Track" off and on: only progress_show, and the thumb goes and comes with the bar.
    item(bar, 8)->trigger();
    EXPECT_FALSE(bar.imgProgress->isVisibleTo(&bar));
    EXPECT_FALSE(bar.btnthumb->isVisibleTo(&bar));
    EXPECT_EQ(*ReadSkinSettings(SettingsFileName, "default.skn").Values.ProgressShow, "false");
    item(bar, 8)->trigger();
    EXPECT_TRUE(bar.imgProgress->isVisibleTo(&bar));
    EXPECT_TRUE(bar.btnthumb->isVisibleTo(&bar));
    read = ReadSkinSettings(SettingsFileName, "default.skn");
    EXPECT_EQ(*read.Values.ProgressShow, "true");
    EXPECT_EQ(*read.Values.ButtonCheck, "y,n,y,y,y,y,y,y");
    EXPECT_FALSE(read.Values.VolumnShow.has_value());

    // The volume bar has no thumb in this skin: it is never shown.
    item(bar, 9)->trigger();
    EXPECT_FALSE(bar.imgVol->isVisibleTo(&bar));
    item(bar, 9)->trigger();
    EXPECT_TRUE(bar.imgVol->isVisibleTo(&bar));
    EXPECT_FALSE(bar.btnvthumb->isVisibleTo(&bar));
    EXPECT_EQ(*ReadSkinSettings(SettingsFileName, "default.skn").Values.VolumnShow, "true");

    // A new start reads the same settings.
    TTestBar again;
    startUp(again);
    EXPECT_EQ(again.BarWidth, 193);
    EXPECT_FALSE(again.VisibleItems[0]->isChecked());
    EXPECT_TRUE(Messages.empty());
}

TEST_F(BarForm, ChoosingASkinReskinsReshapesAndKeepsSettingsPerSkin) {
    CurrentSkinName = "DEFAULT.SKN";  // the check ignores case
    ASSERT_TRUE(QFile::rename(Skins + "default.skn", Skins + "DEFAULT.SKN"));
    TTestBar bar;
    startUp(bar);
    ASSERT_TRUE(bar.mnSkins->menuAction()->isVisible());
    ASSERT_EQ(bar.mnSkins->actions().size(), 2);
    for (QAction* a : bar.mnSkins->actions()) {
        EXPECT_TRUE(a->isCheckable());
        EXPECT_EQ(a->isChecked(), a->data() == "DEFAULT.SKN") << a->text().toStdString();
    }
    item(bar, 3)->trigger();  // Stop hidden under the built-in skin
    ASSERT_EQ(bar.BarWidth, 193);
    const QRegion defaultShape = bar.mask();

    QAction* light = skinItem(bar, "light.skn");
    light->trigger();
    EXPECT_TRUE(light->isChecked());
    EXPECT_FALSE(skinItem(bar, "DEFAULT.SKN")->isChecked());
    EXPECT_EQ(CurrentSkinName, "light.skn");
    const QImage lightBar = member(Skins + "light.skn", "bar.bmp");
    EXPECT_EQ(bar.img->Picture().convertToFormat(QImage::Format_RGB32), lightBar);
    EXPECT_TRUE(sameShape(bar.mask(), shapeByPixels(lightBar)));
    EXPECT_FALSE(sameShape(bar.mask(), defaultShape));
    // Its own settings (none): every slot, a 60-pixel display area.
    EXPECT_EQ(bar.BarWidth, 2 + 60 + 7 * 19);
    EXPECT_EQ(bar.width(), bar.BarWidth);
    EXPECT_TRUE(bar.btnStop->isVisibleTo(&bar));
    EXPECT_EQ(bar.SpectrumTopColor, RGBColor(0xd0, 0x1f, 0x2a));
    EXPECT_EQ(bar.Prepared, 1);
    EXPECT_EQ(bar.PlaylistApplied, 1);
    EXPECT_EQ(bar.HookWidths.back(), bar.BarWidth);

    // Back to the built-in skin: its settings return.
    skinItem(bar, "DEFAULT.SKN")->trigger();
    EXPECT_EQ(bar.BarWidth, 193);
    EXPECT_FALSE(bar.btnStop->isVisibleTo(&bar));
    EXPECT_TRUE(sameShape(bar.mask(), defaultShape));

    // A package that vanished: the notice, the built-in package, and the check follows it.
    QFile::remove(Skins + "light.skn");
    light->trigger();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, Skins + "light.skn does not exist, load default skin");
    EXPECT_EQ(CurrentSkinName, "default.skn");
    EXPECT_FALSE(light->isChecked());
    EXPECT_TRUE(skinItem(bar, "DEFAULT.SKN")->isChecked());
}

TEST_F(BarForm, TheSkinsMenuShowsOnlyWithTwoPackagesAndTakesNamesAsTheyAre) {
    {
        QFile::remove(Skins + "light.skn");
        TTestBar bar;
        bar.BuildSkinsMenu();
        EXPECT_FALSE(bar.mnSkins->menuAction()->isVisible());
        EXPECT_TRUE(bar.mnSkins->actions().isEmpty());
    }
    // An "&" is part of the name, not a mnemonic; choosing the item loads that very file.
    addPackage("light.skn", "R&B.skn");
    TTestBar bar;
    bar.BuildSkinsMenu();
    ASSERT_EQ(bar.mnSkins->actions().size(), 2);
    QAction* rb = skinItem(bar, "R&B.skn");
    EXPECT_EQ(rb->text(), "R&&B.skn");
    rb->trigger();
    EXPECT_EQ(CurrentSkinName, "R&B.skn");
    EXPECT_EQ(bar.BarWidth, 2 + 60 + 7 * 19);
    EXPECT_TRUE(Messages.empty());
}

TEST_F(BarForm, AFixedSkinKeepsItsPlacesAndDisablesTheSubmenu) {
    // Every start begins with "default.skn": here that name holds the fixed package.
    QFile::remove(Skins + "default.skn");
    ASSERT_TRUE(QFile::copy(ORVELLO_FIXED_SKN_FILE, Skins + "default.skn"));
    writeAll(SettingsFileName, "<orvello><default.skn button_check=\"n,n,n,n,n,n,n,n\"/></orvello>");
    TTestBar bar;
    startUp(bar);
    EXPECT_TRUE(bar.FixedLayout);
    EXPECT_FALSE(bar.miBtnvisible->menuAction()->isEnabled());
    EXPECT_TRUE(bar.HookWidths.empty()) << "the layout did not run";
    // Previous first, play and pause together, the display area at the right end.
    EXPECT_EQ(lefts(bar), (std::vector<int>{21, 2, 40, 59, 78, 97, 116, 135}));
    EXPECT_EQ(bar.btnPlay->pos(), QPoint(21, 5));
    EXPECT_EQ(bar.BarWidth, 212);
    EXPECT_EQ(bar.width(), 212);

    // The next skin that is not fixed enables the submenu again.
    skinItem(bar, "light.skn")->trigger();
    EXPECT_FALSE(bar.FixedLayout);
    EXPECT_TRUE(bar.miBtnvisible->menuAction()->isEnabled());
}

TEST_F(BarForm, OptionsOkLaysOutAgainCancelChangesNothing) {
    TTestBar bar;
    startUp(bar);
    auto answer = [&](bool ok, std::function<void(TFOptions*)> change = {}) {
        QTimer::singleShot(0, &bar, [ok, change] {
            TFOptions* options = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* o = qobject_cast<TFOptions*>(w); o && o->isVisible()) options = o;
            ASSERT_NE(options, nullptr);
            if (change) change(options);
            (ok ? options->btnOk : options->btnCancel)->click();
        });
        bar.Options1->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    const size_t hooks = bar.HookWidths.size();
    answer(false, [](TFOptions* o) { o->cbVolumn->setChecked(false); });
    EXPECT_FALSE(QFile::exists(SettingsFileName));
    EXPECT_EQ(bar.HookWidths.size(), hooks) << "no layout after Cancel";
    EXPECT_TRUE(bar.imgVol->isVisibleTo(&bar));

    // OK without a change keeps the bar as it is.
    answer(true);
    EXPECT_EQ(bar.HookWidths.size(), hooks + 1);
    EXPECT_EQ(lefts(bar), (std::vector<int>{79, 98, 117, 136, 155, 174, 193, 2}));
    EXPECT_EQ(bar.BarWidth, 212);
    EXPECT_TRUE(bar.imgProgress->isVisibleTo(&bar) && bar.imgVol->isVisibleTo(&bar));

    answer(true, [](TFOptions* o) { o->cbVolumn->setChecked(false); });
    EXPECT_FALSE(bar.imgVol->isVisibleTo(&bar));
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TFOptions*>(w), nullptr) << "the dialog frees itself";
}

TEST_F(BarForm, BrokenSettingsFilesNeverBreakTheLayout) {
    const struct {
        const char* name;
        QByteArray file;
        int barWidth;
        size_t messages;
    } cases[] = {
        {"not XML", "this is no XML <", 212, 1},
        {"empty", "", 212, 1},
        {"a foreign document element", "<settings><default.skn button_check=\"n,y,y,y,y,y,y,y\"/></settings>", 135, 0},
        {"an order longer than its check list",
         "<o><default.skn button_order=\"Play,Prev,Next,Stop\" button_check=\"y,y\"/></o>", 40, 0},
        {"an order shorter than its check list", "<o><default.skn button_order=\"Stop\" button_check=\"y,y,y,y\"/></o>",
         21, 0},
        {"no order, only a check list", "<o><default.skn button_check=\"y\"/></o>", 79, 0},
        {"names that are no slots", "<o><default.skn button_order=\"Volume,,\xC3\xA4\" button_check=\"y,y,y\"/></o>", 2,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Messages.clear();
        writeAll(SettingsFileName, c.file);
        TTestBar bar;
        startUp(bar);
        EXPECT_EQ(bar.BarWidth, c.barWidth);
        EXPECT_EQ(Messages.size(), c.messages);
        EXPECT_EQ(readAll(SettingsFileName), c.file) << "reading never changes the file";
    }
    // The next change keeps the unreadable file before it writes a new one.
    writeAll(SettingsFileName, "this is no XML <");
    TTestBar bar;
    startUp(bar);
    item(bar, 4)->trigger();
    EXPECT_EQ(readAll(SettingsFileName + ".bad"), "this is no XML <");
    EXPECT_EQ(*ReadSkinSettings(SettingsFileName, "default.skn").Values.ButtonCheck, "y,y,y,y,y,n,y,y");
    EXPECT_FALSE(bar.btnMute->isVisibleTo(&bar));
}

TEST_F(BarForm, BrokenBarSectionsLoadAsFarAsTheyCan) {
    // Each broken package is loaded over the built-in skin. The test packages put their buttons at
    // 1, 4 and their progress bar at 3, 24, so what a load reached can be told apart.
    QByteArray base = DefaultSkinXml();
    base.replace("0, 5, 19, 23", "1, 4, 20, 22");
    base.replace("<progress position=\"2, 24, 60, 28\"", "<progress position=\"3, 24, 60, 28\"");
    base.replace("<mini_window image=\"bar.bmp\" style=\"grid\">",
                 "<mini_window image=\"bar.bmp\" style=\"grid\" edge=\"5\">");
    auto with = [&](const char* from, const char* to) { return QByteArray(base).replace(from, to); };
    auto entries = [&](const QByteArray& xml, const char* drop = nullptr, const char* garble = nullptr) {
        auto e = PackageEntries(xml);
        std::erase_if(e, [&](const TZipEntry& m) { return drop && m.Name == drop; });
        for (auto& m : e)
            if (garble && m.Name == garble) m.Data = "BM not really a bitmap";
        return ZipBytes(e);
    };
    QByteArray absurdBmp = Bmp24(QImage(2, 2, QImage::Format_RGB32));
    const qint32 huge = 0x7FFFFFFF;
    absurdBmp.replace(18, 4, reinterpret_cast<const char*>(&huge), 4);
    auto absurdEntries = PackageEntries(base);
    for (auto& m : absurdEntries)
        if (m.Name == "stop.bmp") m.Data = absurdBmp;

    const struct {
        const char* name;
        QByteArray package;
        bool fixed;      // FixedLayout after the load
        int edge;        // BarEdge after the load
        int background;  // width of the background after the load
        int newButtons;  // buttons at the package's place
        bool colours;    // the package's top colour reached
        bool progress;   // the package's progress bar reached
    } cases[] = {
        {"the whole package", entries(base), false, 5, 200, 8, true, true},
        {"no zip archive", "PK but nothing more", false, 2, 212, 0, false, false},
        {"no skin.xml", entries(base, "Skin.xml"), false, 2, 212, 0, false, false},
        {"skin.xml is no XML", entries("<skin><mini_window"), false, 2, 212, 0, false, false},
        {"edge is no number", entries(with("edge=\"5\"", "edge=\"5px\"").replace("style=\"grid\"", "style=\"fixed\"")),
         true, 2, 212, 0, false, false},
        {"no background", entries(base, "bar.bmp"), false, 5, 212, 0, false, false},
        {"the background is no BMP", entries(base, nullptr, "bar.bmp"), false, 5, 212, 0, false, false},
        {"a button strip is missing", entries(base, "next.bmp"), false, 5, 200, 3, false, false},
        {"a button strip has an absurd size", ZipBytes(absurdEntries), false, 5, 200, 4, false, false},
        {"a button without image", entries(with("<mute image=\"mute.bmp\" ", "<mute ")), false, 5, 200, 5, false,
         false},
        {"a bad colour", entries(with("#c0c0c0", "#c0c0cg")), false, 5, 200, 8, true, false},
        {"absurd positions",
         entries(with("1, 4, 20, 22", "-2147483648, 4, 2147483647, 2147483647")
                     .replace("2, 6, 40, 18", "2147483647, -2147483648, -2147483648, 2147483647")),
         false, 5, 200, 0, true, true},
        {"no progress element", entries(with("<progress", "<progressive")), false, 5, 200, 8, true, false},
        {"a fill that is no BMP", entries(base, nullptr, "fill.bmp"), false, 5, 200, 8, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Messages.clear();
        writeAll(Skins + "broken.skn", c.package);
        TTestBar bar;
        startUp(bar);
        ASSERT_EQ(bar.img->Picture().width(), 212);
        bar.LoadBarSkin(Skins + "broken.skn");
        EXPECT_EQ(bar.FixedLayout, c.fixed);
        EXPECT_EQ(bar.BarEdge, c.edge);
        EXPECT_EQ(bar.img->Picture().width(), c.background);
        int moved = 0;
        for (TImage* b :
             {bar.btnPause, bar.btnPlay, bar.btnPre, bar.btnNext, bar.btnStop, bar.btnMute, bar.btnOpen, bar.btnList})
            moved += b->SkinRect() == TRect{1, 4, 20, 22};
        if (std::string(c.name) != "absurd positions") {
            EXPECT_EQ(moved, c.newButtons);
        }
        EXPECT_EQ(bar.SpectrumTopColor == RGBColor(255, 0, 0) && bar.SpectrumBtmColor == RGBColor(0, 255, 0),
                  c.colours);
        EXPECT_EQ(bar.imgProgress->SkinRect().Left == 3, c.progress);
        // Whatever it reached, the bar still lays out and shapes.
        bar.BarLayout();
        bar.ShapeBar();
        EXPECT_TRUE(Messages.empty());
    }
}
