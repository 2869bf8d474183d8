// Our taskbar, the hook library and the shell-window helpers on a private virtual display.
// GoogleTest and Qt before Xlib, whose macros (None, Bool, Status) clash with them.
#include <gtest/gtest.h>

#include "tshellwindows.h"

#include "orvellohook.h"
#include "xserverfixture.h"
#include "xshellwindows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <vector>

using namespace xtest;

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;
constexpr int kWait = 5000;  // ms for anything the X server and the taskbar do

// Returns the window's screen rectangle. A failed lookup fails the test and returns an empty
// QRect.
QRect rectOf(unsigned long window) {
    QRect rect;
    EXPECT_TRUE(GetScreenRect(window, &rect)) << "window 0x" << std::hex << window;
    return rect;
}

// The direct child of `parent` whose WM_CLASS class is `cls`.
Window childOfClass(Window parent, const char* cls) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    // Stops at the first match. Xlib allocates the child list, and it is freed with XFree.
    if (XQueryTree(Conn(), parent, &root, &up, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i)
            if (xshell::WindowClass(Conn(), children[i]) == cls) found = children[i];
        if (children) XFree(children);
    }
    return found;
}

// Mapped width of a child window; 0 when it has been hidden for lack of room.
int mappedWidth(Window window) {
    XWindowAttributes attributes;
    // A failed attribute query also counts as width 0.
    if (!XGetWindowAttributes(Conn(), window, &attributes) || attributes.map_state == IsUnmapped) return 0;
    return attributes.width;
}

// Reads up to 16 CARDINAL values of the taskbar's layout property and returns an empty vector when
// it is missing. Xlib hands format-32 data back as an array of long, hence the cast.
std::vector<long> layoutOf(Window taskbar) {
    std::vector<long> values;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(Conn(), taskbar, XInternAtom(Conn(), ORVELLO_TASKBAR_LAYOUT_ATOM, False), 0, 16, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data)
            == Success
        && data) {
        const auto* longs = reinterpret_cast<const long*>(data);
        values.assign(longs, longs + count);
        XFree(data);
    }
    return values;
}

// HookEnd on another thread, so a hang fails the test instead of blocking the run.
bool hookEndReturns() {
    // Returns true only if HookEnd finished within 5 seconds and returned 1.
    auto ended = std::async(std::launch::async, [] { return HookEnd(); });
    return ended.wait_for(std::chrono::seconds(5)) == std::future_status::ready && ended.get() == 1;
}

class TaskbarTest : public ::testing::Test {
protected:
    // The taskbar's window is kept in m_taskbar, and its process in m_taskbarProcess, so that
    // stopTaskbar or TearDown can end it.
    void startTaskbar(const std::vector<std::string>& args = {}) {
        TChild* child = nullptr;
        m_taskbar = StartTaskbar(&child, args);
        // Ownership is taken before the assertion, so the process is stopped even when no window
        // appeared.
        m_taskbarProcess.reset(child);
        ASSERT_NE(m_taskbar, 0u) << "the taskbar did not appear";
    }
    // Destroys the TChild, then waits until no taskbar of ours is left on the display, so the next
    // start or test begins without one.
    void stopTaskbar() {
        m_taskbarProcess.reset();
        ASSERT_TRUE(WaitFor([] { return xshell::FindOurTaskbar(Conn()) == 0; }, kWait));
    }
    void TearDown() override {
        // The hook is ended first, while the bar and the taskbar still exist. The test's windows
        // are then destroyed and queued bar messages dropped, so the next test counts only its
        // own.
        EXPECT_TRUE(hookEndReturns());
        if (m_bar) XDestroyWindow(Conn(), m_bar);
        for (Window w : m_extra) XDestroyWindow(Conn(), w);
        XSync(Conn(), False);
        CountBarMessages(0, 0);  // drop what is queued
        if (m_taskbarProcess) stopTaskbar();
    }
    // Waits until the room right of the notification area (one pixel past its far edge, where
    // the program places the bar) is `room` pixels wide and ends at the taskbar's end.
    bool roomIs(int room) {
        return WaitFor(
            [&] {
                Window notify = xshell::FindNotifyArea(Conn(), m_taskbar);
                QRect bar, area;
                return notify && GetScreenRect(m_taskbar, &bar) && GetScreenRect(notify, &area)
                       && area.right() + 1 + (room > 0 ? 1 : 0) + room == bar.right() + 1;
            },
            kWait);
    }

