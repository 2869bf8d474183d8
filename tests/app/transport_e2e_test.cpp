// The player end to end: the real program under a private display with our taskbar and the null
// sink, driven by the pointer and the keyboard (xdotool) as a person would. The playlist button
// opens the playlist window; a new group is made through its menu and input box; three generated
// files are added through the open dialog; a double-click plays one and the sink's monitor hears
// it; the bar pauses and resumes it; a click on the progress bar moves it on (the fill shows it,
// the tone tells it); the group plays through its end into its first track; "Exit Orvello" ends
// the program and the new group is in playlist.xml.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QImage>

#include "tprogramrun.h"
#include "trecorder.h"
#include "tskinpackage.h"

#include <X11/Xutil.h>
#include <cmath>

using namespace apptest;
using xtest::TChild;

namespace {

constexpr int kWait = 30000;  // ms for the program to follow a step (a loaded machine)

// The built-in skin's bar: the play slot and the List button (19 x 18 at y 5), the progress bar.
constexpr int kPlaySlotLeft = 79, kListButtonLeft = 193, kButtonTop = 5, kButtonSize = 18;
constexpr int kProgressLeft = 2, kProgressTop = 24, kProgressHeight = 4;

bool run(const std::vector<std::string>& argv) {
    TChild child(argv);
    return child.wait(15000) == 0;
}

void click(QPoint at, int button = 1, int repeat = 1) {
    ASSERT_TRUE(run({"xdotool", "mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y()), "click",
                     "--repeat", std::to_string(repeat), "--delay", "80", std::to_string(button)}));
    // Away again, so that no button stays under the pointer in its hover frame.
    ASSERT_TRUE(run({"xdotool", "mousemove", "5", "5"}));
}

void keys(const std::vector<std::string>& names) {
    std::vector<std::string> argv{"xdotool", "key", "--delay", "60"};
    argv.insert(argv.end(), names.begin(), names.end());
    ASSERT_TRUE(run(argv));
}

// A viewable top-level window of the program with this title; 0 when there is none.
Window topLevel(const std::string& title) {
    Window rootReturn, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(xtest::Conn(), ScreenRoot(), &rootReturn, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(xtest::Conn(), children[i], &name) && name) {
            if (title == name && Viewable(children[i])) found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

Window waitForWindow(const std::string& title) {
    Window w = 0;
    xtest::WaitFor([&] { return (w = topLevel(title)) != 0; }, kWait);
    return w;
}

// Gives the keyboard to a window (there is no window manager to do it).
void focus(Window w) { ASSERT_TRUE(run({"xdotool", "windowfocus", "--sync", std::to_string(w)})); }

QImage screen(QRect r) {
    QImage out(r.size(), QImage::Format_RGB32);
    XImage* shot = XGetImage(xtest::Conn(), ScreenRoot(), r.x(), r.y(), unsigned(r.width()), unsigned(r.height()),
                             AllPlanes, ZPixmap);
    if (!shot) return {};
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x) out.setPixel(x, y, XGetPixel(shot, x, y) | 0xff000000u);
    XDestroyImage(shot);
    return out;
}

// A tone of `frequency` for `seconds`, then (when given) another, as one WAV.
QString toneFile(const QString& path, double seconds, double frequency, double seconds2 = 0, double frequency2 = 0) {
    std::vector<int16_t> samples = testsupport::Sine16(frequency, seconds, 44100, 2);
    if (seconds2 > 0) {
        const std::vector<int16_t> more = testsupport::Sine16(frequency2, seconds2, 44100, 2);
        samples.insert(samples.end(), more.begin(), more.end());
    }
    testsupport::WriteFile(path, testsupport::WavBytes(samples, 44100, 2));
    return path;
}

// What the recording holds, in runs of 100 ms blocks: a tone's frequency rounded to 10 Hz, or 0
// for silence; runs shorter than three blocks (a block across a change) are left out.
std::vector<int> toneRuns(const std::vector<int16_t>& stereo) {
    constexpr size_t kBlock = 4410;
    const std::vector<double> levels = testsupport::BlockLevels(stereo, kBlock);
    std::vector<int> blocks;
    for (size_t b = 0; b < levels.size(); ++b) {
        const double f = levels[b] < 0.01 ? 0 : testsupport::ToneFrequency(stereo, b * kBlock, kBlock);
        blocks.push_back(int(std::lround(f / 10.0)) * 10);
    }
    std::vector<int> runs;
    for (size_t b = 0; b < blocks.size();) {
        size_t e = b;
        while (e < blocks.size() && std::abs(blocks[e] - blocks[b]) <= 10) ++e;
        if (e - b >= 3 && (runs.empty() || std::abs(runs.back() - blocks[b]) > 10)) runs.push_back(blocks[b]);
        b = e;
    }
    return runs;
}

// True when `wanted` appears in `runs` in this order (other runs may come between).
bool inOrder(const std::vector<int>& runs, const std::vector<int>& wanted) {
    size_t w = 0;
    for (int r : runs)
        if (w < wanted.size() && std::abs(r - wanted[w]) <= 20) ++w;
    return w == wanted.size();
}

// The latest tone the recording holds (its last 200 ms).
int lastTone(testsupport::TRecorder& recorder) {
    const std::vector<int16_t> s = recorder.Samples();
    if (s.size() < 2 * 8820) return 0;
    const size_t first = s.size() / 2 - 8820;
    const std::vector<double> level = testsupport::BlockLevels(std::vector<int16_t>(s.end() - 2 * 8820, s.end()), 8820);
    if (level.empty() || level[0] < 0.01) return 0;
    return int(std::lround(testsupport::ToneFrequency(s, first, 8820) / 10.0)) * 10;
}

class TransportE2E : public ::testing::Test {
protected:
    void SetUp() override {
        if (!RealAudioLibrary()) GTEST_SKIP() << "the audio library is not built";
        ORVELLO_REQUIRE_TOOL("xdotool");
        ORVELLO_REQUIRE_TOOL("parec");
        if (testsupport::TestSink().empty())
            ORVELLO_TOOL_UNAVAILABLE("no sound server with a null sink (tools/test.sh starts one)");
        TChild* child = nullptr;
        m_taskbar = xtest::StartTaskbar(&child);
        m_taskbarProcess.reset(child);
        ASSERT_NE(m_taskbar, 0u) << "the taskbar did not appear";
    }
    void TearDown() override {
        if (HasFailure())
            SaveScreen(QDir::currentPath() + "/transport-"
                       + QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".png");
        m_program.reset();
        m_taskbarProcess.reset();
    }

    // The bar docked right of the notification area, and staying there for a second (the taskbar
    // may lay itself out again just after the bar arrived); its rectangle on the screen.
    QRect dockedBar() {
        QRect placed;
        QElapsedTimer still;
        still.start();
        xtest::WaitFor(
            [&] {
                Window parent = 0;
                const Window bar = FindBar(m_taskbar, &parent);
                const QRect now = bar && parent == m_taskbar ? GeometryIn(bar, ScreenRoot()) : QRect();
                if (now != placed || now.width() != 212) {
                    placed = now;
                    still.restart();
                }
                return placed.width() == 212 && still.elapsed() >= 1000;
            },
            kWait);
        return placed.width() == 212 ? placed : QRect();
    }

    // The normal frame of a bar button as the skin draws it at a slot.
    QImage frameAt(const QString& package, const char* strip, int left) {
        TZipReader zip;
        zip.Open(package);
        const QImage background = ReadBitmap(zip, "bar.bmp").Image;
        const QImage frames = ReadBitmap(zip, strip).Image;
        const int w = frames.width() / 4, h = frames.height();
        QImage out = background.copy(left, kButtonTop, w, h).convertToFormat(QImage::Format_ARGB32);
        DrawTransparent(out, frames, TRect{0, 0, w, h}, kTransparentColor, TRect{0, 0, w, h});
        return out.convertToFormat(QImage::Format_RGB32);
    }
    // Waits until the play slot shows `frame` (the play or the pause button).
    bool slotShows(const QRect& bar, const QImage& frame) {
        return xtest::WaitFor(
            [&] {
                return screen(QRect(bar.x() + kPlaySlotLeft, bar.y() + kButtonTop, frame.width(), frame.height()))
                       == frame;
            },
            kWait);
    }

    TProgramRun m_run;
    std::unique_ptr<TChild> m_program;
    std::unique_ptr<TChild> m_taskbarProcess;
    Window m_taskbar = 0;
};

}  // namespace

TEST_F(TransportE2E, AddPlayPauseSeekPlayThroughAndExit) {
    const QString music = m_run.Folder() + "/../music";
    QDir().mkpath(music);
    toneFile(music + "/a.wav", 3, 440);
    toneFile(music + "/b.wav", 4, 660, 4, 990);  // the second half tells where a seek went
    toneFile(music + "/c.wav", 2.5, 880);
    const QString package = m_run.Folder() + "/OrvelloSkins/default.skn";
    const QImage playFrame = frameAt(package, "play.bmp", kPlaySlotLeft);
    const QImage pauseFrame = frameAt(package, "pause.bmp", kPlaySlotLeft);
    TZipReader zip;
    zip.Open(package);
    const TPlaylistSkin skin = ReadPlaylistSkin(zip);
    ASSERT_TRUE(skin.WindowOk && skin.ChildrenOk);

    testsupport::TRecorder recorder(testsupport::TestSink());
    ASSERT_TRUE(recorder.Running());
    m_program = m_run.Start();
    const QRect bar = dockedBar();
    ASSERT_FALSE(bar.isEmpty()) << "the bar did not dock";
    ASSERT_TRUE(slotShows(bar, playFrame)) << "the play button is not in front at start";

    // The playlist button opens the playlist window (a click that came while the taskbar moved
    // the bar is given once more).
    Window list = 0;
    for (int attempt = 0; attempt < 2 && !list; ++attempt) {
        click(bar.topLeft() + QPoint(kListButtonLeft + 9, kButtonTop + 9));
        xtest::WaitFor([&] { return (list = topLevel("Orvello playlist")) != 0; }, attempt == 0 ? 8000 : kWait);
    }
    ASSERT_NE(list, 0u) << "the playlist window did not open";
    const QRect w = GeometryIn(list, ScreenRoot());
    auto toolbar = [&](int tag) {
        return w.topLeft()
               + QPoint(skin.ToolbarLefts[size_t(tag)] + skin.IconWidth / 2, skin.ToolbarTop + skin.IconHeight / 2);
    };
    auto listsRow = [&](int row) {
        return w.topLeft() + QPoint(skin.ListsRect->Left + 10, skin.ListsRect->Top + 16 * row + 8);
    };
    auto listRow = [&](int row) {
        return w.topLeft() + QPoint(w.width() / 2 + 40, skin.ListsRect->Top + 16 * row + 8);
    };

    // "New List" (the fifth item of the List menu), the default name confirmed.
    click(toolbar(2));
    keys({"Down", "Down", "Down", "Down", "Down", "Return"});
    const Window input = waitForWindow("Input Group Name");
    ASSERT_NE(input, 0u) << "no input box for the group's name";
    focus(input);
    keys({"Return"});
    ASSERT_TRUE(xtest::WaitFor([&] { return topLevel("Input Group Name") == 0; }, kWait));
    click(listsRow(1));  // the new group is shown

    // "Add File(s) ..." and the open dialog: its folder, then three files.
    click(toolbar(0));
    keys({"Down", "Return"});
    const Window dialog = waitForWindow("Open");
    ASSERT_NE(dialog, 0u) << "the open dialog did not open";
    focus(dialog);
    ASSERT_TRUE(run({"xdotool", "type", "--delay", "20", QDir::cleanPath(music).toStdString() + "/"}));
    keys({"Return"});
    ASSERT_TRUE(run({"xdotool", "type", "--delay", "20", "\"a.wav\" \"b.wav\" \"c.wav\""}));
    keys({"Return"});
    ASSERT_TRUE(xtest::WaitFor([&] { return topLevel("Open") == 0; }, kWait)) << "the dialog stayed open";

    // A double-click on b plays it: the pause button comes to the front and 660 Hz sounds.
    click(listRow(1), 1, 2);
    ASSERT_TRUE(slotShows(bar, pauseFrame)) << "nothing plays after the double-click";
    ASSERT_TRUE(xtest::WaitFor([&] { return lastTone(recorder) == 660; }, kWait)) << "b is not heard";

    // Pause and resume by clicking the bar's play slot.
    click(bar.topLeft() + QPoint(kPlaySlotLeft + 9, kButtonTop + 9));
    ASSERT_TRUE(slotShows(bar, playFrame)) << "the pause did not take";
    ASSERT_TRUE(xtest::WaitFor([&] { return lastTone(recorder) == 0; }, kWait)) << "the pause is not silent";
    xtest::WaitFor([] { return false; }, 500);
    click(bar.topLeft() + QPoint(kPlaySlotLeft + 9, kButtonTop + 9));
    ASSERT_TRUE(slotShows(bar, pauseFrame)) << "the resume did not take";
    ASSERT_TRUE(xtest::WaitFor([&] { return lastTone(recorder) == 660; }, kWait)) << "b is not heard again";

    // A click at three quarters of the progress bar: the fill reaches there at once, and the
    // second half of b (990 Hz) sounds.
    const int width = bar.width() - 2 * kProgressLeft;
    const int x = width * 3 / 4;
    click(bar.topLeft() + QPoint(kProgressLeft + x, kProgressTop + kProgressHeight / 2));
    const QImage progress = screen(QRect(bar.x() + kProgressLeft, bar.y() + kProgressTop + 1, width, 1));
    // Right of the fill and the thumb centred on its end the bar shows its background.
    const QImage background = ReadBitmap(zip, "bar.bmp").Image.convertToFormat(QImage::Format_RGB32);
    const int thumbHalf = ReadBitmap(zip, "thumb.bmp").Image.width() / 4 / 2;
    int lastDrawn = -1;
    for (int i = 0; i < width; ++i)
        if (progress.pixel(i, 0) != background.pixel(kProgressLeft + i, kProgressTop + 1)) lastDrawn = i;
    EXPECT_GE(lastDrawn, x - 2) << "the fill does not reach the click";
    EXPECT_LE(lastDrawn, x + thumbHalf + 3) << "the fill goes beyond the click";
    ASSERT_TRUE(xtest::WaitFor([&] { return lastTone(recorder) == 990; }, kWait)) << "the seek is not heard";

    // b ends, c (880 Hz) follows, and after the last track the first (a, 440 Hz).
    ASSERT_TRUE(xtest::WaitFor([&] { return lastTone(recorder) == 880; }, kWait)) << "c did not follow";
    ASSERT_TRUE(xtest::WaitFor([&] { return lastTone(recorder) == 440; }, kWait)) << "the list did not go round";
    // A second of it in the recording before the exit ends it.
    const size_t heardSoFar = recorder.Count();
    ASSERT_TRUE(xtest::WaitFor([&] { return recorder.Count() >= heardSoFar + 2 * 44100; }, kWait));

    // "Exit Orvello", the menu's last item.
    click(bar.topLeft() + QPoint(40, 12), 3);
    keys({"Up", "Return"});
    EXPECT_EQ(m_program->wait(kWait), 0) << "the program did not end by its menu";
    m_program.reset();

    const std::vector<int> runs = toneRuns(recorder.Stop());
    std::string heard;
    for (int r : runs) heard += std::to_string(r) + " ";
    EXPECT_TRUE(inOrder(runs, {660, 0, 660, 990, 880, 440})) << "heard: " << heard;

    // The new group with its three tracks was saved at exit.
    QFile saved(m_run.Folder() + "/playlist.xml");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(saved.readAll());
    EXPECT_TRUE(xml.contains("<playlist count=\"1\"")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("caption=\"New Group 1\" count=\"3\"")) << xml.toStdString();
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        EXPECT_TRUE(xml.contains(QDir::cleanPath(music) + "/" + name)) << name;
}
