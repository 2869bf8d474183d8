/*
 * Asks the X server whether any viewable window stacked above a given window's top-level ancestor
 * overlaps it, over a display connection opened and closed on each call.
 */
#include "windowcovered.h"

#include <X11/Xlib.h>

#include <memory>

namespace {

struct TDisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

struct TFree {
    void operator()(Window* w) const {
        if (w) XFree(w);
    }
};

// Installed for the call so X errors, such as those of a window that vanishes while it is queried,
// are ignored instead of ending the program.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

bool rootRect(Display* d, Window w, int& left, int& top, int& right, int& bottom) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return false;
    Window child;
    int x = 0, y = 0;
    // The window's origin in root coordinates; width and height come from its attributes.
    XTranslateCoordinates(d, w, a.root, 0, 0, &x, &y, &child);
    left = x, top = y, right = x + a.width, bottom = y + a.height;
    return true;
}

}  // namespace

bool WindowCovered(unsigned long window) {
    std::unique_ptr<Display, TDisplayCloser> display(XOpenDisplay(nullptr));
    if (!display || !window) return false;
    Display* d = display.get();
    auto previousHandler = XSetErrorHandler(ignoreErrors);
    struct TRestore {
        decltype(previousHandler) h;
        ~TRestore() { XSetErrorHandler(h); }
    } restore{previousHandler};

    // The child of the root that holds the window (its frame under a window manager).
    Window top = window, root = 0, parent = 0;
    // Climbs at most 64 levels and stops at the window whose parent is the root.
    for (int depth = 0; depth < 64; ++depth) {
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, top, &root, &parent, &children, &count)) return false;
        std::unique_ptr<Window, TFree> guard(children);
        if (parent == root || parent == 0) break;
        top = parent;
    }
    int l = 0, t = 0, r = 0, b = 0;
    if (!rootRect(d, top, l, t, r, b)) return false;

    Window* children = nullptr;
    unsigned count = 0;
    Window rootReturn = 0, parentReturn = 0;
    if (!XQueryTree(d, root, &rootReturn, &parentReturn, &children, &count)) return false;
    std::unique_ptr<Window, TFree> guard(children);
    // Children come bottom to top: walk those above ours.
    unsigned k = 0;
    while (k < count && children[k] != top) ++k;
    // When the window is not among the root's children, k already equals count and no window is
    // tested.
    for (++k; k < count; ++k) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, children[k], &a) || a.map_state != IsViewable) continue;
        // An input-only window draws nothing, so it covers nothing.
        if (a.c_class == InputOnly) continue;
        int wl = 0, wt = 0, wr = 0, wb = 0;
        if (!rootRect(d, children[k], wl, wt, wr, wb)) continue;
        if (wr >= l && wl <= r && wb >= t && wt < b) return true;
    }
    return false;
}
