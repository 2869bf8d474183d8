// The playlist window's arithmetic without a window: the lists' layout, the scroll thumbs, the
// wheel, the splitter's limits, resizing from both corners, snapping, anchors, nine-slice
// painting, usable sizes from a skin and the place beside the taskbar.
#include "playlistgeometry.h"
#include "playlistlayout.h"

#include <gtest/gtest.h>

namespace {

// The built-in skin at its own size: list area (3, 18) .. distances (3, 30), group list right
// edge 109, 9 x 9 scroll buttons.
TListsLayoutInput builtIn(int listRows, int groupRows, QSize client = QSize(420, 199)) {
    TListsLayoutInput in;
    in.Client = client;
    in.ListMargins = TRect{3, 18, 3, 30};
    in.ListsRect = TRect{3, 18, 109, 44};
    in.ListUp = in.ListDown = in.GroupUp = in.GroupDown = QSize(9, 9);
    in.ListRows = listRows;
    in.GroupRows = groupRows;
    return in;
}

}  // namespace

TEST(PlaylistLayout, RoundHalfEven) {
    const struct {
        int64_t num, den, expected;
    } cases[] = {
        {5, 2, 2},  {7, 2, 4},  {3, 2, 2},  {1, 2, 0}, {-1, 2, 0},  {-3, 2, -2}, {-5, 2, -2},
        {10, 4, 2}, {14, 4, 4}, {11, 4, 3}, {9, 4, 2}, {-7, 3, -2}, {0, 7, 0},   {5, 0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.num, c.den), c.expected) << c.num << "/" << c.den;
}

TEST(PlaylistLayout, ScrollPartsShownByRowCount) {
    // 151 pixels of list height hold 9 whole rows of 16: a tenth row needs the scroll bar, and the
    // grid is then one scroll button narrower.
    const struct {
        const char* name;
        int listRows, groupRows;
        QSize client;
        bool listBar, groupBar;
        int listWidth, groupWidth;
    } cases[] = {
        {"one row each", 1, 1, QSize(420, 199), false, false, 417 - 113, 106},
        {"exactly the rows that fit", 9, 9, QSize(420, 199), false, false, 304, 106},
        {"one row more", 10, 10, QSize(420, 199), true, true, 304 - 9, 106 - 9},
        {"a taller window holds them", 10, 10, QSize(420, 215), false, false, 304, 106},
        {"a wider window only widens the track list", 9, 2, QSize(520, 199), false, false, 404, 106},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TListsLayout out = LayoutLists(builtIn(c.listRows, c.groupRows, c.client));
        EXPECT_EQ(out.ListBar.Visible, c.listBar);
        EXPECT_EQ(out.GroupBar.Visible, c.groupBar);
        EXPECT_EQ(out.List.width(), c.listWidth);
        EXPECT_EQ(out.Lists.width(), c.groupWidth);
        EXPECT_EQ(out.NameColumn, c.listWidth - 35);
        EXPECT_EQ(out.DurationColumn, 35);
        EXPECT_EQ(out.GroupColumn, c.groupWidth);
    }
}

TEST(PlaylistLayout, PartsOfTheBuiltInLayout) {
    const TListsLayout out = LayoutLists(builtIn(20, 20));
    // Both areas end 30 pixels above the bottom; the track list starts past the splitter.
    EXPECT_EQ(out.ListsRect, (TRect{3, 18, 109, 169}));
    EXPECT_EQ(out.ListRect, (TRect{109 + kSplitterWidth, 18, 417 - 9, 169}));
    EXPECT_EQ(out.Lists, QRect(3, 18, 106 - 9, 151));
    EXPECT_EQ(out.List, QRect(113, 18, 295, 151));
    // The track list's bar at the right end of the area, the group list's inside its own area.
    EXPECT_EQ(out.ListBar.Up, QRect(408, 18, 9, 9));
    EXPECT_EQ(out.ListBar.Down, QRect(408, 160, 9, 9));
    EXPECT_EQ(out.ListBar.Track, QRect(408, 27, 9, 133));
    EXPECT_EQ(out.GroupBar.Up, QRect(100, 18, 9, 9));
    EXPECT_EQ(out.GroupBar.Down, QRect(100, 160, 9, 9));
    EXPECT_EQ(out.Splitter, QRect(110, 18, kSplitterWidth, 151));
}

