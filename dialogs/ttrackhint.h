#pragma once
// When the player bar shows the track balloon: the rules of the bar's hint timer (Timer1), without
// windows. The bar feeds it the pointer, the window under it and the engine's mode at each tick and
// does what the answer says; the clock is passed in so the rules can be run with a fake one.
//
// Wiring in the bar (all on the UI thread):
//   pointer enters the bar        -> MouseEnter(); start Timer1 (kTimerInterval ms)
//   Timer1 fires                  -> a = Timer1Timer(under, QCursor::pos(), Engine->Mode);
//                                    a == Close: balloon->CloseBalloon();
//                                    a == Show:  balloon->ShowBalloon(BalloonTitle(info),
//                                                  BalloonLines(info), anchor, kBalloonSeconds);
//                                    !TimerActive(): stop Timer1
//   the context menu opens        -> MenuOpened(); balloon->CloseBalloon()
//   the playlist button is used   -> Stop(); balloon->CloseBalloon(); stop Timer1
// "under" is true when the widget under the pointer is the bar or one of its child widgets
// (QApplication::widgetAt); the bar's skinned controls are part of the bar.
#include "tstreaminfo.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

// The track's title for the balloon's title line.
QString BalloonTitle(const TStreamInfo& info);
// The balloon's four lines, labels padded to equal width; empty fields still give their line:
// "FilePath: <file>", "Album   : <album>", "Artist  : <artist>", "Comment : <comment>".
QStringList BalloonLines(const TStreamInfo& info);

class TTrackHint {
public:
    // Milliseconds from any fixed start; must never go back.
    using TClock = std::function<int64_t()>;

    static constexpr int kTimerInterval = 100;  // Timer1, ms
    static constexpr int kHintPause = 500;      // rest before the balloon, ms (strictly longer)
    static constexpr int kBalloonSeconds = 6;   // the balloon closes itself after this

    enum class TAction { None, Show, Close };

    explicit TTrackHint(TClock clock = SteadyClock);

    // The pointer entered the bar: Timer1 runs from now on. Entering counts as moving, so the
    // rest starts here.
    void MouseEnter();
    // One tick of Timer1. Returns Close when the pointer has left the bar (Timer1 then stops and
    // the balloon may show again on the next stay), Show when the balloon is due now (once per
    // stay, only while the engine plays or pauses), else None. Does nothing while Timer1 is off.
    TAction Timer1Timer(bool barUnderPointer, QPoint cursorPos, TPlayerMode mode);
    // The context menu opened: no balloon over the menu nor until the pointer has left the bar
    // and come back. The caller closes a balloon that is up.
    void MenuOpened();
    // The playlist button: Timer1 off and the balloon allowed again; it starts again when the
    // pointer next enters the bar.
    void Stop();

    bool TimerActive() const { return m_timerActive; }
    // True while the balloon is up and while it is held back after the menu; false after a leave.
    bool BalloonShown() const { return m_balloonShown; }
    QPoint LastCursorPos() const { return m_lastCursorPos; }
    int64_t LastMoveTime() const { return m_lastMoveTime; }

    static int64_t SteadyClock();

private:
    TClock m_clock;
    bool m_timerActive = false;
    bool m_balloonShown = false;
    QPoint m_lastCursorPos;
    int64_t m_lastMoveTime = 0;
};
