// The playlist window on the offscreen platform: the built-in skin's numbers by pixels, skin
// failures and bad skins, the lists drawn from the model, scrolling, selection, the track hint,
// resizing from both corners, the splitter, 100 000 tracks and the save at destruction.
#include "playlistgeometry.h"
#include "playlisttestsupport.h"
#include "skinfixtures.h"
#include "testsupport.h"
#include "tfplaylist.h"
#include "timage.h"
#include "tlistgrid.h"
#include "tzipreader.h"

#include <QFile>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace playlisttest;

namespace {

QRgb rgb(TColor c) { return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
QRgb opaque(QRgb c) { return c | 0xFF000000u; }

// Pixels of `image` inside `area` whose colour lies within `tolerance` of `colour` on every channel.
int pixelsNear(const QImage& image, const QRect& area, QRgb colour, int tolerance = 24) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += std::abs(qRed(p) - qRed(colour)) <= tolerance && std::abs(qGreen(p) - qGreen(colour)) <= tolerance
                 && std::abs(qBlue(p) - qBlue(colour)) <= tolerance;
        }
    return n;
}

// A mouse event at `local`; a move carries `button` as the button held (NoButton: hovering).
void sendMouse(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButton which = type == QEvent::MouseMove ? Qt::NoButton : button;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(local), QPointF(target->mapToGlobal(local)), which, held, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &e);
}

// A press at `from` and moves to each global point, as a drag of a window edge sends them.
void sendGlobalDrag(QWidget* target, QPoint from, const std::vector<QPoint>& globals) {
    sendMouse(target, QEvent::MouseButtonPress, from);
    for (const QPoint& g : globals) {
        QMouseEvent e(QEvent::MouseMove, QPointF(target->mapFromGlobal(g)), QPointF(g), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(target, &e);
    }
}

bool sendWheel(QWidget* target, int notchesDown) {
    QWheelEvent e(QPointF(5, 5), QPointF(target->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, -120 * notchesDown),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    e.ignore();
    QCoreApplication::sendEvent(target, &e);
    return e.isAccepted();
}

class PlaylistWindow : public ::testing::Test {
protected:
    QString folder() const { return Dir.path() + "/"; }
    void openBuiltIn() { Archive.Open(QStringLiteral(ORVELLO_DEFAULT_SKN_FILE)); }
    void openPackage(const std::vector<skinfixtures::TZipEntry>& entries) {
        Archive.OpenData(skinfixtures::ZipBytes(entries), "pkg.skn");
    }
    // Writes a saved playlist with one group per count, tracks "/music/g<g>/track <i>.mp3".
    void writePlaylist(const std::vector<int>& counts) {
        TPlaylist p(folder());
        for (size_t g = 0; g < counts.size(); ++g) {
            p.NewGroup(QStringLiteral("Group %1").arg(g + 1));
            for (int i = 0; i < counts[g]; ++i) {
                TStreamInfo t = Track(QStringLiteral("/music/g%1/track %2.mp3").arg(g + 1).arg(i),
                                      QStringLiteral("Title %1").arg(i));
                t.Duration = 3723000;
                p.AppendItem(p.Group(int(g) + 1), t);
            }
        }
        ASSERT_TRUE(p.SavePlaylist());
    }
    void create() {
        Window = std::make_unique<TFPlayList>(folder(), Archive.IsOpen() ? &Archive : nullptr);
        Window->move(100, 100);
    }
    void showWindow() {
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    }
    // Resizes the shown window and waits (bounded) until the background follows.
    void resizeTo(QSize size) {
        Window->resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Window->img->Picture().size() == size; }, 5000));
    }
    QImage shot() { return Window->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    testsupport::TTempDir Dir;
    TMessageRecorder Messages;
    TZipReader Archive;
    std::unique_ptr<TFPlayList> Window;
};

}  // namespace