    Window m_taskbar = 0;
    Window m_bar = 0;
    std::vector<Window> m_extra;
    std::unique_ptr<TChild> m_taskbarProcess;
};

TEST_F(TaskbarTest, HorizontalTaskbarIsFoundAlongTheBottomWithItsClock) {
    startTaskbar();
    EXPECT_EQ(FindTaskbarWindow(), m_taskbar);
    EXPECT_TRUE(IsOurTaskbar(m_taskbar));
    EXPECT_EQ(xshell::WindowClass(Conn(), m_taskbar, true), "Shell_TrayWnd");  // instance too
    EXPECT_TRUE(xshell::IsDockWindow(Conn(), m_taskbar));
    EXPECT_EQ(ScreenSize(), QSize(kScreenWidth, kScreenHeight));

    QRect taskbar = rectOf(m_taskbar);
    EXPECT_EQ(taskbar.bottom(), kScreenHeight - 1);
    EXPECT_EQ(taskbar.width(), kScreenWidth);
    EXPECT_GT(taskbar.width(), taskbar.height());
    unsigned long notify = FindNotifyAreaWindow(m_taskbar);
    ASSERT_NE(notify, 0u);
    EXPECT_EQ(xshell::WindowClass(Conn(), notify), "TrayNotifyWnd");
    QRect area = rectOf(notify);
    EXPECT_EQ(area.right(), taskbar.right());  // no room kept without a hook
    EXPECT_EQ(area.top(), taskbar.top());      // the bar goes at y = 0 beside it
    EXPECT_GT(area.width(), 20);
    // A window of 0 gives no notification area.
    EXPECT_EQ(FindNotifyAreaWindow(0), 0u);
}

// The main path: room asked, resized, the taskbar resized, and given back.
TEST_F(TaskbarTest, HookKeepsRoomRightOfTheNotificationAreaAndAsksTheBarAfterEachLayout) {
    startTaskbar();
    // The task list shrinks when room is kept, so its width is measured before the hook starts.
    Window tasks = childOfClass(m_taskbar, "OrvelloTaskArea");
    ASSERT_NE(tasks, 0u);
    const int tasksBefore = mappedWidth(tasks);
    m_bar = MakeWindow(100, 100, 200, 24);

    // Asks for 200 pixels of room for m_bar; a return of 1 means the hook started.
    ASSERT_EQ(HookStart(static_cast<int32_t>(m_bar), 1, 200, 32), 1);
    // Exactly one message reaches the bar after HookStart.
    EXPECT_EQ(CountBarMessages(m_bar, kWait, 1), 1) << "once after HookStart";
    ASSERT_TRUE(roomIs(200));
    EXPECT_EQ(mappedWidth(tasks), tasksBefore - 200 - 1);  // the room and the pixel before it
    // The bar one pixel past the notification area's far edge ends exactly at the taskbar's end.
    QRect area = rectOf(FindNotifyAreaWindow(m_taskbar));
    EXPECT_EQ(area.right() + 2 + 200, rectOf(m_taskbar).right() + 1);
    // The layout property holds seven values. Per these checks, index 2 is the bar, index 3 the
    // room's x, and index 5 its width. The vertical test reads the room's y from index 4 and its
    // length from index 6.
    std::vector<long> layout = layoutOf(m_taskbar);
    ASSERT_EQ(layout.size(), 7u);
    EXPECT_EQ(static_cast<Window>(layout[2]), m_bar);
    // One pixel past the area's right edge, matching the gap in roomIs.
    EXPECT_EQ(layout[3], area.right() + 2);
    EXPECT_EQ(layout[5], 200);

    // Docked as the program docks it: the rest runs with the bar a child of the taskbar.
    ASSERT_TRUE(ReparentWindow(m_bar, m_taskbar, area.right() + 2, 0));

    // Shrinks the room to 150. Each size change leads to exactly one message to the bar.
    ASSERT_EQ(HookChangeSize(150, 0), 1);
    EXPECT_EQ(CountBarMessages(m_bar, kWait, 1), 1) << "once after HookChangeSize";
    EXPECT_TRUE(roomIs(150));
    ASSERT_EQ(HookChangeSize(150, 0), 1);  // the same size: asked again all the same
    EXPECT_EQ(CountBarMessages(m_bar, kWait, 1), 1);

    // The taskbar is resized from outside. It must lay itself out again, ask the bar once, and
    // still keep 150 pixels of room.
    XResizeWindow(Conn(), m_taskbar, 1000, 30);
    XSync(Conn(), False);
    EXPECT_EQ(CountBarMessages(m_bar, kWait, 1), 1) << "once after the taskbar was resized";
    EXPECT_TRUE(roomIs(150));
    EXPECT_EQ(rectOf(m_taskbar).width(), 1000);

    EXPECT_TRUE(hookEndReturns());
    EXPECT_TRUE(roomIs(0)) << "HookEnd gives the taskbar its normal layout back";
    // With the room given back, the task area differs from its first width only by what the
    // narrower taskbar lost: 1280 - 1000 = 280 pixels.
    EXPECT_EQ(mappedWidth(tasks), tasksBefore - (kScreenWidth - 1000));
    XResizeWindow(Conn(), m_taskbar, 1100, 30);
    XSync(Conn(), False);
    EXPECT_EQ(CountBarMessages(m_bar, 500), 0) << "nothing is sent after HookEnd";
}

