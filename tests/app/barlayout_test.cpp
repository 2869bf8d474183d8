// The bar's layout arithmetic: places of the slots, the bar's width, the progress and volume
// widths, and the Button Visible submenu's change of ButtonCheck.
#include "barlayout.h"

#include <gtest/gtest.h>

namespace {

// Marks a slot with no left in the expected arrays; no case here places a slot at -1000, so a
// hidden slot can never match a placed one.
constexpr int kNone = -1000;  // a slot that is hidden (no left)

// The built-in skin: edge 2, buttons 19 wide, the display area 77 wide; the progress bar's
// picture is 4 wide at left 2, the volume bar's skin left is 2 and its width at load 36.
TBarLayoutInput builtIn(const char* order, const char* check) {
    // Widths run in slot order, Play to List and then Visual, so the seven 19s are the buttons and
    // 77 is the display area; with all eight shown the bar is 2 + 7·19 + 77 = 212.
    TBarLayoutInput in;
    in.ButtonOrder = QString::fromLatin1(order);
    in.ButtonCheck = QString::fromLatin1(check);
    in.BarEdge = 2;
    in.Widths = {19, 19, 19, 19, 19, 19, 19, 77};
    // The two lefts matter only for the stretched widths; in the default case both bars become 212
    // − 2 − 2 = 208 wide.
    in.ProgressLeft = 2;
    in.ProgressPictureWidth = 4;
    in.VolumeSkinLeft = 2;
    in.VolumeWidth = 36;
    return in;
}

// Flattens a layout so each case needs one EXPECT_EQ: a slot must be Visible exactly when it has a
// left, and a missing left becomes kNone.
std::array<int, kBarSlotCount> lefts(const TBarLayout& layout) {
    std::array<int, kBarSlotCount> out{};
    for (int i = 0; i < kBarSlotCount; ++i) {
        EXPECT_EQ(layout.Visible[size_t(i)], layout.Left[size_t(i)].has_value()) << "slot " << i;
        out[size_t(i)] = layout.Left[size_t(i)].value_or(kNone);
    }
    return out;
}

}  // namespace

// The expected arrays are indexed by slot, not by the order string. Shown slots are placed in the
// order's sequence, each starting where the last shown one ended, beginning at BarEdge. In the
// default case Visual sits at 2, Play at 2 + 77 = 79, then each button 19 further on up to List at
// 193, which gives a BarWidth of 193 + 19 = 212.
TEST(BarLayout, SlotsAreMarkedAndPlacedByOrderAndCheck) {
    using L = std::array<int, kBarSlotCount>;  // Play, Prev, Next, Stop, Mute, Open, List, Visual
    const struct {
        const char* name;
        const char* order;
        const char* check;
        L lefts;
        int barWidth;
    } cases[] = {
        {"the built-in skin's default",
         "Visual,Play,Prev,Next,Stop,Mute,Open,List",
         "y,y,y,y,y,y,y,y",
         {79, 98, 117, 136, 155, 174, 193, 2},
         212},
        {"all eight hidden: the bar is BarEdge wide",
         "Visual,Play,Prev,Next,Stop,Mute,Open,List",
         "n,n,n,n,n,n,n,n",
         {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone},
         2},
        {"only exactly y shows",
         "Visual,Play,Prev,Next,Stop,Mute,Open,List",
         "Y,y,yes,y, y,y,y,",
         {2, kNone, 21, 40, 59, 78, kNone, kNone},
         97},
        {"a hidden button's place goes to the next",
         "Play,Prev,Next,Stop,Mute,Open,List,Visual",
         "y,n,y,y,y,y,y,y",
         {2, kNone, 21, 40, 59, 78, 97, 116},
         193},
        {"hidden Play",
         "Visual,Play,Prev,Next,Stop,Mute,Open,List",
         "y,n,y,y,y,y,y,y",
         {kNone, 79, 98, 117, 136, 155, 174, 2},
         193},
        {"quoted and blank-separated items",
         "\"Visual\" Play,Prev",
         "y y,y",
         {79, 98, kNone, kNone, kNone, kNone, kNone, 2},
         117},
        // Entries without a defined meaning are passed over and never crash.
        {"names that are no slots, wrong case, repeats",
         "Foo,Play,play,Play,Stop,,Visual",
         "y,y,y,y,y,y,y",
         {2, kNone, kNone, 21, kNone, kNone, kNone, 40},
         117},
        {"a check list shorter than the order",
         "Play,Prev,Next",
         "y",
         {2, kNone, kNone, kNone, kNone, kNone, kNone, kNone},
         21},
        {"a check list longer than the order",
         "Stop",
         "y,y,y,y,y,y,y,y,y",
         {kNone, kNone, kNone, 2, kNone, kNone, kNone, kNone},
         21},
        {"empty lists", "", "", {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, 2},
    };
    // BarWidth is BarEdge plus the widths of the shown slots only, so all hidden or empty lists
    // give 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TBarLayout layout = ComputeBarLayout(builtIn(c.order, c.check));
        EXPECT_EQ(lefts(layout), c.lefts);
        EXPECT_EQ(layout.BarWidth, c.barWidth);
    }
}