TEST(PlaylistLayout, ThumbFollowsTheRowWithHalvesToEven) {
    const QRect up(0, 18, 9, 9), down(0, 160, 9, 9);
    // Free track: 160 - 27 - 14 = 119 pixels.
    const struct {
        int row, rows, expected;
    } cases[] = {
        {0, 100, 27},        {1, 2, 27 + 60},  // 59.5 rounds to 60 (even)
        {1, 238, 27 + 0},                      // 0.5 rounds to 0
        {3, 238, 27 + 2},                      // 1.5 rounds to 2
        {5, 238, 27 + 2},                      // 2.5 rounds to 2
        {99, 100, 27 + 118},                   // 117.81: the last row stops short of the bottom
        {0, 1, 27},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ThumbTop(up, down, 14, c.row, c.rows), c.expected) << c.row << " of " << c.rows;
    // A track shorter than the thumb puts it above the up button's bottom, never divides by 0.
    EXPECT_EQ(ThumbTop(QRect(0, 0, 9, 9), QRect(0, 12, 9, 9), 14, 1, 1), 9 - 11);
    EXPECT_EQ(ThumbTop(up, down, 14, 0, 0), 27);
}

TEST(PlaylistLayout, DraggingAThumb) {
    const QRect up(0, 18, 9, 9), down(0, 160, 9, 9);  // track 27 .. 160, thumb 14
    const struct {
        const char* name;
        int top, d;
        bool group;
        int expectedTop, expectedRow;
    } cases[] = {
        {"inside the track: one pixel short of the pointer", 50, 10, false, 59, 27 /* 26.9 */},
        {"above the track stops at the up button", 30, -10, false, 27, 0},
        {"the group list's stops a pixel lower", 30, -10, true, 28, 1},
        {"below the track stops at the down button", 140, 10, false, 146, 99},
        {"pointer back where it pressed", 80, 0, false, 79, 44 /* 43.7 */},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TThumbDrag drag = DragThumb(c.top, 14, c.d, up, down, 100, c.group);
        EXPECT_EQ(drag.ThumbTop, c.expectedTop);
        EXPECT_EQ(drag.TopRow, c.expectedRow);
    }
    // A track no longer than the thumb (a zero-height skin strip) keeps the top row at 0.
    EXPECT_EQ(DragThumb(27, 14, 3, QRect(0, 18, 9, 9), QRect(0, 30, 9, 0), 50, false).TopRow, 0);
}

TEST(PlaylistLayout, WheelMovesTheTopRowOnlyWithAScrollBar) {
    const struct {
        const char* name;
        int top, rows;
        bool bar;
        int notches, expected;
    } cases[] = {
        {"a short list: nothing moves", 0, 5, false, 3, 0}, {"one notch down", 0, 50, true, 1, 1},
        {"three notches down", 4, 50, true, 3, 7},          {"down stops at the last row", 48, 50, true, 5, 49},
        {"up stops at row 0", 2, 50, true, -5, 0},          {"one notch up", 10, 50, true, -1, 9},
    };
    for (const auto& c : cases) EXPECT_EQ(WheelTopRow(c.top, c.rows, c.bar, c.notches), c.expected) << c.name;
}

TEST(PlaylistLayout, SplitterKeepsBothListsUsable) {
    // The built-in area 3 .. 417: at least 40 pixels of group list, and the track list keeps its
    // duration column, a scroll button and 40 pixels of file name.
    const int hi = 417 - kSplitterWidth - 35 - 9 - 40;
    const struct {
        int wanted, expected;
    } cases[] = {
        {109, 109}, {0, 43}, {-5000, 43}, {43, 43}, {hi, hi}, {hi + 1, hi}, {5000, hi},
    };
    for (const auto& c : cases) EXPECT_EQ(ClampSplitter(c.wanted, 3, 417, 9), c.expected) << c.wanted;
    // An area too narrow for both keeps the edge inside it.
    EXPECT_EQ(ClampSplitter(50, 3, 60, 9), 50);
    EXPECT_EQ(ClampSplitter(80, 3, 60, 9), 56);
    EXPECT_EQ(ClampSplitter(-9, 3, 60, 9), 3);
    // The layout applies the limits too: a window made narrower pulls the splitter back.
    TListsLayoutInput in = builtIn(1, 1);
    in.ListsRect.Right = 360;
    EXPECT_EQ(LayoutLists(in).ListsRect.Right, hi);
}

TEST(PlaylistLayout, AbsurdMarginsGiveEmptyGridsNotNegativeOnes) {
    TListsLayoutInput in = builtIn(30, 30, QSize(50, 20));
    in.ListMargins = TRect{-40, 300, 500, 900};
    in.ListsRect = TRect{-40, 300, 9000, 0};
    in.ListUp = in.ListDown = QSize(9, 0);
    const TListsLayout out = LayoutLists(in);
    for (const QRect& r : {out.List, out.Lists, out.ListBar.Track, out.GroupBar.Track, out.Splitter}) {
        EXPECT_GE(r.width(), 0);
        EXPECT_GE(r.height(), 0);
    }
    EXPECT_GE(out.NameColumn, 0);
}

