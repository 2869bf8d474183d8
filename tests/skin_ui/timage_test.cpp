// TImage by pixels: frames sliced from the strip, composed over the backdrop under the control,
// switched by pointer enter, leave, press and release.
#include "timage.h"

#include <QEnterEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
const QRgb kMag = qRgb(255, 0, 255);

// Frame i of the strip is filled with frameColour(i); pixel (2, 3) of every frame is magenta.
QRgb frameColour(int i) { return qRgb(40 + 50 * i, 100, 10 * i); }

QImage strip(int frameWidth, int height, int frames) {
    QImage s(frameWidth * frames, height, QImage::Format_RGB32);
    for (int i = 0; i < frames; ++i)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < frameWidth; ++x) s.setPixel(i * frameWidth + x, y, frameColour(i));
    for (int i = 0; i < frames; ++i) s.setPixel(i * frameWidth + 2, 3, kMag);
    return s;
}

// A window with a backdrop whose every pixel tells its own place.
struct TWindow {
    QWidget Form;
    TImage* Back = new TImage(&Form);
    TImage* Button = new TImage(&Form);
    TWindow() {
        Form.resize(120, 40);
        QImage b(120, 40, QImage::Format_RGB32);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 120; ++x) b.setPixel(x, y, qRgb(x, y, 77));
        Back->SetPicture(b);
        Back->setGeometry(0, 0, 120, 40);
        Button->move(10, 4);
    }
    void load(const QImage& s, int frames, bool withBackdrop = true) {
        Button->FrameCount = frames;
        if (withBackdrop) Button->Backdrop = Back;
        Button->LoadFrames(s);
    }
    QRgb at(int x, int y) const { return Button->Picture().pixel(x, y) | 0xFF000000u; }
    QRgb backAt(int x, int y) const { return qRgb(10 + x, 4 + y, 77); }  // backdrop under (x, y)
    // The frame now shown, told by a pixel that is never magenta.
    QRgb shown() const { return at(0, 0); }
    void enter() {
        QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(11, 5));
        QCoreApplication::sendEvent(Button, &e);
    }
    void leave() {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(Button, &e);
    }
};
}  // namespace

