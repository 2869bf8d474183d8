#pragma once
// The arithmetic of the playlist window's lists, free of widgets so that it is tested without a
// display: where the two grids, their scroll bars and the splitter go, where a scroll thumb sits
// for a row, what dragging a thumb or turning the wheel does to the top row, and how far the
// splitter may go.
//
// Rectangles are TRect (left, top, right, bottom; right and bottom exclusive) where they come
// from the skin, QRect where they are a widget's geometry.
#include "skinhelpers.h"

#include <QRect>
#include <QSize>
#include <cstdint>

constexpr int kListRowHeight = 16;
constexpr int kDurationColumnWidth = 35;
constexpr int kSplitterWidth = 4;
// The splitter keeps the group list at least this wide (its scroll bar included), and the track
// list wide enough for its duration column, its scroll bar and this much of the file name.
constexpr int kMinGroupListWidth = 40;
constexpr int kMinTrackNameWidth = 40;

// num / den rounded to the nearest integer, halves to the even one (den > 0).
int64_t RoundHalfEven(int64_t num, int64_t den);

// Where the splitter (the group list's right edge) may go in a list area from areaLeft to
// areaRight. When the area is too narrow for both minimums the edge only stays inside the area.
int ClampSplitter(int right, int areaLeft, int areaRight, int listButtonWidth);

struct TListsLayoutInput {
    QSize Client;              // the window's client size
    TRect ListMargins;         // left and top as coordinates, right and bottom as distances
    TRect ListsRect;           // the group list's area: its left, top and right are kept
    QSize ListUp, ListDown;    // btnbarpre, btnbarnext: the track list's scroll buttons
    QSize GroupUp, GroupDown;  // btnpre, btnNext: the group list's scroll buttons
    int ListRows = 1;          // row counts of the two grids (a grid has at least one row)
    int GroupRows = 1;
};

struct TScrollBarPlace {
    bool Visible = false;
    QRect Up, Down, Track;  // the thumb shares the buttons' left; its top follows the row
};

struct TListsLayout {
    TRect ListsRect;  // with its bottom and (when the splitter was out of range) right
    TRect ListRect;
    QRect List, Lists;  // the grids' geometry
    TScrollBarPlace ListBar, GroupBar;
    QRect Splitter;
    int NameColumn = 0;  // List: file name and duration columns
    int DurationColumn = kDurationColumnWidth;
    int GroupColumn = 0;  // Lists: the one column
};

// Places both grids side by side in the skin's list area of the current client size. A grid
// shows its scroll bar (and is one scroll button narrower) exactly when its rows do not all fit.
TListsLayout LayoutLists(const TListsLayoutInput& in);

// The thumb's top for row `row` of `rowCount`: below the up button, the track's free length
// split by the row count, rounded halves to even. The thumb follows the selected row.
int ThumbTop(const QRect& up, const QRect& down, int thumbHeight, int row, int rowCount);

// One mouse move while a thumb is dragged, the pointer `d` pixels below where it was pressed on
// the thumb. The thumb stays between the buttons (the group list's one pixel lower at the top);
// the grid's top row follows the thumb's place on the track.
struct TThumbDrag {
    int ThumbTop = 0;
    int TopRow = 0;
};
TThumbDrag DragThumb(int thumbTop, int thumbHeight, int d, const QRect& up, const QRect& down, int rowCount,
                     bool groupList);

// The top row after the wheel turned `notchesDown` notches (negative: up). Nothing moves while
// the grid's scroll bar is hidden; the top row stays within 0 .. rowCount - 1.
int WheelTopRow(int topRow, int rowCount, bool scrollBarVisible, int notchesDown);

// The top row that shows `row` with the least scrolling, `visibleRows` whole rows fitting.
int TopRowShowing(int topRow, int row, int visibleRows);
