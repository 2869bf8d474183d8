// orvello-taskbar: a small taskbar for desktops that have none (and for the tests). A dark
// strip along the bottom of the screen (or, with --vertical, along the left edge) of class
// "Shell_TrayWnd": a start button, a task area, and the notification area "TrayNotifyWnd"
// with a clock. A player bar's hook may ask for room beside the notification area by setting
// the request property on this window; every layout is announced in the layout property (see
// orvellohook.h), which the hook turns into a message to its bar.
//
// One thread. Signals only write to a pipe that the main loop polls with the X connection.
#include "orvellohook.h"
#include "xshellwindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#ifdef ORVELLO_HAVE_XFT
#include <X11/Xft/Xft.h>
#endif

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kHorizontalHeight = 30;
constexpr int kVerticalWidth = 60;
constexpr int kPad = 2;
constexpr int kStartLength = 64;  // along the strip
constexpr int kVerticalNotifyHeight = 28;

int g_signalPipe[2] = {-1, -1};

void onSignal(int) {
    int saved = errno;
    char byte = 1;
    [[maybe_unused]] ssize_t written = write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

struct TRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const TRect&) const = default;
};

unsigned long rgb(int r, int g, int b) {
    return (static_cast<unsigned long>(r) << 16) | (static_cast<unsigned long>(g) << 8) | static_cast<unsigned long>(b);
}

// Text in one colour, with Xft where the build has it, else the server's core font.
class TTextPainter {
public:
    explicit TTextPainter(Display* display) : m_display(display) {
#ifdef ORVELLO_HAVE_XFT
        int screen = DefaultScreen(display);
        m_font = XftFontOpenName(display, screen, "DejaVu Sans:pixelsize=13");
        if (m_font) {
            XRenderColor color{0xf0f0, 0xf0f0, 0xf0f0, 0xffff};
            XftColorAllocValue(display, DefaultVisual(display, screen), DefaultColormap(display, screen), &color,
                               &m_color);
            return;
        }
#endif
        m_core = XLoadQueryFont(display, "-misc-fixed-medium-r-normal--13-*-*-*-*-*-iso8859-1");
        if (!m_core) m_core = XLoadQueryFont(display, "fixed");
    }
    ~TTextPainter() {
#ifdef ORVELLO_HAVE_XFT
        if (m_font) {
            int screen = DefaultScreen(m_display);
            XftColorFree(m_display, DefaultVisual(m_display, screen), DefaultColormap(m_display, screen), &m_color);
            XftFontClose(m_display, m_font);
        }
#endif
        if (m_core) XFreeFont(m_display, m_core);
    }
    TTextPainter(const TTextPainter&) = delete;
    TTextPainter& operator=(const TTextPainter&) = delete;

    int width(const std::string& text) const {
#ifdef ORVELLO_HAVE_XFT
        if (m_font) {
            XGlyphInfo extents;
            XftTextExtentsUtf8(m_display, m_font, reinterpret_cast<const FcChar8*>(text.data()),
                               static_cast<int>(text.size()), &extents);
            return extents.xOff;
        }
#endif
        return m_core ? XTextWidth(m_core, text.data(), static_cast<int>(text.size()))
                      : 8 * static_cast<int>(text.size());
    }

    // Draws `text` centred in a window of the given size.
    void drawCentred(Window window, GC gc, const std::string& text, int boxWidth, int boxHeight) {
        draw(window, gc, text, (boxWidth - width(text)) / 2, boxHeight);
    }

    // Draws `text` from x, centred vertically in a window `boxHeight` high.
    void draw(Window window, GC gc, const std::string& text, int x, int boxHeight) {
#ifdef ORVELLO_HAVE_XFT
        if (m_font) {
            int screen = DefaultScreen(m_display);
            XftDraw* draw =
                XftDrawCreate(m_display, window, DefaultVisual(m_display, screen), DefaultColormap(m_display, screen));
            int y = (boxHeight - (m_font->ascent + m_font->descent)) / 2 + m_font->ascent;
            XftDrawStringUtf8(draw, &m_color, m_font, x, y, reinterpret_cast<const FcChar8*>(text.data()),
                              static_cast<int>(text.size()));
            XftDrawDestroy(draw);
            return;
        }
#endif
        if (!m_core) return;
        XSetFont(m_display, gc, m_core->fid);
        XSetForeground(m_display, gc, rgb(0xf0, 0xf0, 0xf0));
        int y = (boxHeight - (m_core->ascent + m_core->descent)) / 2 + m_core->ascent;
        XDrawString(m_display, window, gc, x, y, text.data(), static_cast<int>(text.size()));
    }

private:
    Display* m_display;
    XFontStruct* m_core = nullptr;
#ifdef ORVELLO_HAVE_XFT
    XftFont* m_font = nullptr;
    XftColor m_color{};
#endif
};

