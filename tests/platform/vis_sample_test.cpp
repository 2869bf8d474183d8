// The sample visualisation plug-in driven the way a host drives it, on the private display.
#include <gtest/gtest.h>

#include "testsupport.h"
#include "visplugin.h"
#include "xserverfixture.h"
#include "xshellwindows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <cstring>
#include <functional>
#include <string>

using namespace xtest;

namespace {

// The caption the plug-in reads through hostCaption. The test changes it later to check that the
// window title follows.
std::string g_caption = "1. Test tone - Winamp";

// Only the version query gets a fixed answer; every other request gets 0.
intptr_t hostQuery(int32_t request, intptr_t) { return request == VIS_QUERY_VERSION ? 0x5010 : 0; }
int32_t hostCaption(char* buffer, int32_t size) {
    // Copies at most size - 1 bytes, always ends with a NUL, and returns the copied length. For
    // example, size 8 gives "1. Test" and returns 7. size must be at least 1.
    const int n = std::min<int>(int(g_caption.size()), size - 1);
    std::memcpy(buffer, g_caption.data(), size_t(n));
    buffer[n] = 0;
    return n;
}

}  // namespace

// The host table a plug-in looks up in its host program.
extern "C" {
// Exported with default visibility so that the plug-in, loaded with dlopen, can look the table up
// in the test program.
__attribute__((visibility("default"))) vis_host OrvelloVisHost{1, hostQuery, hostCaption};
}

namespace {

// Viewable window of class "vis_sample" among the top levels.
Window pluginWindow() {
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    // Returns the first top-level child of the root whose class is vis_sample and which is
    // viewable, that is, mapped with all of its ancestors mapped.
    if (XQueryTree(Conn(), DefaultRootWindow(Conn()), &root, &up, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes a;
            if (xshell::WindowClass(Conn(), children[i]) == "vis_sample"
                && XGetWindowAttributes(Conn(), children[i], &a) && a.map_state == IsViewable)
                found = children[i];
        }
        if (children) XFree(children);
    }
    return found;
}

std::string windowTitle(Window w) {
    char* name = nullptr;
    if (!XFetchName(Conn(), w, &name) || !name) return {};
    std::string title = name;
    XFree(name);
    return title;
}

// A digest of the window's pixels.
size_t pixelsOf(Window w) {
    // Hashes a text of every pixel value, so equal images give equal digests. Returns 0 when the
    // window or its image cannot be read.
    XWindowAttributes a;
    if (!XGetWindowAttributes(Conn(), w, &a)) return 0;
    XImage* image = XGetImage(Conn(), w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image) return 0;
    std::string pixels;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) pixels += std::to_string(XGetPixel(image, x, y)) + ",";
    XDestroyImage(image);
    return std::hash<std::string>{}(pixels);
}

class VisSample : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = testsupport::BuiltProgramFolder().toStdString() + "Plugin/vis_milk105beta6.1.so";
        // RTLD_NOW resolves all of the plug-in's symbols at load time, so a missing symbol fails
        // here and not during a later call.
        m_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_library, nullptr) << dlerror();
        auto get = reinterpret_cast<vis_get_header_function>(dlsym(m_library, VIS_GET_HEADER_NAME));
        ASSERT_NE(get, nullptr);
        m_header = get();
        ASSERT_NE(m_header, nullptr);
    }
    void TearDown() override {
        if (m_library) dlclose(m_library);
    }
    void* m_library = nullptr;
    vis_header* m_header = nullptr;
};

