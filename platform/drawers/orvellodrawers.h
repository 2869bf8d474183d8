/* The two drawer libraries: libVEZazeri.so (mini browser and general-purpose drawers) and
 * libRarAzazuz2.so (the visualisation drawer). The engine starts the mini browser at creation
 * and quits it at shut-down, and its plug-in driver uses the visualisation drawer; nothing else
 * of them is used by the program, so the remaining calls answer "not available" (0 / NULL) in a
 * way a caller can test. Window handles are X11 window IDs passed as 32-bit integers. */
#ifndef ORVELLO_DRAWERS_H
#define ORVELLO_DRAWERS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DRAWER_EXPORT __attribute__((visibility("default")))

/* libVEZazeri.so */
DRAWER_EXPORT int32_t InitMiniBrowser(int32_t ownerWindow, int32_t appWindow); /* non-zero: started */
DRAWER_EXPORT int32_t ShowMiniBrowser(int32_t show);                           /* 0: not available */
DRAWER_EXPORT int32_t MBNavigate(const char* url);
DRAWER_EXPORT int32_t MBNavigate2(const char* url, const char* post);
DRAWER_EXPORT int32_t AddMagneticWindow(int32_t window);
DRAWER_EXPORT int32_t RemoveMagneticWindow(int32_t window);
DRAWER_EXPORT void* GetSubClass_Proc(void); /* NULL: none */
DRAWER_EXPORT void QuitMiniBrowser(void);
DRAWER_EXPORT int32_t InitGenDrawer(int32_t index, int32_t ownerWindow);
DRAWER_EXPORT int32_t ShowGenDrawer(int32_t index, int32_t show);
DRAWER_EXPORT void QuitGenDrawer(int32_t index);
DRAWER_EXPORT int32_t GetGenDrawerInfo(int32_t index, void* info);
DRAWER_EXPORT void* GetGenexBitmap(int32_t index);
DRAWER_EXPORT const char* GetLyricsText(void);

/* libRarAzazuz2.so: finding and showing a visualisation plug-in's window.
 * RunVisDrawer(owner, 0) starts a drawer for a plug-in about to make its window for `owner`
 * (it notes the windows that exist now); non-zero when it could start. RunVisDrawer(owner, w)
 * maps and raises the plug-in's window w and answers it. VisDrawerActive() answers the plug-in's
 * window: the one found before while it exists, else a new top-level window transient for the
 * owner or carrying this process's _NET_WM_PID; 0 while there is none. QuitVisDrawer() ends the
 * drawer. */
DRAWER_EXPORT int32_t RunVisDrawer(int32_t ownerWindow, int32_t pluginWindow);
DRAWER_EXPORT void QuitVisDrawer(void);
DRAWER_EXPORT int32_t VisDrawerActive(void);

#ifdef __cplusplus
}
#endif

#endif