class TTaskbar {
public:
    TTaskbar(Display* display, bool vertical);
    ~TTaskbar();
    int run();

private:
    TRect edgeRect() const;
    Window makeChild(const char* cls, unsigned long background);
    void setProperties();
    void readRequest();
    void forgetBar();
    void layout();
    void place(Window window, const TRect& rect);
    void paint(Window window);
    int msToNextMinute() const;
    std::string clockText() const;

    Display* m_display;
    bool m_vertical;
    int m_screen;
    Window m_root;
    Window m_top = 0, m_start = 0, m_tasks = 0, m_notify = 0;
    GC m_gc = nullptr;
    TTextPainter m_text;
    Atom m_requestAtom, m_layoutAtom;

    TRect m_geometry;      // of m_top, as last laid out
    Window m_bar = 0;      // the bar we keep room for
    long m_barLength = 0;  // the room it asked for
    long m_requestSerial = 0;
    long m_layoutCount = 0;
    std::string m_shownClock;
};

TTaskbar::TTaskbar(Display* display, bool vertical)
    : m_display(display),
      m_vertical(vertical),
      m_screen(DefaultScreen(display)),
      m_root(RootWindow(display, m_screen)),
      m_text(display) {
    m_requestAtom = XInternAtom(display, ORVELLO_TASKBAR_REQUEST_ATOM, False);
    m_layoutAtom = XInternAtom(display, ORVELLO_TASKBAR_LAYOUT_ATOM, False);

    m_geometry = edgeRect();
    XSetWindowAttributes attributes{};
    attributes.background_pixel = rgb(0x20, 0x22, 0x27);
    attributes.event_mask = ExposureMask | StructureNotifyMask | PropertyChangeMask;
    m_top = XCreateWindow(display, m_root, m_geometry.x, m_geometry.y, static_cast<unsigned>(m_geometry.width),
                          static_cast<unsigned>(m_geometry.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWBackPixel | CWEventMask, &attributes);
    m_gc = XCreateGC(display, m_top, 0, nullptr);
    m_start = makeChild("OrvelloStartButton", rgb(0x2c, 0x30, 0x3a));
    m_tasks = makeChild("OrvelloTaskArea", rgb(0x18, 0x19, 0x1d));
    m_notify = makeChild(xshell::kNotifyAreaClass, rgb(0x16, 0x17, 0x1b));
    setProperties();
    // A deleted request or a bar that went away before we started: read what is there now.
    XDeleteProperty(display, m_top, m_requestAtom);
    XSelectInput(display, m_root, StructureNotifyMask);  // the screen changing size
    layout();
    XMapSubwindows(display, m_top);
    XMapWindow(display, m_top);
    XFlush(display);
}

TTaskbar::~TTaskbar() {
    // Hand the docked bar back to the desktop: destroying our window would destroy it too.
    if (m_bar && xshell::WindowExists(m_display, m_bar) && xshell::ParentOf(m_display, m_bar) == m_top)
        XReparentWindow(m_display, m_bar, m_root, 0, 0);
    XFreeGC(m_display, m_gc);
    XDestroyWindow(m_display, m_top);
    XFlush(m_display);
}

TRect TTaskbar::edgeRect() const {
    int screenWidth = DisplayWidth(m_display, m_screen);
    int screenHeight = DisplayHeight(m_display, m_screen);
    if (m_vertical) return {0, 0, kVerticalWidth, screenHeight};
    return {0, screenHeight - kHorizontalHeight, screenWidth, kHorizontalHeight};
}

Window TTaskbar::makeChild(const char* cls, unsigned long background) {
    XSetWindowAttributes attributes{};
    attributes.background_pixel = background;
    attributes.event_mask = ExposureMask;
    Window child = XCreateWindow(m_display, m_top, 0, 0, 1, 1, 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWBackPixel | CWEventMask, &attributes);
    std::string name(cls);
    XClassHint hint{name.data(), name.data()};
    XSetClassHint(m_display, child, &hint);
    return child;
}

void TTaskbar::setProperties() {
    std::string cls(xshell::kTaskbarClass);
    XClassHint hint{cls.data(), cls.data()};
    XSetClassHint(m_display, m_top, &hint);
    XStoreName(m_display, m_top, "Orvello taskbar");
    // Window managers keep a position the program asked for (and place the window themselves
    // otherwise, in the middle of the screen for some).
    XSizeHints hints{};
    hints.flags = USPosition | PPosition;
    hints.x = m_geometry.x;
    hints.y = m_geometry.y;
    XSetWMNormalHints(m_display, m_top, &hints);

    auto atom = [this](const char* name) { return XInternAtom(m_display, name, False); };
    Atom type = atom("_NET_WM_WINDOW_TYPE_DOCK");
    XChangeProperty(m_display, m_top, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);
    Atom states[2] = {atom("_NET_WM_STATE_ABOVE"), atom("_NET_WM_STATE_STICKY")};
    XChangeProperty(m_display, m_top, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(states), 2);
    long allDesktops = 0xFFFFFFFF;
    XChangeProperty(m_display, m_top, atom("_NET_WM_DESKTOP"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&allDesktops), 1);
    long pid = static_cast<long>(getpid());
    XChangeProperty(m_display, m_top, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    // Window managers keep other windows off the strip.
    long strut[12] = {};
    if (m_vertical) {
        strut[0] = m_geometry.width;                      // left
        strut[5] = m_geometry.y + m_geometry.height - 1;  // left_end_y
    } else {
        strut[3] = m_geometry.height;                     // bottom
        strut[11] = m_geometry.x + m_geometry.width - 1;  // bottom_end_x
    }
    XChangeProperty(m_display, m_top, atom("_NET_WM_STRUT_PARTIAL"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(strut), 12);
    XChangeProperty(m_display, m_top, atom("_NET_WM_STRUT"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(strut), 4);
}

void TTaskbar::forgetBar() {
    if (m_bar) XSelectInput(m_display, m_bar, NoEventMask);
    m_bar = 0;
    m_barLength = 0;
}

void TTaskbar::readRequest() {
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> request;
    if (XGetWindowProperty(m_display, m_top, m_requestAtom, 0, 3, False, XA_CARDINAL, &actualType, &actualFormat,
                           &count, &after, &data)
            == Success
        && data) {
        if (actualType == XA_CARDINAL && actualFormat == 32) {
            const auto* longs = reinterpret_cast<const long*>(data);
            request.assign(longs, longs + count);
        }
        XFree(data);
    }
    if (request.size() < 3 || !xshell::WindowExists(m_display, static_cast<Window>(request[0]))) {
        forgetBar();
        return;
    }
    auto bar = static_cast<Window>(request[0]);
    if (bar != m_bar) {
        forgetBar();
        m_bar = bar;
        // Told when the bar goes away without withdrawing its request.
        XSelectInput(m_display, m_bar, StructureNotifyMask);
        // The bar becomes our child: should we end first, it is handed back to the root
        // window instead of being destroyed with us.
        XAddToSaveSet(m_display, m_bar);
    }
    m_barLength = std::max(0L, request[1]);
    m_requestSerial = request[2];
}

void TTaskbar::place(Window window, const TRect& rect) {
    // A window cannot be empty: one squeezed to nothing is hidden instead.
    if (rect.width <= 0 || rect.height <= 0) {
        XUnmapWindow(m_display, window);
        XMoveResizeWindow(m_display, window, rect.x, rect.y, 1, 1);
        return;
    }
    XMoveResizeWindow(m_display, window, rect.x, rect.y, static_cast<unsigned>(rect.width),
                      static_cast<unsigned>(rect.height));
    XMapWindow(m_display, window);
}

// Horizontal: [start][tasks ...][notification area][room for the bar] from left to right.
// Vertical: the notification area at the top, the room for the bar below it, the tasks, and
// the start button at the bottom. The room comes first, the notification area next; the start
// button and the tasks give up what they must.
void TTaskbar::layout() {
    const int length = m_vertical ? m_geometry.height : m_geometry.width;
    const int thickness = m_vertical ? m_geometry.width : m_geometry.height;
    const int notifyLength = m_vertical ? kVerticalNotifyHeight : m_text.width("88:88") + 20;
    const int room = static_cast<int>(std::clamp<long>(m_barLength, 0, std::max(0, length - notifyLength - 1)));
    // The bar sits one pixel past the notification area's far edge, as taskbars have always
    // placed it: keep that pixel free too.
    const int gap = room > 0 ? 1 : 0;
    TRect roomRect, notifyRect, startRect, tasksRect;
    if (!m_vertical) {
        notifyRect = {length - room - gap - notifyLength, 0, notifyLength, thickness};
        roomRect = {length - room, 0, room, thickness};
        int free = notifyRect.x - kPad;  // what start and tasks may use, from x = kPad
        int start = std::min(kStartLength, free - kPad);
        startRect = {kPad, kPad, start, thickness - 2 * kPad};
        int tasksX = kPad + std::max(0, start) + kPad;
        tasksRect = {tasksX, kPad, notifyRect.x - kPad - tasksX, thickness - 2 * kPad};
    } else {
        notifyRect = {0, 0, thickness, notifyLength};
        roomRect = {0, notifyLength + gap, thickness, room};
        int freeTop = notifyLength + gap + room + kPad;
        int start = std::min(kStartLength / 2 + 8, length - kPad - freeTop);
        startRect = {kPad, length - kPad - start, thickness - 2 * kPad, start};
        int tasksEnd = startRect.y - kPad;
        tasksRect = {kPad, freeTop, thickness - 2 * kPad, tasksEnd - freeTop};
    }
    place(m_notify, notifyRect);
    place(m_start, startRect);
    place(m_tasks, tasksRect);

    long layout[7] = {
        ++m_layoutCount, m_bar ? m_requestSerial : 0, static_cast<long>(m_bar), roomRect.x, roomRect.y, roomRect.width,
        roomRect.height};
    XChangeProperty(m_display, m_top, m_layoutAtom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(layout), 7);
    XClearArea(m_display, m_top, 0, 0, 0, 0, True);
    XFlush(m_display);
}

std::string TTaskbar::clockText() const {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

int TTaskbar::msToNextMinute() const {
    using namespace std::chrono;
    auto now = system_clock::now().time_since_epoch();
    auto intoMinute = duration_cast<milliseconds>(now) % 60000;
    return static_cast<int>(60000 - intoMinute.count()) + 20;
}

void TTaskbar::paint(Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_display, window, &attributes)) return;
    const int w = attributes.width, h = attributes.height;
    if (window == m_top) {
        // A thin light edge toward the desktop.
        XSetForeground(m_display, m_gc, rgb(0x3a, 0x3e, 0x48));
        if (m_vertical)
            XDrawLine(m_display, m_top, m_gc, w - 1, 0, w - 1, h - 1);
        else
            XDrawLine(m_display, m_top, m_gc, 0, 0, w - 1, 0);
    } else if (window == m_start) {
        XSetForeground(m_display, m_gc, rgb(0x4a, 0x90, 0xd9));
        // A small mark of four squares, then the caption when there is room for it.
        int mark = std::min(10, h - 8);
        int mx = m_vertical ? (w - mark) / 2 : 8, my = m_vertical ? 6 : (h - mark) / 2;
        if (mark > 2) {
            int half = mark / 2;
            for (int i = 0; i < 4; ++i)
                XFillRectangle(m_display, window, m_gc, mx + (i % 2) * half, my + (i / 2) * half,
                               static_cast<unsigned>(half - 1), static_cast<unsigned>(half - 1));
        }
        // The caption right of the mark, when it fits.
        const std::string caption = "Start";
        if (!m_vertical && mx + mark + 6 + m_text.width(caption) + 6 <= w)
            m_text.draw(window, m_gc, caption, mx + mark + 6, h);
    } else if (window == m_notify) {
        XClearWindow(m_display, window);
        XSetForeground(m_display, m_gc, rgb(0x3a, 0x3e, 0x48));
        if (m_vertical)
            XDrawLine(m_display, window, m_gc, 0, h - 1, w - 1, h - 1);
        else
            XDrawLine(m_display, window, m_gc, 0, 0, 0, h - 1);
        m_shownClock = clockText();
        m_text.drawCentred(window, m_gc, m_shownClock, w, h);
    }
}

int TTaskbar::run() {
    pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {g_signalPipe[0], POLLIN, 0}};
    for (;;) {
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            switch (event.type) {
            case Expose:
                if (event.xexpose.count == 0) paint(event.xexpose.window);
                break;
            case ConfigureNotify:
                if (event.xconfigure.window == m_top) {
                    TRect now{event.xconfigure.x, event.xconfigure.y, event.xconfigure.width, event.xconfigure.height};
                    // A window manager reports the position inside its frame; ask the server.
                    int x = 0, y = 0, w = 0, h = 0;
                    if (xshell::ScreenGeometry(m_display, m_top, &x, &y, &w, &h)) now = {x, y, w, h};
                    if (!(now == m_geometry)) {
                        m_geometry = now;
                        layout();
                    }
                } else if (event.xconfigure.window == m_root) {
                    TRect edge = edgeRect();
                    XMoveResizeWindow(m_display, m_top, edge.x, edge.y, static_cast<unsigned>(edge.width),
                                      static_cast<unsigned>(edge.height));
                }
                break;
            case PropertyNotify:
                if (event.xproperty.window == m_top && event.xproperty.atom == m_requestAtom) {
                    readRequest();
                    layout();
                }
                break;
            case DestroyNotify:
                if (m_bar && event.xdestroywindow.window == m_bar) {
                    // The bar is gone without withdrawing its request: take the room back.
                    m_bar = 0;
                    m_barLength = 0;
                    XDeleteProperty(m_display, m_top, m_requestAtom);
                    layout();
                }
                break;
            default:
                break;
            }
        }
        if (m_shownClock != clockText()) paint(m_notify);
        XFlush(m_display);
        // Painting waits for replies, and events that arrive meanwhile wait in Xlib's queue,
        // where poll() would not see them.
        if (XEventsQueued(m_display, QueuedAlready) > 0) continue;

        int ready = poll(fds, 2, msToNextMinute());
        if (ready < 0 && errno != EINTR) return 1;
        if (fds[0].revents & (POLLERR | POLLHUP)) return 1;
        if (fds[1].revents & POLLIN) return 0;  // SIGTERM or SIGINT
    }
}

}  // namespace

