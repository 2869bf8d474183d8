#pragma once
// The bar's layout arithmetic, without widgets: the row of slots in the configured order, the
// bar's width, and the widths of the progress and volume bars. The bar feeds in the sizes of its
// controls and applies the result.
#include <QString>
#include <array>
#include <optional>

// The slots of the bar; the values are also the tags of the Button Visible items 0-7.
enum TBarSlot { bsPlay, bsPrev, bsNext, bsStop, bsMute, bsOpen, bsList, bsVisual };
inline constexpr int kBarSlotCount = 8;

// "Play", "Prev", "Next", "Stop", "Mute", "Open", "List", "Visual".
QString SlotName(int slot);
// The slot a name of ButtonOrder stands for, matched exactly; -1 for any other name.
int SlotOfName(const QString& name);

struct TBarLayoutInput {
    QString ButtonOrder, ButtonCheck;  // comma text, parallel lists
    int BarEdge = 2;
    std::array<int, kBarSlotCount> Widths{};  // the width of each slot's control
    int ProgressLeft = 0, ProgressPictureWidth = 0;
    int VolumeSkinLeft = 0, VolumeWidth = 0;
};

struct TBarLayout {
    std::array<bool, kBarSlotCount> Visible{};
    std::array<std::optional<int>, kBarSlotCount> Left{};  // set for the visible slots
    int BarWidth = 0;
    int ProgressPictureWidth = 0;  // also the progress bar's width
    int VolumeWidth = 0;           // also the width of the volume bar's picture
};

// Places the slots from left to right starting at BarEdge: a slot shows exactly when its flag in
// ButtonCheck is "y", and only shown slots take room. Names that are not slots, repeated names
// and names without a flag are passed over (their controls stay hidden). The progress bar's
// picture reaches BarEdge short of the bar's end when that leaves it a positive width, else it
// keeps its width; the volume bar likewise from its skin left.
TBarLayout ComputeBarLayout(const TBarLayoutInput& in);

// ButtonCheck after the Button Visible item of `slot` was set to `shown`: the flag at the slot
// name's place in ButtonOrder (found without regard to case) becomes "y" or "n", and the list is
// joined with commas. Missing flags before it are filled with "n". Nothing (nullopt) when
// ButtonOrder does not name the slot.
std::optional<QString> SetSlotCheck(const QString& buttonOrder, const QString& buttonCheck, int slot, bool shown);
