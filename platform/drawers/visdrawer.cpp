// The visualisation drawer. Plug-in windows stay the plug-in's own top-level windows here, so
// there is nothing to embed: the drawer reports that it is not active.
#include "orvellodrawers.h"

int32_t RunVisDrawer(int32_t, int32_t) { return 0; }
void QuitVisDrawer(void) {}
int32_t VisDrawerActive(void) { return 0; }