TEST_F(TaskbarTest, DockedBarDestroyedWithoutHookEndGivesTheRoomBack) {
    startTaskbar();
    m_bar = MakeWindow(100, 100, 180, 24);
    ASSERT_EQ(HookStart(static_cast<int32_t>(m_bar), 1, 180, 32), 1);
    ASSERT_EQ(CountBarMessages(m_bar, kWait, 1), 1);
    ASSERT_TRUE(roomIs(180));
    QRect area = rectOf(FindNotifyAreaWindow(m_taskbar));
    ASSERT_TRUE(ReparentWindow(m_bar, m_taskbar, area.right() + 2, 0));
    EXPECT_EQ(rectOf(m_bar).left(), area.right() + 2);
    EXPECT_EQ(rectOf(m_bar).right(), kScreenWidth - 1);

    // The bar is destroyed while docked and without HookEnd. The taskbar must free the room and
    // clear the bar entry at layout index 2 to 0.
    XDestroyWindow(Conn(), m_bar);
    XSync(Conn(), False);
    m_bar = 0;
    EXPECT_TRUE(roomIs(0));
    EXPECT_TRUE(layoutOf(m_taskbar).size() == 7 && layoutOf(m_taskbar)[2] == 0);
}

// The taskbar going away must not take the docked bar with it; a new one keeps room again.
TEST_F(TaskbarTest, DockedBarSurvivesTheTaskbarAndMovesIntoTheNextOne) {
    startTaskbar();
    m_bar = MakeWindow(100, 100, 160, 24);
    ASSERT_EQ(HookStart(static_cast<int32_t>(m_bar), 1, 160, 32), 1);
    ASSERT_EQ(CountBarMessages(m_bar, kWait, 1), 1);
    QRect area = rectOf(FindNotifyAreaWindow(m_taskbar));
    ASSERT_TRUE(ReparentWindow(m_bar, m_taskbar, area.right() + 2, 0));

    EXPECT_EQ(m_taskbarProcess->stop(SIGKILL), SIGKILL);  // not even a clean exit
    m_taskbarProcess.reset();
    ASSERT_TRUE(WaitFor([] { return xshell::FindOurTaskbar(Conn()) == 0; }, kWait));
    EXPECT_TRUE(xshell::WindowExists(Conn(), m_bar));
    // The bar is moved back to the root window rather than being destroyed along with its parent.
    EXPECT_EQ(xshell::ParentOf(Conn(), m_bar), DefaultRootWindow(Conn()));
    EXPECT_EQ(CountBarMessages(m_bar, kWait, 1), 1) << "the bar is told, to hide and wait";

    startTaskbar();
    // The new taskbar takes up the hook's earlier room without another HookStart.
    EXPECT_EQ(CountBarMessages(m_bar, kWait, 1), 1) << "the new taskbar's layout asks the bar";
    EXPECT_TRUE(roomIs(160));
}

