// The real playlist window on a private virtual display (started by the fixture), shown by
// playlistwindow_demo and driven with xdotool: its pixels on the screen (nine-slice frame, list
// colours, the playing row), moving by the background with snapping to the screen's edges,
// resizing by the corner handle, magenta pixels transparent and click-through, the close button.
#include <gtest/gtest.h>  // before Xlib, whose None macro clashes with it

#include "skinhelpers.h"
#include "testsupport.h"
#include "tplaylist.h"
#include "tskinpackage.h"
#include "tzipreader.h"

#include <QImage>
#include <QRect>
#include <memory>
#include <string>
#include <vector>

// Xlib after Qt: its macros clash with Qt's headers.
#include "xserverfixture.h"

#include <X11/Xutil.h>

namespace {

const char kTitle[] = "Orvello playlist";

QRgb rgb(TColor c) { return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

Window findTopLevel(const char* title) {
    Display* d = xtest::Conn();
    Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        XWindowAttributes a;
        if (XFetchName(d, children[i], &name) && name && std::string(name) == title
            && XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
            found = children[i];
        if (name) XFree(name);
    }
    if (children) XFree(children);
    return found;
}

QRect screenGeometry(Window w) {
    Display* d = xtest::Conn();
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return {};
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return QRect(x, y, a.width, a.height);
}

// What the screen shows in `area` (windows as they are stacked and shaped).
QImage grabScreen(const QRect& area) {
    Display* d = xtest::Conn();
    XImage* shot = XGetImage(d, DefaultRootWindow(d), area.x(), area.y(), unsigned(area.width()),
                             unsigned(area.height()), AllPlanes, ZPixmap);
    QImage image(area.size(), QImage::Format_RGB32);
    if (!shot) return {};
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) image.setPixel(x, y, unsigned(XGetPixel(shot, x, y)) | 0xFF000000u);
    XDestroyImage(shot);
    return image;
}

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

bool xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    xtest::TChild child(argv);
    return child.wait(10000) == 0;
}

// Presses the left button at `from`, moves through `path` and releases at its end.
bool dragPointer(QPoint from, const std::vector<QPoint>& path) {
    auto at = [](QPoint p) {
        return std::vector<std::string>{"mousemove", std::to_string(p.x()), std::to_string(p.y())};
    };
    if (!xdotool(at(from)) || !xdotool({"mousedown", "1"})) return false;
    for (const QPoint& p : path)
        if (!xdotool(at(p))) return false;
    return xdotool({"mouseup", "1"});
}

