// Docking that holds: the real program under a private display, put through what a desktop
// does to its taskbar (relayouts, resizes, restarts under the same and a new window ID, another
// program's taskbar window, freedesktop panels coming and going, real panels under a real
// window manager). After every step the bar must be in its place, visible, and drawn.
#include <gtest/gtest.h>

#include <QDir>

#include "tprogramrun.h"
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

#include "orvellohook.h"
#include "xshellwindows.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>

using namespace apptest;
using xtest::TChild;

namespace {

constexpr int kWait = 20000;  // ms for the program to start or to follow a change
constexpr int kScreenWidth = 1280, kScreenHeight = 800;

std::vector<long> cardinals(Window w, const char* property) {
    std::vector<long> values;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(xtest::Conn(), w, XInternAtom(xtest::Conn(), property, False), 0, 16, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data)
            == Success
        && data) {
        const auto* longs = reinterpret_cast<const long*>(data);
        values.assign(longs, longs + count);
        XFree(data);
    }
    return values;
}

// Viewable windows of the program (its bar), anywhere on the screen.
int viewableBars(Window parent = ScreenRoot()) {
    Window rootReturn, up, *children = nullptr;
    unsigned count = 0;
    int found = 0;
    if (!XQueryTree(xtest::Conn(), parent, &rootReturn, &up, &children, &count)) return 0;
    for (unsigned i = 0; i < count; ++i) {
        if (WindowInstance(children[i]) == "orvello" && Viewable(children[i])
            && GeometryIn(children[i], ScreenRoot()).width() > 10)
            ++found;
        found += viewableBars(children[i]);
    }
    if (children) XFree(children);
    return found;
}

// What the screen shows at the bar's middle is the bar's own drawing, and differs from the
// colour of `holder` (the taskbar or panel) at a spot of its own.
void expectBarDrawn(Window bar, QPoint holderSpot) {
    // The bar paints once it is shown; give it a moment, then the pixels must hold.
    unsigned long onScreen = 0, own = 0, holder = 0;
    xtest::WaitFor(
        [&] {
            const QRect b = GeometryIn(bar, ScreenRoot());
            onScreen = ScreenPixel(b.x() + b.width() / 2, b.y() + b.height() / 2);
            own = WindowPixel(bar, b.width() / 2, b.height() / 2);
            holder = ScreenPixel(holderSpot.x(), holderSpot.y());
            return onScreen == own && onScreen != holder;
        },
        5000);
    EXPECT_EQ(onScreen, own) << "the bar is covered";
    EXPECT_NE(onScreen, holder) << "only the taskbar's own colour is there";
}

Window makeWindow(Window parent, QRect r, unsigned long colour, const char* cls) {
    Window w = XCreateSimpleWindow(xtest::Conn(), parent, r.x(), r.y(), unsigned(r.width()), unsigned(r.height()), 0, 0,
                                   colour);
    if (cls) {
        std::string name(cls);
        XClassHint hint{name.data(), name.data()};
        XSetClassHint(xtest::Conn(), w, &hint);
    }
    return w;
}

void setAtomProperty(Window w, const char* property, const char* value) {
    Atom atom = XInternAtom(xtest::Conn(), value, False);
    XChangeProperty(xtest::Conn(), w, XInternAtom(xtest::Conn(), property, False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&atom), 1);
}

class Docking : public ::testing::Test {
protected:
    void TearDown() override {
        m_program.reset();
        for (Window w : m_windows) XDestroyWindow(xtest::Conn(), w);
        XSync(xtest::Conn(), False);
        m_taskbarProcess.reset();
        if (HasFailure())
            SaveScreen(QDir::currentPath() + "/docking-"
                       + QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".png");
    }
    void startTaskbar(const std::vector<std::string>& args = {}) {
        TChild* child = nullptr;
        m_taskbar = xtest::StartTaskbar(&child, args);
        m_taskbarProcess.reset(child);
        ASSERT_NE(m_taskbar, 0u) << "the taskbar did not appear";
    }
    void startProgram() {
        m_program = m_run.Start();
        ASSERT_TRUE(xtest::WaitFor([&] { return viewableBars() > 0; }, kWait)) << "no bar appeared";
    }
    bool running() { return m_program && m_program->wait(0) == -1; }

