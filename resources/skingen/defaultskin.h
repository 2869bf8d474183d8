#pragma once
// The bitmaps of the built-in skin, drawn in code. Every frame strip, the digit strip and the
// toolbar icons use magenta (255, 0, 255) where the window background must show through.
#include "tcanvas.h"

#include <map>
#include <string>

// Member name (lower case, as skin.xml names it) -> bitmap.
std::map<std::string, TCanvas> DrawDefaultSkin();
// The second skin of the program folder: the same members in a light look, with a narrower bar.
std::map<std::string, TCanvas> DrawLightSkin();

// Composed pictures of the bar and the playlist window in their usual states, for looking at
// the skin without starting the program: "bar_preview", "playlist_preview".
std::map<std::string, TCanvas> DrawPreviews(const std::map<std::string, TCanvas>& skin);
