#include "xshellwindows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <memory>

namespace xshell {
namespace {

// Connections whose errors we ignore. Lock-free so the handler, which Xlib calls with its own
// locks held, never waits; a handful of slots is plenty (one per thread that talks to X).
std::array<std::atomic<Display*>, 16> g_trapped{};
std::atomic<XErrorHandler> g_previous{nullptr};
std::atomic<bool> g_installed{false};

int onXError(Display* display, XErrorEvent* error) {
    for (auto& slot : g_trapped)
        if (slot.load() == display) return 0;
    XErrorHandler previous = g_previous.load();
    if (previous) return previous(display, error);
    return 0;
}

struct TXFree {
    void operator()(void* p) const { if (p) XFree(p); }
};

// The depth to which top-level windows are searched: a window manager puts a client one or
// two levels below the root (frame, then a decoration container).
constexpr int kTopLevelDepth = 3;
// Notification areas sit a few levels inside their panel at most.
constexpr int kChildDepth = 6;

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

}  // namespace

void TrapErrors(Display* display) {
    if (!g_installed.exchange(true)) g_previous.store(XSetErrorHandler(onXError));
    for (auto& slot : g_trapped) {
        Display* expected = nullptr;
        if (slot.compare_exchange_strong(expected, display)) return;
    }
    std::fprintf(stderr, "orvello: too many X connections to watch for errors\n");
}

void UntrapErrors(Display* display) {
    for (auto& slot : g_trapped) {
        Display* expected = display;
        if (slot.compare_exchange_strong(expected, nullptr)) return;
    }
}

std::string WindowClass(Display* display, Window window, bool instance) {
    XClassHint hint{};
    if (!window || !XGetClassHint(display, window, &hint)) return {};
    std::string result;
    const char* part = instance ? hint.res_name : hint.res_class;
    if (part) result = part;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return result;
}

bool WindowExists(Display* display, Window window) {
    XWindowAttributes attributes;
    return window && XGetWindowAttributes(display, window, &attributes) != 0;
}

bool IsDockWindow(Display* display, Window window) {
    Atom typeAtom = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    Atom dockAtom = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, typeAtom, 0, 64, False, XA_ATOM, &actualType,
                           &actualFormat, &count, &after, &data) != Success)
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

Window FindOurTaskbarIn(Display* display, Window topLevel) {
    if (IsOurTaskbar(display, topLevel)) return topLevel;
    return findByClass(display, topLevel, kTaskbarClass, kTopLevelDepth - 1);
}

bool IsOurTaskbar(Display* display, Window window) {
    return window && WindowClass(display, window) == kTaskbarClass;
}

Window TrayOwner(Display* display) {
    char name[64];
    std::snprintf(name, sizeof name, "_NET_SYSTEM_TRAY_S%d", DefaultScreen(display));
    return XGetSelectionOwner(display, XInternAtom(display, name, False));
}

Window DockAround(Display* display, Window window) {
    Window root = DefaultRootWindow(display);
    for (int depth = 0; window && window != root && depth < 64; ++depth) {
        if (IsDockWindow(display, window)) return window;
        window = ParentOf(display, window);
    }
    return 0;
}

Window FindTaskbar(Display* display) {
    if (Window ours = FindOurTaskbar(display)) return ours;
    if (Window owner = TrayOwner(display)) return DockAround(display, owner);
    return 0;
}

Window FindNotifyArea(Display* display, Window taskbar) {
    if (!taskbar) return 0;
    if (Window notify = findByClass(display, taskbar, kNotifyAreaClass, kChildDepth)) return notify;
    Window owner = TrayOwner(display);
    if (owner && IsDescendant(display, owner, taskbar)) return owner;
    return 0;
}

bool ScreenGeometry(Display* display, Window window, int* x, int* y, int* width, int* height) {
    XWindowAttributes attributes;
    if (!window || !XGetWindowAttributes(display, window, &attributes)) return false;
    Window child = 0;
    int screenX = 0, screenY = 0;
    if (!XTranslateCoordinates(display, window, attributes.root, 0, 0, &screenX, &screenY, &child))
        return false;
    *x = screenX;
    *y = screenY;
    *width = attributes.width;
    *height = attributes.height;
    return true;
}

}  // namespace xshell
