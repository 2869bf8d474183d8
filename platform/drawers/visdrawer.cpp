// The visualisation drawer: finds the window a visualisation plug-in makes and shows it. Plug-in
// windows stay the plug-in's own top-level windows (nothing is embedded); the drawer only tells
// the driver which window is the plug-in's and brings it up.
//
// A plug-in's window is a top-level window (or a window manager's frame's client) that did not
// exist when the drawer started and is transient for the owner window or carries this process's
// _NET_WM_PID. Once found, that window stays the plug-in's until it is gone.
//
// Its own xcb connection: errors come back per request, so a window that vanishes meanwhile is
// no fault, and no process-wide error handler is touched. Called from one thread at a time (the
// plug-in driver); the lock only keeps a stray second caller safe.
#include "orvellodrawers.h"

#include <xcb/xcb.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

struct TDrawer {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t pidAtom = 0;
    xcb_window_t owner = 0;
    xcb_window_t window = 0;           // the plug-in's window, once found
    std::vector<xcb_window_t> before;  // windows that existed at the start
};

std::mutex g_lock;
TDrawer g_drawer;

std::vector<xcb_window_t> children(xcb_connection_t* c, xcb_window_t parent) {
    std::vector<xcb_window_t> out;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr);
    if (!tree) return out;
    const xcb_window_t* list = xcb_query_tree_children(tree);
    out.assign(list, list + xcb_query_tree_children_length(tree));
    free(tree);
    return out;
}

// Top-level windows and, for frames of a reparenting window manager, their children.
std::vector<xcb_window_t> topLevels(const TDrawer& d) {
    std::vector<xcb_window_t> out = children(d.connection, d.root);
    const size_t count = out.size();
    for (size_t i = 0; i < count; ++i) {
        const std::vector<xcb_window_t> inner = children(d.connection, out[i]);
        out.insert(out.end(), inner.begin(), inner.end());
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool cardinalIs(const TDrawer& d, xcb_window_t w, xcb_atom_t property, xcb_atom_t type, uint32_t value) {
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(d.connection, xcb_get_property(d.connection, 0, w, property, type, 0, 1), nullptr);
    if (!reply) return false;
    const bool match = reply->format == 32 && xcb_get_property_value_length(reply) >= 4
                       && *static_cast<const uint32_t*>(xcb_get_property_value(reply)) == value;
    free(reply);
    return match;
}

bool isPluginWindow(const TDrawer& d, xcb_window_t w) {
    if (w == d.owner || std::binary_search(d.before.begin(), d.before.end(), w)) return false;
    if (d.owner && cardinalIs(d, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, d.owner)) return true;
    return d.pidAtom && cardinalIs(d, w, d.pidAtom, XCB_ATOM_CARDINAL, uint32_t(getpid()));
}

bool exists(const TDrawer& d, xcb_window_t w) {
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(d.connection, xcb_get_window_attributes(d.connection, w), nullptr);
    if (!a) return false;
    free(a);
    return true;
}

void closeConnection(TDrawer& d) {
    if (d.connection) xcb_disconnect(d.connection);
    d = TDrawer{};
}

}  // namespace

int32_t RunVisDrawer(int32_t ownerWindow, int32_t pluginWindow) {
    std::lock_guard lock(g_lock);
    TDrawer& d = g_drawer;
    if (pluginWindow) {
        // Show the plug-in's window: mapped and above the others.
        if (!d.connection) return 0;
        const auto w = xcb_window_t(pluginWindow);
        d.window = w;
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_map_window(d.connection, w);
        xcb_configure_window(d.connection, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_flush(d.connection);
        return pluginWindow;
    }
    // A new run: note what exists now.
    closeConnection(d);
    int screenNumber = 0;
    d.connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(d.connection)) {
        closeConnection(d);
        return 0;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(d.connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) {
        closeConnection(d);
        return 0;
    }
    d.root = screens.data->root;
    d.owner = xcb_window_t(ownerWindow);
    static const char kPid[] = "_NET_WM_PID";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(d.connection, xcb_intern_atom(d.connection, 0, sizeof kPid - 1, kPid), nullptr);
    if (atom) {
        d.pidAtom = atom->atom;
        free(atom);
    }
    d.before = topLevels(d);
    return 1;
}

void QuitVisDrawer(void) {
    std::lock_guard lock(g_lock);
    closeConnection(g_drawer);
}

int32_t VisDrawerActive(void) {
    std::lock_guard lock(g_lock);
    TDrawer& d = g_drawer;
    if (!d.connection) return 0;
    if (d.window && exists(d, d.window)) return int32_t(d.window);
    d.window = 0;
    for (xcb_window_t w : topLevels(d)) {
        if (isPluginWindow(d, w)) {
            d.window = w;
            break;
        }
    }
    return int32_t(d.window);
}
