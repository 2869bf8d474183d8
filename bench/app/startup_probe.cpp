// Start-up time of a program as the display sees it: from just before the process is started to
// the moment its window is mapped, printed in milliseconds; then the program is stopped (SIGTERM,
// SIGKILL after 5 s). Everything is watched from outside through the X server's events.
//   startup_probe bar <program>                   our bar: a window of instance "orvello" mapped
//                                                 inside the taskbar ("Shell_TrayWnd") with its
//                                                 shape; also prints when its middle is drawn
//   startup_probe window <instance> <program> [args...]
//                                                 the first top-level window of that WM_CLASS
//                                                 instance mapped
// Output: "mapped <ms>" and, for the bar, "drawn <ms>"; exit status 1 when nothing appeared
// within 20 s.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string instanceOf(Display* d, Window w) {
    XClassHint hint{};
    if (!XGetClassHint(d, w, &hint)) return {};
    std::string out = hint.res_name ? hint.res_name : "";
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return out;
}

std::vector<Window> children(Display* d, Window w) {
    Window root, parent, *list = nullptr;
    unsigned n = 0;
    std::vector<Window> out;
    if (XQueryTree(d, w, &root, &parent, &list, &n)) out.assign(list, list + n);
    if (list) XFree(list);
    return out;
}

bool viewable(Display* d, Window w, XWindowAttributes* a) {
    return XGetWindowAttributes(d, w, a) && a->map_state == IsViewable;
}

bool shaped(Display* d, Window w) {
    Bool bounding = False, clip = False;
    int bx, by, cx, cy;
    unsigned bw, bh, cw, ch;
    return XShapeQueryExtents(d, w, &bounding, &bx, &by, &bw, &bh, &clip, &cx, &cy, &cw, &ch) && bounding;
}

unsigned long pixelAt(Display* d, int x, int y) {
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return ~0ul;
    const unsigned long p = XGetPixel(image, 0, 0) & 0xffffff;
    XDestroyImage(image);
    return p;
}

int errorHandler(Display*, XErrorEvent*) { return 0; }  // windows may vanish while we look

}  // namespace

int main(int argc, char** argv) {
    const bool bar = argc >= 3 && std::strcmp(argv[1], "bar") == 0;
    const bool window = argc >= 4 && std::strcmp(argv[1], "window") == 0;
    if (!bar && !window) {
        std::fprintf(stderr, "usage: startup_probe bar <program> | window <instance> <program> [args...]\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "startup_probe: no display\n");
        return 2;
    }
    XSetErrorHandler(errorHandler);
    const Window root = DefaultRootWindow(d);
    Window taskbar = 0;
    if (bar) {
        for (Window w : children(d, root))
            if (instanceOf(d, w) == "Shell_TrayWnd") taskbar = w;
        if (!taskbar) {
            std::fprintf(stderr, "startup_probe: no taskbar\n");
            return 2;
        }
        XSelectInput(d, taskbar, SubstructureNotifyMask);
    }
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, False);

    char** programArgv = argv + (bar ? 2 : 3);
    const std::string instance = window ? argv[2] : "orvello";
    const auto t0 = Clock::now();
    pid_t pid = -1;
    if (posix_spawnp(&pid, programArgv[0], nullptr, nullptr, programArgv, environ) != 0) {
        std::fprintf(stderr, "startup_probe: cannot start %s\n", programArgv[0]);
        return 2;
    }
    auto ms = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); };

    // The window we wait for, checked whenever the server reports a change in the windows we watch.
    Window found = 0;
    auto check = [&]() -> bool {
        XWindowAttributes a;
        if (bar) {
            for (Window w : children(d, taskbar))
                if (instanceOf(d, w) == instance && viewable(d, w, &a)) {
                    XShapeSelectInput(d, w, ShapeNotifyMask);
                    if (shaped(d, w)) {
                        found = w;
                        return true;
                    }
                }
            return false;
        }
        for (Window w : children(d, root))
            if (instanceOf(d, w) == instance && viewable(d, w, &a) && !a.override_redirect) {
                found = w;
                return true;
            }
        return false;
    };

    double mapped = -1, drawn = -1;
    pollfd pfd{ConnectionNumber(d), POLLIN, 0};
    while (ms() < 20000 && mapped < 0) {
        bool changed = false;
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            changed = true;
        }
        if (changed && check())
            mapped = ms();
        else
            poll(&pfd, 1, 5);
    }
    if (mapped >= 0 && bar) {
        // Drawn: the screen at the bar's middle differs from the taskbar beside it.
        XWindowAttributes a;
        Window child;
        int x = 0, y = 0;
        XGetWindowAttributes(d, found, &a);
        XTranslateCoordinates(d, found, root, a.width / 2, a.height / 2, &x, &y, &child);
        // The taskbar's own colour: the gap left of the bar, on the same row.
        int gx = 0, gy = 0;
        XTranslateCoordinates(d, found, root, -1, a.height / 2, &gx, &gy, &child);
        const unsigned long taskbarColour = pixelAt(d, gx, gy);
        while (ms() < 20000 && drawn < 0) {
            if (pixelAt(d, x, y) != taskbarColour)
                drawn = ms();
            else
                usleep(500);
        }
    }
    if (mapped >= 0) std::printf("mapped %.1f\n", mapped);
    if (drawn >= 0) std::printf("drawn %.1f\n", drawn);

    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(10000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    XCloseDisplay(d);
    return mapped >= 0 ? 0 : 1;
}
