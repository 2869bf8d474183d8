// The program started for real on a private display with our taskbar: start-up notices, the
// single-instance rule, and closing in order.
#include <gtest/gtest.h>

#include "tprogramrun.h"

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace apptest;
using xtest::TChild;

TEST(AppStart, WithoutTheAudioLibraryOneNoticeAndTheBarStaysUp) {
    // The run is built with libbass.so listed, and the one notice expected is the audio library's
    // not-loaded message.
    TProgramRun run({"libbass.so"});
    auto program = run.Start();
    ASSERT_TRUE(xtest::WaitFor([&] { return !run.Messages().empty(); }, 20000));
    ASSERT_TRUE(xtest::WaitFor([&] { return FindBar(ScreenRoot()) != 0; }, 10000));
    // The pause gives any further notice time to appear, so the count of exactly one means
    // something.
    usleep(500 * 1000);
    const auto messages = run.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "Confirm");
    EXPECT_EQ(messages[0].text, "BASS.DLL is not loaded.");
    // wait answers -1 when the process is still running after 200 ms.
    EXPECT_EQ(program->wait(200), -1) << "the process keeps running";
    // stop answering 0 means an orderly exit with status 0.
    EXPECT_EQ(program->stop(), 0);
}

TEST(AppStart, AForeignAudioLibraryIsRefusedWithTheVersionMessage) {
    TProgramRun run({}, "fakebass_oldversion");
    auto program = run.Start();
    // Both notices come, the version refusal first and then the not-loaded message.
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
    ASSERT_TRUE(xtest::WaitFor([&] { return FindBar(ScreenRoot()) != 0; }, 20000));
    const Window firstBar = FindBar(ScreenRoot());
    auto second = run.Start();
    // Up to 15 seconds for the second process to end; -1 means it is still running.
    const int status = second->wait(15000);
    ASSERT_NE(status, -1) << "the second instance did not leave";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The one message is the first instance's start-up notice; the second added none.
    EXPECT_EQ(run.Messages().size(), 1u) << "the second instance showed nothing";
    // The same bar window id shows the first instance's bar was not replaced.
    EXPECT_EQ(FindBar(ScreenRoot()), firstBar);
    EXPECT_EQ(first->wait(200), -1) << "the first instance is undisturbed";
    EXPECT_EQ(first->stop(), 0);
}

TEST(AppStart, WithoutOnlyTheCDAddOnOneNoticeThenNormalStart) {
    // These tests need the real audio library and are skipped without it.
    if (!RealAudioLibrary()) GTEST_SKIP() << "the audio library is not built";
    TChild* taskbarProcess = nullptr;
    const Window taskbar = xtest::StartTaskbar(&taskbarProcess);
    // Owns the taskbar process handed back through the out pointer, so the test holds it until it
    // ends.
    std::unique_ptr<TChild> taskbarOwner(taskbarProcess);
    ASSERT_NE(taskbar, 0u);
    TProgramRun run({"libbasscd.so"});
    auto program = run.Start();
    Window parent = 0;
    // FindBar also answers the bar's parent, which the docking tests check.
    ASSERT_TRUE(xtest::WaitFor([&] { return FindBar(taskbar, &parent) != 0; }, 20000)) << "the bar did not dock";
    const auto messages = run.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "BASSCD.DLL is not loaded.");
    EXPECT_EQ(program->stop(), 0);
}

