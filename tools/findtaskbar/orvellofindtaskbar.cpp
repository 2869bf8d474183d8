// orvello-findtaskbar: says whether the desktop has a taskbar the player can dock into, by the
// same rule the player uses. Prints the window and its kind; exit 0 when found, 1 when none,
// 2 without an X display. Used by tools/run.sh to decide whether to start our own taskbar.
#include "xshellwindows.h"

#include <cstdio>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "orvello-findtaskbar: cannot open the X display\n");
        return 2;
    }
    xshell::TrapErrors(display);
    const Window taskbar = xshell::FindTaskbar(display);
    if (taskbar) {
        const char* kind = xshell::SpeaksLayout(display, taskbar)   ? "taskbar of ours"
                           : xshell::IsOurTaskbar(display, taskbar) ? "taskbar window"
                                                                    : "panel";
        std::printf("0x%lx %s\n", taskbar, kind);
    }
    xshell::UntrapErrors(display);
    XCloseDisplay(display);
    return taskbar ? 0 : 1;
}
