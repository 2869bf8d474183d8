// The bar's display with the engine and the sample plug-in on a private X display: the spectrum
// drawn in pVis while playing, a double click by the pointer (xdotool) that opens the plug-in's
// window with moving data, a second one that closes it and brings the bar's spectrum back.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include "tbarform.h"
#include "tbarvisdisplay.h"
#include "tdovuzavozi.h"
#include "testsupport.h"
#include "timage.h"
#include "tmessagebox.h"
#include "tsettingsfile.h"
#include "tskinpackage.h"

#include <QElapsedTimer>
#include <functional>
#include <gtest/gtest.h>

// Xlib after Qt (through the header): its macros clash with Qt's headers.
#include "tprogramrun.h"

#include <X11/Xutil.h>

using namespace apptest;

namespace {

// Checks `done` first, so a condition that already holds returns true at once; otherwise it turns
// the Qt event loop for up to 10 ms and sleeps 5 ms between checks. It gives up with false once
// more than `timeoutMs` have passed.
bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// The condition never holds, so this keeps events flowing for `ms` milliseconds and drops
// waitUntil's false result.
void runEvents(int ms) {
    waitUntil([] { return false; }, ms);
}

// A digest of what a window shows.
size_t pixels(Window w) {
    // The digest hashes the raw image bytes, `bytes_per_line` times the height. Equal pictures
    // give equal digests, and a changed digest means the window shows something else. A window
    // whose attributes or image cannot be read gives 0.
    XWindowAttributes a;
    if (!XGetWindowAttributes(xtest::Conn(), w, &a)) return 0;
    XImage* image = XGetImage(xtest::Conn(), w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image) return 0;
    const std::string bytes(image->data, size_t(image->bytes_per_line) * size_t(a.height));
    XDestroyImage(image);
    return std::hash<std::string>{}(bytes);
}

bool gone(Window w) {
    // XSync first, so requests already sent, such as a destroy, are handled by the server before
    // asking. The window counts as gone once its attributes can no longer be fetched.
    XSync(xtest::Conn(), False);
    XWindowAttributes a;
    return !XGetWindowAttributes(xtest::Conn(), w, &a);
}

// The bar is shown on the X display, the display is attached to its pVis, and the engine plays a
// tone. Shows keeps each plug-in window announcement in order, Frames counts spectrum frames, and
// Messages collects every message the code under test raises.
class TBarVisX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // After the private display is up: the application connects to it.
        if (!qApp) {
            // Qt needs argc and argv to stay valid for the application's lifetime, hence statics.
            static int argc = 1;
            static char name[] = "test_bar_vis";
            static char* argv[] = {name, nullptr};
            qputenv("QT_QPA_PLATFORM", "xcb");
            new QApplication(argc, argv);
        }
    }

    void SetUp() override { Start({}); }

    // `without` goes to MakeProgramFolder; the subclass passes "Plugin". The order is: the bar is
    // skinned, laid out, shaped, shown and viewable, then the display is prepared on it, and only
    // then is the engine built with the bar's window id and started.
    void Start(const std::vector<QString>& without) {
        ORVELLO_REQUIRE_TOOL("xdotool");
        if (!RealAudioLibrary()) GTEST_SKIP() << "no audio library";
        // Messages are answered Ok and recorded rather than shown, so none can block the test;
        // TearDown restores the previous handler.
        m_previous = SetMessageHandler([this](const TMessageRequest& r) {
            Messages << r.Text;
            return TMsgResult::Ok;
        });
        testsupport::MakeProgramFolder(m_dir.path() + "/program", without);
        ProgramFolder = m_dir.path() + "/program/";
        SettingsFileName = SettingsFilePath(ProgramFolder);
        CurrentSkinName = QStringLiteral("default.skn");
        Bar = std::make_unique<TBarForm>(nullptr, Qt::FramelessWindowHint);
        Bar->LoadBarSkin(SkinFolder(ProgramFolder) + CurrentSkinName);
        Bar->BarLayout();
        Bar->ShapeBar();
        Bar->move(100, 600);  // below where the plug-in window opens
        Bar->show();
        ASSERT_TRUE(waitUntil([&] { return Viewable(Bar->winId()); }, 5000));
        Display = new TBarVisDisplay(
            Bar->pVis, [this] { return Engine.get(); }, [] { return QStringLiteral("00:30"); });
        Display->Prepare(*Bar);

        TDOVUZavozi::SetInitDevice(0);
        Engine = std::make_unique<TDOVUZavozi>(nullptr, Bar->winId(), Bar->winId(), ProgramFolder);
        TDOVUZavozi::SetInitDevice(1);
        ASSERT_TRUE(Engine->PlayerReady());
        // Each frame is counted before the display gets it. The test compares Frames before and
        // after closing the plug-in.
        Engine->OnNewFFTData = [this](TDOVUZavozi*, const TBandOut& bands) {
            ++Frames;
            Display->NewFFTData(bands);
        };
        // The first announcement carries the opened window; the second, with Window 0, is the
        // close.
        Engine->OnVisWindowShow = [this](TDOVUZavozi*, const TVisPluginInfo& info) {
            Shows.push_back(info);
            Display->VisWindowShow(info);
        };
        const QString wav = m_dir.file("tone.wav");
        testsupport::WriteFile(wav, testsupport::WavBytes(testsupport::Sine16(440, 30, 44100, 2, 1.0), 44100, 2));
        ASSERT_TRUE(Engine->Open(wav));
        Engine->Play();
        ASSERT_EQ(Engine->Mode(), plmPlaying);
    }

    void TearDown() override {
        if (HasFailure() && Bar) SaveScreen(m_dir.path() + "/../barvis-failure.png");
        // The engine goes first, while the bar whose window id it was given still exists.
        Engine.reset();
        Bar.reset();
        if (m_previous) SetMessageHandler(m_previous);
    }

    // True when the column of band 3 (440 Hz) stands in pVis on the screen: its bottom row
    // differs from the bar's background.
    bool ColumnShown() {
        const QRect vis = Bar->pVis->geometry();
        // Mode 0 columns start at x 2 and stand 3 apart, so band 3 sits at x 2 + 3 * 3 = 11 inside
        // pVis. Row SpectrumHeight is the bottom of the SpectrumHeight + 1 rows.
        const int x = vis.x() + 3 * 3 + 2, y = vis.y() + Bar->SpectrumHeight;
        // The picture's alpha byte is masked off before comparing.
        return WindowPixel(Bar->winId(), x, y) != (Bar->img->Picture().pixel(x, y) & 0xffffff);
    }

    void DoubleClickVis() {
        const QPoint at = Bar->pVis->geometry().center();
        // Two clicks of button 1, 60 ms apart, at pVis's centre relative to the bar window: a
        // double click.
        const std::vector<std::string> argv{"xdotool",
                                            "mousemove",
                                            "--window",
                                            std::to_string(Bar->winId()),
                                            std::to_string(at.x()),
                                            std::to_string(at.y()),
                                            "click",
                                            "--repeat",
                                            "2",
                                            "--delay",
                                            "60",
                                            "1"};
        xtest::TChild tool(argv);
        ASSERT_GE(tool.wait(5000), 0);
    }

    testsupport::TTempDir m_dir;
    std::unique_ptr<TBarForm> Bar;
    TBarVisDisplay* Display = nullptr;
    std::unique_ptr<TDOVUZavozi> Engine;
    std::vector<TVisPluginInfo> Shows;
    QStringList Messages;
    int Frames = 0;

