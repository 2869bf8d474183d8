// The bar's hint timer rules, run with a fake clock: each case is a script of pointer events and
// ticks with the answer each tick must give.
#include "qtprinters.h"
#include "ttrackhint.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using TAction = TTrackHint::TAction;
// One-letter names for the three answers keep the scripts below short.
constexpr TAction N = TAction::None, S = TAction::Show, C = TAction::Close;

// One event of a script; only Tick steps use the pointer fields and the expected answer.
struct Step {
    enum Op { Enter, Tick, Menu, Stop } op;
    int64_t at = 0;     // the clock, ms
    bool under = true;  // the bar is the window under the pointer
    QPoint pos{50, 5};
    TPlayerMode mode = plmPlaying;
    TAction expect = N;  // for ticks
};

// Enter, Menu and Stop steps carry only their time; the other fields keep their defaults.
Step enter(int64_t at) { return {Step::Enter, at}; }
Step menu(int64_t at) { return {Step::Menu, at}; }
Step stop(int64_t at) { return {Step::Stop, at}; }
Step tick(int64_t at, TAction expect, QPoint pos = {50, 5}, TPlayerMode mode = plmPlaying) {
    return {Step::Tick, at, true, pos, mode, expect};
}
// Leaving is a tick where the bar is no longer under the pointer, which sits 20 pixels above it,
// and that tick must answer Close.
Step leave(int64_t at) { return {Step::Tick, at, false, {50, -20}, plmPlaying, C}; }

// Ticks every 100 ms from `from` to `to` at one place, all with the same answer but `showAt`.
void rest(std::vector<Step>& s, int64_t from, int64_t to, int64_t showAt = -1, QPoint pos = {50, 5},
          TPlayerMode mode = plmPlaying) {
    // For example, rest(s, 100, 500) adds five ticks at 100, 200, 300, 400 and 500, all expecting
    // None, and a showAt of 700 makes the tick at 700 expect Show.
    for (int64_t t = from; t <= to; t += 100) s.push_back(tick(t, t == showAt ? S : N, pos, mode));
}

struct Case {
    std::string name;
    std::vector<Step> steps;
};

std::vector<Case> cases() {
    std::vector<Case> all;
    {  // The first tick sees the pointer arrive; rest counts from the last move.
        // The enter comes at 0 and the first tick at 100 records the pointer, so by 500 it has
        // rested only 400 ms.
        Case c{"resting 400 ms shows nothing", {enter(0)}};
        rest(c.steps, 100, 500);
        all.push_back(c);
    }
    {
        Case c{"resting past 500 ms shows it once, not at every tick", {enter(0)}};
        // Counting the rest from 100, the tick at 600 is exactly 500 ms and still gives None. The
        // tick at 700, after 600 ms, shows the balloon, and later ticks give None because it is
        // already up.
        rest(c.steps, 100, 3000, 700);  // last move seen at 100
        all.push_back(c);
    }
    {
        Case c{"paused shows it too", {enter(0)}};
        rest(c.steps, 100, 1500, 700, {50, 5}, plmPaused);
        all.push_back(c);
    }
    // The standby, ready and stopped modes never show the balloon, however long the pointer rests.
    for (TPlayerMode mode : {plmStandby, plmReady, plmStopped}) {
        Case c{"never for mode " + std::to_string(mode), {enter(0)}};
        rest(c.steps, 100, 3000, -1, {50, 5}, mode);
        all.push_back(c);
    }
    {
        Case c{"a track that starts while the pointer rests shows it at the next tick", {enter(0)}};
        rest(c.steps, 100, 1000, -1, {50, 5}, plmStopped);
        // Once playing at 1100, the rest counted from 100 is long enough, so the first playing
        // tick shows the balloon.
        c.steps.push_back(tick(1100, S));
        all.push_back(c);
    }
    {
        Case c{"moving along one axis keeps the rest", {enter(0), tick(100, N, {50, 5})}};
        // x grows by one each tick while y stays the same, which does not count as a move, so the
        // rest from 100 still ends at 700.
        for (int t = 200, x = 51; t <= 600; t += 100, ++x) c.steps.push_back(tick(t, N, {x, 5}));
        c.steps.push_back(tick(700, S, {60, 5}));
        all.push_back(c);
    }
    {
        Case c{"moving along the other axis keeps it as well", {enter(0), tick(100, N, {50, 5})}};
        for (int t = 200, y = 6; t <= 600; t += 100, ++y) c.steps.push_back(tick(t, N, {50, y}));
        c.steps.push_back(tick(700, S, {50, 12}));
        all.push_back(c);
    }
    {
        Case c{"moving along both restarts the rest", {enter(0)}};
        rest(c.steps, 100, 300);
        // Both coordinates change at 400, so the rest restarts and Show comes 600 ms later, at
        // 1000.
        c.steps.push_back(tick(400, N, {52, 7}));
        rest(c.steps, 500, 1200, 1000, {52, 7});
        all.push_back(c);
    }
    {
        Case c{"leaving closes it and ends the timer; back again it shows once more", {enter(0)}};
        rest(c.steps, 100, 900, 700);
        c.steps.push_back(leave(1000));
        rest(c.steps, 1100, 1500);  // the timer is off: ticks do nothing
        c.steps.push_back(enter(2000));
        // Coming back at (40, 8), which differs from the last rest on both axes, counts as a move
        // at 2100, so Show comes at 2700.
        rest(c.steps, 2100, 3000, 2700, {40, 8});
        all.push_back(c);
    }
    {
        Case c{"the menu closes it and holds it back until the pointer leaves and comes back", {enter(0)}};
        rest(c.steps, 100, 900, 700);
        // The menu at 950 comes after the balloon shown at 700. From then on ticks give None
        // however long the pointer rests, even after the move at 4100.
        c.steps.push_back(menu(950));
        rest(c.steps, 1000, 4000);
        c.steps.push_back(tick(4100, N, {70, 9}));
        rest(c.steps, 4200, 6000, -1, {70, 9});
        c.steps.push_back(leave(6100));
        c.steps.push_back(enter(7000));
        // (70, 9) is where the pointer rested before leaving, so coming back there is no move and
        // Show comes 600 ms after the enter.
        rest(c.steps, 7100, 8000, 7600, {70, 9});  // entering at 7000 starts the rest
        all.push_back(c);
    }
    {
        Case c{"the menu before the balloon holds it back as well", {enter(0)}};
        rest(c.steps, 100, 300);
        // No balloon has been shown by 350, yet the menu still holds it back for every later tick.
        c.steps.push_back(menu(350));
        rest(c.steps, 400, 3000);
        all.push_back(c);
    }
    {
        Case c{"the playlist button stops the timer; the next stay shows it again", {enter(0)}};
        rest(c.steps, 100, 800, 700);
        // Stop at 850 switches the timer off, so ticks up to 2000 give None. After the enter at
        // 2100 at the same spot, Show comes at 2700.
        c.steps.push_back(stop(850));
        rest(c.steps, 900, 2000);
        c.steps.push_back(enter(2100));
        rest(c.steps, 2200, 3000, 2700, {50, 5});
        all.push_back(c);
    }
    {  // Coming back along the row it left by: the same y is no move, but entering is.
        Case c{"coming back on the same row waits for a rest again", {enter(0)}};
        rest(c.steps, 100, 800, 700);
        c.steps.push_back(leave(900));
        c.steps.push_back(enter(5000));
        // (60, 5) shares y with (50, 5), so it is no move; the wait is timed from the enter at
        // 5000, giving Show at 5600.
        rest(c.steps, 5100, 6000, 5600, {60, 5});
        all.push_back(c);
    }
    return all;
}

}  // namespace

