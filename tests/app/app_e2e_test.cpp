// The program started for real on a private display with our taskbar, from a program folder of
// the test's own; message boxes recorded through ORVELLO_MESSAGE_LOG.
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <gtest/gtest.h>

// Xlib after Qt and GoogleTest: its macros (Status, Bool) clash with Qt's headers.
#include "xserverfixture.h"
#include <X11/Xutil.h>
#include <unistd.h>

using testsupport::TTempDir;
using xtest::TChild;

namespace {

struct TMessage {
    QString caption, text;
};

// One program run: its folder, runtime folder, message record and process.
class TProgramRun {
public:
    explicit TProgramRun(const std::vector<QString>& without = {}, const char* bassReplacement = nullptr) {
        m_folder = m_dir.path() + "/program";
        testsupport::MakeProgramFolder(m_folder, without);
        if (bassReplacement) {
            QFile::remove(m_folder + "/libbass.so");
            QFile::copy(QStringLiteral(FAKE_LIBRARY_DIR) + "lib" + bassReplacement + ".so", m_folder + "/libbass.so");
        }
        m_runtime = m_dir.path() + "/runtime";
        QDir().mkpath(m_runtime);
    }
    std::unique_ptr<TChild> Start() {
        setenv("XDG_RUNTIME_DIR", qPrintable(m_runtime), 1);
        setenv("ORVELLO_MESSAGE_LOG", qPrintable(m_dir.path() + "/messages.txt"), 1);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 0);  // a sound server is not needed to start
        return std::make_unique<TChild>(std::vector<std::string>{(m_folder + "/orvello").toStdString()});
    }
    std::vector<TMessage> Messages() const {
        std::vector<TMessage> out;
        QFile file(m_dir.path() + "/messages.txt");
        if (!file.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.isEmpty()) continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            out.push_back({o["caption"].toString(), o["text"].toString()});
        }
        return out;
    }
    const QString& Folder() const { return m_folder; }

private:
    TTempDir m_dir;
    QString m_folder, m_runtime;
};

std::string windowClass(Window w) {
    XClassHint hint{};
    if (!XGetClassHint(xtest::Conn(), w, &hint)) return {};
    std::string result = hint.res_name ? hint.res_name : "";
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return result;
}

// The bar's window: a window of class "orvello" that is viewable, anywhere in the tree.
Window findBar(Window root, Window* parentOut = nullptr) {
    Window rootReturn, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(xtest::Conn(), root, &rootReturn, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (windowClass(children[i]) == "orvello" && XGetWindowAttributes(xtest::Conn(), children[i], &attributes) &&
            attributes.map_state == IsViewable && attributes.width > 10) {
            found = children[i];
            if (parentOut) *parentOut = root;
        } else {
            found = findBar(children[i], parentOut);
        }
    }
    if (children) XFree(children);
    return found;
}

Window rootWindow() { return DefaultRootWindow(xtest::Conn()); }

QRect geometryIn(Window w, Window relativeTo) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(xtest::Conn(), w, &a)) return {};
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(xtest::Conn(), w, relativeTo, 0, 0, &x, &y, &child);
    return QRect(x, y, a.width, a.height);
}

Window childOfClass(Window parent, const char* cls) {
    Window rootReturn, parentReturn, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(xtest::Conn(), parent, &rootReturn, &parentReturn, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i)
            if (windowClass(children[i]) == cls) found = children[i];
        if (children) XFree(children);
    }
    return found;
}

bool realAudioLibrary() { return QFileInfo::exists(testsupport::BuiltProgramFolder() + "libbass.so"); }

}  // namespace

TEST(AppStart, WithoutTheAudioLibraryOneNoticeAndTheBarStaysUp) {
    TProgramRun run({"libbass.so"});
    auto program = run.Start();
    ASSERT_TRUE(xtest::WaitFor([&] { return !run.Messages().empty(); }, 20000));
    ASSERT_TRUE(xtest::WaitFor([&] { return findBar(rootWindow()) != 0; }, 10000));
    usleep(500 * 1000);
    const auto messages = run.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "Confirm");
    EXPECT_EQ(messages[0].text, "BASS.DLL is not loaded.");
    EXPECT_EQ(program->wait(200), -1) << "the process keeps running";
    EXPECT_EQ(program->stop(), 0);
}

TEST(AppStart, AForeignAudioLibraryIsRefusedWithTheVersionMessage) {
    TProgramRun run({}, "fakebass_oldversion");
    auto program = run.Start();
    ASSERT_TRUE(xtest::WaitFor([&] { return run.Messages().size() >= 2; }, 20000));
    const auto messages = run.Messages();
    EXPECT_EQ(messages[0].caption, "Error");
    EXPECT_EQ(messages[0].text, "BASS version is not 2.4 !");
    EXPECT_EQ(messages[1].text, "BASS.DLL is not loaded.");
    EXPECT_EQ(program->stop(), 0);
}

