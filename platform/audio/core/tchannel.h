#pragma once
// One stream or music channel: its source, its transport state, attributes and slides, syncs,
// the DSP/effect chain and the history of heard audio used by BASS_ChannelGetData.
//
// Threads: API callers, the mixing thread (playing channels), the sync thread (slides, END of
// playing channels). Locks: DecodeLock guards the "reading" block below (the source, resampler
// and pending output); Lock guards the "shared" block. Order: DecodeLock, then Lock. The atomics
// are written under DecodeLock and read without locks.
#include "tcore.h"

#include <chrono>

struct SwrContext;

namespace bassdsp {
class TEffect;
}

namespace basscore {

struct TDspEntry : TCallbackEntry {
    int Priority = 0;
    bass_dsp_cb* Proc = nullptr;  // a DSP callback, or
    void* User = nullptr;
    uint32_t FxType = 0;  // an effect (Proc == nullptr)
    std::mutex FxLock;    // serialises calls on Effect
    std::unique_ptr<bassdsp::TEffect> Effect;
    ~TDspEntry();
};

struct TSwrDeleter {
    void operator()(SwrContext* s) const;
};

class TChannel {
public:
    TChannel();
    ~TChannel();

    // ---- fixed at creation
    uint32_t Handle = 0;
    TFormat Format;
    uint32_t Flags = 0;
    uint32_t CType = 0;
    uint32_t Plugin = 0;
    uint32_t OrigRes = 0;
    bool Music = false;
    bool Decoding = false;
    bool UserStream = false;
    std::string FileName;

    // ---- reading block (DecodeLock)
    std::mutex DecodeLock;
    std::unique_ptr<TSource> Source;
    bool EndSyncDone = false;    // END fired for the current pass
    std::vector<uint8_t> Raw;    // one read in the channel's format
    std::vector<float> Work;     // float copy of Raw for effects and history
    std::vector<float> Pending;  // device-format frames waiting for output
    size_t PendingPos = 0;       // frames of Pending already output
    std::unique_ptr<SwrContext, TSwrDeleter> Resampler;
    bool ResamplerFlushed = false;
    bool Draining = false;    // all output handed to the device
    uint64_t DrainFrame = 0;  // device frame after the last one of this channel
    std::vector<float> ResampleOut;

    std::atomic<uint64_t> ReadBytes{0};           // decoding: handed out; playing: pulled (absolute bytes)
    std::atomic<uint64_t> BaseBytes{0};           // position of the last seek/flush
    std::atomic<double> OutSrcFrames{0};          // source frames handed to the device since BaseBytes
    std::atomic<uint64_t> LastOutDeviceFrame{0};  // device frame after this channel's last output
    std::atomic<uint64_t> LengthBytes{UINT64_MAX};
    std::atomic<bool> SourceEnded{false};
    std::atomic<bool> Starved{false};

    // ---- shared block (Lock)
    std::mutex Lock;
    uint32_t State = BASS_ACTIVE_STOPPED;  // STOPPED / PLAYING / PAUSED (STALLED is derived)
    bool FlushRequested = false;           // the mixer empties pending output before reading
    float Volume = 1.0f;
    float Pan = 0.0f;
    struct TSlide {
        bool Active = false;
        uint32_t Attrib = 0;
        float From = 0, To = 0;
        std::chrono::steady_clock::time_point Start, End;
    } Slide;
    std::vector<std::shared_ptr<TSyncEntry>> Syncs;
    std::vector<std::shared_ptr<TDspEntry>> Chain;  // sorted by priority, highest first
    // History: float frames of the channel's own rate and channel count, post-DSP, pre-volume.
    std::vector<float> History;
    size_t HistoryFrames = 0;   // capacity in frames
    uint64_t HistoryTotal = 0;  // frames written since BaseBytes

    // Current volume with the slide applied (Lock held).
    float VolumeAt(std::chrono::steady_clock::time_point now) const;
    // Collects the syncs of a type (Lock held); ONETIME ones are removed.
    void CollectSyncs(uint32_t type, uint32_t data, std::vector<TSyncCall>& out);
    // Collects POS syncs crossed by moving from `from` to `to` bytes (Lock held).
    void CollectPosSyncs(uint64_t from, uint64_t to, std::vector<TSyncCall>& out);
    void HistoryAppend(const float* frames, size_t count);  // Lock held
    void HistoryReset();                                    // Lock held
    // Copies the `count` frames ending at frame `end` (history coordinates), zero-padding
    // what is not available; returns how many were available.
    size_t HistoryCopy(uint64_t end, size_t count, float* out) const;  // Lock held

    // Runs the DSP/effect chain over `bytes` of Raw (DecodeLock held, no Lock).
    void RunChain(uint8_t* data, uint32_t bytes);
    // Source frames heard since BaseBytes (playing channels).
    double HeardFrames() const;
};

using TChannelPtr = std::shared_ptr<TChannel>;

}  // namespace basscore