TEST_F(PlaylistWindow, BuiltInSkinNumbers) {
    openBuiltIn();
    create();
    EXPECT_TRUE(Messages.Messages.empty());
    EXPECT_EQ(Window->size(), QSize(420, 199));
    EXPECT_EQ(Window->MinWindowSize, QSize(420, 199));
    const QImage& bg = Window->SkinBackground;
    ASSERT_EQ(bg.size(), QSize(272, 74));
    const QImage& pic = Window->img->Picture();
    ASSERT_EQ(pic.size(), QSize(420, 199));

    // The corners keep their pixels; the column at x 146 covers 149 pixels, rows 20..23 125 more.
    for (int y = 0; y < 74; ++y) {
        const int wy = y < 20 ? y : y >= 24 ? y + 125 : -1;
        if (wy < 0) continue;
        for (int x = 0; x < 272; ++x) {
            if (x == 146) continue;
            const int wx = x < 146 ? x : x + 148;
            ASSERT_EQ(opaque(pic.pixel(wx, wy)), opaque(bg.pixel(x, y))) << x << "," << y;
        }
        for (int wx = 146; wx < 295; ++wx) ASSERT_EQ(opaque(pic.pixel(wx, wy)), opaque(bg.pixel(146, y))) << wx;
    }
    EXPECT_EQ(opaque(pic.pixel(295, 5)), opaque(bg.pixel(147, 5)));

    // The toolbar anchored bottom and left: its rectangle moved down to (57, 174, 270, 192), seven
    // 32 x 14 icons in buttons 4 pixels wider, Find and Edit hidden.
    const std::pair<TImage*, int> toolbar[] = {{Window->btnAdd, 57},
                                               {Window->btnDel, 89},
                                               {Window->btnList, 121},
                                               {Window->btnSort, 153},
                                               {Window->btnMode, 185}};
    for (const auto& [button, left] : toolbar) {
        EXPECT_EQ(button->geometry(), QRect(left, (174 + 192 - 14) / 2, 36, 14)) << button->Tag;
        EXPECT_EQ(button->FrameCount, 2);  // with the hot icons
        EXPECT_TRUE(button->isVisibleTo(Window.get()));
    }
    EXPECT_FALSE(Window->btnFind->isVisibleTo(Window.get()));
    EXPECT_FALSE(Window->btnEdit->isVisibleTo(Window.get()));

    // The group list from the skin's list area; its bottom follows the window.
    EXPECT_EQ(Window->ListsRect, (TRect{3, 18, 109, 199 - 30}));
    EXPECT_EQ(Window->Lists->geometry(), QRect(3, 18, 106, 151));
    EXPECT_EQ(Window->List->Color(), QColor(rgb(Window->ListColors.Bkgnd)));

    // The close button at the right end of its position, anchored top and right; the toolbar
    // follows the bottom edge only.
    EXPECT_EQ(Window->btnClose->geometry(), QRect(405, 4, 11, 11));
    showWindow();
    resizeTo(QSize(500, 250));
    EXPECT_EQ(Window->btnClose->geometry(), QRect(485, 4, 11, 11));
    EXPECT_EQ(Window->btnAdd->geometry(), QRect(57, 176 + 51, 36, 14));
    EXPECT_EQ(Window->dragrb->geometry(), QRect(487, 237, 13, 13));
    EXPECT_EQ(Window->draglt->geometry(), QRect(0, 0, 8, 8));
    // The close button hides the window.
    QTest::mouseClick(Window->btnClose, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(Window->isVisible());
}

TEST_F(PlaylistWindow, EachSkinPlacesTheWindowBesideTheTaskbar) {
    // A horizontal taskbar along the bottom of a 1280 x 800 screen, the bar at 900 .. 1140.
    std::vector<QSize> asked;
    auto place = [&](const QSize& size) {
        asked.push_back(size);
        return PlaceBesideTaskbar(TRect{0, 770, 1280, 800}, 900, 240, QSize(1280, 800), size);
    };
    openBuiltIn();
    Window = std::make_unique<TFPlayList>(folder(), &Archive, place);
    EXPECT_EQ(Window->pos(), QPoint(1140 - 420, 800 - 30 - 199));
    // Another skin: its size, placed again.
    QByteArray xml = skinfixtures::DefaultSkinXml();
    openPackage(
        skinfixtures::PackageEntries(xml.replace("position=\"0, 0, 420, 199\"", "position=\"0, 0, 500, 250\"")));
    Window->ApplyPlaylistSkin(Archive);
    EXPECT_EQ(Window->size(), QSize(500, 250));
    EXPECT_EQ(Window->MinWindowSize, QSize(500, 250));
    EXPECT_EQ(Window->pos(), QPoint(1140 - 500, 800 - 30 - 250));
    EXPECT_EQ(asked, (std::vector<QSize>{QSize(420, 199), QSize(500, 250)}));
}

TEST_F(PlaylistWindow, SkinFailuresShowTheMessagePerPart) {
    auto without = [](const char* name) {
        auto e = skinfixtures::PackageEntries();
        std::erase_if(e, [&](const skinfixtures::TZipEntry& x) { return x.Name == name; });
        return e;
    };
    // Without playlist.xml: the message once, everything else of the skin taken.
    openPackage(without("playlist.xml"));
    create();
    ASSERT_EQ(Messages.Messages.size(), 1u);
    EXPECT_EQ(Messages.Messages[0].Text, QString("this file doesn't exist or not correct skin file!\rpkg.skn"));
    EXPECT_EQ(Messages.Messages[0].Caption, "error");
    EXPECT_EQ(Window->size(), QSize(420, 199));
    EXPECT_EQ(Window->SkinBackground.size(), QSize(272, 74));
    EXPECT_EQ(Window->btnClose->geometry(), QRect(270 - 12, (2 + 16 - 12) / 2, 12, 12));
    EXPECT_EQ(Window->btnAdd->geometry().topLeft(), QPoint(57, (174 + 192 - 16) / 2));
    EXPECT_EQ(Window->Lists->geometry(), QRect(3, 18, 106, 199 - 31 - 18));  // the area 3, 18, 268, 43
    EXPECT_NE(Window->ListColors.Bkgnd2, RGBColor(0x24, 0x2c, 0x3c));        // not the package's colours
    const TListColors before = Window->ListColors;

    // Without the background the read ends: the window keeps its skin and its colours.
    Messages.Messages.clear();
    openPackage(without("pl.bmp"));
    Window->ApplyPlaylistSkin(Archive);
    EXPECT_EQ(Messages.Messages.size(), 1u);
    EXPECT_EQ(Window->ListColors.Bkgnd2, before.Bkgnd2);
    EXPECT_EQ(Window->SkinBackground.size(), QSize(272, 74));

    // A complete package afterwards: no message, its colours.
    Messages.Messages.clear();
    openPackage(skinfixtures::PackageEntries());
    Window->ApplyPlaylistSkin(Archive);
    EXPECT_TRUE(Messages.Messages.empty());
    EXPECT_EQ(Window->ListColors.Bkgnd2, RGBColor(0x24, 0x2c, 0x3c));
}

TEST_F(PlaylistWindow, BadSkinsLeaveAUsableWindow) {
    const QByteArray xml = skinfixtures::DefaultSkinXml();
    auto replaced = [&](const char* from, const char* to) {
        QByteArray x = xml;
        EXPECT_TRUE(x.contains(from)) << from;
        return skinfixtures::PackageEntries(x.replace(from, to));
    };
    auto withMember = [](const char* name, const QByteArray& data) {
        auto e = skinfixtures::PackageEntries();
        for (auto& m : e)
            if (m.Name == name) m.Data = data;
        return e;
    };
    auto solid = [](int w, int h) {
        QImage i(w, h, QImage::Format_RGB32);
        i.fill(qRgb(80, 90, 100));
        return skinfixtures::Bmp24(i);
    };
    const struct {
        const char* name;
        std::vector<skinfixtures::TZipEntry> entries;
    } cases[] = {
        {"negative window size", replaced("position=\"0, 0, 420, 199\"", "position=\"0, 0, -420, -199\"")},
        {"huge window size", replaced("position=\"0, 0, 420, 199\"", "position=\"0, 0, 100000, 90000\"")},
        {"resize_rect outside the background",
         replaced("resize_rect=\"146, 20, 147, 24\"", "resize_rect=\"500, 300, 900, 800\"")},
        {"inverted resize_rect", replaced("resize_rect=\"146, 20, 147, 24\"", "resize_rect=\"200, 60, 10, 5\"")},
        {"list area outside the window",
         replaced("<playlist position=\"3, 18, 268, 43\"/>", "<playlist position=\"-50, -900, 9000, 9000\"/>")},
        {"inverted list area",
         replaced("<playlist position=\"3, 18, 268, 43\"/>", "<playlist position=\"268, 43, 3, 18\"/>")},
        {"toolbar strip narrower than seven icons", withMember("tools.bmp", solid(5, 16))},
        {"zero-height scroll strip", withMember("sbuttons.bmp", solid(30, 1))},
        {"one-pixel thumb strip", withMember("sthumb.bmp", solid(1, 1))},
        {"missing scrollbar attributes", replaced("bar_image=\"sbar.bmp\"", "")},
    };
    writePlaylist({40});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Messages.Messages.clear();
        openPackage(c.entries);
        create();
        const QSize size = Window->size();
        EXPECT_GE(size.width(), 1);
        EXPECT_LE(size.width(), kMaxSkinWindowSide);
        EXPECT_GE(size.height(), 1);
        EXPECT_LE(size.height(), kMaxSkinWindowSide);
        showWindow();
        // Every part of the window works: lists, keys, wheel, scroll buttons, resizing, drawing.
        Window->Lists->SetRow(1);
        EXPECT_EQ(Window->List->RowCount(), 40);
        QTest::keyClick(Window->List, Qt::Key_End);
        sendWheel(Window->List, 2);
        sendMouse(Window->btnbarnext, QEvent::MouseButtonPress, QPoint(0, 0));
        sendMouse(Window->btnbarnext, QEvent::MouseButtonRelease, QPoint(0, 0));
        const QPoint corner = Window->mapToGlobal(QPoint(Window->width() - 1, Window->height() - 1));
        sendGlobalDrag(Window->dragrb, QPoint(1, 1), {corner + QPoint(40, 30), corner + QPoint(-500, -500)});
        sendMouse(Window->dragrb, QEvent::MouseButtonRelease, QPoint(1, 1));
        EXPECT_GE(Window->width(), Window->MinWindowSize.width());
        EXPECT_FALSE(shot().isNull());
        for (QWidget* part : {static_cast<QWidget*>(Window->List), static_cast<QWidget*>(Window->Lists)}) {
            EXPECT_GE(part->width(), 0);
            EXPECT_GE(part->height(), 0);
        }
        Window.reset();
    }
}

