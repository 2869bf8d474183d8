/*
 * Turns pixels into milliseconds or volume and back with integer and floating arithmetic, touching
 * no widget.
 */
#include "transportrules.h"

#include <algorithm>

int ProgressFill(int width, uint32_t position, uint32_t length) {
    if (length == 0) return 0;
    // For example, width 200, position 90000 and length 180000 give 200 × 90000 ÷ 180000 = 100; 64
    // bits keep width × position from overflowing.
    return int(int64_t(width) * int64_t(position) / int64_t(length));
}

int ThumbLeftAt(int centre, int thumbWidth) { return centre - thumbWidth / 2; }

std::optional<uint32_t> SeekTarget(uint32_t length, int x, int width) {
    if (width <= 0 || x < 0 || x > width) return std::nullopt;
    return uint32_t(double(length) * (double(x) / double(width)));
}

int DraggedThumbLeft(int thumbLeft, int pointerX, int grabX, int barLeft, int barWidth) {
    const int64_t left = int64_t(thumbLeft) + pointerX - grabX;
    return int(std::clamp<int64_t>(left, barLeft, int64_t(barLeft) + std::max(0, barWidth)));
}

int ThumbReleaseX(int thumbLeft, int barLeft) { return thumbLeft - barLeft; }

uint32_t VolumeForClick(int x, int width) {
    if (width <= 0) return 0;
    // For example, x 50 on a bar 100 wide gives 50 × 255 ÷ 100 = 127.
    return uint32_t(int64_t(std::max(0, x)) * 255 / width);
}

int VolumeFill(uint32_t volume, int width) { return int(int64_t(std::min<uint32_t>(volume, 255)) * width / 255); }
