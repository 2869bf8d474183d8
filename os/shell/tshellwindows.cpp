/*
 * Thin Xlib wrappers for shell work: finding the taskbar and notify area, reading geometry,
 * reparenting, and setting window-manager states and struts. Every call shares one display
 * connection, opened on first use and guarded by one mutex that is held for the whole request
 * sequence. Most calls first flush Qt's own X queue, so a window Qt just created exists on the
 * server before it is looked up over this separate connection. Without a display every call
 * answers 0, false or an empty size, or does nothing.
 */
#include "tshellwindows.h"

#include <QGuiApplication>
#include <QThread>

// Xlib's macros (Bool, Status, None) clash with Qt's headers: Xlib comes after them.
#include "xshellwindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

// g_mutex guards g_display and every request made on it.
namespace {

std::mutex g_mutex;
Display* g_display = nullptr;
bool g_opened = false;  // tried once; without a display every later call finds nothing

// Called with g_mutex held.
Display* display() {
    if (!g_opened) {
        g_opened = true;
        g_display = XOpenDisplay(nullptr);
        // Error trapping is installed once, right after the connection opens.
        if (g_display) xshell::TrapErrors(g_display);
    }
    return g_display;
}

// Lets Qt send what it has queued (a window it just created) before we look at windows.
void syncQt() {
    // Only on the GUI thread under the xcb platform; from other threads or platforms nothing is
    // flushed.
    if (qGuiApp && QThread::currentThread() == qGuiApp->thread()
        && QGuiApplication::platformName() == QLatin1String("xcb"))
        QGuiApplication::sync();
}

// Deleter for buffers returned by XGetWindowProperty.
struct TXFree {
    void operator()(void* p) const {
        if (p) XFree(p);
    }
};

}  // namespace

unsigned long FindTaskbarWindow() {
    syncQt();
    std::lock_guard lock(g_mutex);
    Display* d = display();
    return d ? xshell::FindTaskbar(d) : 0;
}

unsigned long FindNotifyAreaWindow(unsigned long taskbar) {
    syncQt();
    std::lock_guard lock(g_mutex);
    Display* d = display();
    return d ? xshell::FindNotifyArea(d, taskbar) : 0;
}

// No Qt flush here, nor in RootWindowId or ScreenSize.
bool IsOurTaskbar(unsigned long window) {
    std::lock_guard lock(g_mutex);
    Display* d = display();
    return d && xshell::IsOurTaskbar(d, window);
}

bool GetPanelNotifyRect(unsigned long panel, QRect* rect) {
    syncQt();
    std::lock_guard lock(g_mutex);
    Display* d = display();
    int x = 0, y = 0, width = 0, height = 0;
    // A null rect or a zero panel fails before the server is asked.
    if (!d || !rect || !panel || !xshell::PanelNotifyGeometry(d, panel, &x, &y, &width, &height)) return false;
    *rect = QRect(x, y, width, height);
    return true;
}

unsigned long ParentWindowOf(unsigned long window) {
    syncQt();
    std::lock_guard lock(g_mutex);
    Display* d = display();
    return d ? xshell::ParentOf(d, window) : 0;
}

unsigned long RootWindowId() {
    std::lock_guard lock(g_mutex);
    Display* d = display();
    return d ? DefaultRootWindow(d) : 0;
}

bool GetScreenRect(unsigned long window, QRect* rect) {
    syncQt();
    std::lock_guard lock(g_mutex);
    Display* d = display();
    int x = 0, y = 0, width = 0, height = 0;
    if (!d || !rect || !xshell::ScreenGeometry(d, window, &x, &y, &width, &height)) return false;
    *rect = QRect(x, y, width, height);
    return true;
}

QSize ScreenSize() {
    std::lock_guard lock(g_mutex);
    Display* d = display();
    if (!d) return {};
    int screen = DefaultScreen(d);
    return QSize(DisplayWidth(d, screen), DisplayHeight(d, screen));
}

