// The sample visualisation plug-in: a small X11 window of its own that draws the spectrum and
// the waveform the host hands it, titled with the host's caption. Plain Xlib; everything runs
// on the host's render thread (init, render, quit), on a display connection of the module's.
//
// Module 0 draws the spectrum under the waveform of both channels; module 1 only the waveform.
// Closing the window asks the host to stop (render answers non-zero).
#include "visplugin.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kWidth = 384, kHeight = 192;
constexpr int kBars = 48;  // spectrum columns, each the highest of 12 bins

struct TWindow {
    Display* display = nullptr;
    Window window = 0;
    Pixmap frame = 0;  // drawn off-screen, copied in one piece
    GC gc = nullptr;
    Atom deleteWindow = 0;
    std::string caption;
    std::chrono::steady_clock::time_point captionAt{};
    bool closed = false;     // the user closed it: the host is asked to stop
    bool destroyed = false;  // gone already (its parent went, or the user's window manager)
};

const vis_host* host() {
    static const vis_host* table = static_cast<const vis_host*>(dlsym(RTLD_DEFAULT, "OrvelloVisHost"));
    return table && table->version >= 1 ? table : nullptr;
}

std::string hostCaption() {
    const vis_host* h = host();
    if (!h || !h->caption) return "Orvello visualisation";
    char buffer[512] = {};
    const int n = h->caption(buffer, sizeof buffer);
    if (n <= 0) return "Orvello visualisation";
    return std::string(buffer, std::min<size_t>(size_t(n), sizeof buffer - 1));
}

void setTitle(TWindow& w, const std::string& title) {
    w.caption = title;
    XStoreName(w.display, w.window, title.c_str());
    XChangeProperty(w.display, w.window, XInternAtom(w.display, "_NET_WM_NAME", False),
                    XInternAtom(w.display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
}

unsigned long rgb(int r, int g, int b) { return (unsigned long)(r << 16 | g << 8 | b); }

void draw(TWindow& w, const vis_module* m, bool spectrum) {
    XSetForeground(w.display, w.gc, rgb(0x10, 0x12, 0x18));
    XFillRectangle(w.display, w.frame, w.gc, 0, 0, kWidth, kHeight);
    if (spectrum) {
        const int barWidth = kWidth / kBars;
        for (int b = 0; b < kBars; ++b) {
            int value = 0;
            for (int k = 0; k < VIS_DATA_LENGTH / kBars; ++k)
                value = std::max<int>(value, m->spectrum[0][b * (VIS_DATA_LENGTH / kBars) + k]);
            const int h = value * (kHeight - 4) / 255;
            XSetForeground(w.display, w.gc, rgb(0xe0, 0xa0 - value / 4, 0x30));
            XFillRectangle(w.display, w.frame, w.gc, b * barWidth + 1, kHeight - h, unsigned(barWidth - 2),
                           unsigned(h));
        }
    }
    const int rows = std::clamp(m->waveform_channels, 1, 2);
    // Waveform: one trace per channel, each in its half of the window.
    for (int c = 0; c < rows; ++c) {
        XSetForeground(w.display, w.gc, c == 0 ? rgb(0x50, 0xc8, 0x78) : rgb(0x50, 0x90, 0xe0));
        const int mid = kHeight / (2 * rows) * (2 * c + 1);
        XPoint points[kWidth];
        for (int x = 0; x < kWidth; ++x) {
            const auto sample = static_cast<int8_t>(m->waveform[c][x * VIS_DATA_LENGTH / kWidth]);
            points[x] = {short(x), short(mid - sample * (kHeight / (2 * rows)) / 128)};
        }
        XDrawLines(w.display, w.frame, w.gc, points, kWidth, CoordModeOrigin);
    }
    XCopyArea(w.display, w.frame, w.window, w.gc, 0, 0, kWidth, kHeight, 0, 0);
    XFlush(w.display);
}

int32_t init(vis_module* m) {
    auto* w = new TWindow;
    w->display = XOpenDisplay(nullptr);
    if (!w->display) {
        delete w;
        return 1;
    }
    const int screen = DefaultScreen(w->display);
    w->window = XCreateSimpleWindow(w->display, RootWindow(w->display, screen), 0, 0, kWidth, kHeight, 0, 0,
                                    rgb(0x10, 0x12, 0x18));
    std::string name = "vis_sample";
    XClassHint hint{name.data(), name.data()};
    XSetClassHint(w->display, w->window, &hint);
    // The host finds its plug-in's window by these two.
    if (m->parent_window) XSetTransientForHint(w->display, w->window, Window(m->parent_window));
    const long pid = long(getpid());
    XChangeProperty(w->display, w->window, XInternAtom(w->display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    w->deleteWindow = XInternAtom(w->display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(w->display, w->window, &w->deleteWindow, 1);
    XSelectInput(w->display, w->window, ExposureMask | StructureNotifyMask);
    w->frame = XCreatePixmap(w->display, w->window, kWidth, kHeight, unsigned(DefaultDepth(w->display, screen)));
    w->gc = XCreateGC(w->display, w->window, 0, nullptr);
    setTitle(*w, hostCaption());
    w->captionAt = std::chrono::steady_clock::now();
    XMapWindow(w->display, w->window);
    XFlush(w->display);
    m->user_data = w;
    return 0;
}

int32_t render(vis_module* m, bool spectrum) {
    auto* w = static_cast<TWindow*>(m->user_data);
    if (!w) return 1;
    while (XPending(w->display) > 0) {
        XEvent event;
        XNextEvent(w->display, &event);
        if (event.type == ClientMessage && Atom(event.xclient.data.l[0]) == w->deleteWindow) w->closed = true;
        if (event.type == DestroyNotify && event.xdestroywindow.window == w->window) w->closed = w->destroyed = true;
    }
    if (w->closed) return 1;
    // The title follows the host's caption (the track changes), looked at twice a second.
    const auto now = std::chrono::steady_clock::now();
    if (now - w->captionAt > std::chrono::milliseconds(500)) {
        w->captionAt = now;
        const std::string caption = hostCaption();
        if (caption != w->caption) setTitle(*w, caption);
    }
    draw(*w, m, spectrum);
    return 0;
}

void quit(vis_module* m) {
    auto* w = static_cast<TWindow*>(m->user_data);
    if (!w) return;
    XFreeGC(w->display, w->gc);
    XFreePixmap(w->display, w->frame);
    if (!w->destroyed) XDestroyWindow(w->display, w->window);
    XCloseDisplay(w->display);
    delete w;
    m->user_data = nullptr;
}

void config(vis_module*) {}

int32_t renderBoth(vis_module* m) { return render(m, true); }
int32_t renderWaveform(vis_module* m) { return render(m, false); }

vis_module g_modules[2] = {
    {"Spectrum and waveform", 0, nullptr, 0, 0, 25, 25, 1, 2, {}, {}, config, init, renderBoth, quit, nullptr},
    {"Waveform", 0, nullptr, 0, 0, 25, 25, 0, 2, {}, {}, config, init, renderWaveform, quit, nullptr},
};

vis_module* getModule(int32_t index) { return index >= 0 && index < 2 ? &g_modules[index] : nullptr; }

vis_header g_header{VIS_HEADER_VERSION, "Orvello sample visualisation", getModule};

}  // namespace

extern "C" __attribute__((visibility("default"))) vis_header* winampVisGetHeader(void) { return &g_header; }
