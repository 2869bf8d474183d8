/*
 * Finds the desktop's shell windows over a Display the caller supplies, by walking the window tree
 * with XQueryTree and reading WM_CLASS, _NET_WM_WINDOW_TYPE, _XEMBED_INFO, strut and
 * tray-selection data. FindTaskbar tries a "Shell_TrayWnd" window first, then FindPanel, which
 * tries in turn the dock around the tray owner, the dock around any embedded tray icon, and the
 * longest edge dock with a strut. A process-wide error handler, installed by the first TrapErrors,
 * swallows errors on registered connections. Because of that, queries on vanished windows just
 * fail and the helpers return 0 or false.
 */
#include "xshellwindows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace xshell {
namespace {

// Connections whose errors we ignore. Lock-free so the handler, which Xlib calls with its own
// locks held, never waits; a handful of slots is plenty (one per thread that talks to X).
std::array<std::atomic<Display*>, 16> g_trapped{};
// The handler that was in place before onXError; errors on connections not in g_trapped are passed
// to it.
std::atomic<XErrorHandler> g_previous{nullptr};
// Only the first TrapErrors installs onXError, so g_previous can never become onXError itself and
// forward to itself.
std::atomic<bool> g_installed{false};

// Returning 0 drops the error, since Xlib ignores the handler's result. Without a previous
// handler, errors on untrapped connections are dropped too.
int onXError(Display* display, XErrorEvent* error) {
    for (auto& slot : g_trapped)
        if (slot.load() == display) return 0;
    XErrorHandler previous = g_previous.load();
    if (previous) return previous(display, error);
    return 0;
}

// Deleter for unique_ptr, so buffers from XQueryTree, XGetWindowProperty and XListProperties are
// freed on every return path; those calls can leave the pointer null.
struct TXFree {
    void operator()(void* p) const {
        if (p) XFree(p);
    }
};

// The depth to which top-level windows are searched: a window manager puts a client one or
// two levels below the root (frame, then a decoration container).
constexpr int kTopLevelDepth = 3;
// Notification areas sit a few levels inside their panel at most.
constexpr int kChildDepth = 6;

// Checks all direct children before descending into any, so a match one level down beats a deeper
// one under an earlier sibling. A depth of 1 checks only direct children; kTopLevelDepth 3 from
// the root reaches frame, container and client. A failed XQueryTree (window gone) gives 0.
Window findByClass(Display* display, Window parent, const char* cls, int depth) {
    if (depth <= 0) return 0;
    Window rootReturn = 0, parentReturn = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &rootReturn, &parentReturn, &children, &count)) return 0;
    std::unique_ptr<Window, TXFree> guard(children);
    for (unsigned i = 0; i < count; ++i)
        if (WindowClass(display, children[i]) == cls) return children[i];
    for (unsigned i = 0; i < count; ++i)
        if (Window found = findByClass(display, children[i], cls, depth - 1)) return found;
    return 0;
}

bool hasProperty(Display* display, Window window, const char* name) {
    // only_if_exists is True, so probing never creates the atom.
    Atom atom = XInternAtom(display, name, True);
    if (atom == 0) return false;  // never interned: no window has it
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A zero-length request returns only the type; a type of None (0) means the window lacks the
    // property.
    if (XGetWindowProperty(display, window, atom, 0, 0, False, AnyPropertyType, &type, &format, &count, &after, &data)
        != Success)
        return false;
    if (data) XFree(data);
    return type != 0;
}

// IsViewable needs the window and all its ancestors mapped; a failed query, as for a gone window,
// counts as not viewable.
bool isViewable(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// Mapped windows carrying _XEMBED_INFO below `parent`: tray icons embedded in a panel.
std::vector<Window> trayIcons(Display* display, Window parent, int depth) {
    std::vector<Window> found;
    if (depth <= 0) return found;
    Window rootReturn = 0, parentReturn = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &rootReturn, &parentReturn, &children, &count)) return found;
    std::unique_ptr<Window, TXFree> guard(children);
    for (unsigned i = 0; i < count; ++i) {
        // A hidden window's whole subtree is skipped, icons included.
        if (!isViewable(display, children[i])) continue;
        if (hasProperty(display, children[i], "_XEMBED_INFO")) {
            found.push_back(children[i]);
            // An icon's own children are not searched; depth is spent only on the windows between
            // the parent and an icon.
            continue;
        }
        std::vector<Window> inner = trayIcons(display, children[i], depth - 1);
        found.insert(found.end(), inner.begin(), inner.end());
    }
    return found;
}

