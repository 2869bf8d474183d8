#pragma once
// Finding the desktop's shell windows with plain Xlib, on a connection the caller owns. Used by
// the shell-window helpers of the program and by the taskbar hook library (which has no Qt).
//
// Two kinds of taskbar are known:
// - a taskbar window: a top-level window of class "Shell_TrayWnd" with a child of class
//   "TrayNotifyWnd". Ours also speaks the layout protocol of orvellohook.h (it keeps room for
//   the bar); another program's does not.
// - a freedesktop panel: the mapped dock window (_NET_WM_WINDOW_TYPE_DOCK) along a screen edge
//   that holds the system tray or, failing that, keeps a strut. Panels often own the tray
//   selection with a hidden helper window outside the panel, so the tray owner alone does not
//   find them.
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
Window ParentOf(Display* display, Window window);                     // 0 for the root or a missing window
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

// True when `window` is a taskbar window that answers the layout protocol (ours).
bool SpeaksLayout(Display* display, Window window);

// The freedesktop panel: the dock window around the tray owner, else the dock window holding
// embedded tray icons, else the longest mapped dock window along a screen edge with a strut.
// 0 when none.
Window FindPanel(Display* display);

// A taskbar window, else a freedesktop panel, else 0.
Window FindTaskbar(Display* display);
// The child of class "TrayNotifyWnd" of `taskbar`, else the tray owner when it lies inside
// `taskbar`, else 0.
Window FindNotifyArea(Display* display, Window taskbar);

// Where a panel's notification area is on the screen: the tray owner inside the panel, else
// the bounding box of the tray icons embedded in it (windows with _XEMBED_INFO), else an empty
// rectangle at the panel's far end (right end of a horizontal panel, bottom of a vertical
// one), where panels keep their clock and tray. False when the panel is gone.
bool PanelNotifyGeometry(Display* display, Window panel, int* x, int* y, int* width, int* height);

// The window's rectangle on the screen; false when the window is gone.
bool ScreenGeometry(Display* display, Window window, int* x, int* y, int* width, int* height);

}  // namespace xshell
