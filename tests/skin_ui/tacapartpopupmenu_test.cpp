// TacApartPopupMenu: the highlighted item's hint becomes the application's hint, the Cursor rule,
// and CloseUp once per closing.
#include "tacapartpopupmenu.h"
#include "tapplicationhint.h"

#include <QAction>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
struct TMenu {
    TacApartPopupMenu Menu;
    QAction* Play = Menu.addAction("Play");
    QAction* Off = Menu.addAction("Disabled");
    QMenu* Skins = Menu.addMenu("Skins");
    QAction* Blue = nullptr;
    TMenu() {
        Play->setStatusTip("Start playing");
        Off->setStatusTip("Never");
        Off->setEnabled(false);
        Skins->menuAction()->setStatusTip("Choose a skin");
        Blue = Skins->addAction("blue.skn");
        Blue->setStatusTip("The blue one");
    }
};
}  // namespace

TEST(TacApartPopupMenu, HighlightedItemsHintBecomesTheApplicationHint) {
    TMenu m;
    TApplicationHint::Instance().SetHint(QString());
    QStringList seen;
    auto c = QObject::connect(&TApplicationHint::Instance(), &TApplicationHint::HintChanged,
                              [&](const QString& h) { seen << h; });
    m.Menu.popup(QPoint(10, 10));
    m.Menu.setActiveAction(m.Play);
    EXPECT_EQ(TApplicationHint::Instance().Hint(), "Start playing");
    m.Menu.setActiveAction(m.Skins->menuAction());
    EXPECT_EQ(TApplicationHint::Instance().Hint(), "Choose a skin");
    // Items of a submenu count as items of this menu.
    m.Skins->popup(QPoint(60, 10));
    m.Skins->setActiveAction(m.Blue);
    EXPECT_EQ(TApplicationHint::Instance().Hint(), "The blue one");
    m.Skins->close();
    m.Menu.close();
    EXPECT_EQ(seen, (QStringList{"Start playing", "Choose a skin", "The blue one"}));
    QObject::disconnect(c);
}

TEST(TacApartPopupMenu, CursorRule) {
    {
        TMenu m;  // Cursor 0: the menu's cursor is never touched
        m.Menu.popup(QPoint(10, 10));
        m.Menu.setActiveAction(m.Play);
        EXPECT_FALSE(m.Menu.testAttribute(Qt::WA_SetCursor));
        m.Menu.close();
    }
    {
        TMenu m;
        m.Menu.Cursor = -21;  // hand point
        m.Menu.popup(QPoint(10, 10));
        m.Menu.setActiveAction(m.Play);
        EXPECT_EQ(m.Menu.cursor().shape(), Qt::PointingHandCursor);
        m.Menu.close();
    }
    {
        // A cursor the program installed under a positive number.
        SetScreenCursor(1, QCursor(Qt::CrossCursor));
        EXPECT_EQ(ScreenCursor(1).shape(), Qt::CrossCursor);
        EXPECT_EQ(ScreenCursor(7777).shape(), Qt::ArrowCursor);  // unknown numbers: the default
    }
}

TEST(TacApartPopupMenu, CloseUpOncePerClosingChosenOrNot) {
    TMenu m;
    int closeUps = 0, plays = 0;
    QObject::connect(&m.Menu, &TacApartPopupMenu::CloseUp, [&](TacApartPopupMenu* s) { closeUps += s == &m.Menu; });
    QObject::connect(m.Play, &QAction::triggered, [&] { ++plays; });

    // Dismissed without a choice; Popup returns once the menu has closed.
    QTimer::singleShot(0, &m.Menu, [&] { m.Menu.close(); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] { m.Menu.close(); });  // time-out of the wait
    guard.start(5000);
    m.Menu.Popup(20, 20);
    EXPECT_EQ(closeUps, 1);

    // An item chosen: its action runs and the menu reports closing once more.
    QTimer::singleShot(0, &m.Menu, [&] {
        m.Play->trigger();
        m.Menu.close();
    });
    m.Menu.Popup(20, 20);
    EXPECT_EQ(plays, 1);
    EXPECT_EQ(closeUps, 2);

    // Closing a submenu is not the menu closing.
    m.Menu.popup(QPoint(10, 10));
    m.Skins->popup(QPoint(60, 10));
    m.Skins->close();
    EXPECT_EQ(closeUps, 2);
    m.Menu.close();
    EXPECT_EQ(closeUps, 3);
}
