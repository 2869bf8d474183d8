#include "balloongeometry.h"

TBalloonPlacement PlaceBalloon(QSize body, QPoint anchor, const QRect& screen) {
    TBalloonPlacement p;
    const int width = qMax(body.width(), kBalloonArrowInset + kBalloonArrowWidth + 8);
    const int height = qMax(body.height(), 1) + kBalloonArrowHeight;

    p.ArrowAtTop = anchor.y() + height - 1 <= screen.bottom() || anchor.y() - height + 1 < screen.top();
    p.ArrowAtLeft = anchor.x() - kBalloonArrowInset + width - 1 <= screen.right()
                    || anchor.x() + kBalloonArrowInset - width + 1 < screen.left();

    // The tip keeps its inset from the side unless that would push the body off the screen's
    // side; then the body stays on the screen and the tip moves toward the side, still on the anchor.
    int left = anchor.x() - (p.ArrowAtLeft ? kBalloonArrowInset : width - 1 - kBalloonArrowInset);
    if (width <= screen.width()) left = qBound(screen.left(), left, screen.right() + 1 - width);
    left = qBound(anchor.x() - (width - 1), left, anchor.x());
    const int tipX = anchor.x() - left;
    const int tipY = p.ArrowAtTop ? 0 : height - 1;
    p.Tip = QPoint(tipX, tipY);
    p.Body = p.ArrowAtTop ? QRect(0, kBalloonArrowHeight, width, height - kBalloonArrowHeight)
                          : QRect(0, 0, width, height - kBalloonArrowHeight);
    const int edgeY = p.ArrowAtTop ? p.Body.top() : p.Body.bottom();
    const int towards = p.ArrowAtLeft ? 1 : -1;  // the base runs from below the tip into the body
    p.BaseNear = QPoint(tipX, edgeY);
    p.BaseFar = QPoint(tipX + towards * kBalloonArrowWidth, edgeY);
    p.Window = QRect(anchor - p.Tip, QSize(width, height));
    return p;
}
