// The taskbar hook library.
//
// Threads: the caller's thread (HookStart, HookChangeSize, HookEnd; normally the program's UI
// thread) and the hook thread, which alone talks to the X server, on a connection of its own.
// g_lifecycle serialises the callers and is held by HookEnd while it joins the hook thread,
// which never takes it. g_lock guards g_shared, the little the callers hand to the thread. The
// callers wake the thread through a pipe; the thread sleeps in poll() on that pipe and its X
// connection, so stopping it never waits on the X server.
#include "orvellohook.h"

#include "xshellwindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct TShared {
    Window bar = 0;
    long width = 0;
    unsigned long serial = 0;  // changes with every request the bar makes
    bool stop = false;
};

std::mutex g_lifecycle;
std::thread g_thread;      // g_lifecycle
int g_wake[2] = {-1, -1};  // g_lifecycle; the thread reads g_wake[0]

std::mutex g_lock;
TShared g_shared;  // g_lock

struct TXFree {
    void operator()(void* p) const {
        if (p) XFree(p);
    }
};

std::vector<long> readCardinals(Display* display, Window window, Atom property) {
    std::vector<long> values;
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 16, False, XA_CARDINAL, &actualType, &actualFormat, &count,
                           &after, &data)
        != Success)
        return values;
    std::unique_ptr<unsigned char, TXFree> guard(data);
    if (data && actualType == XA_CARDINAL && actualFormat == 32) {
        const auto* longs = reinterpret_cast<const long*>(data);  // format 32 arrives as long
        values.assign(longs, longs + count);
    }
    return values;
}

// Everything the hook thread knows; used by that thread only.
class THookThread {
public:
    THookThread(Display* display, int wakeFd) : m_display(display), m_wakeFd(wakeFd) {}
    void run();

private:
    enum class TMode { Alone, OurTaskbar, Panel };

    void attach();
    void watch(Window window, long mask);
    void writeRequest();
    void withdrawRequest();
    void handle(const XEvent& event);
    bool panelMoved();
    void sendBarMessage();

    Display* m_display;
    int m_wakeFd;
    Window m_root = 0;
    Atom m_barMessage = 0, m_request = 0, m_layout = 0, m_manager = 0, m_traySelection = 0;

    TShared m_wanted;             // the callers' latest request, copied under g_lock
    unsigned long m_written = 0;  // serial of the request last written to our taskbar
    TMode m_mode = TMode::Alone;
    Window m_taskbar = 0;         // our taskbar, or the panel
    Window m_notify = 0;          // the panel's tray (panel mode)
    int m_panelGeometry[8] = {};  // screen rectangles of panel and tray, last seen
    bool m_sendPending = false;
};

void THookThread::watch(Window window, long mask) {
    if (window) XSelectInput(m_display, window, mask);
}

void THookThread::attach() {
    // Stop listening to what we watched before (it may be gone: errors are ignored).
    if (m_taskbar) watch(m_taskbar, NoEventMask);
    if (m_notify) watch(m_notify, NoEventMask);
    m_taskbar = m_notify = 0;
    m_mode = TMode::Alone;

    Window taskbar = xshell::FindTaskbar(m_display);
    if (!taskbar) return;
    m_taskbar = taskbar;
    if (xshell::SpeaksLayout(m_display, taskbar)) {
        m_mode = TMode::OurTaskbar;
        // Listen before asking, so the layout that answers the request is not missed.
        watch(m_taskbar, PropertyChangeMask | StructureNotifyMask);
        m_written = 0;
        writeRequest();
        return;
    }
    // Another program's taskbar window or a freedesktop panel: no room can be kept; the bar is
    // asked whenever it or its notification area moves.
    m_mode = TMode::Panel;
    Window notify = xshell::FindNotifyArea(m_display, taskbar);
    m_notify = notify != taskbar ? notify : 0;
    watch(m_taskbar, StructureNotifyMask);
    watch(m_notify, StructureNotifyMask);
    panelMoved();  // remember where it is now
}

