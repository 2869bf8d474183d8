#pragma once
// The playlist window's own geometry, free of widgets: the nine-slice painting of its
// background, resizing from its two corners, snapping to the work area, controls that follow
// their anchors, the window's size from an untrusted skin and its place beside the taskbar.
#include "skinhelpers.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <array>

// A skin rectangle as a QRect (right and bottom exclusive); negative extents stay negative.
inline QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

// ---- Nine-slice painting ------------------------------------------------------------------

struct TSlicePart {
    QRect Source, Dest;
};

// The nine parts in the order they are drawn: the four corners unscaled (top left, top right,
// bottom left, bottom right), then the top, left, right and bottom edges and the centre
// stretched. resizeRect (L, T, R, B) marks the borders in the source of size `source`.
std::array<TSlicePart, 9> NineSliceParts(QSize source, QSize dest, const TRect& resizeRect);

// Stretches sourceRect of source over destRect of dest by plain pixel repetition (each
// destination pixel takes the source pixel it falls on; no smoothing). Parts outside either
// picture are left alone, and an empty or inverted rectangle draws nothing.
void StretchCopy(QImage& dest, const QRect& destRect, const QImage& source, const QRect& sourceRect);

// Paints the background at dest's size from `source` by the nine parts. dest must be
// Format_RGB32 or Format_ARGB32; what no part covers (a resize rectangle outside the source)
// is black.
void PaintNineSlice(QImage& dest, const QImage& source, const TRect& resizeRect);

// ---- Moving and resizing ------------------------------------------------------------------

enum class TResizeCorner { BottomRight, TopLeft };

struct TResizeStep {
    bool Resized = false;  // false: only Origin changed (or nothing at all)
    QRect Window;          // the window's new geometry in screen coordinates
    QPoint Origin;         // the drag origin to keep for the next step
};

// One mouse move while a corner is dragged. The window keeps at least minSize; it grows only
// once the pointer has passed its edge and shrinks as soon as the pointer moves inwards. Dragged
// by the top-left corner its bottom-right corner stays where it was.
TResizeStep ResizeStep(TResizeCorner corner, const QRect& window, QSize minSize, QPoint origin, QPoint pointer);

// The window's top-left after snapping: an edge within `distance` pixels of the work area's
// edge on the same side lands on it.
QPoint SnapToWorkArea(const QRect& window, const QRect& workArea, int distance = 10);

// A control placed at `placed` while the client had size `reference`, after the client became
// `client`: an edge anchored on one side keeps its distance to that side; anchored on both sides
// the control stretches; anchored on neither it keeps its place relative to the middle.
QRect AnchoredGeometry(const QRect& placed, QSize reference, QSize client, TAnchors anchors);

// ---- Size and place -----------------------------------------------------------------------

constexpr int kMaxSkinWindowSide = 4096;

// The window size a skin asks for, made usable: a side outside 1 .. kMaxSkinWindowSide takes the
// background's side, or when that is no better the current one.
QSize UsableWindowSize(QSize fromSkin, QSize background, QSize current);

// Beside the taskbar (screen rectangle `taskbar`): above a horizontal taskbar with its right
// edge on the bar's right edge; at the bottom of the screen left of a vertical one.
QPoint PlaceBesideTaskbar(const TRect& taskbar, int barLeft, int barWidth, QSize screen, QSize window);
