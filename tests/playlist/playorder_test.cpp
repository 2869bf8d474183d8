// Choosing the next and previous track.
#include "playlisttestsupport.h"

#include <gtest/gtest.h>
#include <set>

using namespace playlisttest;

namespace {

constexpr int kNone = -2;  // the request returns no track

struct TCase {
    const char* Name;
    TPlayOrder Order;
    bool Recycle;
    int Items;
    int PlayingIndex;    // set before the request (may lie beyond the end after deletions)
    int Next;            // index chosen by GetNextTrack, or kNone
    int Prev;            // index chosen by GetPrevTrack, or kNone
    int IndexAfterNone;  // PlayingIndex after a request that returned no track
};

// Puts the playlist in the state of the case: `items` tracks "f0".. in the temporary list, which
// plays, with PlayingIndex as given.
void arrange(TPlaylist& p, const TCase& c) {
    Fill(p, p.Group(0), std::max(c.Items, c.PlayingIndex + 1), "f");
    if (c.PlayingIndex >= 0) p.PlayItem(c.PlayingIndex);
    while (p.Group(0)->Count() > c.Items) p.Group(0)->Remove(p.Group(0)->Count() - 1);  // not through the model
    p.SetPlayOrder(c.Order);
    p.SetRecyclePlay(c.Recycle);
}

}  // namespace

TEST(PlayOrder, NextAndPreviousByOrder) {
    const TCase cases[] = {
        {"empty group", poInOrder, false, 0, -1, kNone, kNone, -1},
        {"empty group, play one with recycle", poPlayOne, true, 0, -1, kNone, kNone, -1},
        {"in order, no current track", poInOrder, false, 3, -1, 0, 2, 0},
        {"in order, middle", poInOrder, false, 3, 1, 2, 0, 0},
        {"in order, last wraps to first", poInOrder, false, 3, 2, 0, 1, 0},
        {"in order, first wraps to last", poInOrder, false, 3, 0, 1, 2, 0},
        {"in order, one item", poInOrder, false, 1, 0, 0, 0, 0},
        {"in order, index beyond the end", poInOrder, false, 3, 7, 0, 2, 0},
        {"in order, recycle has no effect", poInOrder, true, 3, 2, 0, 1, 0},
        {"play one without recycle", poPlayOne, false, 3, 1, kNone, kNone, -1},
        {"play one without recycle, nothing current", poPlayOne, false, 3, -1, kNone, kNone, -1},
        {"play one with recycle repeats", poPlayOne, true, 3, 1, 1, 1, 0},
        {"play one with recycle, nothing current", poPlayOne, true, 3, -1, 0, 2, 0},
        {"play one with recycle, index beyond the end", poPlayOne, true, 3, 5, 0, 2, 0},
    };
    for (const TCase& c : cases) {
        for (const bool next : {true, false}) {
            SCOPED_TRACE(std::string(c.Name) + (next ? " / next" : " / previous"));
            TPlaylist p("/nonexistent/");
            arrange(p, c);
            const int expected = next ? c.Next : c.Prev;
            QString file = "unchanged";
            const bool got = next ? p.GetNextTrack(file) : p.GetPrevTrack(file);
            if (expected == kNone) {
                EXPECT_FALSE(got);
                EXPECT_EQ(file, "unchanged");
                EXPECT_EQ(p.PlayingIndex(), c.IndexAfterNone);
            } else {
                EXPECT_TRUE(got);
                EXPECT_EQ(file, "f" + QString::number(expected));
                EXPECT_EQ(p.PlayingIndex(), expected);
            }
            EXPECT_FALSE(p.Modified());
        }
    }
}

TEST(PlayOrder, RandomUsesTheInjectedGeneratorAndStaysInTheGroup) {
    TPlaylist p("/nonexistent/");
    Fill(p, p.Group(0), 5, "f");
    p.SetPlayOrder(poRandom);
    std::vector<int> asked;
    p.SetRandom([&](int n) {
        asked.push_back(n);
        return 3;
    });
    QString file;
    EXPECT_TRUE(p.GetNextTrack(file));
    EXPECT_EQ(file, "f3");
    EXPECT_TRUE(p.GetPrevTrack(file));  // the current track may come again
    EXPECT_EQ(p.PlayingIndex(), 3);
    EXPECT_EQ(asked, (std::vector<int>{5, 5}));

    // The program's generator: a fixed seed gives a fixed sequence, every pick within range,
    // and every track is reached.
    p.SetRandom(MakeRandom(42));
    std::vector<QString> first;
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(p.GetNextTrack(file));
        first.push_back(file);
        seen.insert(p.PlayingIndex());
    }
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3, 4}));
    p.SetRandom(MakeRandom(42));
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(p.GetNextTrack(file));
        EXPECT_EQ(file, first[static_cast<size_t>(i)]);
    }
}

TEST(PlayOrder, TracksComeFromThePlayingGroupNotTheShownOne) {
    TPlaylist p("/nonexistent/");
    Fill(p, p.Group(0), 2, "tmp");
    p.NewGroup("A");
    Fill(p, p.Group(1), 3, "a");
    p.SelectGroup(1);
    p.PlayItem(1);
    p.SelectGroup(0);
    QString file;
    ASSERT_TRUE(p.GetNextTrack(file));
    EXPECT_EQ(file, "a2");
    EXPECT_EQ(p.PlayingGroup(), p.Group(1));
    EXPECT_EQ(p.PlayingGroupRow(), 1);

    // The bar's play button makes the shown group the playing one; the index stays.
    p.MakeShownGroupPlaying();
    ASSERT_TRUE(p.GetPrevTrack(file));
    EXPECT_EQ(file, "tmp1");
}