// The stretched width is BarWidth − BarEdge − left, and it is used only when it is above zero.
// With only Visual shown, BarWidth is 79: a left of 77 gives 0 and keeps the widths 4 and 36,
// while a left of 76 gives 1 for both. With all slots hidden, 2 − 2 − 2 = −2 keeps them as well.
TEST(BarLayout, ProgressAndVolumeReachBarEdgeShortOfTheEndOnlyWhenThatLeavesThemRoom) {
    const struct {
        const char* name;
        const char* check;
        int progressLeft, volumeLeft;
        int progressWidth, volumeWidth;
    } cases[] = {
        {"default: both widened", "y,y,y,y,y,y,y,y", 2, 2, 208, 208},
        {"all hidden: no room, the progress picture and the volume bar keep their widths", "n,n,n,n,n,n,n,n", 2, 2, 4,
         36},
        {"exactly no room left (width 0) keeps the widths", "y,n,n,n,n,n,n,n", 77, 77, 4, 36},
        {"one pixel left", "y,n,n,n,n,n,n,n", 76, 76, 1, 1},
        {"a bar beyond the end keeps its width", "y,y,y,y,y,y,y,y", 300, 300, 4, 36},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the check list and the two lefts vary, so BarWidth depends on the check list alone.
        TBarLayoutInput in = builtIn("Visual,Play,Prev,Next,Stop,Mute,Open,List", c.check);
        in.ProgressLeft = c.progressLeft;
        in.VolumeSkinLeft = c.volumeLeft;
        const TBarLayout layout = ComputeBarLayout(in);
        EXPECT_EQ(layout.ProgressPictureWidth, c.progressWidth);
        EXPECT_EQ(layout.VolumeWidth, c.volumeWidth);
    }
}

// An INT32_MAX edge and INT32_MAX widths would overflow a plain int sum; BarWidth is held to (1 <<
// 24) − 1 = 16777215, and with an INT32_MIN edge to its negative.
TEST(BarLayout, AbsurdSizesStayWithinWhatAWindowCanHave) {
    TBarLayoutInput in = builtIn("Visual,Play,Prev,Next,Stop,Mute,Open,List", "y,y,y,y,y,y,y,y");
    in.BarEdge = INT32_MAX;
    in.Widths.fill(INT32_MAX);
    in.ProgressLeft = INT32_MIN;
    in.VolumeSkinLeft = INT32_MIN;
    TBarLayout layout = ComputeBarLayout(in);
    EXPECT_EQ(layout.BarWidth, (1 << 24) - 1);
    EXPECT_LE(layout.ProgressPictureWidth, (1 << 24) - 1);
    in.BarEdge = INT32_MIN;
    in.Widths.fill(0);
    layout = ComputeBarLayout(in);
    EXPECT_EQ(layout.BarWidth, -((1 << 24) - 1));
}

// Only the flag at the position where the order names the slot is rewritten, and that match
// ignores case. Missing flags before that position are filled with "n", other flags stay exactly
// as written, and nullopt means the order never names the slot.
TEST(BarLayout, TheSubmenuSetsTheFlagOfItsSlotOnly) {
    const struct {
        const char* name;
        const char* order;
        const char* check;
        int slot;
        bool shown;
        std::optional<QString> result;
    } cases[] = {
        {"hide Stop", "Visual,Play,Prev,Next,Stop,Mute,Open,List", "y,y,y,y,y,y,y,y", bsStop, false, "y,y,y,y,n,y,y,y"},
        {"show Visual again", "Visual,Play,Prev,Next,Stop,Mute,Open,List", "n,y,y,y,y,y,y,y", bsVisual, true,
         "y,y,y,y,y,y,y,y"},
        {"found without regard to case", "visual,PLAY", "y,y", bsPlay, false, "y,n"},
        {"other flags are kept as they are", "Play,Prev", "Y,maybe", bsPrev, false, "Y,n"},
        {"missing flags before it are filled with n", "Play,Prev,Next", "y", bsNext, true, "y,n,y"},
        {"a slot the order does not name", "Play,Prev", "y,y", bsList, false, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SetSlotCheck(QString::fromLatin1(c.order), QString::fromLatin1(c.check), c.slot, c.shown), c.result)
            << c.name;
}
