#pragma once
// TBalloon: the track balloon, a shaped tooltip window drawn by us. A rounded body with an
// information icon and a bold title over lines of text in a fixed-pitch font (so labels padded
// with blanks line up), and an arrow whose tip sits on the anchor point, at the balloon's top
// left where there is room (see balloongeometry.h). It closes itself after its duration. Pale
// body, dark text and a dark outline keep it legible on dark and light desktops alike.
//
// One balloon serves the bar for its whole life; ShowBalloon replaces what it shows. It never
// takes the focus, and the pointer passes through it to the window below (so the bar's hint timer
// still sees the bar under the pointer where the arrow covers it). UI thread only.
#include "balloongeometry.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>

class TBalloon final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxBodyWidth = 560;   // wider texts are cut with an ellipsis
    static constexpr int kMaxCommentLines = 3;  // a line of text with line breaks shows this many

    explicit TBalloon(QWidget* parent = nullptr);

    // Shows title and lines with the arrow's tip at anchor (screen coordinates) and closes after
    // durationSeconds. A line break inside a line continues it under its text, past the label
    // (the part up to and including ": ").
    void ShowBalloon(const QString& title, const QStringList& lines, QPoint anchor, int durationSeconds);
    // Closes the balloon now (nothing happens when it is not up).
    void CloseBalloon();

    const TBalloonPlacement& Placement() const { return m_placement; }
    const QString& Title() const { return m_title; }
    const QStringList& Lines() const { return m_lines; }
    // What is drawn: the title, then each drawn line, a continuation indented by blanks; texts
    // too long for the balloon are cut with an ellipsis.
    QStringList ShownLines() const;

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    struct TDrawnLine {
        QString Label;  // drawn at the left; empty for a continuation
        QString Text;   // drawn after the label's width
    };
    void layOut(QPoint anchor);

    QString m_title;
    QString m_shownTitle;
    QStringList m_lines;
    QList<TDrawnLine> m_drawn;
    QFont m_titleFont;
    QFont m_textFont;
    int m_labelWidth = 0;
    int m_labelChars = 0;
    TBalloonPlacement m_placement;
    QRegion m_shape;
    QTimer m_closeTimer;
};
