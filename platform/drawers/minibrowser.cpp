// The mini browser and the general-purpose drawers. The program only starts and quits the
// mini browser; it never shows it, so there is no browser window behind it: every other call
// reports "not available".
#include "orvellodrawers.h"

#include <atomic>

namespace {
std::atomic<bool> miniBrowserStarted{false};
}

int32_t InitMiniBrowser(int32_t, int32_t) {
    miniBrowserStarted = true;
    return 1;
}
int32_t ShowMiniBrowser(int32_t) { return 0; }
int32_t MBNavigate(const char*) { return 0; }
int32_t MBNavigate2(const char*, const char*) { return 0; }
int32_t AddMagneticWindow(int32_t) { return 0; }
int32_t RemoveMagneticWindow(int32_t) { return 0; }
void* GetSubClass_Proc(void) { return nullptr; }
void QuitMiniBrowser(void) { miniBrowserStarted = false; }
int32_t InitGenDrawer(int32_t, int32_t) { return 0; }
int32_t ShowGenDrawer(int32_t, int32_t) { return 0; }
void QuitGenDrawer(int32_t) {}
int32_t GetGenDrawerInfo(int32_t, void*) { return 0; }
void* GetGenexBitmap(int32_t) { return nullptr; }
const char* GetLyricsText(void) { return nullptr; }