TEST(PlaylistLayout, TopRowShowingTheSelection) {
    const struct {
        int top, row, visible, expected;
    } cases[] = {
        {0, 3, 9, 0}, {0, 9, 9, 1}, {5, 2, 9, 2}, {5, 13, 9, 5}, {5, 14, 9, 6}, {0, 4, 0, 4},
    };
    for (const auto& c : cases) EXPECT_EQ(TopRowShowing(c.top, c.row, c.visible), c.expected) << c.row;
}

TEST(PlaylistGeometry, ResizingFromBothCorners) {
    const QRect window(100, 100, 420, 199);  // right edge 520, bottom edge 299
    const QSize minimum(420, 199);
    using C = TResizeCorner;
    const struct {
        const char* name;
        C corner;
        QPoint origin, pointer;
        bool resized;
        QRect expected;
        QPoint origin2;
    } cases[] = {
        {"no movement", C::BottomRight, {515, 295}, {515, 295}, false, window, {515, 295}},
        {"outwards while still inside: only the origin moves",
         C::BottomRight,
         {510, 290},
         {515, 290},
         false,
         window,
         {515, 290}},
        {"past the right edge: grows by the distance",
         C::BottomRight,
         {515, 290},
         {530, 290},
         true,
         QRect(100, 100, 435, 199),
         {530, 290}},
        {"inwards below the minimum: stays at the minimum",
         C::BottomRight,
         {515, 290},
         {400, 200},
         true,
         window,
         {400, 200}},
        {"down past the bottom edge",
         C::BottomRight,
         {515, 295},
         {515, 310},
         true,
         QRect(100, 100, 420, 214),
         {515, 310}},
        {"down while still inside", C::BottomRight, {515, 280}, {515, 290}, false, window, {515, 290}},
        {"top-left outwards while inside", C::TopLeft, {106, 106}, {103, 106}, false, window, {103, 106}},
        {"top-left past the left edge: the bottom-right corner stays",
         C::TopLeft,
         {103, 106},
         {90, 106},
         true,
         QRect(87, 100, 433, 199),
         {90, 106}},
        {"top-left up past the top edge", C::TopLeft, {103, 103}, {103, 80}, true, QRect(100, 77, 420, 222), {103, 80}},
        {"top-left inwards keeps the minimum", C::TopLeft, {103, 103}, {300, 300}, true, window, {300, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TResizeStep step = ResizeStep(c.corner, window, minimum, c.origin, c.pointer);
        EXPECT_EQ(step.Resized, c.resized);
        EXPECT_EQ(step.Window, c.expected);
        EXPECT_EQ(step.Origin, c.origin2);
    }
    // A bigger window shrinks as soon as the pointer moves in, down to the minimum.
    const QRect big(100, 100, 600, 400);
    EXPECT_EQ(ResizeStep(C::BottomRight, big, minimum, {690, 490}, {640, 470}).Window, QRect(100, 100, 550, 380));
    EXPECT_EQ(ResizeStep(C::TopLeft, big, minimum, {105, 105}, {200, 115}).Window, QRect(195, 110, 505, 390));
    EXPECT_EQ(ResizeStep(C::TopLeft, big, minimum, {105, 105}, {900, 900}).Window, QRect(280, 301, 420, 199));
}

TEST(PlaylistGeometry, SnapsToTheWorkAreaWithinTenPixels) {
    const QRect work(0, 0, 1280, 770);  // a 30-pixel taskbar below
    const struct {
        QPoint at, expected;
    } cases[] = {
        {{10, 300}, {0, 300}},    {{11, 300}, {11, 300}},   {{-10, 300}, {0, 300}},   {{-11, 300}, {-11, 300}},
        {{700, 5}, {700, 0}},     {{860, 300}, {860, 300}}, {{855, 300}, {860, 300}},  // right edge 1275 -> 1280
        {{500, 565}, {500, 571}}, {{500, 580}, {500, 571}}, {{500, 560}, {500, 560}}, {{3, 4}, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SnapToWorkArea(QRect(c.at, QSize(420, 199)), work), c.expected) << c.at.x() << "," << c.at.y();
}

TEST(PlaylistGeometry, ControlsFollowTheirAnchors) {
    const QSize ref(420, 199), grown(500, 250);
    const QRect placed(405, 4, 11, 11);
    const struct {
        TAnchors anchors;
        QRect expected;
    } cases[] = {
        {akLeft | akTop, placed},
        {akRight | akTop, QRect(485, 4, 11, 11)},
        {akLeft | akBottom, QRect(405, 55, 11, 11)},
        {akRight | akBottom, QRect(485, 55, 11, 11)},
        {akLeft | akRight | akTop | akBottom, QRect(405, 4, 91, 62)},
        {0, QRect(445, 29, 11, 11)},
    };
    for (const auto& c : cases) EXPECT_EQ(AnchoredGeometry(placed, ref, grown, c.anchors), c.expected) << c.anchors;
}

TEST(PlaylistGeometry, NineSlicePartsOfTheBuiltInSkin) {
    const auto parts = NineSliceParts(QSize(272, 74), QSize(420, 199), TRect{146, 20, 147, 24});
    // dx 148, dy 125: the corners unscaled, the one-pixel column over 149 pixels.
    EXPECT_EQ(parts[0].Dest, QRect(0, 0, 146, 20));
    EXPECT_EQ(parts[1].Source, QRect(147, 0, 125, 20));
    EXPECT_EQ(parts[1].Dest, QRect(295, 0, 125, 20));
    EXPECT_EQ(parts[2].Dest, QRect(0, 149, 146, 50));
    EXPECT_EQ(parts[3].Dest, QRect(295, 149, 125, 50));
    EXPECT_EQ(parts[4].Source, QRect(146, 0, 1, 20));
    EXPECT_EQ(parts[4].Dest, QRect(146, 0, 149, 20));
    EXPECT_EQ(parts[8].Source, QRect(146, 20, 1, 4));
    EXPECT_EQ(parts[8].Dest, QRect(146, 20, 149, 129));
}

TEST(PlaylistGeometry, NineSlicePaintingByPixels) {
    // Every source pixel tells its own place.
    QImage source(12, 10, QImage::Format_RGB32);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) source.setPixel(x, y, qRgb(x * 20, y * 20, 7));
    const TRect borders{4, 3, 8, 7};
    QImage dest(30, 25, QImage::Format_ARGB32);
    PaintNineSlice(dest, source, borders);
    auto src = [&](int x, int y) { return source.pixel(x, y); };
    const int dx = 18, dy = 15;
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 30; ++x) {
            // The source pixel each destination pixel must show, part by part.
            int sx, sy;
            if (x < 4)
                sx = x;
            else if (x >= 8 + dx)
                sx = x - dx;
            else
                sx = 4 + (x - 4) * 4 / (4 + dx);
            if (y < 3)
                sy = y;
            else if (y >= 7 + dy)
                sy = y - dy;
            else
                sy = 3 + (y - 3) * 4 / (4 + dy);
            ASSERT_EQ(dest.pixel(x, y), src(sx, sy)) << x << "," << y;
        }
    // A resize rectangle outside the source paints what it can and leaves the rest black; an
    // inverted one never writes outside the picture (the sanitizers watch).
    for (const TRect& odd : {TRect{40, 30, 90, 80}, TRect{8, 7, 4, 3}, TRect{-5, -5, -1, -1}, TRect{0, 0, 0, 0}}) {
        QImage out(30, 25, QImage::Format_ARGB32);
        PaintNineSlice(out, source, odd);
        EXPECT_EQ(out.size(), QSize(30, 25));
    }
    QImage out(30, 25, QImage::Format_ARGB32);
    PaintNineSlice(out, source, TRect{40, 30, 90, 80});
    EXPECT_EQ(out.pixel(0, 0), src(0, 0));      // the top-left part reaches the whole source
    EXPECT_EQ(out.pixel(29, 24), 0xFF000000u);  // nothing of the source reaches here
}

TEST(PlaylistGeometry, UsableWindowSizeFromAnUntrustedSkin) {
    const struct {
        QSize skin, background, current, expected;
    } cases[] = {
        {{420, 199}, {272, 74}, {100, 100}, {420, 199}}, {{-420, -199}, {272, 74}, {100, 100}, {272, 74}},
        {{0, 199}, {272, 74}, {100, 100}, {272, 199}},   {{100000, 100000}, {272, 74}, {100, 100}, {272, 74}},
        {{-1, -1}, {0, 0}, {420, 199}, {420, 199}},      {{-1, -1}, {0, 0}, {0, 0}, {1, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(UsableWindowSize(c.skin, c.background, c.current), c.expected);
}

TEST(PlaylistGeometry, PlacedBesideTheTaskbar) {
    const QSize screen(1280, 800), window(420, 199);
    // A horizontal taskbar at the bottom: above it, right edges of the bar and the window aligned.
    EXPECT_EQ(PlaceBesideTaskbar(TRect{0, 770, 1280, 800}, 900, 240, screen, window), QPoint(720, 571));
    // A vertical taskbar at the right: at the bottom of the screen, left of the taskbar and a pixel.
    EXPECT_EQ(PlaceBesideTaskbar(TRect{1220, 0, 1280, 800}, 0, 60, screen, window), QPoint(799, 601));
    // A square counts as vertical.
    EXPECT_EQ(PlaceBesideTaskbar(TRect{0, 0, 50, 50}, 0, 60, screen, window), QPoint(809, 601));
}