TEST(TrackHint, Rules) {
    for (const Case& c : cases()) {
        int64_t now = 0;
        // Each case gets a fresh TTrackHint whose clock reads now by reference, so setting now
        // before each step is how time passes.
        TTrackHint hint([&now] { return now; });
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            now = s.at;
            switch (s.op) {
            case Step::Enter:
                hint.MouseEnter();
                break;
            case Step::Menu:
                hint.MenuOpened();
                break;
            case Step::Stop:
                hint.Stop();
                break;
            case Step::Tick: {
                const TAction a = hint.Timer1Timer(s.under, s.pos, s.mode);
                // The answers are compared as ints so that a failure prints plain numbers along
                // with the case name, time and step.
                EXPECT_EQ(static_cast<int>(a), static_cast<int>(s.expect))
                    << c.name << ": tick at " << s.at << " ms (step " << i << ")";
                break;
            }
            }
        }
    }
}

TEST(TrackHint, StateAfterEachEvent) {
    int64_t now = 0;
    TTrackHint hint([&now] { return now; });
    EXPECT_FALSE(hint.TimerActive());
    hint.MouseEnter();
    EXPECT_TRUE(hint.TimerActive());
    now = 100;
    // A tick with the bar under the pointer records its position and, as the first tick, the time
    // of the last move.
    hint.Timer1Timer(true, {3, 4}, plmPlaying);
    EXPECT_EQ(hint.LastCursorPos(), QPoint(3, 4));
    EXPECT_EQ(hint.LastMoveTime(), 100);
    now = 700;
    // 600 ms after that move the tick answers Show, and the hint marks the balloon as shown.
    EXPECT_EQ(hint.Timer1Timer(true, {3, 4}, plmPlaying), S);
    EXPECT_TRUE(hint.BalloonShown());
    now = 800;
    // Leaving closes the balloon and stops the timer in the same tick.
    EXPECT_EQ(hint.Timer1Timer(false, {3, 40}, plmPlaying), C);
    EXPECT_FALSE(hint.BalloonShown());
    EXPECT_FALSE(hint.TimerActive());
    hint.MouseEnter();
    // MenuOpened sets BalloonShown even though no balloon was shown, and leaves the timer running.
    hint.MenuOpened();
    EXPECT_TRUE(hint.BalloonShown());
    EXPECT_TRUE(hint.TimerActive());
    // Stop clears both flags at once.
    hint.Stop();
    EXPECT_FALSE(hint.BalloonShown());
    EXPECT_FALSE(hint.TimerActive());
}

// Each label is padded to the same width so the colons line up; the comment keeps its line feed,
// and splitting it is left to the balloon.
TEST(TrackHint, BalloonTextLines) {
    TStreamInfo info;
    info.FileName = "/music/a b/01 – Ünï.mp3";
    info.Title = "Title";
    info.Album = "Album";
    info.Artist = "Artist";
    info.Comment = "one\ntwo";
    EXPECT_EQ(BalloonTitle(info), "Title");
    EXPECT_EQ(BalloonLines(info), QStringList({"FilePath: /music/a b/01 – Ünï.mp3", "Album   : Album",
                                               "Artist  : Artist", "Comment : one\ntwo"}));
    // An empty record still gives all four labels, each with an empty value.
    EXPECT_EQ(BalloonLines(TStreamInfo{}), QStringList({"FilePath: ", "Album   : ", "Artist  : ", "Comment : "}));
}
