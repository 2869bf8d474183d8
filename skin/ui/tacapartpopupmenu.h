#pragma once
// TacApartPopupMenu: the bar's context menu. While an item (or a submenu's item) is highlighted
// its hint (the action's status tip) becomes the application's hint text, and, when Cursor is
// not 0, the pointer over the menu takes that screen cursor; CloseUp is emitted when the menu
// closes, whether an item was chosen or not.
//
// All of it runs on the UI thread.
#include <QCursor>
#include <QMenu>
#include <QString>

// Screen cursor numbers: 0 is the default cursor, the negative numbers are the standard cursors
// (-2 arrow, -3 cross, -4 text beam, -6..-9 sizing, -11 hourglass, -21 hand point, -22 size all,
// ...), positive numbers are cursors the program installs with SetScreenCursor.
QCursor ScreenCursor(int number);
void SetScreenCursor(int number, const QCursor& cursor);

class TacApartPopupMenu : public QMenu {
    Q_OBJECT
public:
    explicit TacApartPopupMenu(QWidget* parent = nullptr);

    QString About;
    int Cursor = 0;

    // Shows the menu with its top-left corner at the screen point (x, y) and returns when it has
    // closed (after the chosen item's action has been triggered).
    void Popup(int x, int y);

signals:
    void CloseUp(TacApartPopupMenu* sender);

private:
    // Hooks the highlight of this menu and of every submenu below it (once each).
    void watchMenu(QMenu* menu);
    void itemHighlighted(QMenu* menu, QAction* action);
};
