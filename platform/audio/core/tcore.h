#pragma once
// Shared declarations of libbass: error codes, configuration, sample formats, the source
// interface every decoder implements, callback entries and the global library state.
//
// Threads and locks (the whole library):
//   - API callers (any thread), the mixing thread (tmixer.cpp), the sync thread (tsyncthread.cpp),
//     download threads of net streams.
//   - g_stateLock (tregistry.cpp) guards the handle tables, the device pointer and the list of
//     playing channels. It is a leaf lock: nothing else is taken while it is held, and it is
//     never held while a user callback runs.
//   - TChannel::DecodeLock guards a channel's source and its reading state; it is held while
//     the source reads (and so while a user stream's callback runs) but no other lock is taken
//     under it except TChannel::Lock.
//   - TChannel::Lock guards a channel's state, attributes, sync/DSP lists and its history of
//     heard audio; held only for short copies. Order: DecodeLock before Lock, Lock before nothing.
//   - TCallbackEntry::Mu guards one callback's running count; it is taken alone.
#include "bass.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace basscore {

// ---- error codes (terrors.cpp) -------------------------------------------------------------
void SetError(int code);
int LastError();
template <class T>
T Fail(int code, T value) {
    SetError(code);
    return value;
}

// ---- configuration (tconfig.cpp) -----------------------------------------------------------
bool ConfigSet(uint32_t option, uint32_t value);
bool ConfigGet(uint32_t option, uint32_t* value);
uint32_t Config(uint32_t option);  // known options only; 0 for unknown

// ---- sample formats (tsamples.cpp) ---------------------------------------------------------
enum class TSampleKind : uint8_t { U8, S16, F32 };

struct TFormat {
    int Rate = 44100;
    int Channels = 2;
    TSampleKind Kind = TSampleKind::S16;
    int SampleBytes() const { return Kind == TSampleKind::U8 ? 1 : Kind == TSampleKind::S16 ? 2 : 4; }
    int FrameBytes() const { return SampleBytes() * Channels; }
    uint32_t InfoFlags() const { return Kind == TSampleKind::U8 ? 1u : Kind == TSampleKind::F32 ? 0x100u : 0u; }
};

TSampleKind KindFromFlags(uint32_t flags);
void ToFloat(const uint8_t* in, TSampleKind kind, size_t samples, float* out);
void FromFloat(const float* in, size_t samples, TSampleKind kind, uint8_t* out);
// Interleaves `frames` frames of `chans` float planes into 16-bit samples (x 32768, rounded to
// nearest, clipped) or into floats.
void PlanarFloatToS16(const float* const* planes, int chans, size_t frames, int16_t* out);
void PlanarFloatToFloat(const float* const* planes, int chans, size_t frames, float* out);

// ---- sources ---------------------------------------------------------------------------------
// A decoder delivering interleaved samples in the channel's format. Called with the channel's
// DecodeLock held, from one thread at a time.
class TSource {
public:
    virtual ~TSource() = default;
    // Whole frames into `buf` (at most `bytes`); 0 at the end; -1 on a read error. A short read
    // without the end (user streams, net streams) means "nothing more yet".
    virtual int Read(uint8_t* buf, int bytes) = 0;
    // True once Read has reported the last data (user stream end flag, decoder end).
    virtual bool Ended() const = 0;
    // Byte position of the next Read after a successful seek; error code on failure.
    virtual bool Seek(uint64_t bytePos, int* error) = 0;
    virtual bool SeekOrder(uint32_t /*order*/, uint32_t /*row*/, uint64_t* /*bytePos*/, int* error) {
        *error = BASS_ERROR_NOTAVAIL;
        return false;
    }
    // Decoded length in bytes, UINT64_MAX when unknown.
    virtual uint64_t Length() const = 0;
    // Tag block of a type, nullptr if the source has none. Valid until the source goes.
    virtual const char* Tags(uint32_t /*type*/) { return nullptr; }
    virtual uint64_t FilePosition(uint32_t /*mode*/, int* error) {
        *error = BASS_ERROR_NOTFILE;
        return UINT64_MAX;
    }
    // Stalled: a net source waiting for data.
    virtual bool Stalled() const { return false; }
    // Makes a blocked Read return at once (net sources); any thread.
    virtual void Abort() {}
};

// ---- callbacks whose removal must wait for a running call -----------------------------------
struct TCallbackEntry {
    uint32_t Handle = 0;
    std::mutex Mu;
    std::condition_variable Cv;
    int Running = 0;
    bool Removed = false;
    std::thread::id RunningOn;
    // Marks the call started; false if removed meanwhile.
    bool Enter();
    void Leave();
    // Removes and waits until no other thread runs the callback.
    void RemoveAndWait();
};

struct TSyncEntry : TCallbackEntry {
    uint32_t Type = 0;
    uint32_t Flags = 0;  // MIXTIME / ONETIME
    uint64_t Param = 0;
    bass_sync_cb* Proc = nullptr;
    void* User = nullptr;
};

struct TSyncCall {
    std::shared_ptr<TSyncEntry> Entry;
    uint32_t Channel = 0;
    uint32_t Data = 0;
};

// Runs the calls now on this thread (no lock may be held by the caller).
void RunSyncCalls(std::vector<TSyncCall>& calls);
// Hands the calls to the sync thread.
void PostSyncCalls(std::vector<TSyncCall>&& calls);

}  // namespace basscore