TEST_F(PlaylistWindow, ListsAreDrawnFromTheModel) {
    writePlaylist({30, 3});
    openBuiltIn();
    create();
    showWindow();
    TPlaylist& model = Window->Playlist();
    ASSERT_EQ(model.GroupCount(), 3);
    EXPECT_EQ(Window->Lists->RowCount(), 3);
    // The temporary list is empty: one empty row.
    EXPECT_EQ(Window->List->RowCount(), 1);

    Window->Lists->SetRow(1);
    EXPECT_EQ(model.ShownGroup(), model.Group(1));
    EXPECT_EQ(Window->List->RowCount(), 30);
    model.PlayItem(2);
    Window->List->SetRow(4);
    const TListColors& c = Window->ListColors;
    QImage image = shot();
    auto row = [&](int r) {
        const QRect list = Window->List->geometry();
        return QRect(list.x(), list.y() + 16 * r, list.width(), 16);
    };
    // Backgrounds: even rows Color_Bkgnd2, odd rows Color_Bkgnd, the selected row SelectionColor.
    EXPECT_EQ(image.pixel(row(0).topLeft() + QPoint(1, 1)), rgb(c.Bkgnd2));
    EXPECT_EQ(image.pixel(row(1).topLeft() + QPoint(1, 1)), rgb(c.Bkgnd));
    EXPECT_EQ(image.pixel(row(4).topLeft() + QPoint(1, 1)), rgb(c.SelectionColor));
    // The playing row's text in Color_Hilight, the others in Color_Text.
    EXPECT_GT(pixelsNear(image, row(2), rgb(c.Hilight)), 20);
    EXPECT_EQ(pixelsNear(image, row(3), rgb(c.Hilight)), 0);
    EXPECT_GT(pixelsNear(image, row(3), rgb(c.Text)), 20);
    // The duration column: right-aligned, whole ("62:03" fits the 35 pixels with its insets).
    const QFontMetrics metrics(Window->List->font());
    EXPECT_LE(metrics.horizontalAdvance("00:00"), 31);
    EXPECT_LE(metrics.horizontalAdvance("62:03"), 31);
    const QRect duration = row(3).adjusted(row(3).width() - 35, 0, 0, 0);
    EXPECT_GT(pixelsNear(image, duration.adjusted(18, 0, -2, 0), rgb(c.Text)), 5);
    // The playing group's name in Color_Hilight in the group list, only while it is not selected.
    const QRect groups = Window->Lists->geometry();
    const QRect group1(groups.x(), groups.y() + 16, groups.width(), 16);
    EXPECT_EQ(image.pixel(group1.topLeft() + QPoint(1, 1)), rgb(c.SelectionColor));
    Window->Lists->SetRow(2);
    image = shot();
    EXPECT_GT(pixelsNear(image, group1, rgb(c.Hilight)), 5);
    EXPECT_EQ(pixelsNear(image, group1.translated(0, -16), rgb(c.Hilight), 80), 0);  // the temporary list
    // Shown but not playing: only the selected row's text is in Color_Hilight.
    EXPECT_EQ(pixelsNear(image, Window->List->geometry(), rgb(c.Hilight)),
              pixelsNear(image, row(Window->List->Row()), rgb(c.Hilight)));

    // An empty group: one empty selected row.
    Window->Lists->SetRow(0);
    image = shot();
    EXPECT_EQ(Window->List->RowCount(), 1);
    EXPECT_EQ(image.pixel(row(0).topLeft() + QPoint(1, 1)), rgb(c.SelectionColor));
    EXPECT_EQ(pixelsNear(image, row(0).adjusted(2, 2, -2, -2), rgb(c.Hilight)), 0);
}

