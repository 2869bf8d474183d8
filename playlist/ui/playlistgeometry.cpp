/*
 * Computes the playlist window's geometry without touching widgets. NineSliceParts splits a skin
 * background into nine source and destination rectangle pairs, StretchCopy copies one pair by
 * nearest-pixel repetition, and PaintNineSlice fills the destination black and then draws all
 * nine. ResizeStep, SnapToWorkArea and AnchoredGeometry turn pointer moves, window positions and
 * client size changes into new rectangles, while UsableWindowSize and PlaceBesideTaskbar pick a
 * window size and position. The functions share no state, and several do their arithmetic in
 * int64_t so that large coordinates cannot overflow int.
 */
#include "playlistgeometry.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Right and bottom are exclusive; an inverted pair gives a negative extent, which StretchCopy
// draws as nothing.
QRect fromEdges(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

bool usableSide(int side) { return side >= 1 && side <= kMaxSkinWindowSide; }

}  // namespace

std::array<TSlicePart, 9> NineSliceParts(QSize source, QSize dest, const TRect& r) {
    const int sw = source.width(), sh = source.height();
    const int dw = dest.width(), dh = dest.height();
    // dx and dy shift the right and bottom parts. Example: with source 100x50, dest 160x80 and R =
    // 90, the top right part goes from 90..100 to 150..160, keeping its width of 10.
    const int dx = dw - sw, dy = dh - sh;
    const int L = r.Left, T = r.Top, R = r.Right, B = r.Bottom;
    return {{
        {fromEdges(0, 0, L, T), fromEdges(0, 0, L, T)},                // top left
        {fromEdges(R, 0, sw, T), fromEdges(R + dx, 0, dw, T)},         // top right
        {fromEdges(0, B, L, sh), fromEdges(0, B + dy, L, dh)},         // bottom left
        {fromEdges(R, B, sw, sh), fromEdges(R + dx, B + dy, dw, dh)},  // bottom right
        {fromEdges(L, 0, R, T), fromEdges(L, 0, R + dx, T)},           // top edge
        {fromEdges(0, T, L, B), fromEdges(0, T, L, B + dy)},           // left edge
        {fromEdges(R, T, sw, B), fromEdges(R + dx, T, dw, B + dy)},    // right edge
        {fromEdges(L, B, R, sh), fromEdges(L, B + dy, R + dx, dh)},    // bottom edge
        {fromEdges(L, T, R, B), fromEdges(L, T, R + dx, B + dy)},      // centre
    }};
}

void StretchCopy(QImage& dest, const QRect& destRect, const QImage& source, const QRect& sourceRect) {
    const int64_t dw = destRect.width(), dh = destRect.height();
    const int64_t sw = sourceRect.width(), sh = sourceRect.height();
    // The sizes are int64_t so that the offset times the source extent below cannot overflow.
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || dest.isNull() || source.isNull()) return;
    if (dest.format() != QImage::Format_RGB32 && dest.format() != QImage::Format_ARGB32) return;
    // Other formats are converted so that every scan line can be read as QRgb.
    const QImage src = (source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32)
                           ? source
                           : source.convertToFormat(QImage::Format_RGB32);

    const QRect visible = destRect.intersected(dest.rect());
    if (visible.isEmpty()) return;
    // The source column of every destination column, -1 where it falls outside the source.
    std::vector<int> columns(static_cast<size_t>(visible.width()));
    for (int x = visible.left(); x <= visible.right(); ++x) {
        // The offset is scaled by sw/dw and truncated. Example: with sw = 10 and dw = 40, offset 7
        // gives 70/40 = 1, so each source column fills four destination columns.
        const int64_t sx = sourceRect.x() + (x - destRect.x()) * sw / dw;
        columns[static_cast<size_t>(x - visible.left())] = sx >= 0 && sx < src.width() ? int(sx) : -1;
    }
    for (int y = visible.top(); y <= visible.bottom(); ++y) {
        const int64_t sy = sourceRect.y() + (y - destRect.y()) * sh / dh;
        if (sy < 0 || sy >= src.height()) continue;
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(int(sy)));
        // out starts at visible.left(), so columns[i] lines up with it.
        QRgb* out = reinterpret_cast<QRgb*>(dest.scanLine(y)) + visible.left();
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i] >= 0) out[i] = in[columns[i]] | 0xFF000000u;
    }
}

void PaintNineSlice(QImage& dest, const QImage& source, const TRect& resizeRect) {
    if (dest.isNull()) return;
    // Opaque black shows wherever no part reaches.
    dest.fill(0xFF000000u);
    for (const TSlicePart& part : NineSliceParts(source.size(), dest.size(), resizeRect))
        StretchCopy(dest, part.Dest, source, part.Source);
}

