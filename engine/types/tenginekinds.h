#pragma once
// Values the engine hands out as bytes, by name: how the open stream was opened, who can play
// a file, and the sound effects switched on.
#include <cstdint>

// `StreamKind` of the engine.
enum TStreamKind : uint8_t {
    skNone = 0,
    skLibrary = 1,  // a library stream: a file or a stream address, AAC/MP4 too
    skCDTrack = 2,
    skWMA = 3,     // WMA/ASF through the WMA add-on
    skMusic = 4,   // module music
    skMIDI = 5,    // never opens: no sound font is loaded
    skPlugin = 6,  // a Winamp input plug-in: none is ever loaded
};

// `SupportedBy` of GetStreamInfo.
enum TSupportedBy : uint8_t {
    sbLibraryAndPlugin = 0,
    sbLibrary = 1,
    sbPlugin = 2,
    sbNone = 3,  // the initial value
};

// Bits of `EffectFlags`.
enum TEffectFlag : uint8_t {
    efFlanger = 0x01,
    efEqualizer = 0x02,
    efEcho = 0x04,
    efReverb = 0x08,
    efRotate = 0x10,
};