class PlaylistWindowX11 : public ::testing::Test {
protected:
    void SetUp() override {
        ORVELLO_REQUIRE_TOOL("xdotool");
        Archive.Open(QStringLiteral(ORVELLO_DEFAULT_SKN_FILE));
        Skin = ReadPlaylistSkin(Archive);
        ASSERT_TRUE(Skin.Colors && Skin.Background);
        TPlaylist p(Dir.path() + "/");
        p.NewGroup("Rock");
        for (int i = 0; i < 30; ++i) {
            TStreamInfo t;
            t.FileName = QStringLiteral("/music/rock/track %1.mp3").arg(i);
            t.Title = QStringLiteral("Title %1").arg(i);
            t.Duration = 185000 + 1000 * i;
            p.AppendItem(p.Group(1), t);
        }
        ASSERT_TRUE(p.SavePlaylist());
        // A plain grey window under the playlist window shows through its cut-out pixels.
        Under = xtest::MakeWindow(40, 40, 700, 500);
        XSelectInput(xtest::Conn(), Under, ButtonPressMask);
        XSync(xtest::Conn(), False);
    }
    void TearDown() override {
        Demo.reset();
        if (Under) XDestroyWindow(xtest::Conn(), Under);
        XSync(xtest::Conn(), False);
    }
    // Starts the window at (x, y) with group 1 shown, track 2 playing and track 4 selected.
    Window start(int x, int y) {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        Demo = std::make_unique<xtest::TChild>(
            std::vector<std::string>{PLAYLISTWINDOW_DEMO_PATH, Dir.path().toStdString(), std::to_string(x),
                                     std::to_string(y), "--group", "1", "--play", "2", "--select", "4"});
        Window w = 0;
        xtest::WaitFor([&] { return (w = findTopLevel(kTitle)) != 0; }, 20000);
        // Drawn: the top-left corner of the list area shows the list's colour.
        xtest::WaitFor(
            [&] {
                const QRect g = screenGeometry(w);
                return grabScreen(QRect(g.topLeft() + QPoint(114, 19), QSize(1, 1))).pixel(0, 0)
                       == rgb(Skin.Colors->Bkgnd2);
            },
            20000);
        return w;
    }
    bool clickReachesUnder(QPoint at) {
        Display* d = xtest::Conn();
        XEvent e;
        while (XCheckTypedWindowEvent(d, Under, ButtonPress, &e)) {}
        if (!xdotool({"mousemove", std::to_string(at.x()), std::to_string(at.y())}) || !xdotool({"click", "1"}))
            return false;
        return xtest::WaitFor([&] { return XCheckTypedWindowEvent(d, Under, ButtonPress, &e) == True; }, 1500);
    }
    void save(const QImage& image, const char* name) {
        const QByteArray folder = qgetenv("ORVELLO_SHOTS");
        if (!folder.isEmpty()) image.save(QString::fromLocal8Bit(folder) + "/" + name);
    }

    testsupport::TTempDir Dir;
    TZipReader Archive;
    TPlaylistSkin Skin;
    Window Under = 0;
    std::unique_ptr<xtest::TChild> Demo;
};

}  // namespace

TEST_F(PlaylistWindowX11, ScreenShowsTheSkinAndTheLists) {
    const Window w = start(100, 100);
    ASSERT_NE(w, 0u) << "the playlist window did not appear";
    const QRect g = screenGeometry(w);
    ASSERT_EQ(g, QRect(100, 100, 420, 199));
    const QImage shot = grabScreen(g);
    save(shot, "playlist-window.png");
    const QImage& bg = Skin.Background->Image;
    const QRgb magenta = qRgb(255, 0, 255), under = 0xFF808080u;

    // Nine slices: the corners as the skin has them (its magenta shows the window below), the
    // one-pixel column at 146 over 149 pixels.
    auto expected = [&](int sx, int sy) {
        return (bg.pixel(sx, sy) | 0xFF000000u) == magenta ? under : bg.pixel(sx, sy) | 0xFF000000u;
    };
    for (int y = 0; y < 18; ++y) {
        for (int x = 0; x < 146; ++x) ASSERT_EQ(shot.pixel(x, y), expected(x, y)) << x << "," << y;
        for (int x = 146; x < 295; ++x) ASSERT_EQ(shot.pixel(x, y), expected(146, y)) << x << "," << y;
    }
    for (int y = 0; y < 74; y += 73)
        for (int x : {0, 1, 270, 271})
            EXPECT_EQ(shot.pixel(x < 146 ? x : x + 148, y < 20 ? y : y + 125), expected(x, y));
    EXPECT_EQ(shot.pixel(0, 0), under);
    EXPECT_EQ(shot.pixel(419, 198), under);

    // The track list: even rows Color_Bkgnd2, odd rows Color_Bkgnd, the selected row
    // SelectionColor; the playing row's text in Color_Hilight, the others' in Color_Text.
    const TListColors& c = *Skin.Colors;
    const QRect list(113, 18, 420 - 3 - 9 - 113, 151);
    auto row = [&](int r) { return QRect(list.x(), list.y() + 16 * r, list.width(), 16); };
    EXPECT_EQ(shot.pixel(row(0).topLeft() + QPoint(1, 1)), rgb(c.Bkgnd2));
    EXPECT_EQ(shot.pixel(row(1).topLeft() + QPoint(1, 1)), rgb(c.Bkgnd));
    EXPECT_EQ(shot.pixel(row(4).topLeft() + QPoint(1, 1)), rgb(c.SelectionColor));
    EXPECT_GT(pixelsNear(shot, row(2), rgb(c.Hilight)), 20);
    EXPECT_EQ(pixelsNear(shot, row(3), rgb(c.Hilight)), 0);
    EXPECT_GT(pixelsNear(shot, row(3), rgb(c.Text)), 20);
    // The group list: "Rock" is playing (Color_Hilight) and selected (SelectionColor).
    EXPECT_EQ(shot.pixel(4, 18 + 16 + 1), rgb(c.SelectionColor));
    EXPECT_GT(pixelsNear(shot, QRect(3, 34, 100, 16), rgb(c.Hilight)), 5);
    // The scroll bar of the 30 tracks is shown at the right of the list area.
    EXPECT_NE(shot.pixel(412, 165), rgb(c.Bkgnd));

    // The close button hides the window.
    EXPECT_TRUE(xdotool({"mousemove", "510", "109"}) && xdotool({"click", "1"}));
    EXPECT_TRUE(xtest::WaitFor([&] { return findTopLevel(kTitle) == 0; }, 5000));
}