TEST(TImage, FourFrameStripGivesNineteenByEighteenFramesAtZeroNineteenThirtyEight) {
    TWindow w;
    w.Button->SetSkinRect(TRect{0, 5, 19, 23});
    w.load(strip(19, 18, 4), 4);
    EXPECT_EQ(w.Button->FrameWidth, 19);
    EXPECT_EQ(w.Button->FrameHeight, 18);
    EXPECT_EQ(w.Button->size(), QSize(19, 18));
    EXPECT_EQ(w.Button->Picture().size(), QSize(19, 18));
    EXPECT_EQ(w.Button->NormalRect, (TRect{0, 0, 19, 18}));
    EXPECT_EQ(w.Button->HoverRect, (TRect{19, 0, 38, 18}));
    EXPECT_EQ(w.Button->PressedRect, (TRect{38, 0, 57, 18}));

    EXPECT_EQ(w.shown(), frameColour(0));
    w.enter();
    EXPECT_EQ(w.shown(), frameColour(1));
    QTest::mousePress(w.Button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(w.shown(), frameColour(2));
    QTest::mouseRelease(w.Button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(w.shown(), frameColour(1));
    w.leave();
    EXPECT_EQ(w.shown(), frameColour(0));
}

TEST(TImage, MagentaShowsTheBackdropUnderTheControl) {
    TWindow w;
    w.load(strip(19, 18, 4), 4);
    // In every state the magenta pixel (2, 3) shows the backdrop at the control's place.
    EXPECT_EQ(w.at(2, 3), w.backAt(2, 3));
    EXPECT_EQ(w.at(3, 3), frameColour(0));
    w.enter();
    EXPECT_EQ(w.at(2, 3), w.backAt(2, 3));
    EXPECT_EQ(w.at(2, 4), frameColour(1));
    // The backdrop is taken from wherever the control stands now.
    w.Button->move(30, 10);
    w.leave();
    EXPECT_EQ(w.at(2, 3), qRgb(32, 13, 77));
}

TEST(TImage, SkinRectangleSetsTheSizeAndAnEmptyOneTakesTheFrame) {
    struct TCase {
        const char* name;
        TRect skin;
        QSize size;
    };
    const TCase cases[] = {
        {"bar button position", {0, 5, 19, 23}, {19, 18}},
        {"empty width takes the frame", {4, 4, 4, 30}, {19, 18}},
        {"empty height takes the frame", {0, 0, 10, 0}, {19, 18}},
        {"toolbar button is four wider than its icon", {0, 0, 23, 18}, {23, 18}},
    };
    for (const TCase& c : cases) {
        TWindow w;
        w.Button->SetSkinRect(c.skin);
        w.load(strip(19, 18, 4), 4);
        EXPECT_EQ(w.Button->size(), c.size) << c.name;
    }
}

TEST(TImage, FrameCountsOneTwoAndThree) {
    // One frame: under the pointer its pixels from (1, 1) are stretched over the whole frame.
    {
        TWindow w;
        QImage one(4, 4, QImage::Format_RGB32);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) one.setPixel(x, y, qRgb(10 * x, 10 * y, 5));
        w.load(one, 1);
        EXPECT_EQ(w.Button->HoverRect, (TRect{1, 1, 4, 4}));
        EXPECT_EQ(w.at(0, 0), qRgb(0, 0, 5));
        w.enter();
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(w.at(x, y), qRgb(10 * (1 + x * 3 / 4), 10 * (1 + y * 3 / 4), 5)) << x << "," << y;
        QTest::mousePress(w.Button, Qt::LeftButton, {}, QPoint(1, 1));
        EXPECT_EQ(w.at(3, 3), qRgb(30, 30, 5));  // pressed is the normal frame
    }
    // Two frames: normal and hover; pressed shows the normal frame.
    {
        TWindow w;
        w.load(strip(10, 6, 2), 2);
        w.enter();
        EXPECT_EQ(w.shown(), frameColour(1));
        QTest::mousePress(w.Button, Qt::LeftButton, {}, QPoint(1, 1));
        EXPECT_EQ(w.shown(), frameColour(0));
    }
    // Three frames (scroll buttons): the third is pressed.
    {
        TWindow w;
        w.load(strip(9, 9, 3), 3);
        EXPECT_EQ(w.Button->PressedRect, (TRect{18, 0, 27, 9}));
        QTest::mousePress(w.Button, Qt::LeftButton, {}, QPoint(1, 1));
        EXPECT_EQ(w.shown(), frameColour(2));
    }
}

TEST(TImage, ReleaseInsideShowsHoverReleaseOutsideShowsNormal) {
    TWindow w;
    w.load(strip(19, 18, 4), 4);
    int clicks = 0, ups = 0;
    QObject::connect(w.Button, &TImage::Click, [&] { ++clicks; });
    QObject::connect(w.Button, &TImage::MouseUp, [&] { ++ups; });

    QTest::mousePress(w.Button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(w.Button, Qt::LeftButton, {}, QPoint(40, 5));
    EXPECT_EQ(w.shown(), frameColour(0));
    EXPECT_EQ(clicks, 0);

    QTest::mousePress(w.Button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(w.Button, Qt::LeftButton, {}, QPoint(18, 17));
    EXPECT_EQ(w.shown(), frameColour(1));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(ups, 2);

    // A right press still shows the pressed frame but is no click.
    QTest::mousePress(w.Button, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(w.shown(), frameColour(2));
    QTest::mouseRelease(w.Button, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
}

TEST(TImage, LatchedShowsPressedInEveryStateAndAClickThatLatchesShowsAtOnce) {
    TWindow w;
    w.load(strip(19, 18, 4), 4);
    // The mute button: its click flips Latched before the release composes.
    QObject::connect(w.Button, &TImage::Click, [&] { w.Button->Latched = !w.Button->Latched; });
    w.enter();
    QTest::mouseClick(w.Button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(w.Button->Latched);
    EXPECT_EQ(w.shown(), frameColour(2));
    w.leave();
    EXPECT_EQ(w.shown(), frameColour(2));
    w.enter();
    EXPECT_EQ(w.shown(), frameColour(2));
    QTest::mouseClick(w.Button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(w.Button->Latched);
    EXPECT_EQ(w.shown(), frameColour(1));
    // A latched control loaded anew starts on its pressed frame.
    w.Button->Latched = true;
    w.Button->Slice();
    EXPECT_EQ(w.shown(), frameColour(2));
}

TEST(TImage, WithoutBackdropPointerEventsNeverChangeTheFrame) {
    TWindow w;
    int enters = 0, leaves = 0;
    QObject::connect(w.Button, &TImage::MouseEnter, [&](TImage* s) { enters += s == w.Button; });
    QObject::connect(w.Button, &TImage::MouseLeave, [&](TImage* s) { leaves += s == w.Button; });
    w.load(strip(19, 18, 4), 4, /*withBackdrop=*/false);
    EXPECT_EQ(w.shown(), frameColour(0));
    // Without a backdrop the magenta pixel keeps what the picture held: nothing was there.
    EXPECT_EQ(qAlpha(w.Button->Picture().pixel(2, 3)), 0);
    w.enter();
    QTest::mousePress(w.Button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(w.Button, Qt::LeftButton, {}, QPoint(5, 5));
    w.leave();
    EXPECT_EQ(w.shown(), frameColour(0));
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(leaves, 1);
}

TEST(TImage, ABackdropGoneIsNoBackdrop) {
    TWindow w;
    w.load(strip(19, 18, 4), 4);
    delete w.Back;
    w.Back = nullptr;
    w.enter();  // must not touch the destroyed backdrop
    EXPECT_EQ(w.shown(), frameColour(0));
}

TEST(TImage, DegenerateStripsShowNothingAndNeverFail) {
    struct TCase {
        const char* name;
        QImage strip;
        int frames;
    };
    const TCase cases[] = {
        {"no bitmap", QImage(), 4},
        {"frame count 0 counts as one frame", strip(6, 6, 1), 0},
        {"more frames than pixels", strip(3, 6, 1), 5},
        {"negative frame count", strip(6, 6, 1), -2},
    };
    for (const TCase& c : cases) {
        TWindow w;
        w.load(c.strip, c.frames);
        w.enter();
        QTest::mousePress(w.Button, Qt::LeftButton, {}, QPoint(1, 1));
        QTest::mouseRelease(w.Button, Qt::LeftButton, {}, QPoint(1, 1));
        w.leave();
        EXPECT_GE(w.Button->FrameWidth, 0) << c.name;
        if (w.Button->FrameWidth > 0) {
            EXPECT_EQ(w.shown(), frameColour(0)) << c.name;
        }
    }
}

TEST(TImage, DoubleClickGivesOneClickThenOneDoubleClick) {
    // What a widget receives for a double click: press, release, double click, release.
    TWindow w;
    w.load(strip(19, 18, 4), 4);
    std::vector<std::string> events;
    QObject::connect(w.Button, &TImage::Click, [&] { events.push_back("click"); });
    QObject::connect(w.Button, &TImage::DblClick, [&] { events.push_back("double"); });
    QObject::connect(w.Button, &TImage::MouseDown, [&] { events.push_back("down"); });
    QObject::connect(w.Button, &TImage::MouseUp, [&] { events.push_back("up"); });
    w.enter();
    QTest::mousePress(w.Button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(w.Button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseDClick(w.Button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(w.shown(), frameColour(2));  // the second press shows the pressed frame
    QTest::mouseRelease(w.Button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(w.shown(), frameColour(1));
    EXPECT_EQ(events, (std::vector<std::string>{"down", "click", "up", "down", "double", "up"}));

    // A click after the double click is a click again.
    events.clear();
    QTest::mouseClick(w.Button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(events, (std::vector<std::string>{"down", "click", "up"}));
}
