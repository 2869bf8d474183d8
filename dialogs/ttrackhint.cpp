/*
 * Decides from each Timer1 tick, the pointer position and the player mode whether to show or close
 * the track balloon. The clock is injected, and m_balloonShown limits the balloon to once per
 * stay.
 */
#include "ttrackhint.h"

#include <chrono>

QString BalloonTitle(const TStreamInfo& info) { return info.Title; }

QStringList BalloonLines(const TStreamInfo& info) {
    return {QStringLiteral("FilePath: ") + info.FileName, QStringLiteral("Album   : ") + info.Album,
            QStringLiteral("Artist  : ") + info.Artist, QStringLiteral("Comment : ") + info.Comment};
}

int64_t TTrackHint::SteadyClock() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// An empty clock falls back to SteadyClock.
TTrackHint::TTrackHint(TClock clock) : m_clock(clock ? std::move(clock) : TClock(SteadyClock)) {}

void TTrackHint::MouseEnter() {
    m_timerActive = true;
    m_lastMoveTime = m_clock();
}

TTrackHint::TAction TTrackHint::Timer1Timer(bool barUnderPointer, QPoint cursorPos, TPlayerMode mode) {
    if (!m_timerActive) return TAction::None;
    // Leaving clears both flags, so the next stay may show the balloon again.
    if (!barUnderPointer) {
        m_timerActive = false;
        m_balloonShown = false;
        return TAction::Close;
    }
    const int64_t now = m_clock();
    // Only a change of both coordinates is a move; sliding along one axis keeps the rest.
    if (cursorPos.x() != m_lastCursorPos.x() && cursorPos.y() != m_lastCursorPos.y()) m_lastMoveTime = now;
    m_lastCursorPos = cursorPos;
    // The rest must exceed kHintPause. After a move at 1000 ms, the tick at 1500 shows nothing and
    // the tick at 1600 shows the balloon.
    if (now - m_lastMoveTime > kHintPause && !m_balloonShown && (mode == plmPlaying || mode == plmPaused)) {
        m_balloonShown = true;
        return TAction::Show;
    }
    return TAction::None;
}

void TTrackHint::MenuOpened() { m_balloonShown = true; }

void TTrackHint::Stop() {
    m_timerActive = false;
    m_balloonShown = false;
}
