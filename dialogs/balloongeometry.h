#pragma once
// Where a balloon window goes on the screen and the outline of its shape: a rounded body with an
// arrow whose tip sits exactly on the anchor point. The arrow is at the balloon's top left; where
// the body would leave the screen below or to the right of the anchor, the balloon turns to the
// other side of the anchor (arrow at the bottom, or at the right), as system balloons do. Next to
// the screen's left or right edge the tip moves toward the balloon's side so the body stays on
// the screen. No
// widgets: the balloon window asks for its placement here and draws the outline it gets.
#include <QPoint>
#include <QRect>
#include <QSize>

struct TBalloonPlacement {
    QRect Window;              // the whole window (body and arrow) on the screen
    QRect Body;                // the rounded body, in window coordinates
    QPoint Tip;                // the arrow's tip in window coordinates; Window.topLeft() + Tip = anchor
    QPoint BaseNear, BaseFar;  // the arrow's base on the body's edge, nearest the tip's side first
    bool ArrowAtTop = true;
    bool ArrowAtLeft = true;
};

constexpr int kBalloonArrowHeight = 14;  // from the tip to the body's edge
constexpr int kBalloonArrowInset = 16;   // from the window's side to the tip
constexpr int kBalloonArrowWidth = 16;   // the arrow's base along the body's edge

// body: the size of the rounded body; anchor: the point the arrow points at; screen: the screen's
// rectangle. A body at most half the screen wide always fits on one side; a wider one that fits
// on neither keeps the arrow at the top left.
TBalloonPlacement PlaceBalloon(QSize body, QPoint anchor, const QRect& screen);
