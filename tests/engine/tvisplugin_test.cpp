// Visualisation plug-ins run by the engine while it plays on device 0, on the test's X display,
// with a hidden Qt window as the plug-in's parent: the sample plug-in in its window, the
// messages of plug-ins that cannot run, modules that fail in each way a plug-in can, and the
// host's answers to a plug-in's queries.
#include "enginetest.h"
#include "tvishost.h"
#include "visplugin.h"

#include <QApplication>
#include <QFile>
#include <QThread>
#include <QWidget>
#include <dlfcn.h>

#include <atomic>
#include <functional>
#include <string>

// Xlib after Qt: its macros clash with Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace enginetest;

extern "C" {
struct TVisTestProbe {  // as vis_testplugin.cpp writes it
    std::atomic<int> Frames{0};
    std::atomic<int> SpectrumMax{0};  // the loudest spectrum byte of the last frame
    std::atomic<int> Answered{0};
    long Version, Playing, Position, Duration, Rate, Channels, ListIndex, Unknown;
    int TextFile, TextIni, TextUnknown, Command, BadCommand;
    char Caption[256], File[1024], Ini[1024];
};
}

namespace {

const QString kTestModules = QStringLiteral(ORVELLO_VIS_TEST_MODULES);

QString samplePlugin() { return testsupport::BuiltProgramFolder() + "Plugin/vis_milk105beta6.1.so"; }

class TEngineVis : public TEngineTest {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) ORVELLO_TOOL_UNAVAILABLE("no X display");
        m_owner = std::make_unique<QWidget>();
        (void)m_owner->winId();  // a native window that is never shown
        TEngineTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        m_x = XOpenDisplay(nullptr);
        ASSERT_NE(m_x, nullptr);
        Engine->OnVisWindowShow = [this](TDOVUZavozi*, const TVisPluginInfo& info) { Shows.push_back(info); };
        Engine->OnNewFFTData = [this](TDOVUZavozi*, const TBandOut&) { ++BarFrames; };
    }
    void TearDown() override {
        TEngineTest::TearDown();
        if (m_x) XCloseDisplay(m_x);
        m_owner.reset();
    }
    quintptr OwnerWindow() const override { return m_owner ? m_owner->winId() : 0; }

    void PlayTone() {
        ASSERT_TRUE(Engine->Open(Wav("tone.wav", 30, 44100, 2, 440)));
        Engine->Play();
        ASSERT_EQ(Engine->Mode(), plmPlaying);
    }
    bool WaitShows(size_t count, int ms = 8000) {
        return WaitUntil([&] { return Shows.size() >= count; }, ms);
    }
    bool Viewable(Window w) {
        XWindowAttributes a;
        return w && XGetWindowAttributes(m_x, w, &a) && a.map_state == IsViewable;
    }
    bool Gone(Window w) {
        XSync(m_x, False);
        XWindowAttributes a;
        auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        const bool exists = XGetWindowAttributes(m_x, w, &a) != 0;
        XSync(m_x, False);
        XSetErrorHandler(previous);
        return !exists;
    }
    std::string Title(Window w) {
        char* name = nullptr;
        if (!XFetchName(m_x, w, &name) || !name) return {};
        std::string title = name;
        XFree(name);
        return title;
    }
    std::string Class(Window w) {
        XClassHint hint{};
        if (!XGetClassHint(m_x, w, &hint)) return {};
        std::string name = hint.res_name ? hint.res_name : "";
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        return name;
    }
    // A digest of what the window shows.
    size_t Pixels(Window w) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(m_x, w, &a)) return 0;
        XImage* image = XGetImage(m_x, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
        if (!image) return 0;
        const std::string bytes(image->data, size_t(image->bytes_per_line) * size_t(a.height));
        XDestroyImage(image);
        return std::hash<std::string>{}(bytes);
    }
    // Ends the running plug-in and checks that its end was told.
    void QuitAndWait() {
        const size_t before = Shows.size();
        Engine->QuitVisPlugin();
        ASSERT_TRUE(WaitShows(before + 1));
        EXPECT_EQ(Shows.back().Window, 0u);
        EXPECT_FALSE(Engine->VisPluginRunning());
    }

    std::vector<TVisPluginInfo> Shows;
    int BarFrames = 0;
    Display* m_x = nullptr;

private:
    std::unique_ptr<QWidget> m_owner;
};

}  // namespace