TEST_F(PlaylistWindow, ScrollButtonsThumbAndWheel) {
    writePlaylist({100, 3});
    openBuiltIn();
    create();
    showWindow();
    Window->Lists->SetRow(1);
    TListGrid* list = Window->List;
    ASSERT_TRUE(Window->btnbarnext->isVisibleTo(Window.get()));
    // The layout moved the scroll parts: their cut-out pixels show the background of their new
    // place, not of the place they were first drawn at.
    for (TImage* part : {Window->btnbarpre, Window->btnbarnext, Window->btnbarthumb}) {
        int cutOut = 0;
        for (int y = 0; y < part->FrameHeight; ++y)
            for (int x = 0; x < part->FrameWidth; ++x) {
                if (opaque(part->StateBitmap.pixel(x, y)) != qRgb(255, 0, 255)) continue;
                ++cutOut;
                ASSERT_EQ(opaque(part->Picture().pixel(x, y)),
                          opaque(Window->img->Picture().pixel(part->pos() + QPoint(x, y))))
                    << x << "," << y;
            }
        EXPECT_GT(cutOut, 0);
    }

    // A held button moves the selection at once, again after 500 ms, then every 100 ms.
    sendMouse(Window->btnbarnext, QEvent::MouseButtonPress, QPoint(3, 3));
    EXPECT_EQ(list->Row(), 1);
    EXPECT_TRUE(Window->Timer1->isActive());
    EXPECT_EQ(Window->Timer1->interval(), 500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->Row() >= 3; }, 10000));
    EXPECT_EQ(Window->Timer1->interval(), 100);
    sendMouse(Window->btnbarnext, QEvent::MouseButtonRelease, QPoint(3, 3));
    EXPECT_FALSE(Window->Timer1->isActive());
    EXPECT_EQ(Window->Timer1->interval(), 500);
    const int held = list->Row();
    // The thumb follows the selected row.
    EXPECT_EQ(Window->btnbarthumb->y(), ThumbTop(Window->btnbarpre->geometry(), Window->btnbarnext->geometry(),
                                                 Window->btnbarthumb->height(), held, 100));
    // The up button stops at row 0.
    list->SetRow(0);
    sendMouse(Window->btnbarpre, QEvent::MouseButtonPress, QPoint(3, 3));
    sendMouse(Window->btnbarpre, QEvent::MouseButtonRelease, QPoint(3, 3));
    EXPECT_EQ(list->Row(), 0);

    // The wheel moves the top row, not the selection, and is always consumed.
    list->SetRow(5);
    EXPECT_TRUE(sendWheel(list, 3));
    EXPECT_EQ(list->TopRow(), 3);
    EXPECT_EQ(list->Row(), 5);
    EXPECT_TRUE(sendWheel(list, -5));
    EXPECT_EQ(list->TopRow(), 0);

    // Dragging the thumb scrolls the list.
    TImage* thumb = Window->btnbarthumb;
    const int top = thumb->y();
    sendMouse(thumb, QEvent::MouseButtonPress, QPoint(4, 5));
    sendMouse(thumb, QEvent::MouseMove, QPoint(4, 45));
    const TThumbDrag expected =
        DragThumb(top, thumb->height(), 40, Window->btnbarpre->geometry(), Window->btnbarnext->geometry(), 100, false);
    EXPECT_EQ(thumb->y(), expected.ThumbTop);
    EXPECT_EQ(list->TopRow(), expected.TopRow);
    EXPECT_GT(list->TopRow(), 10);
    sendMouse(thumb, QEvent::MouseButtonRelease, QPoint(4, 45));
    EXPECT_FALSE(Window->Dragging);

    // A short list: no scroll bar, the wheel does nothing but is consumed, the top row is 0.
    Window->Lists->SetRow(2);
    EXPECT_FALSE(Window->btnbarnext->isVisibleTo(Window.get()));
    EXPECT_EQ(list->TopRow(), 0);
    EXPECT_EQ(list->width(), Window->width() - 3 - (109 + kSplitterWidth));
    EXPECT_TRUE(sendWheel(list, 2));
    EXPECT_EQ(list->TopRow(), 0);
}

