// The two lists of the playlist window: filling them from the model, laying them out, drawing
// their cells, their scroll bars (buttons with repeat, thumbs, the wheel), the track hint and the
// toolbar's menus.
#include "tfplaylist.h"

#include "playlisttext.h"
#include "timage.h"
#include "tlistgrid.h"

#include <QMenu>
#include <QPainter>
#include <QToolTip>

namespace {

QColor toQColor(TColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// A skinned control moved by the layout shows the background of its new place.
void place(TImage* control, QPoint at) {
    if (control->pos() == at) return;
    control->move(at);
    control->Recompose();
}

void showBar(const TScrollBarPlace& bar, TImage* up, TImage* down, TImage* thumb, TImage* track) {
    place(up, bar.Up.topLeft());
    place(down, bar.Down.topLeft());
    place(thumb, QPoint(bar.Up.x(), thumb->y()));
    track->setGeometry(bar.Track);
    for (TImage* part : {track, thumb, up, down}) part->setVisible(bar.Visible);
}

}  // namespace

void TFPlayList::RefreshItems() {
    List->SetRowCount(m_playlist->ShownGroup()->Count());
    List->update();
}

void TFPlayList::RefreshGroups() {
    Lists->SetRowCount(m_playlist->GroupCount());
    // The selected row of the group list always shows the shown group.
    const int shown = m_playlist->ShownGroupRow();
    if (shown >= 0 && Lists->Row() != shown) Lists->SetRow(shown);
    Lists->update();
}

void TFPlayList::LayoutLists() {
    TListsLayoutInput in;
    in.Client = size();
    in.ListMargins = ListMargins;
    in.ListsRect = ListsRect;
    in.ListUp = btnbarpre->size();
    in.ListDown = btnbarnext->size();
    in.GroupUp = btnpre->size();
    in.GroupDown = btnNext->size();
    in.ListRows = List->RowCount();
    in.GroupRows = Lists->RowCount();
    m_layout = ::LayoutLists(in);
    ListsRect = m_layout.ListsRect;
    ListRect = m_layout.ListRect;

    showBar(m_layout.ListBar, btnbarpre, btnbarnext, btnbarthumb, imgbar);
    List->setGeometry(m_layout.List);
    Lists->setGeometry(m_layout.Lists);
    showBar(m_layout.GroupBar, btnpre, btnNext, btnthumb, imgbar1);
    imgsplit->setGeometry(m_layout.Splitter);
    Lists->SetColWidths({m_layout.GroupColumn});
    List->SetColWidths({m_layout.NameColumn, m_layout.DurationColumn});
    // Without a scroll bar every row is reachable only from the top.
    if (!m_layout.ListBar.Visible) List->SetTopRow(0);
    if (!m_layout.GroupBar.Visible) Lists->SetTopRow(0);
    PlaceListThumb(List->Row());
    PlaceGroupThumb(Lists->Row());
}

void TFPlayList::PlaceListThumb(int row) {
    place(btnbarthumb, QPoint(btnbarpre->x(), ThumbTop(btnbarpre->geometry(), btnbarnext->geometry(),
                                                       btnbarthumb->height(), row, List->RowCount())));
}

void TFPlayList::PlaceGroupThumb(int row) {
    place(btnthumb, QPoint(btnpre->x(), ThumbTop(btnpre->geometry(), btnNext->geometry(), btnthumb->height(), row,
                                                 Lists->RowCount())));
}

// ---------------------------------------------------------------------------------------------
// Drawing

void TFPlayList::ListDrawCell(TListGrid* grid, QPainter& painter, int col, int row, const QRect& rect, bool selected) {
    TColor back, text;
    if (selected) {
        back = ListColors.SelectionColor;
        text = ListColors.Hilight;
    } else {
        back = row % 2 == 0 ? ListColors.Bkgnd2 : ListColors.Bkgnd;
        text = ListColors.Text;
    }
    painter.fillRect(rect, toQColor(back));

    QString content;
    Qt::Alignment align = Qt::AlignLeft;
    if (grid == List) {
        if (row == m_playlist->PlayingIndex() && m_playlist->ShownGroup() == m_playlist->PlayingGroup())
            text = ListColors.Hilight;
        if (const TMediaInf* item = m_playlist->ShownGroup()->Item(row)) {
            if (col == 0) {
                content = item->Info.FileName;
            } else {
                content = DurationText(item->Info.Duration);
                align = Qt::AlignRight;
            }
        }
    } else {
        if (row == m_playlist->PlayingGroupRow()) text = ListColors.Hilight;
        content = m_playlist->GroupName(row);
    }
    if (content.isEmpty()) return;
    // One line in the cell shrunk by 2 pixels on every side, cut with an ellipsis at the end.
    const QRect area = rect.adjusted(2, 2, -2, -2);
    painter.setPen(toQColor(text));
    painter.drawText(area, int(align | Qt::AlignVCenter) | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(content, Qt::ElideRight, area.width()));
}

// ---------------------------------------------------------------------------------------------
// Selection, hint and wheel

void TFPlayList::ListRowChanged(TListGrid* grid, int row) {
    if (grid == List) {
        PlaceListThumb(row);
        return;
    }
    // Another group row: that group is shown (the model tells the track list to refill).
    m_playlist->SelectGroup(row);
    PlaceGroupThumb(row);
}

void TFPlayList::ListMouseMove(TListGrid* grid, QPoint pos) {
    // The wheel and the keys act on the grid under the pointer.
    grid->setFocus();
    if (grid != List) return;
    const int row = List->RowAt(pos.y());
    const TMediaGroup* shown = m_playlist->ShownGroup();
    if (row >= 0 && row != LastHintRow && !shown->IsEmpty()) {
        const TMediaInf* item = shown->Item(row);
        m_listHint = item ? item->Info.Title : QString();
        QToolTip::showText(List->mapToGlobal(pos), m_listHint, List, List->RowRect(row));
    } else {
        m_listHint.clear();
    }
    LastHintRow = row;
}

void TFPlayList::ListMouseWheel(TListGrid* grid, int notchesDown) {
    const bool barShown = grid == List ? m_layout.ListBar.Visible : m_layout.GroupBar.Visible;
    grid->SetTopRow(WheelTopRow(grid->TopRow(), grid->RowCount(), barShown, notchesDown));
}

// ---------------------------------------------------------------------------------------------
// Scroll buttons and thumbs

void TFPlayList::moveSelection(TListGrid* grid, int delta) { grid->SetRow(grid->Row() + delta); }

void TFPlayList::scrollButtonDown(TImage* button) {
    if (button == btnbarpre) {
        moveSelection(List, -1);
        m_listUpHeld = true;
    } else if (button == btnbarnext) {
        moveSelection(List, 1);
        m_listDownHeld = true;
    } else if (button == btnpre) {
        moveSelection(Lists, -1);
        m_groupUpHeld = true;
    } else if (button == btnNext) {
        moveSelection(Lists, 1);
        m_groupDownHeld = true;
    }
    Timer1->start();
}

void TFPlayList::scrollButtonUp(TImage* button) {
    if (button == btnbarpre)
        m_listUpHeld = false;
    else if (button == btnbarnext)
        m_listDownHeld = false;
    else if (button == btnpre)
        m_groupUpHeld = false;
    else if (button == btnNext)
        m_groupDownHeld = false;
    Timer1->stop();
    Timer1->setInterval(500);
}

void TFPlayList::Timer1Timer() {
    if (m_listUpHeld) moveSelection(List, -1);
    if (m_listDownHeld) moveSelection(List, 1);
    if (m_groupUpHeld) moveSelection(Lists, -1);
    if (m_groupDownHeld) moveSelection(Lists, 1);
    Timer1->setInterval(100);
}

void TFPlayList::thumbMouseDown(TImage* thumb, int y) {
    Dragging = true;
    DragKind = 3;
    DragOrigin = QPoint(0, y);
    m_dragThumb = thumb;
}

void TFPlayList::thumbMouseMove(TImage* thumb, int y) {
    if (!Dragging || m_dragThumb != thumb) return;
    const bool group = thumb == btnthumb;
    TListGrid* grid = group ? Lists : List;
    const QRect up = (group ? btnpre : btnbarpre)->geometry();
    const QRect down = (group ? btnNext : btnbarnext)->geometry();
    const TThumbDrag drag =
        DragThumb(thumb->y(), thumb->height(), y - DragOrigin.y(), up, down, grid->RowCount(), group);
    place(thumb, QPoint(thumb->x(), drag.ThumbTop));
    grid->SetTopRow(drag.TopRow);
}

// ---------------------------------------------------------------------------------------------
// Toolbar

void TFPlayList::toolbarMouseDown(TImage* button, int x) {
    QMenu* menus[7] = {pmAdd, pmDel, pmList, pmSort, nullptr, nullptr, pmMode};
    QMenu* menu = button->Tag >= 0 && button->Tag < 7 ? menus[button->Tag] : nullptr;
    if (!menu) return;
    // The menu's corner at the pointer's x and the button's top edge.
    menu->exec(button->mapToGlobal(QPoint(x, 0)));
    button->Slice();  // it never saw the release: show it at rest again
}
