#pragma once
// TListGrid: the owner-drawn grid of the playlist window (the track list `List` and the group
// list `Lists`). It holds no texts: it knows its row count, column widths, selected row and top
// row, and asks its owner to draw every visible cell, so a list of 100 000 tracks costs what
// its visible rows cost. Whole rows are selected; there are no grid lines and no built-in scroll
// bars (the window draws its own). Runs on the UI thread.
#include "playlistlayout.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <vector>

class TListGrid final : public QWidget {
    Q_OBJECT
public:
    explicit TListGrid(QWidget* parent = nullptr);

    // A grid always keeps at least one row, so an empty list shows one empty row. Fewer rows
    // pull the selection and the top row back inside.
    int RowCount() const { return m_rowCount; }
    void SetRowCount(int count);
    // The selected row. Setting it scrolls the least that shows it and emits RowChanged when it
    // changed.
    int Row() const { return m_row; }
    void SetRow(int row);
    // The first row shown, 0 .. RowCount - 1 (the last row may be scrolled up to the top).
    int TopRow() const { return m_topRow; }
    void SetTopRow(int row);
    // Whole rows that fit; at least 1 for paging.
    int VisibleRowCount() const;
    // The row under y (widget coordinates), or -1 below the last row.
    int RowAt(int y) const;
    QRect RowRect(int row) const;

    void SetColWidths(const std::vector<int>& widths);
    const std::vector<int>& ColWidths() const { return m_colWidths; }
    // The background where no cell is drawn (right of the columns, below the last row).
    void SetColor(const QColor& color);
    QColor Color() const { return m_color; }

    // Draws one cell: the owner fills the rectangle and writes the text.
    using TDrawCell =
        std::function<void(TListGrid* grid, QPainter& painter, int col, int row, const QRect& rect, bool selected)>;
    TDrawCell OnDrawCell;

signals:
    void RowChanged(TListGrid* sender, int row);
    // Any button, after the row under the pointer was selected.
    void MouseDown(TListGrid* sender, Qt::MouseButton button, QPoint pos);
    void MouseMove(TListGrid* sender, QPoint pos);
    void DblClick(TListGrid* sender);
    // Whole notches, positive towards the user (down). The wheel event is always consumed.
    void MouseWheel(TListGrid* sender, int notchesDown);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_rowCount = 1;
    int m_row = 0;
    int m_topRow = 0;
    int m_wheelRest = 0;  // angle not yet turned into a notch (high-resolution wheels)
    std::vector<int> m_colWidths;
    QColor m_color = Qt::white;
};