// A window of this process (the player bar beside a panel is a dock window itself).
bool ownWindow(Display* display, Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads one 32-bit CARDINAL, which Xlib hands back as a long, hence the cast below. A window
    // without _NET_WM_PID is not counted as ours.
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data)
        != Success)
        return false;
    std::unique_ptr<unsigned char, TXFree> guard(data);
    return data && type == XA_CARDINAL && format == 32 && count == 1
           && *reinterpret_cast<const long*>(data) == static_cast<long>(getpid());
}

// Viewable dock windows among the top levels (or the clients in window managers' frames).
std::vector<Window> mappedDocks(Display* display) {
    std::vector<Window> docks;
    // Depth-first with an explicit stack of (window, remaining depth), starting with the root at
    // depth 3.
    std::vector<std::pair<Window, int>> pending{{DefaultRootWindow(display), kTopLevelDepth}};
    while (!pending.empty()) {
        auto [parent, depth] = pending.back();
        pending.pop_back();
        Window rootReturn = 0, parentReturn = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, parent, &rootReturn, &parentReturn, &children, &count)) continue;
        std::unique_ptr<Window, TXFree> guard(children);
        for (unsigned i = 0; i < count; ++i) {
            if (!isViewable(display, children[i])) continue;
            // A dock is never descended into. Other viewable windows are descended only while
            // depth > 1, so three levels below the root are examined.
            if (IsDockWindow(display, children[i])) {
                // Leaves out this process's docks, so the player bar is never taken for the panel.
                if (!ownWindow(display, children[i])) docks.push_back(children[i]);
            } else if (depth > 1) {
                pending.push_back({children[i], depth - 1});
            }
        }
    }
    return docks;
}

bool hasStrut(Display* display, Window window) {
    for (const char* name : {"_NET_WM_STRUT_PARTIAL", "_NET_WM_STRUT"}) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Reads the first four values, the left, right, top and bottom widths that both properties
        // start with; any positive one counts as a strut.
        if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4, False, XA_CARDINAL, &type,
                               &format, &count, &after, &data)
            != Success)
            continue;
        std::unique_ptr<unsigned char, TXFree> guard(data);
        if (!data || type != XA_CARDINAL || format != 32) continue;
        const auto* values = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count; ++i)
            if (values[i] > 0) return true;
    }
    return false;
}

// True when the rectangle touches or crosses an edge of the default screen. On 1920x1080, a panel
// at y=1040 with height 40 gives 1040+40 >= 1080.
bool alongScreenEdge(Display* display, int x, int y, int width, int height) {
    const int screen = DefaultScreen(display);
    const int screenWidth = DisplayWidth(display, screen), screenHeight = DisplayHeight(display, screen);
    return x <= 0 || y <= 0 || x + width >= screenWidth || y + height >= screenHeight;
}

}  // namespace

// Takes the first empty slot by compare-exchange, so concurrent callers never share one. With all
// 16 slots taken it only prints, and that connection's errors go to the previous handler. Each
// call takes a slot, so trapping a display twice uses two slots.
void TrapErrors(Display* display) {
    if (!g_installed.exchange(true)) g_previous.store(XSetErrorHandler(onXError));
    for (auto& slot : g_trapped) {
        Display* expected = nullptr;
        if (slot.compare_exchange_strong(expected, display)) return;
    }
    std::fprintf(stderr, "orvello: too many X connections to watch for errors\n");
}