TEST_F(PlaylistWindow, KeysAndClicksSelectRowsAndGroups) {
    writePlaylist({20, 5});
    openBuiltIn();
    create();
    showWindow();
    TPlaylist& model = Window->Playlist();
    // Keys in the group list switch the shown group.
    QTest::keyClick(Window->Lists, Qt::Key_Down);
    EXPECT_EQ(model.ShownGroup(), model.Group(1));
    EXPECT_EQ(Window->List->RowCount(), 20);
    QTest::keyClick(Window->Lists, Qt::Key_End);
    EXPECT_EQ(model.ShownGroup(), model.Group(2));
    EXPECT_EQ(Window->List->RowCount(), 5);
    QTest::keyClick(Window->Lists, Qt::Key_Home);
    EXPECT_EQ(model.ShownGroup(), model.Group(0));
    // A press of any button selects the row under the pointer.
    sendMouse(Window->Lists, QEvent::MouseButtonPress, QPoint(10, 16 + 5), Qt::RightButton);
    EXPECT_EQ(model.ShownGroup(), model.Group(1));
    sendMouse(Window->List, QEvent::MouseButtonPress, QPoint(10, 16 * 3 + 2), Qt::RightButton);
    EXPECT_EQ(Window->List->Row(), 3);
    // Pages in the track list keep the selection in view.
    QTest::keyClick(Window->List, Qt::Key_PageDown);
    EXPECT_EQ(Window->List->Row(), 3 + 9);
    EXPECT_EQ(Window->List->TopRow(), 3 + 9 - 8);
    QTest::keyClick(Window->List, Qt::Key_End);
    EXPECT_EQ(Window->List->Row(), 19);
    // A group model change reaches the grid: fewer rows pull the selection back inside.
    model.DeleteItem(19);
    EXPECT_EQ(Window->List->RowCount(), 19);
    EXPECT_EQ(Window->List->Row(), 18);
}