// The sample plug-in's window opens titled with the host's caption, shows moving data while the
// bar's spectrum rests, and closes on quit, after which the bar's spectrum comes back.
TEST_F(TEngineVis, SamplePluginOpensShowsMovingDataAndCloses) {
    PlayTone();
    EXPECT_TRUE(WaitUntil([&] { return BarFrames > 0; }, 2000));
    Engine->RunVisPlugin(samplePlugin(), 0);
    ASSERT_TRUE(WaitShows(1));
    const TVisPluginInfo opened = Shows[0];
    const Window window = opened.Window;
    ASSERT_NE(window, 0u);
    EXPECT_NE(opened.ThreadId, 0u);
    EXPECT_EQ(Engine->VisWindow(), opened.Window);
    EXPECT_TRUE(WaitUntil([&] { return Viewable(window); }, 3000));
    EXPECT_EQ(Class(window), "vis_sample");
    EXPECT_EQ(Title(window), "0. tone.wav - Winamp") << "the play list's index + 1 and the stream's title";
    Window transientFor = 0;
    XGetTransientForHint(m_x, window, &transientFor);
    EXPECT_EQ(transientFor, Window(OwnerWindow()));
    EXPECT_FALSE(Engine->SpectrumTimerActive()) << "the bar's spectrum rests";

    // Frames arrive: the picture changes, and changes again.
    const size_t blank = Pixels(window);
    ASSERT_TRUE(WaitUntil([&] { return Pixels(window) != blank; }, 5000)) << "no frame was drawn";
    const size_t first = Pixels(window);
    EXPECT_TRUE(WaitUntil([&] { return Pixels(window) != first; }, 3000)) << "the data does not move";

    QuitAndWait();
    EXPECT_TRUE(WaitUntil([&] { return Gone(window); }, 3000));
    EXPECT_TRUE(Engine->SpectrumTimerActive());
    const int frames = BarFrames;
    EXPECT_TRUE(WaitUntil([&] { return BarFrames > frames + 3; }, 2000)) << "the bar's spectrum comes back";
    EXPECT_EQ(Engine->Mode(), plmPlaying);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(" | ").toStdString();
}

// A start while a plug-in window is open quits that one first and starts the new one after.
TEST_F(TEngineVis, StartWhileAWindowIsOpenReplacesIt) {
    PlayTone();
    Engine->RunVisPlugin(samplePlugin(), 0);
    ASSERT_TRUE(WaitShows(1));
    Engine->RunVisPlugin(samplePlugin(), 1);
    ASSERT_TRUE(WaitShows(3));
    EXPECT_NE(Shows[0].Window, 0u);
    EXPECT_EQ(Shows[1].Window, 0u);
    EXPECT_NE(Shows[2].Window, 0u);
    EXPECT_EQ(Shows[2].Param1, 1u) << "module 1";
    QuitAndWait();
}

TEST_F(TEngineVis, PluginsThatCannotRunAreToldExactly) {
    PlayTone();
    Engine->RunVisPlugin(Folder() + "/Plugin/vis_none.so", 0);
    RunEvents(100);
    EXPECT_EQ(Messages, QStringList{"Specified visualization plug-in does not exist"});
    EXPECT_TRUE(Shows.empty());

    Messages.clear();
    QStringList captions;
    SetMessageHandler([&](const TMessageRequest& r) {
        Messages << r.Text;
        captions << r.Caption;
        return TMsgResult::Ok;
    });
    const QString notALibrary = Folder() + "/vis_text.so";
    testsupport::WriteFile(notALibrary, "not a library\n");
    Engine->RunVisPlugin(notALibrary, 0);
    ASSERT_TRUE(WaitShows(1));
    EXPECT_EQ(Shows[0].Window, 0u);
    EXPECT_EQ(Messages, QStringList{"Failed loading vis module"});
    EXPECT_EQ(captions, QStringList{"Error"});
    EXPECT_FALSE(Engine->VisPluginRunning());
    EXPECT_EQ(Engine->Mode(), plmPlaying);
}