// Clears the first slot holding display; a display not in the table is a no-op.
void UntrapErrors(Display* display) {
    for (auto& slot : g_trapped) {
        Display* expected = display;
        if (slot.compare_exchange_strong(expected, nullptr)) return;
    }
}

std::string WindowClass(Display* display, Window window, bool instance) {
    XClassHint hint{};
    // A window of 0 gives an empty string without a server request.
    if (!window || !XGetClassHint(display, window, &hint)) return {};
    std::string result;
    const char* part = instance ? hint.res_name : hint.res_class;
    if (part) result = part;
    // XGetClassHint allocates both strings, so both are freed whichever part is returned.
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return result;
}

bool WindowExists(Display* display, Window window) {
    XWindowAttributes attributes;
    return window && XGetWindowAttributes(display, window, &attributes) != 0;
}

// Dock when any of the first 64 atoms in _NET_WM_WINDOW_TYPE is the dock type; a missing or
// malformed property gives false.
bool IsDockWindow(Display* display, Window window) {
    Atom typeAtom = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    Atom dockAtom = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, typeAtom, 0, 64, False, XA_ATOM, &actualType, &actualFormat, &count, &after,
                           &data)
        != Success)
        return false;
    std::unique_ptr<unsigned char, TXFree> guard(data);
    if (actualType != XA_ATOM || actualFormat != 32 || !data) return false;
    const auto* atoms = reinterpret_cast<const unsigned long*>(data);  // format 32 is long
    for (unsigned long i = 0; i < count; ++i)
        if (atoms[i] == dockAtom) return true;
    return false;
}

