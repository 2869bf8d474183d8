#pragma once
// A private virtual display for the whole test run, child processes stopped by PID, and the
// X11 odds and ends the shell tests share. Every wait has a time-out.
#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace xtest {

// A child process, stopped (SIGTERM, then SIGKILL after a time-out) when the object goes.
class TChild {
public:
    explicit TChild(const std::vector<std::string>& argv);
    ~TChild();
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;
    pid_t pid() const { return m_pid; }
    // Sends `signal` and waits up to `timeoutMs` for the exit; the exit status as waitpid
    // gives it, or -1 when the process had to be killed.
    int stop(int signal = 15, int timeoutMs = 5000);
    // Waits up to `timeoutMs` for the process to end by itself; its status or -1.
    int wait(int timeoutMs);

private:
    pid_t m_pid = -1;
};

// Polls `condition` every 10 ms until it holds or `timeoutMs` passes.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000);

// The test's own connection to the private display (errors ignored).
Display* Conn();

// Starts orvello-taskbar with `args` and waits for its window; 0 when it did not appear.
unsigned long StartTaskbar(TChild** child, const std::vector<std::string>& args = {});

// Counts the bar messages (ClientMessage _ORVELLO_BAR_MESSAGE, l[0] = 0x400) that reach
// `window` while `ms` pass, or until `until` have arrived (then `ms` more to catch extras).
int CountBarMessages(Window window, int ms, int until = 0);

// A plain top-level window of the test's connection, mapped.
Window MakeWindow(int x, int y, int width, int height);

}  // namespace xtest
