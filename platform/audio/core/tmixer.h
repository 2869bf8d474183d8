#pragma once
// Mixing of the playing channels into one block of device frames (float stereo at the device
// rate). Runs on the mixing thread only; see tmixer.cpp for its locks.
#include "tlibrary.h"

namespace basscore {

// Sums `frames` frames of every playing channel into `out` (zeroed first). `written` is the
// device frame index of the block's first frame.
void MixBlock(float* out, size_t frames, uint64_t written);
// Stops channels whose last frame the listener has now heard and fires their END syncs.
void EndDrainedChannels();

}  // namespace basscore