TEST(AppStart, ASecondInstanceLeavesAtOnceWithExitCodeZero) {
    TProgramRun run({"libbass.so"});
    auto first = run.Start();
    ASSERT_TRUE(xtest::WaitFor([&] { return findBar(rootWindow()) != 0; }, 20000));
    const Window firstBar = findBar(rootWindow());
    auto second = run.Start();
    const int status = second->wait(15000);
    ASSERT_NE(status, -1) << "the second instance did not leave";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(run.Messages().size(), 1u) << "the second instance showed nothing";
    EXPECT_EQ(findBar(rootWindow()), firstBar);
    EXPECT_EQ(first->wait(200), -1) << "the first instance is undisturbed";
    EXPECT_EQ(first->stop(), 0);
}

TEST(AppStart, WithoutOnlyTheCDAddOnOneNoticeThenNormalStart) {
    if (!realAudioLibrary()) GTEST_SKIP() << "the audio library is not built";
    TChild* taskbarProcess = nullptr;
    const Window taskbar = xtest::StartTaskbar(&taskbarProcess);
    std::unique_ptr<TChild> taskbarOwner(taskbarProcess);
    ASSERT_NE(taskbar, 0u);
    TProgramRun run({"libbasscd.so"});
    auto program = run.Start();
    Window parent = 0;
    ASSERT_TRUE(xtest::WaitFor([&] { return findBar(taskbar, &parent) != 0; }, 20000)) << "the bar did not dock";
    const auto messages = run.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "BASSCD.DLL is not loaded.");
    EXPECT_EQ(program->stop(), 0);
}

TEST(AppDocking, TheBarSitsRightOfTheNotificationAreaAndLeavesInOrder) {
    if (!realAudioLibrary()) GTEST_SKIP() << "the audio library is not built";
    TChild* taskbarProcess = nullptr;
    const Window taskbar = xtest::StartTaskbar(&taskbarProcess);
    std::unique_ptr<TChild> taskbarOwner(taskbarProcess);
    ASSERT_NE(taskbar, 0u);
    const Window notify = childOfClass(taskbar, "TrayNotifyWnd");
    const Window tasks = childOfClass(taskbar, "OrvelloTaskArea");
    ASSERT_NE(notify, 0u);
    const QRect notifyBefore = geometryIn(notify, taskbar);

    TProgramRun run;
    auto program = run.Start();
    Window parent = 0;
    ASSERT_TRUE(xtest::WaitFor([&] { return findBar(taskbar, &parent) != 0; }, 20000)) << "the bar did not dock";
    const Window bar = findBar(taskbar, &parent);
    EXPECT_EQ(parent, taskbar) << "the bar is a child of the taskbar window";
    ASSERT_TRUE(xtest::WaitFor([&] {
        const QRect b = geometryIn(bar, taskbar), n = geometryIn(notify, taskbar);
        return b.x() == n.x() + n.width() + 1 && b.y() == 0;
    }, 5000)) << "the bar is right of the notification area";
    const QRect barRect = geometryIn(bar, taskbar);
    const QRect taskbarRect = geometryIn(taskbar, rootWindow());
    EXPECT_LE(barRect.x() + barRect.width(), taskbarRect.width()) << "the bar fits in the taskbar";
    if (tasks) EXPECT_LE(geometryIn(tasks, taskbar).right(), geometryIn(notify, taskbar).left());

    // The pixels at the bar's place are the bar's, not the taskbar's.
    XImage* shot = XGetImage(xtest::Conn(), rootWindow(), taskbarRect.x() + barRect.x() + barRect.width() / 2,
                             taskbarRect.y() + barRect.y() + barRect.height() / 2, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(shot, nullptr);
    const unsigned long pixel = XGetPixel(shot, 0, 0);
    XDestroyImage(shot);
    EXPECT_NE(pixel, 0u);

    // An orderly exit gives the taskbar its normal layout back and ends the process.
    const int status = program->stop(SIGTERM, 15000);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(xtest::WaitFor([&] { return geometryIn(notify, taskbar) == notifyBefore; }, 5000))
        << "the notification area is back in its place";
}

TEST(AppDocking, AVerticalTaskbarPlacesTheBarBelowTheNotificationArea) {
    if (!realAudioLibrary()) GTEST_SKIP() << "the audio library is not built";
    TChild* taskbarProcess = nullptr;
    const Window taskbar = xtest::StartTaskbar(&taskbarProcess, {"--vertical"});
    std::unique_ptr<TChild> taskbarOwner(taskbarProcess);
    ASSERT_NE(taskbar, 0u);
    const Window notify = childOfClass(taskbar, "TrayNotifyWnd");
    TProgramRun run;
    auto program = run.Start();
    Window parent = 0;
    ASSERT_TRUE(xtest::WaitFor([&] { return findBar(taskbar, &parent) != 0; }, 20000));
    const Window bar = findBar(taskbar, &parent);
    EXPECT_TRUE(xtest::WaitFor([&] {
        const QRect b = geometryIn(bar, taskbar), n = geometryIn(notify, taskbar);
        return b.x() == 0 && b.y() == n.y() + n.height() + 1;
    }, 5000));
    EXPECT_EQ(program->stop(SIGTERM, 15000), 0);
}
