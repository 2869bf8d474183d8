#include "testsupport.h"
#include "windowcovered.h"

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>

#include <cstdlib>

// Real windows on the test display: one window, then another mapped above it.
TEST(WindowCovered, StackingOrderOfVisibleWindows) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) ORVELLO_TOOL_UNAVAILABLE("no X display");
    const Window root = DefaultRootWindow(d);
    auto make = [&](int x, int y) {
        XSetWindowAttributes a{};
        a.override_redirect = True;  // placed exactly where asked, with or without a window manager
        const Window w = XCreateWindow(d, root, x, y, 100, 80, 0, CopyFromParent, InputOutput, CopyFromParent,
                                       CWOverrideRedirect, &a);
        XMapRaised(d, w);
        XSync(d, False);
        return w;
    };
    const Window below = make(300, 300);
    EXPECT_FALSE(WindowCovered(below));
    const Window above = make(350, 330);
    EXPECT_TRUE(WindowCovered(below));
    EXPECT_FALSE(WindowCovered(above));
    XMoveWindow(d, above, 600, 300);  // beside it: no longer covering
    XSync(d, False);
    EXPECT_FALSE(WindowCovered(below));
    XUnmapWindow(d, above);
    XMoveWindow(d, above, 300, 300);  // on top but hidden
    XSync(d, False);
    EXPECT_FALSE(WindowCovered(below));
    EXPECT_FALSE(WindowCovered(0));
    XDestroyWindow(d, above);
    XDestroyWindow(d, below);
    XCloseDisplay(d);
}