TEST_F(TaskbarTest, VerticalTaskbarHasItsNotificationAreaAtTheTopAndRoomBelowIt) {
    startTaskbar({"--vertical"});
    QRect taskbar = rectOf(m_taskbar);
    EXPECT_EQ(taskbar.topLeft(), QPoint(0, 0));
    EXPECT_EQ(taskbar.height(), kScreenHeight);
    EXPECT_GT(taskbar.height(), taskbar.width());
    QRect area = rectOf(FindNotifyAreaWindow(m_taskbar));
    EXPECT_EQ(area.topLeft(), QPoint(0, 0));
    EXPECT_EQ(area.width(), taskbar.width());

    Window tasks = childOfClass(m_taskbar, "OrvelloTaskArea");
    m_bar = MakeWindow(100, 100, 120, 24);
    ASSERT_EQ(HookStart(static_cast<int32_t>(m_bar), 1, 120, 32), 1);
    ASSERT_EQ(CountBarMessages(m_bar, kWait, 1), 1);
    std::vector<long> layout = layoutOf(m_taskbar);
    ASSERT_EQ(layout.size(), 7u);
    EXPECT_EQ(layout[3], 0);                  // room x: the bar goes at x = 0 ...
    EXPECT_EQ(layout[4], area.bottom() + 2);  // ... one pixel below the notification area
    EXPECT_EQ(layout[6], 120);
    // The task area starts below the bar's room: the one-pixel gap plus 120.
    EXPECT_GE(rectOf(tasks).top(), area.bottom() + 2 + 120);
}

TEST_F(TaskbarTest, RoomLargerThanTheTaskbarSqueezesTheRestButKeepsTheNotificationArea) {
    startTaskbar();
    m_bar = MakeWindow(100, 100, 50, 24);
    // A room of 5000 is more than the 1280-pixel screen. The notification area is pushed to x 0,
    // and the task area and the start button are hidden with mapped width 0.
    ASSERT_EQ(HookStart(static_cast<int32_t>(m_bar), 1, 5000, 32), 1);
    ASSERT_EQ(CountBarMessages(m_bar, kWait, 1), 1);
    Window notify = FindNotifyAreaWindow(m_taskbar);
    ASSERT_TRUE(WaitFor([&] { return rectOf(notify).left() == 0; }, kWait));
    EXPECT_EQ(mappedWidth(childOfClass(m_taskbar, "OrvelloTaskArea")), 0);
    EXPECT_EQ(mappedWidth(childOfClass(m_taskbar, "OrvelloStartButton")), 0);

    ASSERT_EQ(HookChangeSize(-40, 0), 1);  // nonsense: no room
    ASSERT_EQ(CountBarMessages(m_bar, kWait, 1), 1);
    EXPECT_TRUE(roomIs(0));
    // Once the room is gone, the start button is shown again.
    EXPECT_GT(mappedWidth(childOfClass(m_taskbar, "OrvelloStartButton")), 0);
}

TEST_F(TaskbarTest, TaskbarExitsCleanlyOnSignalsAndRefusesASecondInstanceAndBadOptions) {
    startTaskbar();
    // A second instance must exit with status 1 and an unknown option with status 2, while SIGTERM
    // and SIGINT must each give a clean exit with status 0.
    TChild second({ORVELLO_TASKBAR_PATH});
    int status = second.wait(kWait);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    TChild bad({ORVELLO_TASKBAR_PATH, "--sideways"});
    status = bad.wait(kWait);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;

    for (int signal : {SIGTERM, SIGINT}) {
        // The first pass resets the process, so the taskbar is started again for the second
        // signal.
        if (!m_taskbarProcess) startTaskbar();
        status = m_taskbarProcess->stop(signal);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "signal " << signal;
        m_taskbarProcess.reset();
        EXPECT_TRUE(WaitFor([] { return xshell::FindOurTaskbar(Conn()) == 0; }, kWait));
    }
}