TEST_F(PlaylistWindowX11, MovesByTheBackgroundAndSnapsToTheScreenEdges) {
    const Window w = start(200, 200);
    ASSERT_NE(w, 0u);
    // Dragged by its title band: the window follows the pointer.
    ASSERT_TRUE(dragPointer({260, 208}, {{280, 230}, {320, 260}, {360, 290}}));
    EXPECT_TRUE(xtest::WaitFor([&] { return screenGeometry(w).topLeft() == QPoint(300, 282); }, 5000))
        << screenGeometry(w).x() << "," << screenGeometry(w).y();
    // Within 10 pixels of the left and top edges it lands on them.
    ASSERT_TRUE(dragPointer({360, 290}, {{200, 200}, {100, 100}, {67, 15}}));
    EXPECT_TRUE(xtest::WaitFor([&] { return screenGeometry(w).topLeft() == QPoint(0, 0); }, 5000))
        << screenGeometry(w).x() << "," << screenGeometry(w).y();
    // And on the right and bottom edges of the 1280 x 800 screen.
    ASSERT_TRUE(dragPointer({60, 8}, {{400, 300}, {800, 500}, {60 + 1280 - 420 - 7, 8 + 800 - 199 - 6}}));
    EXPECT_TRUE(xtest::WaitFor([&] { return screenGeometry(w).topLeft() == QPoint(860, 601); }, 5000))
        << screenGeometry(w).x() << "," << screenGeometry(w).y();
}

TEST_F(PlaylistWindowX11, ResizedWindowKeepsItsCutOutPixelsClickThrough) {
    const Window w = start(100, 100);
    ASSERT_NE(w, 0u);
    // The bottom-right handle, pulled past the corner.
    ASSERT_TRUE(dragPointer({514, 293}, {{520, 299}, {560, 330}, {600, 360}}));
    QRect g;
    ASSERT_TRUE(xtest::WaitFor(
        [&] {
            g = screenGeometry(w);
            return g.width() > 420 + 40 && g.height() > 199 + 40;
        },
        5000))
        << g.width() << "x" << g.height();
    const QPoint corner = g.bottomRight();
    ASSERT_TRUE(
        xtest::WaitFor([&] { return grabScreen(QRect(corner, QSize(1, 1))).pixel(0, 0) == 0xFF808080u; }, 5000));
    save(grabScreen(g), "playlist-window-resized.png");
    // The cut-out corner lets the click through to the window below; the body does not.
    EXPECT_TRUE(clickReachesUnder(corner));
    EXPECT_TRUE(clickReachesUnder(g.topLeft()));
    EXPECT_FALSE(clickReachesUnder(g.topLeft() + QPoint(60, 8)));
}
