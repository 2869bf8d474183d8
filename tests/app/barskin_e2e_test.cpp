// The bar in its skins, through the real program under a private display with our taskbar: the
// docked bar is the built-in skin laid out (every pixel of it), shaped by its magenta pixels and
// as wide as BarWidth; hiding a button through its menu narrows the bar and the room kept in the
// taskbar; choosing the second skin from the Skins menu re-skins and re-shapes the bar.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include "tprogramrun.h"
#include "tsettingsfile.h"
#include "tskinpackage.h"

#include "orvellohook.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>

using namespace apptest;
using xtest::TChild;

namespace {

constexpr int kWait = 20000;  // ms for the program to start or to follow a change
const QRgb kMagenta = qRgb(255, 0, 255);

std::vector<long> roomOf(Window taskbar) {
    std::vector<long> values;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(xtest::Conn(), taskbar, XInternAtom(xtest::Conn(), ORVELLO_TASKBAR_LAYOUT_ATOM, False), 0,
                           16, False, XA_CARDINAL, &type, &format, &count, &after, &data)
            == Success
        && data) {
        const auto* longs = reinterpret_cast<const long*>(data);
        values.assign(longs, longs + count);
        XFree(data);
    }
    return values;
}

// What the screen shows in `r`.
QImage screen(QRect r) {
    QImage out(r.size(), QImage::Format_RGB32);
    XImage* shot = XGetImage(xtest::Conn(), ScreenRoot(), r.x(), r.y(), unsigned(r.width()), unsigned(r.height()),
                             AllPlanes, ZPixmap);
    if (!shot) return {};
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x) out.setPixel(x, y, XGetPixel(shot, x, y) | 0xff000000u);
    XDestroyImage(shot);
    return out;
}

