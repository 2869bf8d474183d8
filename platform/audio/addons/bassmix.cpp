// The mixer add-on: reports its version only (the program checks it; nothing mixes through it).
#include "bass.h"

extern "C" BASS_EXPORT uint32_t BASS_Mixer_GetVersion(void) { return 0x02040001u; }
