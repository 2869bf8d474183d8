/* The two drawer libraries: libVEZazeri.so (mini browser and general-purpose drawers) and
 * libRarAzazuz2.so (the visualisation drawer). The engine starts the mini browser at creation
 * and quits it at shut-down; nothing else of them is used by the program, so the remaining
 * calls answer "not available" (0 / NULL) in a way a caller can test. Window handles are X11
 * window IDs passed as 32-bit integers. */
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
DRAWER_EXPORT int32_t MBNavigate(const char *url);
DRAWER_EXPORT int32_t MBNavigate2(const char *url, const char *post);
DRAWER_EXPORT int32_t AddMagneticWindow(int32_t window);
DRAWER_EXPORT int32_t RemoveMagneticWindow(int32_t window);
DRAWER_EXPORT void *GetSubClass_Proc(void);                                    /* NULL: none */
DRAWER_EXPORT void QuitMiniBrowser(void);
DRAWER_EXPORT int32_t InitGenDrawer(int32_t index, int32_t ownerWindow);
DRAWER_EXPORT int32_t ShowGenDrawer(int32_t index, int32_t show);
DRAWER_EXPORT void QuitGenDrawer(int32_t index);
DRAWER_EXPORT int32_t GetGenDrawerInfo(int32_t index, void *info);
DRAWER_EXPORT void *GetGenexBitmap(int32_t index);
DRAWER_EXPORT const char *GetLyricsText(void);

/* libRarAzazuz2.so */
DRAWER_EXPORT int32_t RunVisDrawer(int32_t ownerWindow, int32_t pluginWindow);
DRAWER_EXPORT void QuitVisDrawer(void);
DRAWER_EXPORT int32_t VisDrawerActive(void);

#ifdef __cplusplus
}
#endif

#endif