    // The bar is a child of our taskbar right of (below) its notification area, the room kept
    // matches it, and it is drawn there.
    void expectInOurTaskbar(bool vertical, const std::string& step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(running()) << "the program ended";
        const Window notify = ChildOfClass(m_taskbar, "TrayNotifyWnd");
        ASSERT_NE(notify, 0u);
        Window bar = 0;
        const bool placed = xtest::WaitFor(
            [&] {
                Window parent = 0;
                bar = FindBar(m_taskbar, &parent);
                if (!bar || parent != m_taskbar) return false;
                const QRect b = GeometryIn(bar, m_taskbar), n = GeometryIn(notify, m_taskbar);
                const std::vector<long> room = cardinals(m_taskbar, ORVELLO_TASKBAR_LAYOUT_ATOM);
                const bool at = vertical ? b.x() == 0 && b.y() == n.y() + n.height() + 1
                                         : b.x() == n.x() + n.width() + 1 && b.y() == 0;
                // The room runs along the taskbar as long as the bar is wide.
                const bool roomMatches = room.size() == 7 && Window(room[2]) == bar && room[3] == b.x()
                                         && room[4] == b.y() && (vertical ? room[6] : room[5]) == b.width();
                // Within the taskbar as it is now (a step that resizes it may not be laid out yet).
                const bool fits =
                    vertical || GeometryIn(m_taskbar, ScreenRoot()).contains(GeometryIn(bar, ScreenRoot()));
                return at && roomMatches && fits;
            },
            kWait);
        ASSERT_TRUE(placed) << "the bar is not in its place in the taskbar";
        EXPECT_EQ(viewableBars(), 1);
        const QRect t = GeometryIn(m_taskbar, ScreenRoot());
        if (!vertical) EXPECT_TRUE(t.contains(GeometryIn(bar, ScreenRoot()))) << "the bar fits in the taskbar";
        expectBarDrawn(bar, t.topLeft() + QPoint(1, 1));
    }

    // The bar is a top-level of its own on the desktop's side of the panel, against the tray
    // end (`trayEnd`: x of the right end for a horizontal panel), never over the panel.
    void expectBesidePanel(Window panel, int trayEnd, const std::string& step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(running()) << "the program ended";
        Window bar = 0;
        const bool placed = xtest::WaitFor(
            [&] {
                bar = FindBar(ScreenRoot());
                const QRect b = GeometryIn(bar, ScreenRoot()), p = GeometryIn(panel, ScreenRoot());
                return bar && Viewable(panel) && b.bottom() + 1 == p.top() && b.right() + 1 == trayEnd;
            },
            kWait);
        ASSERT_TRUE(placed) << "the bar is not beside the panel's tray end";
        EXPECT_EQ(viewableBars(), 1);
        const QRect p = GeometryIn(panel, ScreenRoot());
        EXPECT_FALSE(GeometryIn(bar, ScreenRoot()).intersects(p)) << "the bar covers the panel";
        expectBarDrawn(bar, QPoint(GeometryIn(bar, ScreenRoot()).center().x(), p.center().y()));
    }

    TProgramRun m_run;
    std::unique_ptr<TChild> m_program;
    std::unique_ptr<TChild> m_taskbarProcess;
    Window m_taskbar = 0;
    std::vector<Window> m_windows;
};

TEST_F(Docking, OurTaskbarHoldsTheBarThroughRelayoutsResizesAndRestarts) {
    if (!RealAudioLibrary()) GTEST_SKIP() << "the audio library is not built";
    startTaskbar();
    startProgram();
    expectInOurTaskbar(false, "start");

    struct TStep {
        const char* name;
        std::function<void()> act;
    };
    Display* other = nullptr;  // a client holding a slot, so a restarted taskbar gets a new ID
    const TStep steps[] = {
        {"relayout, three times",
         [&] {
             for (int i = 0; i < 3; ++i) {
                 XResizeWindow(xtest::Conn(), m_taskbar, kScreenWidth, 31);
                 XSync(xtest::Conn(), False);
                 usleep(150 * 1000);
                 XResizeWindow(xtest::Conn(), m_taskbar, kScreenWidth, 30);
                 XSync(xtest::Conn(), False);
                 usleep(150 * 1000);
             }
         }},
        {"taskbar narrower",
         [&] {
             XResizeWindow(xtest::Conn(), m_taskbar, 1000, 30);
             XSync(xtest::Conn(), False);
         }},
        {"taskbar restarted",
         [&] {
             const Window before = m_taskbar;
             m_taskbarProcess.reset();
             startTaskbar();
             RecordProperty("restart_same_id", before == m_taskbar ? "yes" : "no");
         }},
        {"taskbar restarted under a new ID",
         [&] {
             const Window before = m_taskbar;
             m_taskbarProcess.reset();
             other = XOpenDisplay(nullptr);
             startTaskbar();
             EXPECT_NE(before, m_taskbar);
         }},
        {"taskbar killed and started again",
         [&] {
             m_taskbarProcess->stop(SIGKILL);
             m_taskbarProcess.reset();
             usleep(300 * 1000);
             startTaskbar();
         }},
        {"taskbar restarted a second time",
         [&] {
             m_taskbarProcess.reset();
             startTaskbar();
         }},
    };
    for (const TStep& step : steps) {
        step.act();
        expectInOurTaskbar(false, step.name);
        if (HasFatalFailure()) break;
    }
    if (other) XCloseDisplay(other);
    EXPECT_EQ(m_program->stop(SIGTERM, 15000), 0);
}