private:
    // This stays empty when Start skips before setting it, and then TearDown restores nothing.
    TMessageHandler m_previous;
};

}  // namespace

TEST_F(TBarVisX11, DoubleClicksOpenAndCloseThePluginWindow) {
    ASSERT_TRUE(waitUntil([&] { return ColumnShown(); }, 5000)) << "the bar's spectrum is drawn";

    DoubleClickVis();
    ASSERT_TRUE(waitUntil([&] { return !Shows.empty(); }, 10000)) << "no plug-in window";
    const Window window = Shows[0].Window;
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(waitUntil([&] { return Viewable(window); }, 3000));
    EXPECT_EQ(WindowInstance(window), "vis_sample");
    // A double click undoes its own single click, so the mode is unchanged. The bar's spectrum
    // timer is stopped while the plug-in draws.
    EXPECT_EQ(Display->Spectrum.VisMode, 0) << "a double click leaves mode 0 as it was";
    EXPECT_FALSE(Engine->SpectrumTimerActive());

    // Frames arrive and the data moves: two screenshots of the window differ.
    const size_t blank = pixels(window);
    ASSERT_TRUE(waitUntil([&] { return pixels(window) != blank; }, 5000));
    const size_t first = pixels(window);
    EXPECT_TRUE(waitUntil([&] { return pixels(window) != first; }, 3000));

    // The next double click ends it; the bar's spectrum comes back.
    DoubleClickVis();
    ASSERT_TRUE(waitUntil([&] { return Shows.size() >= 2; }, 10000));
    EXPECT_EQ(Shows[1].Window, 0u);
    EXPECT_TRUE(waitUntil([&] { return gone(window); }, 3000));
    // More than three new frames, together with the column, show the bar's spectrum is live again,
    // not a stale picture.
    const int frames = Frames;
    EXPECT_TRUE(waitUntil([&] { return Frames > frames + 3 && ColumnShown(); }, 3000));
    EXPECT_EQ(Display->Spectrum.VisMode, 0);
    EXPECT_EQ(Engine->Mode(), plmPlaying);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(" | ").toStdString();
}

// The program folder lacks "Plugin", so there is no plug-in file to start.
class TBarVisX11WithoutPlugin : public TBarVisX11 {
protected:
    void SetUp() override { Start({"Plugin"}); }
};

TEST_F(TBarVisX11WithoutPlugin, ADoubleClickStartsNothingWhenThePluginFileIsMissing) {
    ASSERT_TRUE(waitUntil([&] { return ColumnShown(); }, 5000));
    DoubleClickVis();
    // Nothing signals that no plug-in will start, so events run for 1.5 s to give one the chance
    // to appear.
    runEvents(1500);
    EXPECT_TRUE(Shows.empty());
    EXPECT_FALSE(Engine->VisPluginRunning());
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(" | ").toStdString();
    // With no plug-in taking over, the bar's spectrum timer keeps running.
    EXPECT_TRUE(Engine->SpectrumTimerActive());
}
