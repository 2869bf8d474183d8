#pragma once
// Finding the desktop's shell windows with plain Xlib, on a connection the caller owns. Used by
// the shell-window helpers of the program and by the taskbar hook library (which has no Qt).
//
// Two kinds of taskbar are known: ours (a top-level window of class "Shell_TrayWnd" with a
// child of class "TrayNotifyWnd") and a freedesktop panel (the owner of the selection
// _NET_SYSTEM_TRAY_S<screen> is the notification area, the dock window holding it the taskbar).
#include <X11/Xlib.h>

#include <string>

namespace xshell {

inline constexpr const char* kTaskbarClass = "Shell_TrayWnd";
inline constexpr const char* kNotifyAreaClass = "TrayNotifyWnd";

// Errors on `display` (a window that went away meanwhile, a bad ID from a caller) are ignored
// from now on instead of ending the process; errors on other connections go to the handler
// that was in place before. Call once per connection, before using it, and forget it with
// UntrapErrors before XCloseDisplay.
void TrapErrors(Display* display);
void UntrapErrors(Display* display);

// The class part of WM_CLASS (or its instance part when `instance`), empty when none.
std::string WindowClass(Display* display, Window window, bool instance = false);

bool WindowExists(Display* display, Window window);
bool IsDockWindow(Display* display, Window window);
Window ParentOf(Display* display, Window window);  // 0 for the root or a missing window
bool IsDescendant(Display* display, Window window, Window ancestor);  // or the same window

// Our taskbar: a top-level window (or the client inside a window manager's frame) of class
// "Shell_TrayWnd". 0 when none.
Window FindOurTaskbar(Display* display);
bool IsOurTaskbar(Display* display, Window window);
// Our taskbar if it is `topLevel` or lies inside it (a window manager's frame), else 0.
Window FindOurTaskbarIn(Display* display, Window topLevel);

// The owner of _NET_SYSTEM_TRAY_S<screen>, 0 when none.
Window TrayOwner(Display* display);
// The dock window that holds `window` (the window itself counts), 0 when none.
Window DockAround(Display* display, Window window);

// Our taskbar, else the freedesktop panel around the tray owner, else 0.
Window FindTaskbar(Display* display);
// The child of class "TrayNotifyWnd" of `taskbar`, else the tray owner when it lies inside
// `taskbar`, else 0.
Window FindNotifyArea(Display* display, Window taskbar);

// The window's rectangle on the screen; false when the window is gone.
bool ScreenGeometry(Display* display, Window window, int* x, int* y, int* width, int* height);

}  // namespace xshell