// A freedesktop panel: a dock window holding the tray selection owner.
class PanelTest : public TaskbarTest {
protected:
    void makePanel() {
        // A full-width panel 24 pixels high at the top, marked as a dock through
        // _NET_WM_WINDOW_TYPE.
        m_panel = MakeWindow(0, 0, kScreenWidth, 24);
        Atom dock = XInternAtom(Conn(), "_NET_WM_WINDOW_TYPE_DOCK", False);
        XChangeProperty(Conn(), m_panel, XInternAtom(Conn(), "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&dock), 1);
        // The box sits at x 900 and the tray at x 10 inside it, so the tray's screen rectangle
        // starts at x 910.
        Window box = XCreateSimpleWindow(Conn(), m_panel, 900, 0, 300, 24, 0, 0, 0);
        m_tray = XCreateSimpleWindow(Conn(), box, 10, 0, 100, 24, 0, 0, 0);
        XMapSubwindows(Conn(), box);
        XMapSubwindows(Conn(), m_panel);
        // The tray is found as the owner of the _NET_SYSTEM_TRAY_S0 selection.
        XSetSelectionOwner(Conn(), XInternAtom(Conn(), "_NET_SYSTEM_TRAY_S0", False), m_tray, CurrentTime);
        XSync(Conn(), False);
        // Only the panel is queued for destruction, since X destroys its subwindows with it.
        m_extra.push_back(m_panel);
    }
    Window m_panel = 0, m_tray = 0;
};

TEST_F(PanelTest, PanelAndItsTrayAreFoundWhenNoTaskbarOfOursRuns) {
    makePanel();
    EXPECT_EQ(FindTaskbarWindow(), m_panel);
    EXPECT_FALSE(IsOurTaskbar(m_panel));
    EXPECT_EQ(FindNotifyAreaWindow(m_panel), m_tray);
    // 910 = 900 for the box plus 10 for the tray, as placed in makePanel.
    EXPECT_EQ(rectOf(m_tray), QRect(910, 0, 100, 24));

    // Our taskbar, once it runs, is preferred; the tray owner is no notification area of it.
    startTaskbar();
    EXPECT_EQ(FindTaskbarWindow(), m_taskbar);
    EXPECT_EQ(xshell::WindowClass(Conn(), FindNotifyAreaWindow(m_taskbar)), "TrayNotifyWnd");
}

TEST_F(PanelTest, TrayOwnerOutsideAnyDockIsNoTaskbar) {
    Window loose = MakeWindow(0, 0, 10, 10);
    m_extra.push_back(loose);
    XSetSelectionOwner(Conn(), XInternAtom(Conn(), "_NET_SYSTEM_TRAY_S0", False), loose, CurrentTime);
    XSync(Conn(), False);
    // A selection owner that is not inside a dock window does not make a taskbar.
    EXPECT_EQ(FindTaskbarWindow(), 0u);
}

TEST_F(PanelTest, HookAsksTheBarWhenThePanelOrItsTrayMoves) {
    makePanel();
    m_bar = MakeWindow(100, 100, 200, 24);
    ASSERT_EQ(HookStart(static_cast<int32_t>(m_bar), 1, 200, 32), 1);
    EXPECT_EQ(CountBarMessages(m_bar, kWait, 1), 1) << "once at start";

    // Resizing the panel and moving the tray each lead to one message. Restacking leads to none
    // within 500 ms.
    XResizeWindow(Conn(), m_panel, 1000, 24);
    XSync(Conn(), False);
    EXPECT_EQ(CountBarMessages(m_bar, kWait, 1), 1) << "the panel resized";
    XMoveWindow(Conn(), m_tray, 40, 0);
    XSync(Conn(), False);
    EXPECT_EQ(CountBarMessages(m_bar, kWait, 1), 1) << "the tray moved";
    XRaiseWindow(Conn(), m_panel);  // restacked, not moved
    XSync(Conn(), False);
    EXPECT_EQ(CountBarMessages(m_bar, 500), 0);
    ASSERT_EQ(HookChangeSize(120, 0), 1);
    EXPECT_EQ(CountBarMessages(m_bar, kWait, 1), 1) << "asked again after a new size";
}

// With neither a taskbar nor a panel, HookStart still succeeds and asks the bar once.
TEST_F(TaskbarTest, WithoutAnyTaskbarTheBarIsAskedOnceAndFindsNothing) {
    EXPECT_EQ(FindTaskbarWindow(), 0u);
    m_bar = MakeWindow(100, 100, 200, 24);
    ASSERT_EQ(HookStart(static_cast<int32_t>(m_bar), 1, 200, 32), 1);
    EXPECT_EQ(CountBarMessages(m_bar, kWait, 1), 1);

    // Only one hook at a time; the calls without one are harmless.
    EXPECT_EQ(HookStart(static_cast<int32_t>(m_bar), 1, 200, 32), 0);
    // HookEnd returns 1 even when called a second time with no hook running.
    EXPECT_TRUE(hookEndReturns());
    EXPECT_TRUE(hookEndReturns());
    EXPECT_EQ(HookChangeSize(100, 0), 0);
    // A bar window of 0 is refused.
    EXPECT_EQ(HookStart(0, 1, 200, 32), 0);
    EXPECT_EQ(DllClose(), 1);
}

TEST(Hook, WithoutAnXServerStartsAndEndsQuietly) {
    // DISPLAY is switched to a server that does not exist. The hook calls still report success,
    // and nothing reaches the bar.
    const std::string display = getenv("DISPLAY");
    setenv("DISPLAY", ":9999", 1);  // no such server
    Window bar = MakeWindow(0, 0, 10, 10);
    EXPECT_EQ(HookStart(static_cast<int32_t>(bar), 1, 100, 32), 1);
    EXPECT_EQ(HookChangeSize(50, 0), 1);
    EXPECT_TRUE(hookEndReturns());
    setenv("DISPLAY", display.c_str(), 1);
    // Counted on the test's own display after DISPLAY is restored.
    EXPECT_EQ(CountBarMessages(bar, 300), 0);
    XDestroyWindow(Conn(), bar);
}

TEST(ShellWindows, GoneWindowsAreReportedNotFatal) {
    Window gone = MakeWindow(0, 0, 10, 10);
    XDestroyWindow(Conn(), gone);
    XSync(Conn(), False);
    // This starting rectangle shows that a failed lookup leaves the output untouched.
    QRect rect(1, 2, 3, 4);
    EXPECT_FALSE(GetScreenRect(gone, &rect));
    EXPECT_EQ(rect, QRect(1, 2, 3, 4));
    EXPECT_EQ(FindNotifyAreaWindow(gone), 0u);
    EXPECT_FALSE(IsOurTaskbar(gone));
    EXPECT_FALSE(ReparentWindow(gone, DefaultRootWindow(Conn()), 0, 0));
    SetSkipTaskbar(gone, true);  // nothing to do, and no crash
}

TEST(ShellWindows, SkipTaskbarAddsAndRemovesOnlyItsOwnStates) {
    Window window = XCreateSimpleWindow(Conn(), DefaultRootWindow(Conn()), 0, 0, 10, 10, 0, 0, 0);
    Atom state = XInternAtom(Conn(), "_NET_WM_STATE", False);
    Atom above = XInternAtom(Conn(), "_NET_WM_STATE_ABOVE", False);
    Atom skipTaskbar = XInternAtom(Conn(), "_NET_WM_STATE_SKIP_TASKBAR", False);
    Atom skipPager = XInternAtom(Conn(), "_NET_WM_STATE_SKIP_PAGER", False);
    // The window starts with one state of its own, ABOVE, which must survive both calls.
    XChangeProperty(Conn(), window, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&above), 1);
    XSync(Conn(), False);
    auto states = [&] {
        std::vector<Atom> result;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(Conn(), window, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data)
                == Success
            && data) {
            // Xlib hands back format-32 atoms as an array of unsigned long.
            const auto* atoms = reinterpret_cast<const unsigned long*>(data);
            result.assign(atoms, atoms + count);
            XFree(data);
        }
        return result;
    };
    SetSkipTaskbar(window, true);
    SetSkipTaskbar(window, true);  // twice: no duplicates
    // Setting the flag appends both SKIP_TASKBAR and SKIP_PAGER after ABOVE, once each even when
    // set twice.
    EXPECT_EQ(states(), (std::vector<Atom>{above, skipTaskbar, skipPager}));
    XMapWindow(Conn(), window);  // mapped: the window manager is asked as well
    XSync(Conn(), False);
    SetSkipTaskbar(window, false);
    // Clearing the flag removes both skip states and leaves ABOVE in place.
    EXPECT_EQ(states(), (std::vector<Atom>{above}));
    XDestroyWindow(Conn(), window);
    XSync(Conn(), False);
}

}  // namespace
