#pragma once
// The desktop's shell windows as the player bar sees them: the taskbar, its notification area,
// screen rectangles and the bar's own taskbar entry.
//
// These functions talk to the X server through one connection of their own, opened on first
// use from $DISPLAY and kept for the life of the process; a mutex makes them safe to call from
// any thread. Before looking at a window that Qt created, they let Qt flush its own connection
// (QGuiApplication::sync, when a QGuiApplication on the xcb platform exists), so a window just
// made by Qt is already known to the server. Without an X display they find nothing: the
// finders return 0, GetScreenRect false, ScreenSize an empty size.
#include <QRect>
#include <QSize>

// A "Shell_TrayWnd" top-level, else the freedesktop panel's dock window, else 0.
unsigned long FindTaskbarWindow();
// The taskbar's child of class "TrayNotifyWnd", else the tray selection owner inside that
// panel, else 0.
unsigned long FindNotifyAreaWindow(unsigned long taskbar);
// True for a window of class "Shell_TrayWnd": a taskbar window the bar becomes a child of.
bool IsOurTaskbar(unsigned long window);
// The screen rectangle of a freedesktop panel's notification area: its tray, else its tray
// icons, else an empty rectangle at the panel's far end. False when the panel is gone.
bool GetPanelNotifyRect(unsigned long panel, QRect* rect);

// The window's parent as the X server has it now (not as anybody remembers it); 0 when the
// window is gone.
unsigned long ParentWindowOf(unsigned long window);
unsigned long RootWindowId();

// The window's rectangle in screen coordinates; false (rect untouched) when it is gone.
bool GetScreenRect(unsigned long window, QRect* rect);
QSize ScreenSize();

// Gives the window no entry of its own in taskbars and pagers (_NET_WM_STATE_SKIP_TASKBAR and
// _NET_WM_STATE_SKIP_PAGER): asks the window manager when the window is mapped, and sets the
// property for the next mapping either way.
void SetSkipTaskbar(unsigned long window, bool skip);

// Makes `child` a child of `parent` at (x, y) in the parent's coordinates, mapped, on top of
// its siblings; waits until the server has done it. False when either window is gone.
bool ReparentWindow(unsigned long child, unsigned long parent, int x, int y);

// Keeps windows of other programs off the strip that `window` occupies on the screen's
// `edge` ('b', 't', 'l' or 'r'), `thickness` deep from that edge, over [start, end]
// (_NET_WM_STRUT_PARTIAL); a thickness of 0 removes it.
void SetStrut(unsigned long window, char edge, int thickness, int start, int end);
