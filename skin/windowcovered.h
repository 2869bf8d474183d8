#pragma once
// Whether a top-level window is covered by another visible window stacked above it (X11).
// The player bar asks it of the playlist window: covered, the List button raises the window;
// uncovered, it hides it.

// `window` is an X11 window id (QWidget::winId()); for a window inside a frame the frame is
// the one compared. Answers false when no display can be reached or the window is unknown.
bool WindowCovered(unsigned long window);
