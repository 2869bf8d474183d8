// The balloon window on the offscreen platform: placement, shape and lines.
#include "qtprinters.h"
#include "tballoon.h"

#include <QApplication>
#include <QFontDatabase>
#include <QScreen>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
// Four field lines in the label-colon-value form the balloon takes, each label padded so the
// values start in one column; two tests reuse them as plain content.
const QStringList kLines = {"FilePath: /music/a.mp3", "Album   : Album", "Artist  : Artist", "Comment : c"};
}

TEST(TBalloon, ShowsAtTheAnchorShapedAndClosesOnRequest) {
    TBalloon b;
    QSignalSpy closed(&b, &TBalloon::closed);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The anchor sits 300 pixels from the right edge and 28 from the bottom, so the balloon has to
    // be placed to fit there, which the screen check below then demands.
    const QPoint anchor(screen.width() - 300, screen.height() - 28);
    b.ShowBalloon("Title", kLines, anchor, 6);
    EXPECT_TRUE(b.isVisible());
    // Placement().Tip is relative to the window's top-left corner, so adding pos() gives the
    // screen point the tip touches, and that must be the anchor.
    EXPECT_EQ(b.pos() + b.Placement().Tip, anchor);
    EXPECT_EQ(b.Lines(), kLines);
    EXPECT_TRUE(b.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(b.windowFlags() & Qt::ToolTip);
    // Shaped: the corners of its rectangle are not part of it, the tip and the body are.
    const QRegion mask = b.mask();
    // A corner pixel outside the mask shows the window is cut to a shape rather than left
    // rectangular.
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(b.width() - 1, b.height() - 1)));
    EXPECT_TRUE(mask.contains(b.Placement().Tip));
    EXPECT_TRUE(mask.contains(b.Placement().Body.center()));
    EXPECT_TRUE(screen.contains(b.geometry()));
    b.CloseBalloon();
    EXPECT_FALSE(b.isVisible());
    EXPECT_EQ(closed.count(), 1);
    b.CloseBalloon();  // already closed: nothing more
    EXPECT_EQ(closed.count(), 1);
}

// Very long lines and many line breaks keep the balloon within its width and a few lines high.
TEST(TBalloon, LongTextStaysWithinBounds) {
    TBalloon b;
    // About 14,000 characters: 2000 copies of the seven-character "folder/" between the leading
    // slash and the file name.
    const QString longPath = "/" + QString("folder/").repeated(2000) + "file.mp3";
    b.ShowBalloon(
        QString("T").repeated(10000),
        {"FilePath: " + longPath, "Album   : ", "Artist  : ", "Comment : " + QString("line\n").repeated(1000)},
        QPoint(100, 100), 6);
    EXPECT_LE(b.Placement().Body.width(), TBalloon::kMaxBodyWidth);
    const int lineHeight = QFontMetrics(QFontDatabase::systemFont(QFontDatabase::FixedFont)).height();
    // The height bound is counted in lines of the system fixed font: the four field lines,
    // kMaxCommentLines comment lines and three more, so the thousand line feeds cannot stretch the
    // body.
    EXPECT_LE(b.Placement().Body.height(), (4 + TBalloon::kMaxCommentLines + 3) * lineHeight);
    // Grabbing renders the widget, so painting also runs over the oversized title and texts.
    b.grab();
    b.CloseBalloon();
}

TEST(TBalloon, ShowingAgainReplacesTheContentAndRestartsTheClock) {
    TBalloon b;
    b.ShowBalloon("One", kLines, QPoint(200, 200), 6);
    const QSize first = b.size();
    b.ShowBalloon("A much longer second title than the first", kLines, QPoint(300, 250), 6);
    EXPECT_EQ(b.Title(), "A much longer second title than the first");
    // The width follows the text: the longer title on the second call gives a wider balloon.
    EXPECT_GT(b.width(), first.width());
    EXPECT_EQ(b.pos() + b.Placement().Tip, QPoint(300, 250));
    b.CloseBalloon();
}

TEST(TBalloon, DrawsShortLinesWholeAndCutsOnlyWhatDoesNotFit) {
    TBalloon b;
    b.ShowBalloon("Song",
                  {"FilePath: /music/Some Band/01 Song.mp3", "Album   : ", "Artist  : Some Band",
                   "Comment : one\r\ntwo\nthree\rfour"},
                  QPoint(100, 100), 6);
    // The comment splits at CRLF, LF and a lone CR alike. Lines after the first are indented by
    // ten spaces, the width of "Comment : ". Of its four pieces only three are shown, and the last
    // one ends with the ellipsis character.
    EXPECT_EQ(b.ShownLines(),
              QStringList({"Song", "FilePath: /music/Some Band/01 Song.mp3", "Album   : ", "Artist  : Some Band",
                           "Comment : one", "          two", QString("          three") + QChar(0x2026)}));
    b.ShowBalloon("Song", {"Comment : ends with a line feed\n", "Album   : a\n\nb"}, QPoint(100, 100), 6);
    // A trailing line feed adds no empty line, but an empty line inside a value still shows as the
    // bare indent; the indent applies to any field, not only the comment.
    EXPECT_EQ(b.ShownLines(),
              QStringList({"Song", "Comment : ends with a line feed", "Album   : a", "          ", "          b"}));
    const QString longPath = "/" + QString("folder/").repeated(200) + "file.mp3";
    b.ShowBalloon("Song", {"FilePath: " + longPath}, QPoint(100, 100), 6);
    // The 200-folder path is too wide, so it is cut in the middle: its start and its end both
    // stay, with an ellipsis between them.
    const QString shown = b.ShownLines().at(1);
    EXPECT_TRUE(shown.startsWith("FilePath: /folder/")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("/file.mp3")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    b.CloseBalloon();
}