TEST_F(VisSample, HeaderAndModulesAsAHostReadsThem) {
    EXPECT_EQ(m_header->version, VIS_HEADER_VERSION);
    EXPECT_STREQ(m_header->description, "Orvello sample visualisation");
    // There are exactly two modules, 0 and 1. Indexes outside that range in either direction give
    // null.
    ASSERT_NE(m_header->get_module(0), nullptr);
    ASSERT_NE(m_header->get_module(1), nullptr);
    EXPECT_EQ(m_header->get_module(2), nullptr);
    EXPECT_EQ(m_header->get_module(-1), nullptr);
    const vis_module* m = m_header->get_module(0);
    EXPECT_GE(m->delay_ms, 10);
    EXPECT_EQ(m->spectrum_channels, 1);
    EXPECT_EQ(m->waveform_channels, 2);
    // The size and the field offsets pin down the struct layout that a host relies on.
    EXPECT_EQ(sizeof(vis_module), 2392u);
    EXPECT_EQ(offsetof(vis_module, spectrum), 48u);
    EXPECT_EQ(offsetof(vis_module, config), 2352u);
}

// init makes a window titled with the host's caption; frames of other data show other
// pictures; the caption follows the host; closing the window asks to stop; quit removes it.
TEST_F(VisSample, DrawsWhatItGetsAndStopsWhenItsWindowCloses) {
    vis_module* m = m_header->get_module(0);
    // The fields a host fills in before init: no parent window, the library handle, and 44100 Hz
    // stereo.
    m->parent_window = 0;
    m->library_handle = m_library;
    m->sample_rate = 44100;
    m->channel_count = 2;
    ASSERT_EQ(m->init(m), 0);
    Window window = 0;
    // The window may appear some time after init returns.
    ASSERT_TRUE(WaitFor([&] { return (window = pluginWindow()) != 0; }, 5000));
    EXPECT_EQ(windowTitle(window), g_caption);

    auto frame = [&](int phase) {
        for (int i = 0; i < VIS_DATA_LENGTH; ++i) {
            // The spectrum shifts by 90 per phase. The waveform is a square wave of plus or minus
            // 100 with a period of 64 samples, moved 40 samples per phase, and channel 1 is
            // channel 0 negated.
            m->spectrum[0][i] = uint8_t((i * 7 + phase * 90) % 256);
            m->waveform[0][i] = uint8_t(int8_t(100 * ((i + phase * 40) % 64 < 32 ? 1 : -1)));
            m->waveform[1][i] = uint8_t(int8_t(-m->waveform[0][i]));
        }
        EXPECT_EQ(m->render(m), 0);
        XSync(Conn(), False);
        return pixelsOf(window);
    };
    // The first frames may go to a window the server has not shown yet.
    ASSERT_TRUE(WaitFor([&] { return frame(0) == frame(0); }, 3000));
    const size_t first = frame(0), again = frame(0), second = frame(1);
    EXPECT_EQ(first, again) << "the same data gives the same picture";
    EXPECT_NE(first, second) << "other data gives another picture";

    g_caption = "2. Next track - Winamp";
    // Frames keep being rendered while waiting, which gives the plug-in calls in which to pick up
    // the new caption.
    EXPECT_TRUE(WaitFor(
        [&] {
            frame(2);
            return windowTitle(window) == g_caption;
        },
        3000))
        << "the title follows the host's caption";

    // A WM_DELETE_WINDOW client message, as a window manager sends when the user closes the
    // window.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(Conn(), "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(Conn(), "WM_DELETE_WINDOW", False));
    XSendEvent(Conn(), window, False, NoEventMask, &close);
    XSync(Conn(), False);
    // Once the window has been asked to close, render returns non-zero.
    EXPECT_TRUE(WaitFor([&] { return m->render(m) != 0; }, 3000)) << "closing the window asks to stop";
    // quit then removes the window, which the wait below checks.
    m->quit(m);
    XSync(Conn(), False);
    EXPECT_TRUE(WaitFor([&] { return pluginWindow() == 0; }, 3000));
}

TEST_F(VisSample, WithoutADisplayInitFails) {
    const std::string display = getenv("DISPLAY");
    // With DISPLAY pointing at a server that does not exist, init of module 1 must fail. DISPLAY
    // is restored afterwards.
    setenv("DISPLAY", ":9999", 1);
    vis_module* m = m_header->get_module(1);
    EXPECT_NE(m->init(m), 0);
    setenv("DISPLAY", display.c_str(), 1);
}

}  // namespace
