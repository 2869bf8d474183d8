// Moving the playlist window by its background, dragging the splitter between the lists and
// resizing from the two corner handles.
#include "tfplaylist.h"

#include "playlistgeometry.h"
#include "timage.h"
#include "tlistgrid.h"

#include <QGuiApplication>
#include <QScreen>

void TFPlayList::imgMouseDown(QPoint pos) {
    Dragging = true;
    DragKind = 3;
    DragOrigin = pos;  // in the background's coordinates, which are the window's
    m_moving = true;
}

void TFPlayList::imgMouseMove(QPoint global) {
    if (!Dragging || DragKind != 3 || !m_moving) return;
    const QRect wanted(global - DragOrigin, size());
    QScreen* on = QGuiApplication::screenAt(global);
    if (!on) on = screen();
    move(on ? SnapToWorkArea(wanted, on->availableGeometry()) : wanted.topLeft());
}

void TFPlayList::dragMouseUp() {
    Dragging = false;
    m_moving = false;
    m_splitting = false;
    m_dragThumb = nullptr;
    m_resizeHandle = nullptr;
}

void TFPlayList::imgsplitMouseDown(int x, int y) {
    Dragging = true;
    DragKind = 3;
    DragOrigin = QPoint(x, y);
    m_splitting = true;
}

void TFPlayList::imgsplitMouseMove(int x, int) {
    if (!Dragging || !m_splitting) return;
    // The splitter and the group list's right edge follow the pointer, as far as both lists
    // stay usable.
    const int right = ClampSplitter(ListsRect.Right + x - DragOrigin.x(), ListsRect.Left, width() - ListMargins.Right,
                                    btnbarpre->width());
    const int dx = right - ListsRect.Right;
    if (dx == 0) return;
    imgsplit->move(imgsplit->x() + dx, imgsplit->y());
    ListsRect.Right = right;
    LayoutLists();
    List->update();
    Lists->update();
}

void TFPlayList::resizeMouseDown(QWidget* handle, QPoint global) {
    Dragging = true;
    DragKind = 1;
    DragOrigin = global;
    m_resizeHandle = handle;
}

void TFPlayList::resizeMouseMove(QPoint global) {
    if (!Dragging || DragKind != 1 || !m_resizeHandle) return;
    const TResizeCorner corner = m_resizeHandle == dragrb ? TResizeCorner::BottomRight : TResizeCorner::TopLeft;
    const TResizeStep step = ResizeStep(corner, geometry(), MinWindowSize, DragOrigin, global);
    DragOrigin = step.Origin;
    if (!step.Resized || step.Window == geometry()) return;
    // The new size repaints the background, lays the lists out and cuts the shape again
    // (windowResized), once per step.
    setGeometry(step.Window);
    windowResized();
}