void SetSkipTaskbar(unsigned long window, bool skip) {
    syncQt();
    std::lock_guard lock(g_mutex);
    Display* d = display();
    if (!d || !window) return;
    Atom stateAtom = XInternAtom(d, "_NET_WM_STATE", False);
    const Atom wanted[2] = {XInternAtom(d, "_NET_WM_STATE_SKIP_TASKBAR", False),
                            XInternAtom(d, "_NET_WM_STATE_SKIP_PAGER", False)};

    // The property, for a window manager that maps the window later (and for none at all).
    std::vector<unsigned long> states;
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads up to 256 32-bit items of the current state. A property of another type or format
    // counts as empty, so the write below replaces it with only the wanted atoms.
    if (XGetWindowProperty(d, window, stateAtom, 0, 256, False, XA_ATOM, &actualType, &actualFormat, &count, &after,
                           &data)
        == Success) {
        std::unique_ptr<unsigned char, TXFree> guard(data);
        if (data && actualType == XA_ATOM && actualFormat == 32) {
            const auto* atoms = reinterpret_cast<const unsigned long*>(data);
            states.assign(atoms, atoms + count);
        }
    }
    // Skipping adds each atom that is missing; unskipping removes its first occurrence only.
    for (Atom atom : wanted) {
        auto it = std::find(states.begin(), states.end(), atom);
        if (skip && it == states.end()) states.push_back(atom);
        if (!skip && it != states.end()) states.erase(it);
    }
    // The list is written whole; an empty list leaves an empty property rather than deleting it.
    XChangeProperty(d, window, stateAtom, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.data()), static_cast<int>(states.size()));

    // A mapped window belongs to the window manager, which is asked to change the state.
    XWindowAttributes attributes;
    // An unmapped window only gets the property. A mapped one also gets a single client message to
    // the root carrying both atoms.
    if (XGetWindowAttributes(d, window, &attributes) && attributes.map_state != IsUnmapped) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = stateAtom;
        event.xclient.format = 32;
        event.xclient.data.l[0] = skip ? 1 : 0;  // _NET_WM_STATE_ADD / _REMOVE
        event.xclient.data.l[1] = static_cast<long>(wanted[0]);
        event.xclient.data.l[2] = static_cast<long>(wanted[1]);
        event.xclient.data.l[3] = 1;  // from a normal application
        XSendEvent(d, attributes.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
    // Waits until the server has handled the requests, so any errors arrive before the lock is
    // released.
    XSync(d, False);
}

bool ReparentWindow(unsigned long child, unsigned long parent, int x, int y) {
    syncQt();
    std::lock_guard lock(g_mutex);
    Display* d = display();
    // Both windows are checked to exist before the reparent is sent.
    if (!d || !child || !parent || !xshell::WindowExists(d, child) || !xshell::WindowExists(d, parent)) return false;
    XReparentWindow(d, child, parent, x, y);
    XMapRaised(d, child);
    XSync(d, False);
    // XReparentWindow returns no status, so after the sync the server is asked for the actual
    // parent.
    Window actualParent = xshell::ParentOf(d, child);
    return actualParent == parent;
}

void SetStrut(unsigned long window, char edge, int thickness, int start, int end) {
    syncQt();
    std::lock_guard lock(g_mutex);
    Display* d = display();
    if (!d || !window) return;
    const Atom partial = XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False);
    const Atom plain = XInternAtom(d, "_NET_WM_STRUT", False);
    // A thickness of 0 or less removes both strut properties.
    if (thickness <= 0) {
        XDeleteProperty(d, window, partial);
        XDeleteProperty(d, window, plain);
        XSync(d, False);
        return;
    }
    // left, right, top, bottom, then start and end of each: left_start_y, left_end_y,
    // right_start_y, right_end_y, top_start_x, top_end_x, bottom_start_x, bottom_end_x.
    long strut[12] = {};
    // Any edge other than 'l', 'r' or 't' counts as bottom. For example, edge 't' with thickness
    // 30, start 0 and end 1919 sets strut[2] = 30, strut[8] = 0 and strut[9] = 1919.
    const int side = edge == 'l' ? 0 : edge == 'r' ? 1 : edge == 't' ? 2 : 3;
    strut[side] = thickness;
    strut[4 + 2 * side] = start;
    strut[5 + 2 * side] = end;
    XChangeProperty(d, window, partial, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(strut),
                    12);
    // The plain property takes only the first four values, the four thicknesses.
    XChangeProperty(d, window, plain, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(strut),
                    4);
    XSync(d, False);
}
