// The bar's transport arithmetic: the progress fill and thumb, seeking by a click and by the
// thumb, the volume bar.
#include "transportrules.h"

#include <gtest/gtest.h>

TEST(TransportRules, ProgressFillAndThumb) {
    EXPECT_EQ(ProgressFill(208, 0, 0), 0);  // nothing open
    EXPECT_EQ(ProgressFill(208, 1500, 3000), 104);
    EXPECT_EQ(ProgressFill(208, 2999, 3000), 207);
    EXPECT_EQ(ProgressFill(208, 3000, 3000), 208);
    // A long track: the product does not overflow 32 bits.
    EXPECT_EQ(ProgressFill(1000, 4000000000u, 4294967295u), 931);
    // The thumb's centre at the fill's end, half its width truncated.
    EXPECT_EQ(ThumbLeftAt(2, 7), -1);
    EXPECT_EQ(ThumbLeftAt(106, 8), 102);
}

TEST(TransportRules, SeekTargets) {
    struct TCase {
        uint32_t length;
        int x, width;
        std::optional<uint32_t> target;
    };
    const TCase cases[] = {
        {60000, 0, 208, 0u},  // the very left seeks to 0
        {60000, 104, 208, 30000u},
        {60000, 207, 208, 59711u},       // 60000 x 207 / 208 = 59711.5, truncated
        {60000, 208, 208, 60000u},       // a thumb released at the far end: the track's end
        {60000, -1, 208, std::nullopt},  // released left of the bar
        {60000, 209, 208, std::nullopt},
        {60000, 5, 0, std::nullopt},  // a bar without width
        {4294967295u, 1, 2, 2147483647u},
    };
    for (const TCase& c : cases) EXPECT_EQ(SeekTarget(c.length, c.x, c.width), c.target) << c.x << " of " << c.width;
}

TEST(TransportRules, DraggedThumbStaysOnTheBarAndItsTravelSpansTheTrack) {
    // Bar at 2, 208 wide; the thumb grabbed at x 3.
    EXPECT_EQ(DraggedThumbLeft(50, 13, 3, 2, 208), 60);
    EXPECT_EQ(DraggedThumbLeft(50, -100, 3, 2, 208), 2);    // not left of the bar
    EXPECT_EQ(DraggedThumbLeft(200, 100, 3, 2, 208), 210);  // not beyond its right end
    EXPECT_EQ(*SeekTarget(60000, ThumbReleaseX(2, 2), 208), 0u);
    EXPECT_EQ(*SeekTarget(60000, ThumbReleaseX(210, 2), 208), 60000u);
}

TEST(TransportRules, VolumeClicks) {
    EXPECT_EQ(VolumeForClick(0, 208), 0u);                  // the left edge gives 0
    EXPECT_EQ(VolumeForClick(207, 208), 207u * 255 / 208);  // the highest click: (w - 1) x 255 / w
    EXPECT_EQ(VolumeForClick(104, 208), 127u);
    EXPECT_EQ(VolumeForClick(-20, 208), 0u);  // released left of the bar
    EXPECT_EQ(VolumeFill(255, 208), 208);
    EXPECT_EQ(VolumeFill(0, 208), 0);
    EXPECT_EQ(VolumeFill(128, 208), 104);
    EXPECT_EQ(VolumeFill(300, 208), 208);
}