TEST_F(PlaylistWindow, TrackHintPerRow) {
    writePlaylist({5});
    openBuiltIn();
    create();
    showWindow();
    TListGrid* list = Window->List;
    sendMouse(list, QEvent::MouseMove, QPoint(30, 16 * 2 + 4), Qt::NoButton);
    EXPECT_EQ(Window->ListHint(), "");  // the temporary list is empty
    Window->Lists->SetRow(1);
    sendMouse(list, QEvent::MouseMove, QPoint(30, 16 * 2 + 4), Qt::NoButton);
    EXPECT_EQ(Window->ListHint(), "Title 2");
    EXPECT_EQ(Window->LastHintRow, 2);
    // Within the same row the hint text is cleared; the next row shows its own.
    sendMouse(list, QEvent::MouseMove, QPoint(60, 16 * 2 + 8), Qt::NoButton);
    EXPECT_EQ(Window->ListHint(), "");
    sendMouse(list, QEvent::MouseMove, QPoint(60, 16 * 3 + 8), Qt::NoButton);
    EXPECT_EQ(Window->ListHint(), "Title 3");
    // Below the last row there is no row and no hint.
    sendMouse(list, QEvent::MouseMove, QPoint(60, 16 * 7), Qt::NoButton);
    EXPECT_EQ(Window->ListHint(), "");
    EXPECT_EQ(Window->LastHintRow, -1);
    // The pointer gives the grid under it the focus.
    sendMouse(Window->Lists, QEvent::MouseMove, QPoint(5, 5), Qt::NoButton);
    EXPECT_EQ(Window->focusWidget(), Window->Lists);
}