void THookThread::writeRequest() {
    if (m_mode != TMode::OurTaskbar || m_written == m_wanted.serial) return;
    long values[3] = {static_cast<long>(m_wanted.bar), m_wanted.width, static_cast<long>(m_wanted.serial)};
    XChangeProperty(m_display, m_taskbar, m_request, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(values), 3);
    m_written = m_wanted.serial;
}

void THookThread::withdrawRequest() {
    if (m_mode != TMode::OurTaskbar) return;
    // Leave a later request of another bar in place.
    std::vector<long> request = readCardinals(m_display, m_taskbar, m_request);
    if (!request.empty() && static_cast<Window>(request[0]) == m_wanted.bar)
        XDeleteProperty(m_display, m_taskbar, m_request);
}

bool THookThread::panelMoved() {
    int now[8] = {};
    xshell::ScreenGeometry(m_display, m_taskbar, &now[0], &now[1], &now[2], &now[3]);
    if (m_notify) xshell::ScreenGeometry(m_display, m_notify, &now[4], &now[5], &now[6], &now[7]);
    bool moved = !std::equal(now, now + 8, m_panelGeometry);
    std::copy(now, now + 8, m_panelGeometry);
    return moved;
}

void THookThread::sendBarMessage() {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = m_wanted.bar;
    event.xclient.message_type = m_barMessage;
    event.xclient.format = 32;
    event.xclient.data.l[0] = ORVELLO_BAR_MESSAGE;
    XSendEvent(m_display, m_wanted.bar, False, NoEventMask, &event);
    XFlush(m_display);
}

void THookThread::handle(const XEvent& event) {
    switch (event.type) {
    case PropertyNotify:
        if (m_mode == TMode::OurTaskbar && event.xproperty.window == m_taskbar && event.xproperty.atom == m_layout
            && event.xproperty.state == PropertyNewValue) {
            // Each layout that holds room for our bar asks the bar to place itself.
            std::vector<long> layout = readCardinals(m_display, m_taskbar, m_layout);
            if (layout.size() >= 3 && static_cast<Window>(layout[2]) == m_wanted.bar) sendBarMessage();
        }
        break;
    case ConfigureNotify:
        if (m_mode == TMode::Panel && (event.xconfigure.window == m_taskbar || event.xconfigure.window == m_notify)
            && panelMoved())
            m_sendPending = true;
        break;
    case DestroyNotify:
        if (event.xdestroywindow.window == m_taskbar || event.xdestroywindow.window == m_notify) {
            // The bar looks again and finds the next taskbar, or hides until one comes (ours
            // asks it once its layout holds the room).
            attach();
            if (m_mode != TMode::OurTaskbar) m_sendPending = true;
        }
        break;
    case MapNotify:
        // A taskbar window that starts later takes over from a panel, and anything at all
        // takes over from nothing. Only the window just mapped is searched while a panel
        // serves: on a busy desktop windows come and go all the time.
        if (event.xmap.event != m_root || event.xmap.override_redirect) break;
        if ((m_mode == TMode::Panel && xshell::FindOurTaskbarIn(m_display, event.xmap.window))
            || (m_mode == TMode::Alone && xshell::FindTaskbar(m_display))) {
            attach();
            if (m_mode == TMode::Panel) m_sendPending = true;
        }
        break;
    case ClientMessage:
        // A tray manager announces itself on the root window.
        if (m_mode != TMode::OurTaskbar && event.xclient.message_type == m_manager
            && static_cast<Atom>(event.xclient.data.l[1]) == m_traySelection) {
            attach();
            if (m_mode != TMode::OurTaskbar) m_sendPending = true;
        }
        break;
    default:
        break;
    }
}

