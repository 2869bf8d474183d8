// A visualisation plug-in for the engine's tests, one module per way a plug-in can behave:
//   0 init fails; 1 starts but never makes a window; 2 stops from its third render;
//   3 asks the host everything in its first render and counts its frames;
//   4 quit takes 6 seconds; 5..8 plain windows (a host collects eight modules: 8 is one too many).
// Windows are plain Xlib, transient for the host's window. What module 3 learnt is in
// VisTestProbe, read by the test through dlsym.
#include "visplugin.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

extern "C" {
struct TVisTestProbe {
    std::atomic<int> Frames{0};
    std::atomic<int> SpectrumMax{0};  // the loudest spectrum byte of the last frame
    std::atomic<int> Answered{0};     // 1 once the fields below are written
    long Version, Playing, Position, Duration, Rate, Channels, ListIndex, Unknown;
    int TextFile, TextIni, TextUnknown, Command, BadCommand;
    char Caption[256], File[1024], Ini[1024];
};
__attribute__((visibility("default"))) TVisTestProbe VisTestProbe;
}

namespace {

struct TWindow {
    Display* display = nullptr;
    Window window = 0;
};

const vis_host* host() { return static_cast<const vis_host*>(dlsym(RTLD_DEFAULT, "OrvelloVisHost")); }

bool makeWindow(vis_module* m) {
    auto* w = new TWindow;
    w->display = XOpenDisplay(nullptr);
    if (!w->display) {
        delete w;
        return false;
    }
    w->window = XCreateSimpleWindow(w->display, DefaultRootWindow(w->display), 0, 0, 64, 48, 0, 0, 0x204060);
    char name[] = "vis_test";
    XClassHint hint{name, name};
    XSetClassHint(w->display, w->window, &hint);
    if (m->parent_window) XSetTransientForHint(w->display, w->window, Window(m->parent_window));
    XMapWindow(w->display, w->window);
    XFlush(w->display);
    m->user_data = w;
    return true;
}

void quit(vis_module* m) {
    auto* w = static_cast<TWindow*>(m->user_data);
    if (!w) return;
    XDestroyWindow(w->display, w->window);
    XCloseDisplay(w->display);
    delete w;
    m->user_data = nullptr;
}

void quitSlowly(vis_module* m) {
    usleep(6 * 1000 * 1000);
    quit(m);
}

void config(vis_module*) {}
int32_t initFails(vis_module*) { return 1; }
int32_t initWithoutWindow(vis_module*) { return 0; }
int32_t initWindow(vis_module* m) { return makeWindow(m) ? 0 : 1; }
int32_t renderOn(vis_module*) { return 0; }

std::atomic<int> g_stopCount{0};
int32_t initStopping(vis_module* m) {
    g_stopCount = 0;
    return initWindow(m);
}
int32_t renderStopsAtThird(vis_module*) { return ++g_stopCount >= 3 ? 1 : 0; }

int32_t renderProbe(vis_module* m) {
    TVisTestProbe& p = VisTestProbe;
    int loudest = 0;
    for (int k = 0; k < VIS_DATA_LENGTH; ++k) loudest = loudest > m->spectrum[0][k] ? loudest : m->spectrum[0][k];
    p.SpectrumMax.store(loudest, std::memory_order_relaxed);
    if (!p.Answered.load(std::memory_order_acquire)) {
        const vis_host* h = host();
        if (h && h->version >= 2) {
            p.Version = long(h->query(VIS_QUERY_VERSION, 0));
            p.Playing = long(h->query(VIS_QUERY_PLAYING, 0));
            p.Position = long(h->query(VIS_QUERY_POSITION, 0));
            p.Duration = long(h->query(VIS_QUERY_POSITION, 1));
            p.Rate = long(h->query(VIS_QUERY_STREAM, 0));
            p.Channels = long(h->query(VIS_QUERY_STREAM, 2));
            p.ListIndex = long(h->query(VIS_QUERY_LIST_INDEX, 0));
            p.Unknown = long(h->query(4242, 0));
            h->caption(p.Caption, sizeof p.Caption);
            p.TextFile = h->text(VIS_TEXT_FILE, 0, p.File, sizeof p.File);
            p.TextIni = h->text(VIS_TEXT_PLUGIN_INI, 0, p.Ini, sizeof p.Ini);
            char none[8];
            p.TextUnknown = h->text(VIS_TEXT_LIST_FILE, 5, none, sizeof none);
            p.Command = h->command(VIS_COMMAND_PAUSE);
            p.BadCommand = h->command(12345);
        }
        p.Answered.store(1, std::memory_order_release);
    }
    p.Frames.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

#define MODULE_QUIT(name, init, render, quit) \
    { name, 0, nullptr, 0, 0, 0, 25, 1, 2, {}, {}, config, init, render, quit, nullptr }
#define MODULE(name, init, render) MODULE_QUIT(name, init, render, quit)
vis_module g_modules[9] = {
    MODULE("init fails", initFails, renderOn),
    MODULE("no window", initWithoutWindow, renderOn),
    MODULE("stops from render", initStopping, renderStopsAtThird),
    MODULE("probe", initWindow, renderProbe),
    MODULE_QUIT("slow quit", initWindow, renderOn, quitSlowly),
    MODULE("plain 5", initWindow, renderOn),
    MODULE("plain 6", initWindow, renderOn),
    MODULE("plain 7", initWindow, renderOn),
    MODULE("plain 8", initWindow, renderOn),
};

vis_module* getModule(int32_t index) { return index >= 0 && index < 9 ? &g_modules[index] : nullptr; }
vis_header g_header{VIS_HEADER_VERSION, "Orvello test modules", getModule};

}  // namespace

extern "C" __attribute__((visibility("default"))) vis_header* winampVisGetHeader(void) { return &g_header; }
