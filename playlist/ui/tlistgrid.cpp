/*
 * An owner-drawn grid that stores only the row count, column widths, selected row and top row; it
 * never holds cell contents. paintEvent walks the rows that reach the area to repaint and hands
 * each cell to OnDrawCell, clipped to that cell, then fills the uncovered space with m_color.
 * SetRow and SetTopRow clamp into 0 .. m_rowCount - 1 and request a repaint. The mouse and key
 * handlers turn input into SetRow calls and pass pointer and wheel input on to the owner as
 * signals.
 */
#include "tlistgrid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

TListGrid::TListGrid(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);  // mouse moves without a button: focus and the track hint
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);  // every pixel is painted: no background first
}

void TListGrid::SetRowCount(int count) {
    // A count of 0 or less becomes 1, so m_rowCount - 1 is never negative in the clamps below.
    count = std::max(1, count);
    if (count == m_rowCount) return;
    m_rowCount = count;
    m_topRow = std::min(m_topRow, m_rowCount - 1);
    // This goes through SetRow so RowChanged fires when a shrink pulls the selection back inside.
    if (m_row > m_rowCount - 1) SetRow(m_rowCount - 1);
    update();
}

void TListGrid::SetRow(int row) {
    row = std::clamp(row, 0, m_rowCount - 1);
    // The top row is computed before the equality test, so selecting the current row again still
    // scrolls it into view.
    const int top = TopRowShowing(m_topRow, row, VisibleRowCount());
    if (row == m_row) {
        SetTopRow(top);
        return;
    }
    m_row = row;
    m_topRow = top;
    update();
    emit RowChanged(this, m_row);
}

void TListGrid::SetTopRow(int row) {
    row = std::clamp(row, 0, m_rowCount - 1);
    if (row == m_topRow) return;
    m_topRow = row;
    update();
}

// A widget shorter than one row still reports 1, so paging always moves the selection.
int TListGrid::VisibleRowCount() const { return std::max(1, height() / kListRowHeight); }

int TListGrid::RowAt(int y) const {
    if (y < 0) return -1;
    // The sum is done in 64 bits so a large top row plus a large y cannot overflow int.
    const int64_t row = int64_t(m_topRow) + y / kListRowHeight;
    return row < m_rowCount ? int(row) : -1;
}

// Rows above the top row get a negative y, and rows past the bottom fall outside the widget.
QRect TListGrid::RowRect(int row) const { return QRect(0, (row - m_topRow) * kListRowHeight, width(), kListRowHeight); }

void TListGrid::SetColWidths(const std::vector<int>& widths) {
    if (widths == m_colWidths) return;
    m_colWidths = widths;
    update();
}

void TListGrid::SetColor(const QColor& color) {
    m_color = color;
    update();
}

void TListGrid::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setFont(font());
    const QRect area = event->rect();
    int right = 0;
    // Negative widths count as zero here and in the loop, so `right` matches the cells actually
    // drawn.
    for (int w : m_colWidths) right += std::max(0, w);
    // The rows that reach into the area to repaint, drawn cell by cell by the owner.
    const int first = m_topRow + std::max(0, area.top()) / kListRowHeight;
    int y = (first - m_topRow) * kListRowHeight;
    int row = first;
    for (; row < m_rowCount && y <= area.bottom(); ++row, y += kListRowHeight) {
        int x = 0;
        for (size_t col = 0; col < m_colWidths.size(); ++col) {
            const QRect cell(x, y, std::max(0, m_colWidths[col]), kListRowHeight);
            x += cell.width();
            // x has already advanced, so skipping a cell leaves the following columns in their
            // places.
            if (cell.isEmpty() || !cell.intersects(area)) continue;
            p.save();
            // The save/restore pair keeps the owner's clip and painter changes from leaking into
            // the next cell.
            p.setClipRect(cell);
            if (OnDrawCell) OnDrawCell(this, p, int(col), row, cell, row == m_row);
            p.restore();
        }
    }
    // What no cell covers shows the grid's colour.
    if (right < width()) p.fillRect(QRect(right, 0, width() - right, std::min(y, height())), m_color);
    // After the loop, y is the bottom of the last row drawn, so this fills the space below the
    // rows.
    if (y < height()) p.fillRect(QRect(0, y, width(), height() - y), m_color);
}

void TListGrid::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const int row = RowAt(pos.y());
    // A click below the last row selects nothing, but MouseDown is still emitted.
    if (row >= 0) SetRow(row);
    emit MouseDown(this, event->button(), pos);
}

void TListGrid::mouseMoveEvent(QMouseEvent* event) { emit MouseMove(this, event->position().toPoint()); }

void TListGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    const int row = RowAt(event->position().toPoint().y());
    if (row >= 0) SetRow(row);
    emit DblClick(this);
}

void TListGrid::wheelEvent(QWheelEvent* event) {
    event->accept();
    m_wheelRest += event->angleDelta().y();
    // Division truncates towards zero. For example, 200 gives 1 notch and keeps 80, and -200 gives
    // -1 and keeps -80. The negation makes turning towards the user positive.
    const int notches = m_wheelRest / 120;  // 120 is one notch; the rest waits for the next event
    m_wheelRest -= notches * 120;
    if (notches != 0) emit MouseWheel(this, -notches);
}

void TListGrid::keyPressEvent(QKeyEvent* event) {
    // Page keys may overshoot the list; SetRow clamps the result, so PageUp by 10 from row 2 lands
    // on 0.
    const int page = VisibleRowCount();
    int row = m_row;
    switch (event->key()) {
    case Qt::Key_Up:
        row -= 1;
        break;
    case Qt::Key_Down:
        row += 1;
        break;
    case Qt::Key_PageUp:
        row -= page;
        break;
    case Qt::Key_PageDown:
        row += page;
        break;
    case Qt::Key_Home:
        row = 0;
        break;
    case Qt::Key_End:
        row = m_rowCount - 1;
        break;
    default:
        // Unhandled keys go to the base class so parent widgets still receive them.
        QWidget::keyPressEvent(event);
        return;
    }
    SetRow(row);
}