TResizeStep ResizeStep(TResizeCorner corner, const QRect& window, QSize minSize, QPoint origin, QPoint pointer) {
    TResizeStep step{false, window, origin};
    const int dx = pointer.x() - origin.x(), dy = pointer.y() - origin.y();
    // Without movement the step reports Resized false and keeps the window and origin.
    if (dx == 0 && dy == 0) return step;
    const int w = window.width(), h = window.height();
    if (corner == TResizeCorner::BottomRight) {
        const int nw = std::max(minSize.width(), w + dx), nh = std::max(minSize.height(), h + dy);
        // Growing waits until the pointer has passed the edge it pulls.
        if (dx > 0 && pointer.x() < window.x() + w) {
            step.Origin.setX(pointer.x());
            return step;
        }
        if (dy > 0 && pointer.y() < window.y() + h) {
            step.Origin.setY(pointer.y());
            return step;
        }
        step.Window = QRect(window.x(), window.y(), nw, nh);
    } else {
        const int nw = std::max(minSize.width(), w - dx), nh = std::max(minSize.height(), h - dy);
        // This mirrors the bottom-right case: growing leftwards or upwards waits until the pointer
        // has passed the left or top edge.
        if (dx < 0 && pointer.x() > window.x()) {
            step.Origin.setX(pointer.x());
            return step;
        }
        if (dy < 0 && pointer.y() > window.y()) {
            step.Origin.setY(pointer.y());
            return step;
        }
        // The bottom-right corner stays where it was.
        step.Window = QRect(window.x() + w - nw, window.y() + h - nh, nw, nh);
    }
    step.Resized = true;
    // The next step measures its movement from this pointer position.
    step.Origin = pointer;
    return step;
}

QPoint SnapToWorkArea(const QRect& window, const QRect& workArea, int distance) {
    const int64_t w = window.width(), h = window.height();
    const int64_t left = workArea.x(), top = workArea.y();
    const int64_t right = left + workArea.width(), bottom = top + workArea.height();
    int64_t x = window.x(), y = window.y();
    // The left edge is tested first, so it wins when both edges are close. Example: with a work
    // area of 0..1920, width 300 and x 1625, x + w - right = 5, so x becomes 1620.
    if (std::llabs(x - left) <= distance)
        x = left;
    else if (std::llabs(x + w - right) <= distance)
        x = right - w;
    if (std::llabs(y - top) <= distance)
        y = top;
    else if (std::llabs(y + h - bottom) <= distance)
        y = bottom - h;
    return QPoint(int(x), int(y));
}

QRect AnchoredGeometry(const QRect& placed, QSize reference, QSize client, TAnchors anchors) {
    const int dw = client.width() - reference.width(), dh = client.height() - reference.height();
    int x = placed.x(), y = placed.y(), w = placed.width(), h = placed.height();
    if ((anchors & akLeft) && (anchors & akRight))
        w += dw;
    else if (anchors & akRight)
        x += dw;
    else if (!(anchors & akLeft))
        x += dw / 2;
    if ((anchors & akTop) && (anchors & akBottom))
        h += dh;
    else if (anchors & akBottom)
        y += dh;
    else if (!(anchors & akTop))
        y += dh / 2;
    // A shrink larger than the control leaves it empty instead of inverted.
    return QRect(x, y, std::max(0, w), std::max(0, h));
}

QSize UsableWindowSize(QSize fromSkin, QSize background, QSize current) {
    auto side = [](int skin, int back, int now) {
        if (usableSide(skin)) return skin;
        if (usableSide(back)) return back;
        // The current side is clamped into the same range as a last resort.
        return std::clamp(now, 1, kMaxSkinWindowSide);
    };
    return QSize(side(fromSkin.width(), background.width(), current.width()),
                 side(fromSkin.height(), background.height(), current.height()));
}

QPoint PlaceBesideTaskbar(const TRect& taskbar, int barLeft, int barWidth, QSize screen, QSize window) {
    const int taskbarWidth = taskbar.Right - taskbar.Left, taskbarHeight = taskbar.Bottom - taskbar.Top;
    // A taskbar wider than it is tall counts as horizontal.
    if (taskbarHeight < taskbarWidth)
        return QPoint(barLeft + barWidth - window.width(), screen.height() - window.height() - taskbarHeight);
    return QPoint(screen.width() - window.width() - taskbarWidth - 1, screen.height() - window.height());
}
