// The track balloon on a real X display (the test run's Xvfb): a shaped window whose arrow tip
// sits on the anchor, legible over dark and light desktops, gone after its 6 seconds; and the hint
// rules driving it from a stand-in bar with the real pointer.
#include "tballoon.h"
#include "testsupport.h"
#include "ttrackhint.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QColor kOutline(64, 64, 64);
const QColor kFill(255, 255, 225);
const QStringList kLines = {"FilePath: /music/Some Band/01 Song.mp3", "Album   : First", "Artist  : Some Band",
                            "Comment : Nice"};

// A plain top-level window in one colour, standing for the desktop under the balloon.
class TBackdrop final : public QWidget {
public:
    TBackdrop(const QRect& r, QColor c) : m_color(c) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setGeometry(r);
    }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_color); }

private:
    QColor m_color;
};

QImage screenShot(const QRect& r) {
    return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
}

QColor pixelAt(QPoint p) { return screenShot(QRect(p, QSize(1, 1))).pixelColor(0, 0); }

void saveShot(const QRect& r, const char* name) {
    const QString dir = qEnvironmentVariable("ORVELLO_SHOTS");
    if (!dir.isEmpty()) screenShot(r).save(dir + "/" + name);
}

// Waits (at most 5 s) until the pixel at p has colour c on the screen.
bool screenShows(QPoint p, QColor c) {
    return QTest::qWaitFor([&] { return pixelAt(p) == c; }, 5000);
}

}  // namespace

class BalloonX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("DISPLAY").isEmpty()) ORVELLO_TOOL_UNAVAILABLE("no X display");
    }
};

TEST_F(BalloonX11, ShapedAtTheAnchorOnDarkAndLightAndGoneAfterSixSeconds) {
    const QPoint anchor(420, 260);
    for (const QColor desk : {QColor(20, 24, 40), QColor(250, 250, 250)}) {
        TBackdrop backdrop(QRect(200, 150, 800, 450), desk);
        backdrop.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));
        TBalloon balloon;
        QElapsedTimer clock;
        clock.start();
        balloon.ShowBalloon("Song", kLines, anchor, 6);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&balloon));
        const TBalloonPlacement& p = balloon.Placement();
        EXPECT_TRUE(p.ArrowAtTop && p.ArrowAtLeft);
        EXPECT_EQ(balloon.geometry(), p.Window);
        // The tip is drawn on the anchor; beside it, outside the shape, the desktop shows.
        EXPECT_TRUE(screenShows(anchor, kOutline)) << pixelAt(anchor).name().toStdString();
        EXPECT_EQ(pixelAt(p.Window.topLeft()), desk);
        EXPECT_EQ(pixelAt(anchor + QPoint(-2, 2)), desk);
        EXPECT_EQ(pixelAt(p.Window.topLeft() + p.Body.bottomRight() - QPoint(3, 3)), kFill);
        saveShot(p.Window.adjusted(-20, -20, 20, 20),
                 desk.lightness() < 128 ? "balloon-dark.png" : "balloon-light.png");
        if (desk.lightness() >= 128) {
            // Closes itself after its six seconds, not before.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !balloon.isVisible(); }, 15000));
            EXPECT_GE(clock.elapsed(), 6000);
            EXPECT_TRUE(screenShows(anchor, desk));
        }
        balloon.CloseBalloon();
    }
}

// A stand-in for the bar wired as the hint rules ask; the pointer is moved for real.
class TStandInBar final : public QWidget {
public:
    TStandInBar() {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        m_timer.setInterval(TTrackHint::kTimerInterval);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    TTrackHint Hint;
    TBalloon Balloon;
    int Shows = 0;

protected:
    void enterEvent(QEnterEvent*) override {
        Hint.MouseEnter();
        m_timer.start();
    }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(40, 40, 40)); }

private:
    void tick() {
        QWidget* under = QApplication::widgetAt(QCursor::pos());
        const bool onBar = under && (under == this || isAncestorOf(under));
        TStreamInfo info;
        info.Title = "Song";
        switch (Hint.Timer1Timer(onBar, QCursor::pos(), plmPlaying)) {
        case TTrackHint::TAction::Show:
            ++Shows;
            Balloon.ShowBalloon(BalloonTitle(info), BalloonLines(info), anchor(), TTrackHint::kBalloonSeconds);
            break;
        case TTrackHint::TAction::Close:
            Balloon.CloseBalloon();
            break;
        case TTrackHint::TAction::None:
            break;
        }
        if (!Hint.TimerActive()) m_timer.stop();
    }

public:
    // The bar's left, at the screen's height less the bar's height.
    QPoint anchor() const { return QPoint(x(), screen()->geometry().height() - height()); }

private:
    QTimer m_timer;
};

TEST_F(BalloonX11, RestingThePointerOnTheBarShowsTheBalloonOnceAndLeavingClosesIt) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    TStandInBar bar;
    // A bar higher up than its height from the bottom, as in a tall taskbar: the balloon's arrow
    // then reaches down over the bar's top left corner.
    bar.setGeometry(screen.width() - 400, screen.height() - 40, 250, 28);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QCursor::setPos(bar.geometry().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.Balloon.isVisible(); }, 5000));
    const QPoint anchor(bar.x(), screen.height() - bar.height());
    EXPECT_EQ(bar.Balloon.pos() + bar.Balloon.Placement().Tip, anchor);
    EXPECT_FALSE(bar.Balloon.Placement().ArrowAtTop);  // no room below the bar: above it
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar.Balloon));
    EXPECT_TRUE(screenShows(anchor, kOutline));  // drawn over the bar, tip on the anchor
    saveShot(bar.Balloon.geometry().united(bar.geometry()).adjusted(-20, -20, 20, 0), "balloon-on-bar.png");
    QTest::qWait(800);
    EXPECT_EQ(bar.Shows, 1);

    // The pointer under the balloon's arrow is still on the bar: the balloon lets it through.
    QPoint overlap(-1, -1);
    for (int y = bar.y(); y <= bar.geometry().bottom() && overlap.x() < 0; ++y)
        for (int x = bar.x(); x < bar.x() + 30 && overlap.x() < 0; ++x)
            if (bar.Balloon.mask().contains(QPoint(x, y) - bar.Balloon.pos())) overlap = QPoint(x, y);
    ASSERT_GE(overlap.x(), 0);
    QCursor::setPos(overlap);
    QTest::qWait(600);
    EXPECT_TRUE(bar.Balloon.isVisible());
    EXPECT_EQ(bar.Shows, 1);

    QCursor::setPos(screen.center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bar.Balloon.isVisible(); }, 5000));
    EXPECT_FALSE(bar.Hint.TimerActive());
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariable("DISPLAY").isEmpty()) return RUN_ALL_TESTS();  // each test says why
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