TEST_F(PlaylistWindow, ResizingFromBothCornersAndTheSplitter) {
    writePlaylist({30});
    openBuiltIn();
    create();
    showWindow();
    Window->Lists->SetRow(1);
    const QRect start = Window->geometry();
    const QPoint rb = Window->mapToGlobal(QPoint(start.width() - 1, start.height() - 1));

    // Outwards while the pointer is inside: nothing; past the edge the window grows with it.
    sendGlobalDrag(Window->dragrb, QPoint(12, 12), {rb + QPoint(0, 0), rb + QPoint(30, 40)});
    sendMouse(Window->dragrb, QEvent::MouseButtonRelease, QPoint(12, 12));
    EXPECT_EQ(Window->geometry(), QRect(start.topLeft(), QSize(420 + 30, 199 + 40)));
    const QImage& pic = Window->img->Picture();
    ASSERT_EQ(pic.size(), Window->size());
    // The background follows: its bottom-right corner pixel is the skin's; the shape is cut again
    // from it (magenta corners outside, the window's middle inside).
    const QImage& bg = Window->SkinBackground;
    EXPECT_EQ(opaque(pic.pixel(449, 238)), opaque(bg.pixel(271, 73)));
    EXPECT_EQ(Window->mask(), ShapeRegion(pic));
    EXPECT_FALSE(Window->mask().contains(QPoint(449, 238)));
    EXPECT_TRUE(Window->mask().contains(QPoint(225, 120)));
    // The lists fill the new area; the handle sits in the new corner.
    EXPECT_EQ(Window->List->geometry().bottom() + 1, 239 - 30);
    EXPECT_EQ(Window->dragrb->geometry().topLeft(), QPoint(450 - 13, 239 - 13));

    // The top-left corner: outwards past the edge, the bottom-right corner stays.
    const QRect before = Window->geometry();
    const QPoint lt = Window->mapToGlobal(QPoint(0, 0));
    sendGlobalDrag(Window->draglt, QPoint(2, 2), {lt + QPoint(2, 2), lt + QPoint(-20, -10)});
    sendMouse(Window->draglt, QEvent::MouseButtonRelease, QPoint(2, 2));
    EXPECT_EQ(Window->geometry().bottomRight(), before.bottomRight());
    EXPECT_EQ(Window->size(), before.size() + QSize(22, 12));

    // Inwards far beyond: never below the skin's size.
    const QPoint lt2 = Window->mapToGlobal(QPoint(0, 0));
    sendGlobalDrag(Window->draglt, QPoint(2, 2), {lt2 + QPoint(2, 2), lt2 + QPoint(600, 600)});
    sendMouse(Window->draglt, QEvent::MouseButtonRelease, QPoint(2, 2));
    EXPECT_EQ(Window->size(), QSize(420, 199));
    EXPECT_EQ(Window->geometry().bottomRight(), before.bottomRight());

    // The splitter keeps both lists usable.
    sendMouse(Window->imgsplit, QEvent::MouseButtonPress, QPoint(1, 5));
    sendMouse(Window->imgsplit, QEvent::MouseMove, QPoint(-500, 5));
    EXPECT_EQ(Window->ListsRect.Right, 3 + kMinGroupListWidth);
    EXPECT_EQ(Window->List->x(), 3 + kMinGroupListWidth + kSplitterWidth);
    sendMouse(Window->imgsplit, QEvent::MouseMove, QPoint(1000, 5));
    EXPECT_EQ(Window->ListsRect.Right, 417 - kSplitterWidth - kDurationColumnWidth - 9 - kMinTrackNameWidth);
    EXPECT_GE(Window->List->width(), kDurationColumnWidth + kMinTrackNameWidth);
    sendMouse(Window->imgsplit, QEvent::MouseButtonRelease, QPoint(1000, 5));
    EXPECT_FALSE(Window->Dragging);
}