// In a leak-checking build: fontconfig keeps some of the patterns behind the clock's font for
// the life of the process, whatever we free; our own allocations are still checked.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char** argv) {
    bool vertical = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--vertical") == 0) {
            vertical = true;
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::printf(
                "Usage: orvello-taskbar [--vertical]\n"
                "A taskbar along the bottom of the screen, or the left edge with "
                "--vertical.\n");
            return 0;
        } else {
            std::fprintf(stderr, "orvello-taskbar: unknown option %s (try --help)\n", argv[i]);
            return 2;
        }
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "orvello-taskbar: cannot open the X display\n");
        return 1;
    }
    xshell::TrapErrors(display);  // foreign windows (the bar) may vanish at any time
    if (Window other = xshell::FindOurTaskbar(display)) {
        std::fprintf(stderr,
                     "orvello-taskbar: a taskbar already runs on this display "
                     "(window 0x%lx)\n",
                     other);
        XCloseDisplay(display);
        return 1;
    }
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("orvello-taskbar: pipe");
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    int code = 0;
    {
        TTaskbar taskbar(display, vertical);
        code = taskbar.run();
    }
    xshell::UntrapErrors(display);
    XCloseDisplay(display);
#ifdef ORVELLO_HAVE_XFT
    FcFini();  // fontconfig's caches, so a leak checker sees a clean exit
#endif
    return code;
}