TEST_F(Docking, AVerticalTaskbarHoldsTheBarThroughRelayoutAndRestart) {
    if (!RealAudioLibrary()) GTEST_SKIP() << "the audio library is not built";
    startTaskbar({"--vertical"});
    startProgram();
    expectInOurTaskbar(true, "start");
    XResizeWindow(xtest::Conn(), m_taskbar, 60, 700);
    XSync(xtest::Conn(), False);
    expectInOurTaskbar(true, "taskbar shorter");
    m_taskbarProcess.reset();
    startTaskbar({"--vertical"});
    expectInOurTaskbar(true, "taskbar restarted");
    EXPECT_EQ(m_program->stop(SIGTERM, 15000), 0);
}

// Under a window manager the bar's window starts framed somewhere else than 0, 0; docking
// must not carry that offset along.
TEST_F(Docking, OurTaskbarUnderAWindowManagerHoldsTheBar) {
    ORVELLO_REQUIRE_TOOL("openbox");
    testsupport::TTempDir home;
    setenv("HOME", qPrintable(home.path()), 1);
    TChild windowManager({"openbox", "--sm-disable"});
    usleep(500 * 1000);
    startTaskbar();
    ASSERT_TRUE(
        xtest::WaitFor([&] { return GeometryIn(m_taskbar, ScreenRoot()).bottom() == kScreenHeight - 1; }, kWait))
        << "the window manager did not keep the taskbar at the bottom";
    startProgram();
    expectInOurTaskbar(false, "start");
    for (int i = 0; i < 2; ++i) {
        XResizeWindow(xtest::Conn(), m_taskbar, kScreenWidth, 31);
        XSync(xtest::Conn(), False);
        usleep(200 * 1000);
        XResizeWindow(xtest::Conn(), m_taskbar, kScreenWidth, 30);
        XSync(xtest::Conn(), False);
        expectInOurTaskbar(false, "relayout");
    }
    m_taskbarProcess.reset();
    startTaskbar();
    expectInOurTaskbar(false, "taskbar restarted");
    EXPECT_EQ(m_program->stop(SIGTERM, 15000), 0);
}

