/*
 * Turns the bar's comma lists and control sizes into positions and widths, with no widgets
 * involved. One name table serves both SlotName and SlotOfName. ComputeBarLayout and SetSlotCheck
 * split ButtonOrder and ButtonCheck the same way, so a flag belongs to the name at the same
 * position. Sums are carried in 64 bits and clamped back into int.
 */
#include "barlayout.h"

#include "skinhelpers.h"

#include <algorithm>
#include <cstdint>

namespace {

const char* const kSlotNames[kBarSlotCount] = {"Play", "Prev", "Next", "Stop", "Mute", "Open", "List", "Visual"};

// Skins come from outside: sums of absurd sizes are kept in the range a window can have.
constexpr int64_t kMaxExtent = (1 << 24) - 1;
// Keeps a value within ±16777215; a running x of 20000000 built from huge skin widths comes back
// as 16777215.
int clampExtent(int64_t v) { return int(std::clamp<int64_t>(v, -kMaxExtent, kMaxExtent)); }

}  // namespace

QString SlotName(int slot) {
    return slot >= 0 && slot < kBarSlotCount ? QString::fromLatin1(kSlotNames[slot]) : QString();
}

int SlotOfName(const QString& name) {
    for (int i = 0; i < kBarSlotCount; ++i)
        if (name == QLatin1String(kSlotNames[i])) return i;
    return -1;
}

TBarLayout ComputeBarLayout(const TBarLayoutInput& in) {
    TBarLayout out;
    const QStringList order = SplitCommaText(in.ButtonOrder);
    const QStringList check = SplitCommaText(in.ButtonCheck);
    std::array<bool, kBarSlotCount> placed{};
    int64_t x = in.BarEdge;
    for (qsizetype i = 0; i < order.size(); ++i) {
        const int slot = SlotOfName(order[i]);
        // The flag index stays i, which counts skipped names too, so order "Foo,Play" with check
        // "y,y" still reads Play's flag from position 1.
        if (slot < 0 || placed[slot]) continue;
        placed[slot] = true;
        // Example: with order "Visual,Play", check "y,n", BarEdge 2 and Visual 77 wide, Visual
        // gets Left 2, x becomes 79, Play stays hidden, and BarWidth is 79.
        const bool visible = i < check.size() && check[i] == u"y";
        out.Visible[slot] = visible;
        if (!visible) continue;
        out.Left[slot] = clampExtent(x);
        x = clampExtent(x + in.Widths[slot]);
    }
    out.BarWidth = clampExtent(x);

    const int64_t progress = int64_t(out.BarWidth) - in.ProgressLeft - in.BarEdge;
    out.ProgressPictureWidth = progress > 0 ? clampExtent(progress) : in.ProgressPictureWidth;

    const int64_t volumeEnd = int64_t(in.VolumeSkinLeft) + in.BarEdge;
    out.VolumeWidth = volumeEnd < out.BarWidth ? clampExtent(int64_t(out.BarWidth) - volumeEnd) : in.VolumeWidth;
    return out;
}

std::optional<QString> SetSlotCheck(const QString& buttonOrder, const QString& buttonCheck, int slot, bool shown) {
    const QString name = SlotName(slot);
    if (name.isEmpty()) return std::nullopt;
    const QStringList order = SplitCommaText(buttonOrder);
    qsizetype index = -1;
    for (qsizetype i = 0; i < order.size() && index < 0; ++i)
        if (order[i].compare(name, Qt::CaseInsensitive) == 0) index = i;
    if (index < 0) return std::nullopt;
    QStringList check = SplitCommaText(buttonCheck);
    while (check.size() <= index) check << QStringLiteral("n");
    check[index] = shown ? QStringLiteral("y") : QStringLiteral("n");
    return JoinCommaText(check);
}
