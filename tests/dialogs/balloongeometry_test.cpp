// Where the balloon goes: its arrow's tip always on the anchor, and the body on the screen.
#include "balloongeometry.h"

#include <gtest/gtest.h>

namespace {
const QRect kScreen(0, 0, 1280, 800);
}

TEST(BalloonGeometry, ArrowAtTheTopLeftWhereThereIsRoomElseTurned) {
    struct Case {
        const char* name;
        QPoint anchor;
        bool top, left;
        QRect window;
    };
    const QSize body(300, 100);
    const int h = 100 + kBalloonArrowHeight;
    const Case cases[] = {
        {"room below and right", {100, 100}, true, true, {100 - 16, 100, 300, h}},
        {"the bar's anchor near the bottom", {100, 800 - 28}, false, true, {84, 772 - h + 1, 300, h}},
        {"near the right edge", {1200, 100}, true, false, {1200 - (300 - 1 - 16), 100, 300, h}},
        {"bottom right corner: the tip moves to the side", {1279, 799}, false, false, {980, 799 - h + 1, 300, h}},
        {"next to the left edge", {5, 100}, true, true, {0, 100, 300, h}},
        {"exactly fits below", {100, 800 - h}, true, true, {84, 800 - h, 300, h}},
        {"one pixel short of fitting below", {100, 800 - h + 1}, false, true, {84, 800 - 2 * h + 2, 300, h}},
    };
    for (const Case& c : cases) {
        const TBalloonPlacement p = PlaceBalloon(body, c.anchor, kScreen);
        EXPECT_EQ(p.ArrowAtTop, c.top) << c.name;
        EXPECT_EQ(p.ArrowAtLeft, c.left) << c.name;
        EXPECT_EQ(p.Window, c.window) << c.name;
        EXPECT_EQ(p.Window.topLeft() + p.Tip, c.anchor) << c.name;
        EXPECT_EQ(p.Body.size(), body) << c.name;
    }
}

// For every anchor on a grid over the screen, a body half the screen wide lands fully on it,
// the tip on the anchor and the arrow's base on the body's edge next to it.
TEST(BalloonGeometry, EveryAnchorKeepsTheBalloonOnTheScreen) {
    const QSize body(kScreen.width() / 2, 150);
    for (int x = 0; x < kScreen.width(); x += 37) {
        for (int y = 0; y < kScreen.height(); y += 23) {
            const TBalloonPlacement p = PlaceBalloon(body, {x, y}, kScreen);
            ASSERT_EQ(p.Window.topLeft() + p.Tip, QPoint(x, y));
            ASSERT_TRUE(kScreen.contains(p.Window)) << x << "," << y;
            ASSERT_TRUE(QRect(QPoint(), p.Window.size()).contains(p.Body));
            const int edge = p.ArrowAtTop ? p.Body.top() : p.Body.bottom();
            ASSERT_EQ(p.BaseNear, QPoint(p.Tip.x(), edge));
            ASSERT_EQ(std::abs(p.BaseFar.x() - p.BaseNear.x()), kBalloonArrowWidth);
            ASSERT_TRUE(p.Body.contains(p.BaseFar));
        }
    }
}

TEST(BalloonGeometry, ADegenerateBodyStillGetsAShape) {
    const TBalloonPlacement p = PlaceBalloon(QSize(0, 0), {10, 10}, kScreen);
    EXPECT_GE(p.Body.width(), kBalloonArrowInset + kBalloonArrowWidth);
    EXPECT_GE(p.Body.height(), 1);
    EXPECT_EQ(p.Window.topLeft() + p.Tip, QPoint(10, 10));
}