// Another program's "Shell_TrayWnd": no layout answers, no save-set. Its restart destroys the
// bar's window with it; the program makes a new one and docks again. When no taskbar comes
// back, the program closes in order and frees its lock for the next start.
TEST_F(Docking, AnotherProgramsTaskbarWindowHoldsTheBarAndItsEndIsSurvived) {
    if (!RealAudioLibrary()) GTEST_SKIP() << "the audio library is not built";
    const unsigned long taskbarColour = 0x3050a0;
    auto makeTaskbar = [&] {
        m_taskbar =
            makeWindow(ScreenRoot(), QRect(0, kScreenHeight - 30, kScreenWidth, 30), taskbarColour, "Shell_TrayWnd");
        Window notify = makeWindow(m_taskbar, QRect(1000, 0, 100, 30), 0x60a030, "TrayNotifyWnd");
        setAtomProperty(m_taskbar, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK");
        XMapWindow(xtest::Conn(), notify);
        XMapWindow(xtest::Conn(), m_taskbar);
        XSync(xtest::Conn(), False);
    };
    auto expectDocked = [&](const char* step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(running());
        Window bar = 0;
        ASSERT_TRUE(xtest::WaitFor(
            [&] {
                Window parent = 0;
                bar = FindBar(m_taskbar, &parent);
                return bar && parent == m_taskbar && GeometryIn(bar, m_taskbar).topLeft() == QPoint(1101, 0);
            },
            kWait))
            << "the bar is not right of the notification area";
        EXPECT_EQ(viewableBars(), 1);
        expectBarDrawn(bar, QPoint(500, kScreenHeight - 15));
    };
    makeTaskbar();
    startProgram();
    expectDocked("start");
    for (const char* step : {"taskbar window replaced", "replaced again"}) {
        XDestroyWindow(xtest::Conn(), m_taskbar);
        XSync(xtest::Conn(), False);
        usleep(500 * 1000);
        makeTaskbar();
        expectDocked(step);
        if (HasFatalFailure()) break;
    }
    XDestroyWindow(xtest::Conn(), m_taskbar);
    XSync(xtest::Conn(), False);
    const int status = m_program->wait(30000);
    ASSERT_NE(status, -1) << "the program kept running without a taskbar";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The lock went with the process: the next start is not refused.
    makeTaskbar();
    m_windows.push_back(m_taskbar);
    startProgram();
    expectDocked("started again");
    EXPECT_EQ(m_program->stop(SIGTERM, 15000), 0);
}

// A freedesktop panel as panels really are: the tray selection owned by a hidden window
// outside the panel; later a tray icon inside it. The panel restarts twice.
TEST_F(Docking, APanelWithItsTrayOwnerOutsideGetsTheBarBesideItsTrayEnd) {
    if (!RealAudioLibrary()) GTEST_SKIP() << "the audio library is not built";
    Window panel = 0;
    auto makePanel = [&](bool withIcon) {
        panel = makeWindow(ScreenRoot(), QRect(0, kScreenHeight - 30, kScreenWidth, 30), 0x405060, "Panel");
        setAtomProperty(panel, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK");
        long strut[12] = {0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, kScreenWidth - 1};
        XChangeProperty(xtest::Conn(), panel, XInternAtom(xtest::Conn(), "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL,
                        32, PropModeReplace, reinterpret_cast<unsigned char*>(strut), 12);
        Window owner = makeWindow(ScreenRoot(), QRect(-1, -1, 1, 1), 0, nullptr);  // never mapped
        XSetSelectionOwner(xtest::Conn(), XInternAtom(xtest::Conn(), "_NET_SYSTEM_TRAY_S0", False), owner, CurrentTime);
        m_windows.push_back(owner);
        if (withIcon) {
            Window icon = makeWindow(panel, QRect(900, 3, 24, 24), 0xd0d020, nullptr);
            long info[2] = {0, 1};
            XChangeProperty(xtest::Conn(), icon, XInternAtom(xtest::Conn(), "_XEMBED_INFO", False),
                            XInternAtom(xtest::Conn(), "_XEMBED_INFO", False), 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(info), 2);
            XMapWindow(xtest::Conn(), icon);
        }
        XMapWindow(xtest::Conn(), panel);
        XSync(xtest::Conn(), False);
    };
    makePanel(false);
    startProgram();
    expectBesidePanel(panel, kScreenWidth, "start: the panel's end");
    XResizeWindow(xtest::Conn(), panel, 1100, 30);
    XSync(xtest::Conn(), False);
    expectBesidePanel(panel, 1100, "panel shorter");
    for (const char* step : {"panel restarted with a tray icon", "panel restarted again"}) {
        XDestroyWindow(xtest::Conn(), panel);
        XSync(xtest::Conn(), False);
        ASSERT_TRUE(xtest::WaitFor([&] { return viewableBars() == 0; }, kWait)) << "the bar stays up without its panel";
        makePanel(true);
        expectBesidePanel(panel, 924, step);
        if (HasFatalFailure()) break;
    }
    m_windows.push_back(panel);
    EXPECT_EQ(m_program->stop(SIGTERM, 15000), 0);
}

// Real panels from the distribution under a real window manager.
class RealPanel : public Docking, public ::testing::WithParamInterface<const char*> {};

TEST_P(RealPanel, DocksAtStartFollowsARestartAndIsSeenAtTheTrayEnd) {
    if (!RealAudioLibrary()) GTEST_SKIP() << "the audio library is not built";
    ORVELLO_REQUIRE_TOOL("openbox");
    ORVELLO_REQUIRE_TOOL(GetParam());
    testsupport::TTempDir home;
    setenv("HOME", qPrintable(home.path()), 1);  // the panels' default settings, nothing of the user's
    TChild windowManager({"openbox", "--sm-disable"});
    usleep(500 * 1000);
    auto panelProcess = std::make_unique<TChild>(std::vector<std::string>{GetParam()});
    auto findPanel = [&] {
        Window found = 0;
        xtest::WaitFor([&] { return (found = xshell::FindPanel(xtest::Conn())) != 0; }, kWait);
        return found;
    };
    Window panel = findPanel();
    ASSERT_NE(panel, 0u) << GetParam() << " did not appear";
    startProgram();
    const QRect p = GeometryIn(panel, ScreenRoot());
    expectBesidePanel(panel, p.right() + 1, "start");
    SaveScreen(QDir::currentPath() + "/docking-" + GetParam() + ".png");

    panelProcess.reset();
    ASSERT_TRUE(xtest::WaitFor([&] { return viewableBars() == 0; }, kWait)) << "the bar stays up without its panel";
    panelProcess = std::make_unique<TChild>(std::vector<std::string>{GetParam()});
    panel = findPanel();
    ASSERT_NE(panel, 0u);
    expectBesidePanel(panel, GeometryIn(panel, ScreenRoot()).right() + 1, "panel restarted");
    EXPECT_EQ(m_program->stop(SIGTERM, 15000), 0);
    panelProcess.reset();
}

INSTANTIATE_TEST_SUITE_P(Panels, RealPanel, ::testing::Values("tint2", "lxpanel"));

}  // namespace