// However a module fails, the end is told once, no window stays and the player goes on
// playing with the bar's spectrum.
TEST_F(TEngineVis, FaultyModulesLeaveThePlayerPlaying) {
    PlayTone();
    struct Case {
        const char* name;
        uint16_t index;
        bool window;
    };
    const Case cases[] = {
        {"init fails", 0, false},
        {"no window ever", 1, false},
        {"stops from render", 2, true},
        {"the ninth module is not collected", 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shows.clear();
        Engine->RunVisPlugin(kTestModules, c.index);
        ASSERT_TRUE(WaitUntil([&] { return !Shows.empty() && Shows.back().Window == 0; }, 10000));
        ASSERT_EQ(Shows.size(), c.window ? 2u : 1u);
        if (c.window) {
            EXPECT_TRUE(WaitUntil([&] { return Gone(Shows[0].Window); }, 3000));
        }
        EXPECT_FALSE(Engine->VisPluginRunning());
        EXPECT_EQ(Engine->VisWindow(), 0u);
        EXPECT_EQ(Engine->Mode(), plmPlaying);
        EXPECT_TRUE(Engine->SpectrumTimerActive());
    }
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(" | ").toStdString();
}

// The host answers a plug-in's queries from the engine's state, from the plug-in's thread;
// its commands reach OnPluginRequest on the UI thread; frames stop while paused.
TEST_F(TEngineVis, HostAnswersThePluginAndFramesFollowTheMode) {
    PlayTone();
    std::vector<std::pair<uint32_t, bool>> requests;
    Engine->OnPluginRequest = [&](TDOVUZavozi*, uint32_t code) {
        requests.push_back({code, QThread::currentThread() == qApp->thread()});
    };
    Engine->RunVisPlugin(kTestModules, 3);
    ASSERT_TRUE(WaitShows(1));
    ASSERT_NE(Shows[0].Window, 0u);
    void* library = dlopen(QFile::encodeName(kTestModules).constData(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto* probe = static_cast<TVisTestProbe*>(dlsym(library, "VisTestProbe"));
    ASSERT_NE(probe, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return probe->Answered.load() == 1; }, 5000));

    EXPECT_EQ(probe->Version, 0x5010);
    EXPECT_EQ(probe->Playing, 1);
    EXPECT_GT(probe->Position, 0);
    EXPECT_LE(probe->Position, long(Engine->Position()) + 100);
    EXPECT_EQ(probe->Duration, 30);
    EXPECT_EQ(probe->Rate, 44100);
    EXPECT_EQ(probe->Channels, 2);
    EXPECT_EQ(probe->ListIndex, -1) << "the engine's play list is empty";
    EXPECT_EQ(probe->Unknown, 0);
    EXPECT_STREQ(probe->Caption, "0. tone.wav - Winamp");
    EXPECT_EQ(probe->TextFile, int(strlen(probe->File)));
    EXPECT_EQ(QString::fromUtf8(probe->File), Engine->StreamInfo().FileName);
    EXPECT_EQ(QString::fromUtf8(probe->Ini), Engine->PluginIniPath());
    EXPECT_EQ(probe->TextUnknown, -1);
    EXPECT_EQ(probe->Command, 1);
    EXPECT_EQ(probe->BadCommand, 0);
    ASSERT_TRUE(WaitUntil([&] { return !requests.empty(); }, 2000));
    EXPECT_EQ(requests, (std::vector<std::pair<uint32_t, bool>>{{7, true}})) << "pause, asked while playing";

    // Paused: no frames, and the table says so; playing again: frames again.
    Engine->Pause(true);
    RunEvents(100);
    const int paused = probe->Frames.load();
    RunEvents(400);
    EXPECT_EQ(probe->Frames.load(), paused);
    EXPECT_EQ(TVisHost::Instance().Query(VIS_QUERY_PLAYING, 0), 3);
    EXPECT_GT(TVisHost::Instance().Query(VIS_QUERY_POSITION, 0), 0);
    Engine->Pause(false);
    EXPECT_TRUE(WaitUntil([&] { return probe->Frames.load() > paused + 5; }, 3000));
    EXPECT_FALSE(Engine->SpectrumTimerActive()) << "the bar's spectrum rests while the window is open";

    // The scale reaches the plug-in's data: a half-scale tone at 256 stays well below 255, at
    // 1024 it reaches it.
    Engine->SetVisScale(256);
    RunEvents(300);
    const int low = probe->SpectrumMax.load();
    Engine->SetVisScale(1024);
    RunEvents(300);
    const int high = probe->SpectrumMax.load();
    EXPECT_LT(low, 160);
    EXPECT_EQ(high, 255);

    QuitAndWait();
    dlclose(library);
}

// A plug-in that does not return from quit does not hold the engine's end for long; when it
// returns later, its driver's report goes nowhere.
TEST_F(TEngineVis, APluginThatHangsInQuitIsLeftBehindAtTheEnd) {
    PlayTone();
    Engine->RunVisPlugin(kTestModules, 4);
    ASSERT_TRUE(WaitShows(1));
    ASSERT_NE(Shows[0].Window, 0u);
    QElapsedTimer clock;
    clock.start();
    Engine.reset();
    EXPECT_LT(clock.elapsed(), 9000) << "the end waits 5 s for the plug-in";
    RunEvents(2500);  // the plug-in returns and its driver reports
}

// The caption a plug-in shows: the play list's index + 1, then the title, or the host's name for
// titles shorter than 3 characters.
TEST(VisHost, CaptionFromIndexAndTitle) {
    struct Case {
        int index;
        const char* title;
        const char* caption;
    };
    const Case cases[] = {
        {-1, "", "0. DOVUZavozi - Winamp"},
        {-1, "ab", "0. DOVUZavozi - Winamp"},
        {2, "abc", "3. abc - Winamp"},
        {0, "Über Song", "1. Über Song - Winamp"},
    };
    for (const Case& c : cases) {
        TVisHostState state;
        state.PlayListIndex = c.index;
        state.Title = QString::fromUtf8(c.title);
        TVisHost::Instance().SetState(state);
        EXPECT_EQ(TVisHost::Instance().Caption(), QString::fromUtf8(c.caption)) << c.title;
    }
    TVisHost::Instance().SetState({});
}