TEST_F(PlaylistWindow, HundredThousandTracksOpen) {
    writePlaylist({100000});
    openBuiltIn();
    create();
    showWindow();
    EXPECT_TRUE(Messages.Messages.empty());
    Window->Lists->SetRow(1);
    EXPECT_EQ(Window->List->RowCount(), 100000);
    Window->List->SetRow(99999);
    EXPECT_EQ(Window->List->TopRow(), 99999 - 8);
    const QRect track = Window->imgbar->geometry();
    EXPECT_GE(Window->btnbarthumb->y(), track.top());
    EXPECT_LE(Window->btnbarthumb->geometry().bottom(), track.bottom());
    EXPECT_FALSE(shot().isNull());
}

TEST_F(PlaylistWindow, SavesAtDestructionOnlyWhenModified) {
    create();
    // Without a skin the window still has its handles in the corners of its design size.
    EXPECT_EQ(Window->dragrb->geometry(), QRect(420 - 13, 199 - 13, 13, 13));
    Window.reset();
    EXPECT_FALSE(QFile::exists(folder() + "playlist.xml"));
    create();
    Window->Playlist().NewGroup("Kept");
    Window.reset();
    ASSERT_TRUE(QFile::exists(folder() + "playlist.xml"));
    create();
    EXPECT_EQ(Window->Playlist().GroupName(1), "Kept");
    EXPECT_EQ(Window->Lists->RowCount(), 2);
}