Window ParentOf(Display* display, Window window) {
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!window || !XQueryTree(display, window, &rootReturn, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    return parent;  // None for the root itself
}

// Walks up one ParentOf per step and tests for ancestor before the root check, so an ancestor that
// is the root matches every window under it.
bool IsDescendant(Display* display, Window window, Window ancestor) {
    Window root = DefaultRootWindow(display);
    // Bounded: a real tree is a few levels deep; the bound guards against a window that is
    // reparented while we walk.
    for (int depth = 0; window && depth < 64; ++depth) {
        if (window == ancestor) return true;
        if (window == root) return false;
        window = ParentOf(display, window);
    }
    return false;
}

Window FindOurTaskbar(Display* display) {
    return findByClass(display, DefaultRootWindow(display), kTaskbarClass, kTopLevelDepth);
}

// One level less than FindOurTaskbar, since topLevel already sits one level below the root.
Window FindOurTaskbarIn(Display* display, Window topLevel) {
    if (IsOurTaskbar(display, topLevel)) return topLevel;
    return findByClass(display, topLevel, kTaskbarClass, kTopLevelDepth - 1);
}

bool IsOurTaskbar(Display* display, Window window) { return window && WindowClass(display, window) == kTaskbarClass; }

Window TrayOwner(Display* display) {
    char name[64];
    // The selection name carries the screen number; on screen 0 it is _NET_SYSTEM_TRAY_S0.
    std::snprintf(name, sizeof name, "_NET_SYSTEM_TRAY_S%d", DefaultScreen(display));
    return XGetSelectionOwner(display, XInternAtom(display, name, False));
}

// Tests the window itself, then each ancestor, stopping before the root; the window must therefore
// be a dock itself or have a dock ancestor.
Window DockAround(Display* display, Window window) {
    Window root = DefaultRootWindow(display);
    for (int depth = 0; window && window != root && depth < 64; ++depth) {
        if (IsDockWindow(display, window)) return window;
        window = ParentOf(display, window);
    }
    return 0;
}

// Only the presence of _ORVELLO_TASKBAR_LAYOUT is checked; its value is not read.
bool SpeaksLayout(Display* display, Window window) {
    if (!IsOurTaskbar(display, window)) return false;
    Atom layout = XInternAtom(display, "_ORVELLO_TASKBAR_LAYOUT", False);
    int count = 0;
    Atom* atoms = XListProperties(display, window, &count);
    std::unique_ptr<Atom, TXFree> guard(atoms);
    for (int i = 0; i < count; ++i)
        if (atoms[i] == layout) return true;
    return false;
}

Window FindPanel(Display* display) {
    if (Window owner = TrayOwner(display))
        if (Window dock = DockAround(display, owner)) return dock;
    // Icons sit inside the panel, which may itself sit inside window-manager frames, hence both
    // depths added.
    const std::vector<Window> icons = trayIcons(display, DefaultRootWindow(display), kChildDepth + kTopLevelDepth);
    for (Window icon : icons)
        if (Window dock = DockAround(display, icon)) return dock;
    Window best = 0;
    int bestLength = 0;
    for (Window dock : mappedDocks(display)) {
        int x = 0, y = 0, width = 0, height = 0;
        if (!hasStrut(display, dock) || !ScreenGeometry(display, dock, &x, &y, &width, &height)
            || !alongScreenEdge(display, x, y, width, height))
            continue;
        // The longest side wins and ties keep the earlier dock: a 1920x40 bar (1920) beats a
        // 48x1080 dock (1080).
        if (std::max(width, height) > bestLength) {
            best = dock;
            bestLength = std::max(width, height);
        }
    }
    return best;
}

Window FindTaskbar(Display* display) {
    if (Window ours = FindOurTaskbar(display)) return ours;
    return FindPanel(display);
}

bool PanelNotifyGeometry(Display* display, Window panel, int* x, int* y, int* width, int* height) {
    int px = 0, py = 0, pw = 0, ph = 0;
    // The panel's own geometry is read first, so a gone panel gives false even while a tray owner
    // exists.
    if (!ScreenGeometry(display, panel, &px, &py, &pw, &ph)) return false;
    Window owner = TrayOwner(display);
    // The owner must lie inside the panel and not be the panel itself; otherwise the whole panel
    // would be reported.
    if (owner && owner != panel && IsDescendant(display, owner, panel)
        && ScreenGeometry(display, owner, x, y, width, height))
        return true;
    bool any = false;
    int left = 0, top = 0, right = 0, bottom = 0;
    for (Window icon : trayIcons(display, panel, kChildDepth)) {
        int ix = 0, iy = 0, iw = 0, ih = 0;
        if (!ScreenGeometry(display, icon, &ix, &iy, &iw, &ih)) continue;
        if (!any) {
            left = ix, top = iy, right = ix + iw, bottom = iy + ih;
            any = true;
        } else {
            left = std::min(left, ix), top = std::min(top, iy);
            right = std::max(right, ix + iw), bottom = std::max(bottom, iy + ih);
        }
    }
    // With no icons, an empty strip at the far end. A panel at (0,1040) 1920x40 gives x=1920,
    // y=1040, 0x40; a square panel takes the vertical branch.
    if (any) {
        *x = left, *y = top, *width = right - left, *height = bottom - top;
    } else if (pw > ph) {
        *x = px + pw, *y = py, *width = 0, *height = ph;
    } else {
        *x = px, *y = py + ph, *width = pw, *height = 0;
    }
    return true;
}

Window FindNotifyArea(Display* display, Window taskbar) {
    if (!taskbar) return 0;
    // The class search goes first; the tray owner is accepted only inside taskbar, the taskbar
    // itself included.
    if (Window notify = findByClass(display, taskbar, kNotifyAreaClass, kChildDepth)) return notify;
    Window owner = TrayOwner(display);
    if (owner && IsDescendant(display, owner, taskbar)) return owner;
    return 0;
}

// Translates the window's (0,0) into root coordinates; width and height exclude the border. The
// outputs are left untouched on failure.
bool ScreenGeometry(Display* display, Window window, int* x, int* y, int* width, int* height) {
    XWindowAttributes attributes;
    if (!window || !XGetWindowAttributes(display, window, &attributes)) return false;
    Window child = 0;
    int screenX = 0, screenY = 0;
    if (!XTranslateCoordinates(display, window, attributes.root, 0, 0, &screenX, &screenY, &child)) return false;
    *x = screenX;
    *y = screenY;
    *width = attributes.width;
    *height = attributes.height;
    return true;
}

}  // namespace xshell
