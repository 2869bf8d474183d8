#include "playlistlayout.h"

#include <algorithm>

namespace {

// A widget's geometry from skin edges; a negative extent (an absurd skin) becomes empty.
QRect edges(int left, int top, int right, int bottom) {
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

// The scroll bar at `left`: up button at the top, down button with its bottom on `bottom`, the
// track between them (as wide as the up button).
TScrollBarPlace scrollBar(int left, int top, int bottom, QSize up, QSize down) {
    TScrollBarPlace bar;
    bar.Up = QRect(left, top, up.width(), up.height());
    bar.Down = QRect(left, bottom - down.height(), down.width(), down.height());
    const int trackTop = top + up.height();
    bar.Track = QRect(left, trackTop, up.width(), std::max(0, bar.Down.y() - trackTop));
    return bar;
}

}  // namespace

int64_t RoundHalfEven(int64_t num, int64_t den) {
    if (den <= 0) return 0;
    int64_t q = num / den, r = num % den;
    if (r < 0) {  // floor division
        --q;
        r += den;
    }
    if (2 * r > den || (2 * r == den && (q & 1) != 0)) ++q;
    return q;
}

int ClampSplitter(int right, int areaLeft, int areaRight, int listButtonWidth) {
    const int lo = areaLeft + kMinGroupListWidth;
    const int hi =
        areaRight - kSplitterWidth - kDurationColumnWidth - std::max(0, listButtonWidth) - kMinTrackNameWidth;
    if (lo <= hi) return std::clamp(right, lo, hi);
    return std::clamp(right, areaLeft, std::max(areaLeft, areaRight - kSplitterWidth));
}

TListsLayout LayoutLists(const TListsLayoutInput& in) {
    TListsLayout out;
    const int w = in.Client.width(), h = in.Client.height();
    const TRect& m = in.ListMargins;
    const int areaRight = w - m.Right;
    const int bottom = h - m.Bottom;

    out.ListsRect = in.ListsRect;
    out.ListsRect.Right = ClampSplitter(in.ListsRect.Right, in.ListsRect.Left, areaRight, in.ListUp.width());
    out.ListsRect.Bottom = bottom;
    out.ListRect = TRect{out.ListsRect.Right + kSplitterWidth, m.Top, areaRight, bottom};

    // The track list: its scroll bar at the right end of the area when its rows do not all fit.
    out.ListBar = scrollBar(w - in.ListUp.width() - m.Right, out.ListRect.Top, bottom, in.ListUp, in.ListDown);
    out.ListBar.Visible = std::max(0, bottom - out.ListRect.Top) / kListRowHeight < in.ListRows;
    if (out.ListBar.Visible) out.ListRect.Right -= in.ListUp.width();
    out.List = edges(out.ListRect.Left, out.ListRect.Top, out.ListRect.Right, out.ListRect.Bottom);

    // The group list: its scroll bar inside its own area, at the right.
    const TRect& g = out.ListsRect;
    out.Lists = edges(g.Left, g.Top, g.Right, g.Bottom);
    out.GroupBar = scrollBar(g.Right - in.GroupUp.width(), g.Top, g.Bottom, in.GroupUp, in.GroupDown);
    out.GroupBar.Visible = out.Lists.height() / kListRowHeight < in.GroupRows;
    if (out.GroupBar.Visible) out.Lists.setWidth(std::max(0, out.Lists.width() - in.GroupUp.width()));

    out.Splitter = QRect(g.Right + 1, g.Top, kSplitterWidth, std::max(0, g.Bottom - g.Top));
    out.GroupColumn = out.Lists.width();
    out.NameColumn = std::max(0, out.List.width() - kDurationColumnWidth);
    return out;
}

int ThumbTop(const QRect& up, const QRect& down, int thumbHeight, int row, int rowCount) {
    const int64_t free = int64_t(down.y()) - up.y() - up.height() - thumbHeight;
    return up.y() + up.height() + int(RoundHalfEven(int64_t(row) * free, std::max(1, rowCount)));
}

TThumbDrag DragThumb(int thumbTop, int thumbHeight, int d, const QRect& up, const QRect& down, int rowCount,
                     bool groupList) {
    const int upBottom = up.y() + up.height();
    const int downTop = down.y();
    TThumbDrag out;
    if (thumbTop + d < upBottom)
        out.ThumbTop = upBottom + (groupList ? 1 : 0);
    else if (thumbTop + thumbHeight + d > downTop)
        out.ThumbTop = downTop - thumbHeight;
    else
        out.ThumbTop = thumbTop + d - 1;
    const int64_t free = int64_t(downTop - upBottom) - thumbHeight;
    const int64_t row = free > 0 ? RoundHalfEven(int64_t(out.ThumbTop - upBottom) * rowCount, free) : 0;
    out.TopRow = int(std::clamp<int64_t>(row, 0, std::max(0, rowCount - 1)));
    return out;
}

int WheelTopRow(int topRow, int rowCount, bool scrollBarVisible, int notchesDown) {
    // One row a notch, never past the last row going down nor above row 0 going up; a top row
    // already beyond a limit stays where it is.
    if (!scrollBarVisible) return topRow;
    if (notchesDown > 0 && topRow < rowCount - 1)
        return int(std::min<int64_t>(int64_t(topRow) + notchesDown, rowCount - 1));
    if (notchesDown < 0 && topRow > 0) return int(std::max<int64_t>(int64_t(topRow) + notchesDown, 0));
    return topRow;
}

int TopRowShowing(int topRow, int row, int visibleRows) {
    const int v = std::max(1, visibleRows);
    if (row < topRow) return row;
    if (row >= topRow + v) return row - v + 1;
    return topRow;
}
