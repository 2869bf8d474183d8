#pragma once
// The four emulated DirectX-8 effects that BASS_ChannelSetFX offers: parametric EQ band, echo,
// reverb and flanger. One TEffect per BASS_ChannelSetFX handle.
//
// Threads: SetParameters/GetParameters/Reset come from API callers, Process from the mixing
// thread. The effect itself does not lock: the library serialises calls on one effect (it holds
// the channel's effect lock around each of them).
#include <cstdint>
#include <memory>

namespace bassdsp {

class TEffect {
public:
    // 3 echo, 4 flanger, 7 parametric EQ, 8 reverb; any other type gives nullptr.
    // A new effect holds the documented defaults.
    static std::unique_ptr<TEffect> Create(uint32_t type);
    virtual ~TEffect();

    // `record` is the bass_fx_* record of the effect's type. Values outside their range are
    // clamped; a null record or a value that is not a number is refused (false, nothing changed).
    virtual bool SetParameters(const void* record) = 0;
    virtual void GetParameters(void* record) const = 0;
    // Edits `frames` interleaved float frames in place. Allocates only when the sample rate or
    // the channel count differs from the previous call (the first call included).
    virtual void Process(float* interleaved, int frames, int channels, int sampleRate) = 0;
    // Forgets the audio heard so far (delay lines, filter states); parameters stay.
    virtual void Reset() = 0;
};

}  // namespace bassdsp