void THookThread::run() {
    m_root = DefaultRootWindow(m_display);
    m_barMessage = XInternAtom(m_display, ORVELLO_BAR_MESSAGE_ATOM, False);
    m_request = XInternAtom(m_display, ORVELLO_TASKBAR_REQUEST_ATOM, False);
    m_layout = XInternAtom(m_display, ORVELLO_TASKBAR_LAYOUT_ATOM, False);
    m_manager = XInternAtom(m_display, "MANAGER", False);
    char trayName[64];
    std::snprintf(trayName, sizeof trayName, "_NET_SYSTEM_TRAY_S%d", DefaultScreen(m_display));
    m_traySelection = XInternAtom(m_display, trayName, False);
    XSelectInput(m_display, m_root, StructureNotifyMask | SubstructureNotifyMask);

    {
        std::lock_guard lock(g_lock);
        m_wanted = g_shared;
    }
    attach();
    // Without our taskbar nothing lays out to answer: the bar is asked once now.
    if (m_mode != TMode::OurTaskbar) m_sendPending = true;

    for (;;) {
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            handle(event);
        }
        {
            std::lock_guard lock(g_lock);
            m_wanted.width = g_shared.width;
            m_wanted.serial = g_shared.serial;
            m_wanted.stop = g_shared.stop;
        }
        if (m_wanted.stop) break;
        if (m_mode == TMode::OurTaskbar) {
            writeRequest();
        } else if (m_written != m_wanted.serial) {
            // A new size with no room to keep: the bar is asked again all the same.
            m_written = m_wanted.serial;
            m_sendPending = true;
        }
        if (m_sendPending) {
            m_sendPending = false;
            sendBarMessage();
        }
        XFlush(m_display);
        // Events read while waiting for a reply sit in Xlib's queue, out of poll()'s sight.
        if (XEventsQueued(m_display, QueuedAlready) > 0) continue;

        pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;               // EINTR
        if (fds[0].revents & (POLLERR | POLLHUP)) break;  // the X server went away
        if (fds[1].revents & POLLIN) {
            char buffer[64];
            while (read(m_wakeFd, buffer, sizeof buffer) > 0) {}
        }
    }
    withdrawRequest();
    if (m_taskbar) watch(m_taskbar, NoEventMask);
    XSync(m_display, False);
}

void hookThreadMain(int wakeFd) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;  // no X server: there is no taskbar to ask
    xshell::TrapErrors(display);
    {
        THookThread hook(display, wakeFd);
        hook.run();
    }
    xshell::UntrapErrors(display);
    XCloseDisplay(display);
}

void wake() {
    if (g_wake[1] >= 0) {
        char byte = 1;
        [[maybe_unused]] ssize_t written = write(g_wake[1], &byte, 1);  // full pipe: already awake
    }
}

}  // namespace

extern "C" ORVELLO_HOOK_API int32_t HookStart(int32_t barWindow, int32_t /*unused1*/, int32_t width,
                                              int32_t /*unused32*/) {
    std::lock_guard lifecycle(g_lifecycle);
    if (g_thread.joinable() || barWindow == 0) return 0;
    if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_wake[0] = g_wake[1] = -1;
        return 0;
    }
    {
        std::lock_guard lock(g_lock);
        g_shared.bar = static_cast<Window>(static_cast<uint32_t>(barWindow));
        g_shared.width = std::max(0, width);
        g_shared.serial += 1;
        g_shared.stop = false;
    }
    try {
        g_thread = std::thread(hookThreadMain, g_wake[0]);
    } catch (...) {
        close(g_wake[0]);
        close(g_wake[1]);
        g_wake[0] = g_wake[1] = -1;
        return 0;
    }
    return 1;
}

extern "C" ORVELLO_HOOK_API int32_t HookChangeSize(int32_t width, int32_t /*unused0*/) {
    std::lock_guard lifecycle(g_lifecycle);
    if (!g_thread.joinable()) return 0;
    {
        std::lock_guard lock(g_lock);
        g_shared.width = std::max(0, width);
        g_shared.serial += 1;
    }
    wake();
    return 1;
}

extern "C" ORVELLO_HOOK_API int32_t HookEnd(void) {
    std::lock_guard lifecycle(g_lifecycle);
    if (!g_thread.joinable()) return 1;
    {
        std::lock_guard lock(g_lock);
        g_shared.stop = true;
    }
    wake();
    g_thread.join();
    close(g_wake[0]);
    close(g_wake[1]);
    g_wake[0] = g_wake[1] = -1;
    return 1;
}

extern "C" ORVELLO_HOOK_API int32_t DllClose(void) { return 1; }
