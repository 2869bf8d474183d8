/*
 * Runs the tests against a private Xvfb server and provides the X11 and process helpers the shell
 * tests share. A global gtest environment spawns Xvfb before any test runs and reads the display
 * number Xvfb writes to a pipe. It then sets DISPLAY and opens the one connection kept in g_conn,
 * which TearDown closes before stopping the server. TChild spawns programs through a PATH lookup
 * and stops them by PID. WaitFor is the polling loop behind most of the timed waits. StartTaskbar,
 * CountBarMessages and MakeWindow all use g_conn, so they only work after the environment's SetUp
 * has succeeded.
 */
#include <gtest/gtest.h>  // before Xlib, whose None macro clashes with it

#include "xserverfixture.h"

#include "orvellohook.h"
#include "xshellwindows.h"

#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to posix_spawnp so that children inherit the DISPLAY value that SetUp writes with setenv.
extern char** environ;

namespace xtest {
namespace {

// Null until SetUp opens the display, and null again after TearDown.
Display* g_conn = nullptr;

// Starts Xvfb on a free display number (it tells the number once ready) and points DISPLAY
// at it, so everything the tests start or open uses the private display.
class TXvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        int fds[2];
        // With close-on-exec on both ends, neither end leaks into later children. The dup2 copy on
        // descriptor 3 has no such flag, so it is the only one Xvfb keeps.
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The "-displayfd 3" argument makes Xvfb write its display number and a newline to this
        // descriptor once it is ready.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp", nullptr};
        int spawned = posix_spawnp(&m_xvfb, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        // Closing the parent's write end lets read return 0 if Xvfb dies without writing.
        // Otherwise the loop below would sit out the full 20 seconds.
        close(fds[1]);
        ASSERT_EQ(spawned, 0) << "Xvfb could not be started";
        std::string number;
        pollfd pfd{fds[0], POLLIN, 0};
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            // A 100 ms poll time-out only returns to the deadline check.
            if (poll(&pfd, 1, 100) <= 0) continue;
            char c;
            ssize_t n = read(fds[0], &c, 1);
            // A newline, end of file or error ends the number. For example, "99\n" leaves number
            // as "99".
            if (n <= 0 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        // Empty when Xvfb exited early or said nothing within 20 seconds.
        ASSERT_FALSE(number.empty()) << "Xvfb did not report its display";
        // For "99", DISPLAY becomes ":99", which XOpenDisplay(nullptr) below and every spawned
        // child then use.
        setenv("DISPLAY", (":" + number).c_str(), 1);
        g_conn = XOpenDisplay(nullptr);
        ASSERT_NE(g_conn, nullptr);
        xshell::TrapErrors(g_conn);
    }
    void TearDown() override {
        // Called before the connection is closed.
        HookEnd();
        if (g_conn) {
            xshell::UntrapErrors(g_conn);
            XCloseDisplay(g_conn);
            g_conn = nullptr;
        }
        // Still -1 when the spawn never set a PID.
        if (m_xvfb > 0) {
            kill(m_xvfb, SIGTERM);
            int status = 0;
            // Up to 100 checks 20 ms apart, about two seconds, for SIGTERM to take effect.
            for (int i = 0; i < 100 && waitpid(m_xvfb, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // If the loop already reaped the server, this waitpid returns -1 rather than 0, so no
            // SIGKILL is sent.
            if (waitpid(m_xvfb, &status, WNOHANG) == 0) {
                kill(m_xvfb, SIGKILL);
                waitpid(m_xvfb, &status, 0);
            }
        }
    }

private:
    pid_t m_xvfb = -1;
};

}  // namespace

// The pointers into argv are only used during the posix_spawnp call. A failed spawn leaves m_pid
// at -1, so wait and stop return -1 and the destructor does nothing.
TChild::TChild(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawnp(&m_pid, args[0], nullptr, nullptr, args.data(), environ) != 0) m_pid = -1;
}

TChild::~TChild() {
    if (m_pid > 0) stop();
}

// The status is only returned once waitpid reaps this PID. Clearing m_pid then keeps stop and the
// destructor from signalling a reaped PID.
int TChild::wait(int timeoutMs) {
    if (m_pid <= 0) return -1;
    int status = 0;
    bool ended = WaitFor([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, timeoutMs);
    if (!ended) return -1;
    m_pid = -1;
    return status;
}

// The PID is copied because wait clears m_pid when it reaps the child. After a forced kill the
// returned value stays -1 and the SIGKILL status is discarded.
int TChild::stop(int signal, int timeoutMs) {
    if (m_pid <= 0) return -1;
    kill(m_pid, signal);
    pid_t pid = m_pid;
    int status = wait(timeoutMs);
    if (status == -1 && m_pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        m_pid = -1;
    }
    return status;
}

// The condition is checked before the deadline, so it is always evaluated at least once, even when
// timeoutMs is 0.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

Display* Conn() { return g_conn; }

// The caller owns the TChild stored in *child. The result is the last window found, so it can be
// nonzero even if the wait ran out before the window became viewable.
unsigned long StartTaskbar(TChild** child, const std::vector<std::string>& args) {
    std::vector<std::string> argv{ORVELLO_TASKBAR_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    *child = new TChild(argv);
    Window taskbar = 0;
    WaitFor([&] {
        taskbar = xshell::FindOurTaskbar(g_conn);
        XWindowAttributes attributes;
        // Mapped and laid out: its notification area is in place.
        return taskbar && XGetWindowAttributes(g_conn, taskbar, &attributes) && attributes.map_state == IsViewable
               && xshell::FindNotifyArea(g_conn, taskbar);
    });
    return taskbar;
}

// Every pending event on g_conn is read here, and events that are not bar messages are discarded.
int CountBarMessages(Window window, int ms, int until) {
    Atom type = XInternAtom(g_conn, ORVELLO_BAR_MESSAGE_ATOM, False);
    int count = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    bool extended = false;
    while (std::chrono::steady_clock::now() < deadline) {
        while (XPending(g_conn) > 0) {
            XEvent event;
            XNextEvent(g_conn, &event);
            if (event.type == ClientMessage && event.xclient.window == window && event.xclient.message_type == type
                && event.xclient.format == 32 && event.xclient.data.l[0] == ORVELLO_BAR_MESSAGE)
                ++count;
        }
        // This extends the deadline only once, to 300 ms from the moment the target is reached.
        // For example, with ms=100 and the target hit at 90 ms, counting goes on until about 390
        // ms.
        if (until > 0 && count >= until && !extended) {
            // Long enough for a duplicate to show up, should one be on its way.
            deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
            extended = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return count;
}

// XSync makes sure the server has processed the create and map requests before the window is
// returned.
Window MakeWindow(int x, int y, int width, int height) {
    Window window = XCreateSimpleWindow(g_conn, DefaultRootWindow(g_conn), x, y, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), 0, 0, 0x808080);
    XMapWindow(g_conn, window);
    XSync(g_conn, False);
    return window;
}

}  // namespace xtest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new xtest::TXvfbEnvironment);
    return RUN_ALL_TESTS();
}
