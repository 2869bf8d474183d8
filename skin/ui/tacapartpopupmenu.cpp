/*
 * Maps screen cursor numbers to Qt cursors and runs a popup menu that reacts to its highlighted
 * items. ScreenCursor answers fixed numbers from a switch and any other number from a table that
 * SetScreenCursor fills. TacApartPopupMenu hooks the hovered signal of itself and of each submenu,
 * and for each item highlighted it sets the application hint from the item's status tip and, when
 * Cursor is not 0, the cursor over the menu that holds the item.
 */
#include "tacapartpopupmenu.h"

#include "tapplicationhint.h"

#include <QHash>

namespace {

// Created on first use and kept for the program's life; ScreenCursor and SetScreenCursor share it.
QHash<int, QCursor>& installedCursors() {
    static QHash<int, QCursor> cursors;
    return cursors;
}

}  // namespace

// Numbers 0 to -22 are answered by the switch, so installing one of them changes nothing here; any
// other number not yet installed gives the arrow, e.g. 7 before SetScreenCursor(7, ...) has been
// called.
QCursor ScreenCursor(int number) {
    switch (number) {
    case 0:
        return QCursor(Qt::ArrowCursor);  // default
    case -1:
        return QCursor(Qt::BlankCursor);  // none
    case -2:
        return QCursor(Qt::ArrowCursor);
    case -3:
        return QCursor(Qt::CrossCursor);
    case -4:
        return QCursor(Qt::IBeamCursor);
    case -5:
        return QCursor(Qt::SizeAllCursor);  // size
    case -6:
        return QCursor(Qt::SizeBDiagCursor);  // north-east / south-west
    case -7:
        return QCursor(Qt::SizeVerCursor);
    case -8:
        return QCursor(Qt::SizeFDiagCursor);  // north-west / south-east
    case -9:
        return QCursor(Qt::SizeHorCursor);
    case -10:
        return QCursor(Qt::UpArrowCursor);
    case -11:
        return QCursor(Qt::WaitCursor);
    case -12:
        return QCursor(Qt::DragMoveCursor);
    case -13:
        return QCursor(Qt::ForbiddenCursor);
    case -14:
        return QCursor(Qt::SplitHCursor);
    case -15:
        return QCursor(Qt::SplitVCursor);
    case -16:
        return QCursor(Qt::DragCopyCursor);
    case -17:
        return QCursor(Qt::BusyCursor);
    case -18:
        return QCursor(Qt::ForbiddenCursor);
    case -19:
        return QCursor(Qt::BusyCursor);  // application starting
    case -20:
        return QCursor(Qt::WhatsThisCursor);
    case -21:
        return QCursor(Qt::PointingHandCursor);
    case -22:
        return QCursor(Qt::SizeAllCursor);
    default:
        break;
    }
    const auto it = installedCursors().constFind(number);
    return it != installedCursors().constEnd() ? *it : QCursor(Qt::ArrowCursor);
}

// A second call with the same number replaces the cursor installed before.
void SetScreenCursor(int number, const QCursor& cursor) { installedCursors().insert(number, cursor); }

TacApartPopupMenu::TacApartPopupMenu(QWidget* parent) : QMenu(parent) {
    watchMenu(this);
    // Submenus added after construction are hooked before each showing.
    connect(this, &QMenu::aboutToShow, this, [this] { watchMenu(this); });
    connect(this, &QMenu::aboutToHide, this, [this] { emit CloseUp(this); });
}

void TacApartPopupMenu::watchMenu(QMenu* menu) {
    // The dynamic property marks a menu as hooked, so showing it again adds no second connection
    // and a hover is handled once.
    if (!menu->property("orvelloWatched").toBool()) {
        menu->setProperty("orvelloWatched", true);
        connect(menu, &QMenu::hovered, this, [this, menu](QAction* action) { itemHighlighted(menu, action); });
        if (menu != this) connect(menu, &QMenu::aboutToShow, this, [this, menu] { watchMenu(menu); });
    }
    // Submenus are walked on every call, hooked or not, to reach those added since the last
    // showing.
    for (QAction* action : menu->actions())
        if (QMenu* sub = action->menu()) watchMenu(sub);
}

void TacApartPopupMenu::itemHighlighted(QMenu* menu, QAction* action) {
    // Qt also tells the menus that opened a submenu about its items; the menu holding the item
    // answers for it.
    if (!action || !menu->actions().contains(action)) return;
    // An item without a status tip clears the hint.
    TApplicationHint::Instance().SetHint(action->statusTip());
    if (Cursor != 0) {
        // Over an item that can be chosen the menu shows the menu's cursor; elsewhere the default.
        if (action->isEnabled() && !action->isSeparator())
            menu->setCursor(ScreenCursor(Cursor));
        else
            menu->setCursor(ScreenCursor(0));
    }
}

void TacApartPopupMenu::Popup(int x, int y) { exec(QPoint(x, y)); }
