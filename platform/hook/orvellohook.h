/* The taskbar hook: keeps room for the player bar in the taskbar and asks the bar to place
 * itself whenever the taskbar lays itself out.
 *
 * Every argument is a 32-bit integer; window handles are X11 window IDs. The bar is asked to
 * place itself with an X11 ClientMessage sent to the bar window: message_type is the atom
 * ORVELLO_BAR_MESSAGE_ATOM, format 32, data.l[0] == ORVELLO_BAR_MESSAGE.
 *
 * With our own taskbar (a top-level window of class "Shell_TrayWnd" that announces its
 * layouts, below) the room is kept free right of (or, on a vertical taskbar, below) the
 * notification area; the bar is asked once the room is there and each time the taskbar lays
 * itself out again. With another program's "Shell_TrayWnd" or a freedesktop panel (the
 * mapped dock window along a screen edge that holds the tray) no room can be kept: the bar is
 * asked once at start and each time the taskbar or its notification area moves or resizes.
 * With neither, the bar is asked once. Whenever the taskbar goes away the bar is asked again
 * (it finds none and waits), and once more when the next taskbar or panel appears.
 *
 * All X11 work happens on one thread of the library with its own display connection, started
 * by HookStart and joined by HookEnd. The functions return 1 on success and 0 when refused. */
#ifndef ORVELLO_HOOK_H
#define ORVELLO_HOOK_H

#include <stdint.h>

#define ORVELLO_BAR_MESSAGE_ATOM "_ORVELLO_BAR_MESSAGE"
#define ORVELLO_BAR_MESSAGE 0x400

/* Properties on our taskbar window (type CARDINAL, format 32), shared with orvello-taskbar.
 * Request, written by the hook: { bar window, width, serial }; deleted to withdraw.
 * Layout, written by the taskbar after each layout: { layout count, request serial applied,
 *   bar window (0 = none), room x, room y, room width, room height } in taskbar coordinates. */
#define ORVELLO_TASKBAR_REQUEST_ATOM "_ORVELLO_TASKBAR_REQUEST"
#define ORVELLO_TASKBAR_LAYOUT_ATOM "_ORVELLO_TASKBAR_LAYOUT"

#if defined(ORVELLO_HOOK_BUILDING)
#define ORVELLO_HOOK_API __attribute__((visibility("default")))
#else
#define ORVELLO_HOOK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the hook for `barWindow`, keeping `width` pixels free. The other two arguments are
 * accepted and ignored. Refused (0) when the hook already runs or no thread can be started;
 * without an X display the call succeeds and nothing is ever sent. */
ORVELLO_HOOK_API int32_t HookStart(int32_t barWindow, int32_t unused1, int32_t width, int32_t unused32);

/* Resizes the free room and asks the bar again. 0 when the hook does not run. */
ORVELLO_HOOK_API int32_t HookChangeSize(int32_t width, int32_t unused0);

/* Withdraws the request (the taskbar takes its normal layout back), stops and joins the
 * hook's thread. Safe to call when the hook does not run. */
ORVELLO_HOOK_API int32_t HookEnd(void);

/* For a second instance that never started the hook: releases what loading set up. Loading
 * sets nothing up, so this only returns 1. */
ORVELLO_HOOK_API int32_t DllClose(void);

#ifdef __cplusplus
}
#endif

#endif