TEST(AppDocking, TheBarSitsRightOfTheNotificationAreaAndLeavesInOrder) {
    if (!RealAudioLibrary()) GTEST_SKIP() << "the audio library is not built";
    TChild* taskbarProcess = nullptr;
    const Window taskbar = xtest::StartTaskbar(&taskbarProcess);
    std::unique_ptr<TChild> taskbarOwner(taskbarProcess);
    ASSERT_NE(taskbar, 0u);
    const Window notify = ChildOfClass(taskbar, "TrayNotifyWnd");
    // The task area may be missing; its check below runs only when it is found.
    const Window tasks = ChildOfClass(taskbar, "OrvelloTaskArea");
    ASSERT_NE(notify, 0u);
    const QRect notifyBefore = GeometryIn(notify, taskbar);

    TProgramRun run;
    auto program = run.Start();
    Window parent = 0;
    ASSERT_TRUE(xtest::WaitFor([&] { return FindBar(taskbar, &parent) != 0; }, 20000)) << "the bar did not dock";
    const Window bar = FindBar(taskbar, &parent);
    EXPECT_EQ(parent, taskbar) << "the bar is a child of the taskbar window";
    ASSERT_TRUE(xtest::WaitFor(
        [&] {
            const QRect b = GeometryIn(bar, taskbar), n = GeometryIn(notify, taskbar);
            // One pixel of gap right of the notification area at the taskbar's top: with the area
            // at x 600 and 120 wide, the bar starts at x 721.
            return b.x() == n.x() + n.width() + 1 && b.y() == 0;
        },
        5000))
        << "the bar is right of the notification area";
    const QRect barRect = GeometryIn(bar, taskbar);
    const QRect taskbarRect = GeometryIn(taskbar, ScreenRoot());
    EXPECT_LE(barRect.x() + barRect.width(), taskbarRect.width()) << "the bar fits in the taskbar";
    if (tasks) EXPECT_LE(GeometryIn(tasks, taskbar).right(), GeometryIn(notify, taskbar).left());

    // The pixels at the bar's place are the bar's own, not the taskbar's.
    const int cx = taskbarRect.x() + barRect.x() + barRect.width() / 2;
    const int cy = taskbarRect.y() + barRect.y() + barRect.height() / 2;
    EXPECT_EQ(ScreenPixel(cx, cy), WindowPixel(bar, barRect.width() / 2, barRect.height() / 2));
    // One pixel inside the taskbar's left edge gives the taskbar's own colour.
    EXPECT_NE(ScreenPixel(cx, cy), ScreenPixel(taskbarRect.x() + 1, taskbarRect.y() + barRect.height() / 2))
        << "the taskbar's own colour";

    // An orderly exit gives the taskbar its normal layout back and ends the process.
    const int status = program->stop(SIGTERM, 15000);
    EXPECT_EQ(status, 0);
    // The notification area returning to its earlier geometry shows the bar gave the taskbar back
    // its layout.
    EXPECT_TRUE(xtest::WaitFor([&] { return GeometryIn(notify, taskbar) == notifyBefore; }, 5000))
        << "the notification area is back in its place";
}

TEST(AppDocking, AVerticalTaskbarPlacesTheBarBelowTheNotificationArea) {
    if (!RealAudioLibrary()) GTEST_SKIP() << "the audio library is not built";
    TChild* taskbarProcess = nullptr;
    const Window taskbar = xtest::StartTaskbar(&taskbarProcess, {"--vertical"});
    std::unique_ptr<TChild> taskbarOwner(taskbarProcess);
    ASSERT_NE(taskbar, 0u);
    const Window notify = ChildOfClass(taskbar, "TrayNotifyWnd");
    TProgramRun run;
    auto program = run.Start();
    Window parent = 0;
    ASSERT_TRUE(xtest::WaitFor([&] { return FindBar(taskbar, &parent) != 0; }, 20000));
    const Window bar = FindBar(taskbar, &parent);
    EXPECT_TRUE(xtest::WaitFor(
        [&] {
            const QRect b = GeometryIn(bar, taskbar), n = GeometryIn(notify, taskbar);
            // On a vertical taskbar the bar sits at the left edge, one pixel below the
            // notification area.
            return b.x() == 0 && b.y() == n.y() + n.height() + 1;
        },
        5000));
    EXPECT_EQ(program->stop(SIGTERM, 15000), 0);
}

// A session ending while a start-up notice waits for its answer: the box ends, the bar closes
// in order and the process leaves at once with 0 (a sanitizer report would make it non-zero).
TEST(AppClose, SigtermWhileAMessageBoxWaitsEndsInOrder) {
    TProgramRun run({"libbass.so"});
    // The environment holds the notice open for a minute, so an exit within 15 seconds shows the
    // wait was ended.
    auto program = run.Start({"ORVELLO_MESSAGE_WAIT_MS=60000"});
    ASSERT_TRUE(xtest::WaitFor([&] { return !run.Messages().empty(); }, 20000));
    // Lets the box start waiting before the signal is sent.
    usleep(300 * 1000);
    const auto before = std::chrono::steady_clock::now();
    const int status = program->stop(SIGTERM, 20000);
    const auto waited = std::chrono::steady_clock::now() - before;
    ASSERT_NE(status, -1) << "the process had to be killed";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_LT(waited, std::chrono::seconds(15)) << "the box's wait was not ended";
    EXPECT_EQ(run.Messages().size(), 1u);
}

// Docking needs X11; in a Wayland session without XWayland the program says so and leaves.
TEST(AppStart, WithoutAnXDisplayItLeavesWithAnError) {
    TProgramRun run({"libbass.so"});
    const std::string display = getenv("DISPLAY");
    // DISPLAY is removed only while the program starts, so the child inherits none, and is put
    // back at once for the tests that follow.
    unsetenv("DISPLAY");
    auto program = run.Start({"WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland", "QT_QPA_PLATFORM="});
    setenv("DISPLAY", display.c_str(), 1);
    const int status = program->wait(15000);
    ASSERT_NE(status, -1);
    // Exit status 1 with no notice shown is the expected refusal; a signal number is printed when
    // it ended otherwise.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
        << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_TRUE(run.Messages().empty());
}
