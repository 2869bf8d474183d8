#pragma once
// The arithmetic of the bar's transport, free of widgets: the progress bar's fill and thumb,
// seeking by a click or by the thumb, the volume bar. Positions and lengths are milliseconds.
#include <cstdint>
#include <optional>

// The progress fill for `position` of `length` on a bar `width` pixels wide (64-bit
// intermediate); 0 without a length.
int ProgressFill(int width, uint32_t position, uint32_t length);
// The left of a thumb `thumbWidth` wide whose centre stands at `centre` (half truncated).
int ThumbLeftAt(int centre, int thumbWidth);
// Where a click at x (from the progress bar's left) seeks: length × x ÷ width in floating
// point, truncated. Nothing for a release outside the bar (x below 0 or beyond width).
std::optional<uint32_t> SeekTarget(uint32_t length, int x, int width);
// The thumb's left while it is dragged: moved by the pointer's offset from where it was grabbed,
// kept between the progress bar's left and its left + width.
int DraggedThumbLeft(int thumbLeft, int pointerX, int grabX, int barLeft, int barWidth);
// Where a thumb released at `thumbLeft` seeks, as a click at this x would: the thumb's travel
// (barLeft .. barLeft + barWidth) spans the bar, so both ends of the track can be reached.
int ThumbReleaseX(int thumbLeft, int barLeft);
// The volume a click at x sets on a bar `width` wide: x × 255 ÷ width, a release left of the bar
// counting as its left edge.
uint32_t VolumeForClick(int x, int width);
// The volume fill of `volume` (0..255) on a bar `width` pixels wide.
int VolumeFill(uint32_t volume, int width);