// The popup menus of the program that are open now.
int openMenus() {
    Window rootReturn, parent, *children = nullptr;
    unsigned count = 0;
    int found = 0;
    if (!XQueryTree(xtest::Conn(), ScreenRoot(), &rootReturn, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (WindowInstance(children[i]) == "orvello" && XGetWindowAttributes(xtest::Conn(), children[i], &a)
            && a.map_state == IsViewable && a.override_redirect)
            ++found;
    }
    if (children) XFree(children);
    return found;
}

bool run(const std::vector<std::string>& argv) {
    TChild child(argv);
    return child.wait(10000) == 0;
}

// The bar as the skin and the layout make it: the background, each button's normal frame at its
// place, the progress thumb at the start of the progress bar.
struct TExpectedBar {
    QImage Picture;  // BarWidth wide
    QImage Background;
};

TExpectedBar expectedBar(const QString& package, const std::vector<std::pair<const char*, int>>& buttons) {
    TZipReader zip;
    zip.Open(package);
    TExpectedBar out;
    out.Background = ReadBitmap(zip, "bar.bmp").Image;
    int width = 0;
    for (const auto& [name, left] : buttons) width = std::max(width, left + 19);
    out.Picture = out.Background.copy(0, 0, width, out.Background.height());
    auto frame = [&](const char* name, int x, int y) {
        const QImage strip = ReadBitmap(zip, name).Image;
        const int w = strip.width() / 4, h = strip.height();
        DrawTransparent(out.Picture, strip, TRect{x, y, x + w, y + h}, kTransparentColor, TRect{0, 0, w, h});
    };
    for (const auto& [name, left] : buttons) frame(name, left, 5);
    frame("thumb.bmp", 2, 24);
    return out;
}

class BarSkinE2E : public ::testing::Test {
protected:
    void SetUp() override {
        if (!RealAudioLibrary()) GTEST_SKIP() << "the audio library is not built";
        ORVELLO_REQUIRE_TOOL("xdotool");
        TChild* child = nullptr;
        m_taskbar = xtest::StartTaskbar(&child);
        m_taskbarProcess.reset(child);
        ASSERT_NE(m_taskbar, 0u) << "the taskbar did not appear";
        m_skins = m_run.Folder() + "/OrvelloSkins/";
    }
    void TearDown() override {
        if (HasFailure())
            SaveScreen(QDir::currentPath() + "/barskin-"
                       + QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".png");
        m_program.reset();
        m_taskbarProcess.reset();
    }

    // Waits until the bar is docked right of the notification area, `width` wide, with the room
    // kept in the taskbar as wide as the bar.
    Window dockedBar(int width) {
        Window bar = 0;
        const Window notify = ChildOfClass(m_taskbar, "TrayNotifyWnd");
        const bool placed = xtest::WaitFor(
            [&] {
                Window parent = 0;
                bar = FindBar(m_taskbar, &parent);
                if (!bar || parent != m_taskbar) return false;
                const QRect b = GeometryIn(bar, m_taskbar), n = GeometryIn(notify, m_taskbar);
                const std::vector<long> room = roomOf(m_taskbar);
                return b.x() == n.x() + n.width() + 1 && b.y() == 0 && b.width() == width && room.size() == 7
                       && Window(room[2]) == bar && room[3] == b.x() && room[5] == width;
            },
            kWait);
        EXPECT_TRUE(placed) << "the bar is not docked " << width << " wide with as much room";
        return placed ? bar : 0;
    }

    // The bar on the screen is the expected picture, except the volume bar's rows (drawn for the
    // engine's volume); at the background's magenta pixels the taskbar shows through.
    void expectOnScreen(Window bar, const TExpectedBar& expected, const char* step) {
        SCOPED_TRACE(step);
        const QRect r = GeometryIn(bar, ScreenRoot());
        ASSERT_EQ(r.size(), expected.Picture.size());
        const QImage shown = screen(r);
        const QImage gap = screen(QRect(r.x() - 1, r.y(), 1, r.height()));  // the taskbar beside the bar
        int wrong = 0, cut = 0;
        for (int y = 0; y < r.height(); ++y) {
            for (int x = 0; x < r.width(); ++x) {
                const QRgb want =
                    expected.Background.pixel(x, y) == kMagenta ? gap.pixel(0, y) : expected.Picture.pixel(x, y);
                cut += expected.Background.pixel(x, y) == kMagenta;
                if (y >= 2 && y < 5 && x >= 2 && x < r.width() - 2) continue;  // the volume bar
                if (shown.pixel(x, y) != want && ++wrong <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << shown.pixel(x, y)
                                  << ", the skin makes it " << want;
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(cut, 0) << "the skin has magenta corners";
    }

    // Opens the bar's menu with a right click and walks it with the keyboard: `downs` steps in
    // the menu, then into the submenu and `subDowns` steps there, then chooses.
    void chooseFromMenu(Window bar, int downs, int subDowns) {
        const QRect r = GeometryIn(bar, ScreenRoot());
        ASSERT_TRUE(
            run({"xdotool", "mousemove", std::to_string(r.x() + 40), std::to_string(r.y() + 12), "click", "3"}));
        ASSERT_TRUE(xtest::WaitFor([] { return openMenus() == 1; }, kWait)) << "the menu did not open";
        std::vector<std::string> keys{"xdotool", "key", "--delay", "40"};
        for (int i = 0; i < downs; ++i) keys.push_back("Down");
        keys.push_back("Right");
        ASSERT_TRUE(run(keys));
        ASSERT_TRUE(xtest::WaitFor([] { return openMenus() == 2; }, kWait)) << "the submenu did not open";
        keys = {"xdotool", "key", "--delay", "40"};
        for (int i = 0; i < subDowns; ++i) keys.push_back("Down");
        keys.push_back("Return");
        ASSERT_TRUE(run(keys));
        ASSERT_TRUE(xtest::WaitFor([] { return openMenus() == 0; }, kWait)) << "the menu did not close";
    }

    TProgramRun m_run;
    QString m_skins;
    std::unique_ptr<TChild> m_program;
    std::unique_ptr<TChild> m_taskbarProcess;
    Window m_taskbar = 0;
};

}  // namespace

TEST_F(BarSkinE2E, TheDockedBarWearsItsSkinAndFollowsTheButtonVisibleAndSkinsMenus) {
    ASSERT_TRUE(QFile::exists(m_skins + "default.skn") && QFile::exists(m_skins + "light.skn"))
        << "the build puts both packages into the program folder";
    m_program = m_run.Start();

    // The built-in skin in its default order: the display area, then play ... list.
    const std::vector<std::pair<const char*, int>> full = {{"play.bmp", 79},  {"prev.bmp", 98},  {"next.bmp", 117},
                                                           {"stop.bmp", 136}, {"mute.bmp", 155}, {"open.bmp", 174},
                                                           {"list.bmp", 193}};
    Window bar = dockedBar(212);
    ASSERT_NE(bar, 0u);
    SaveScreen(QDir::currentPath() + "/barskin-docked.png");
    expectOnScreen(bar, expectedBar(m_skins + "default.skn", full), "started");

    // Button Visible (the ninth item) > Stop Button Visible (the fourth).
    chooseFromMenu(bar, 9, 3);
    bar = dockedBar(212 - 19);
    ASSERT_NE(bar, 0u);
    expectOnScreen(bar,
                   expectedBar(m_skins + "default.skn", {{"play.bmp", 79},
                                                         {"prev.bmp", 98},
                                                         {"next.bmp", 117},
                                                         {"mute.bmp", 136},
                                                         {"open.bmp", 155},
                                                         {"list.bmp", 174}}),
                   "Stop hidden");
    EXPECT_EQ(*ReadSkinSettings(SettingsFilePath(m_run.Folder() + "/"), "default.skn").Values.ButtonCheck,
              "y,y,y,y,n,y,y,y");

    // Skins (the eleventh item) > light.skn, wherever the folder lists it.
    QStringList listed;  // in the order of the file system, as the menu lists them
    ASSERT_EQ(ListFiles(m_skins + "*.skn", listed), 2);
    chooseFromMenu(bar, 11, int(listed.indexOf("light.skn")));
    // Its own layout: a 60-pixel display area, every button.
    bar = dockedBar(2 + 60 + 7 * 19);
    ASSERT_NE(bar, 0u);
    SaveScreen(QDir::currentPath() + "/barskin-light.png");
    expectOnScreen(bar,
                   expectedBar(m_skins + "light.skn", {{"play.bmp", 62},
                                                       {"prev.bmp", 81},
                                                       {"next.bmp", 100},
                                                       {"stop.bmp", 119},
                                                       {"mute.bmp", 138},
                                                       {"open.bmp", 157},
                                                       {"list.bmp", 176}}),
                   "light skin");
    EXPECT_EQ(m_program->stop(SIGTERM, 15000), 0);
}
