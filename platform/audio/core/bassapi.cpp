// The C interface of libbass. Every entry point sets the calling thread's error code and
// catches everything: no exception leaves the library. Threads: any caller; the locks are those
// of tcore.h, taken in the order DecodeLock, Lock, StateLock, and released before a user
// callback runs (syncs collected under a lock are run after it is released).
#include "taddonsource.h"
#include "tffmpegsource.h"
#include "tlibrary.h"
#include "tmusicsource.h"
#include "tnetsource.h"
#include "tusersource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

extern "C" {
#include <libavutil/log.h>
}

#ifdef ORVELLO_BASS_HAVE_DSP
#include "teffects.h"
#include "tfft.h"
#endif

using namespace basscore;

namespace {

// Returned unchanged by BASS_GetVersion; the WMA add-on declares the same value in its plugin
// record.
constexpr uint32_t kVersion = 0x02040103u;
// Floor for the history kept by playing channels: addChannel takes the larger of this and one
// second of frames, so 44100 Hz keeps 44100 frames and 22050 Hz keeps 32768 (about 1.49 s).
constexpr size_t kHistoryMinFrames = 32768;

// Runs `body` and turns any exception into a failure: std::bad_alloc sets BASS_ERROR_MEM, anything
// else BASS_ERROR_UNKNOWN, and `failure` is returned. On normal paths the body sets the error code
// itself through Fail or ok.
template <class T, class F>
T guarded(T failure, F&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return Fail(BASS_ERROR_MEM, failure);
    } catch (...) {
        return Fail(BASS_ERROR_UNKNOWN, failure);
    }
}

// Sets BASS_OK and passes the value through, so a successful call never leaves an earlier call's
// error code behind.
template <class T>
T ok(T value) {
    SetError(BASS_OK);
    return value;
}

// Finishes a new channel: buffers, registration. Returns its handle.
uint32_t addChannel(const TChannelPtr& ch) {
    // Only channels that are played, not decoded, get a history buffer. It holds HistoryFrames ×
    // Channels floats, zero-filled; BASS_ChannelGetData and fftData read heard audio from it.
    if (!ch->Decoding) {
        ch->HistoryFrames = std::max<size_t>(kHistoryMinFrames, size_t(ch->Format.Rate));
        ch->History.assign(ch->HistoryFrames * size_t(ch->Format.Channels), 0.0f);
    }
    // The length is cached here, and decodeData refreshes it after every read;
    // BASS_ChannelGetLength only reads this cached value.
    ch->LengthBytes = ch->Source->Length();
    const uint32_t h = RegisterChannel(ch);
    if (!h) return Fail(BASS_ERROR_INIT, 0u);
    return ok(h);
}

// The byte position being heard is BaseBytes (the position of the last seek or reset) plus the
// heard frames in bytes, capped at what has been read. Example with 4-byte frames: BaseBytes
// 400000 and 1000 heard frames give 404000, unless ReadBytes is lower.
uint64_t heardBytes(TChannel& ch) {
    const uint64_t fb = uint64_t(ch.Format.FrameBytes());
    const uint64_t heard = ch.BaseBytes + uint64_t(ch.HeardFrames()) * fb;
    return std::min(heard, ch.ReadBytes.load());
}

// Resets the reading state after a seek or a restart (DecodeLock held).
void resetReading(TChannel& ch, uint64_t pos) {
    ch.ReadBytes = pos;
    ch.BaseBytes = pos;
    ch.OutSrcFrames = 0;
    ch.LastOutDeviceFrame = 0;
    ch.SourceEnded = false;
    ch.EndSyncDone = false;
    ch.Starved = false;
    ch.Pending.clear();
    ch.PendingPos = 0;
    ch.Resampler.reset();
    ch.ResamplerFlushed = false;
    ch.Draining = false;
    std::lock_guard<std::mutex> lock(ch.Lock);
    ch.HistoryReset();
    ch.FlushRequested = false;
}

// Reads up to `length` bytes from a decoding channel; fires END (and POS) syncs on this thread.
uint32_t decodeData(const TChannelPtr& ch, uint8_t* out, uint32_t length) {
    // Syncs are only collected under the locks; they run at the end, once both locks are released.
    std::vector<TSyncCall> calls;
    uint32_t done = 0;
    bool ended = false;
    {
        std::lock_guard<std::mutex> decode(ch->DecodeLock);
        // Once END has been reported, later calls fail with ENDED at once and never reach the
        // source.
        if (ch->SourceEnded && ch->EndSyncDone) return Fail(BASS_ERROR_ENDED, 0xFFFFFFFFu);
        const uint32_t fb = uint32_t(ch->Format.FrameBytes());
        // Only whole frames are delivered: with 4-byte frames a request of 1001 bytes becomes
        // 1000. A request smaller than one frame becomes 0, and the call then returns 0 with
        // BASS_OK unless the channel has ended.
        length -= length % fb;
        while (done < length && !ch->SourceEnded) {
            // Set only for the length of the source's Read on this thread, and cleared right
            // after.
            t_callbackChannel = ch.get();
            const int n = ch->Source->Read(out + done, int(length - done));
            t_callbackChannel = nullptr;
            if (n > 0) {
                // The DSP/FX chain processes the new bytes in place before they are counted as
                // delivered.
                ch->RunChain(out + done, uint32_t(n));
                done += uint32_t(n);
            }
            // The loop stops on an empty or failed read or when the source reports its end.
            if (n <= 0 || ch->Source->Ended()) {
                // An empty read from a source that says it is stalled leaves the channel open, so
                // a later call can go on once data arrives; a failed read, a reported end or an
                // empty read without a stall ends it.
                if (n < 0 || ch->Source->Ended() || !ch->Source->Stalled()) ch->SourceEnded = true;
                break;
            }
        }
        // fetch_add yields the position before this read, so the POS syncs collected are those
        // falling in the span just delivered.
        const uint64_t before = ch->ReadBytes.fetch_add(done);
        ch->LengthBytes = ch->Source->Length();
        std::lock_guard<std::mutex> lock(ch->Lock);
        ch->CollectPosSyncs(before, before + done, calls);
        // END is collected only once per run, guarded by EndSyncDone, which resetReading clears
        // again.
        if (ch->SourceEnded && !ch->EndSyncDone) {
            ch->EndSyncDone = true;
            ch->CollectSyncs(BASS_SYNC_END, 0, calls);
        }
        // A last partial read still returns its bytes with BASS_OK; only a call that delivers
        // nothing after the end fails with ENDED.
        ended = ch->SourceEnded && done == 0;
    }
    RunSyncCalls(calls);
    if (ended) return Fail(BASS_ERROR_ENDED, 0xFFFFFFFFu);
    return ok(done);
}

uint32_t fftData(const TChannelPtr& ch, float* out, uint32_t request) {
#ifdef ORVELLO_BASS_HAVE_DSP
    // The low three bits of the request pick the transform size: 256 shifted by them, so 2 gives
    // 1024 frames and 7 gives 32768.
    const int n = 256 << (request & 7);
    const bool individual = request & BASS_DATA_FFT_INDIVIDUAL;
    const int chans = ch->Format.Channels;
    std::vector<float> frames(size_t(n) * size_t(chans));
    // A decoding channel has no history, so the FFT consumes n frames from the stream itself,
    // which advances its position and fires its syncs like any read.
    if (ch->Decoding) {
        std::vector<uint8_t> raw(size_t(n) * size_t(ch->Format.FrameBytes()));
        const uint32_t got = decodeData(ch, raw.data(), uint32_t(raw.size()));
        // A failed decode passes straight through, its error code already set by decodeData.
        if (got == 0xFFFFFFFFu) return got;
        const size_t gotFrames = got / uint32_t(ch->Format.FrameBytes());
        ToFloat(raw.data(), ch->Format.Kind, gotFrames * size_t(chans), frames.data());
        bassdsp::FFTMagnitudes(frames.data(), int(gotFrames), chans, n, individual, out);
        return ok(got);
    }
    // For a playing channel nothing is consumed: the heard frame count is read first, and then up
    // to n frames ending there are copied from the history under Lock.
    const uint64_t heard = uint64_t(ch->HeardFrames());
    size_t avail;
    {
        std::lock_guard<std::mutex> lock(ch->Lock);
        avail = ch->HistoryCopy(heard, size_t(n), frames.data());
    }
    // The copy puts the most recent frames last; hand over only what exists, unpadded.
    const float* start = frames.data() + (size_t(n) - avail) * size_t(chans);
    bassdsp::FFTMagnitudes(start, int(avail), chans, n, individual, out);
    // The result is the number of history bytes the transform used, which is fewer than n frames
    // while little has been heard.
    return ok(uint32_t(avail * size_t(ch->Format.FrameBytes())));
#else
    (void)ch;
    (void)out;
    (void)request;
    // Without the DSP build every FFT request fails with NOTAVAIL.
    return Fail(BASS_ERROR_NOTAVAIL, 0xFFFFFFFFu);
#endif
}

}  // namespace

extern "C" {

BASS_EXPORT uint32_t BASS_GetVersion(void) { return ok(kVersion); }

// Returns the calling thread's code without setting it, so the code can be read more than once.
BASS_EXPORT int32_t BASS_ErrorGetCode(void) { return LastError(); }

BASS_EXPORT int32_t BASS_SetConfig(uint32_t option, uint32_t value) {
    // Any option that ConfigSet rejects fails with ILLPARAM.
    return ConfigSet(option, value) ? ok(1) : Fail(BASS_ERROR_ILLPARAM, 0);
}

BASS_EXPORT uint32_t BASS_GetConfig(uint32_t option) {
    uint32_t value = 0;
    // An unknown option yields 0xFFFFFFFF with ILLPARAM; the CD add-on reads
    // BASS_CONFIG_CD_FREEOLD through this call and compares it with 1.
    return ConfigGet(option, &value) ? ok(value) : Fail(BASS_ERROR_ILLPARAM, 0xFFFFFFFFu);
}

BASS_EXPORT int32_t BASS_Init(int32_t device, uint32_t freq, uint32_t /*flags*/, void* /*win*/, const void* /*clsid*/) {
    return guarded<int32_t>(0, [&]() -> int32_t {
        // Device -1 stands for the default, device 1; only devices 0 and 1 are accepted.
        if (device == -1) device = 1;
        if (device != 0 && device != 1) return Fail(BASS_ERROR_DEVICE, 0);
        // A rate of 0 means 44100 Hz; any other rate must lie in 8000–192000, the same range
        // BASS_GetInfo reports.
        if (freq == 0) freq = 44100;
        if (freq < 8000 || freq > 192000) return Fail(BASS_ERROR_FORMAT, 0);
        {
            std::lock_guard<std::mutex> lock(Lib().StateLock);
            // The check is made under StateLock, but the lock is released before the output
            // starts. Initialized is set only after the output and the sync thread are both
            // running.
            if (Lib().Initialized) return Fail(BASS_ERROR_ALREADY, 0);
        }
        static std::once_flag quiet;
        // FFmpeg logging is switched off once per process, not once per Init.
        std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });  // damaged input is expected
        int error = 0;
        // StartOutput supplies the error code to report through its out-parameter.
        if (!StartOutput(device, freq, &error)) return Fail(error, 0);
        StartSyncThread();
        std::lock_guard<std::mutex> lock(Lib().StateLock);
        Lib().Initialized = true;
        Lib().Device = device;
        Lib().Rate = freq;
        return ok(1);
    });
}

BASS_EXPORT int32_t BASS_Free(void) {
    return guarded<int32_t>(0, []() -> int32_t {
        // Handles and their music flags are copied under StateLock and freed after it is released,
        // so FreeChannel runs without that lock held.
        std::vector<std::pair<uint32_t, bool>> all;
        {
            std::lock_guard<std::mutex> lock(Lib().StateLock);
            if (!Lib().Initialized) return Fail(BASS_ERROR_INIT, 0);
            for (auto& [h, ch] : Lib().Channels) all.emplace_back(h, ch->Music);
        }
        // Output stops before any channel is freed, and the sync thread stops only after all
        // channels are gone.
        StopOutput();
        for (auto& [h, music] : all) FreeChannel(h, music);
        StopSyncThread();
        std::lock_guard<std::mutex> lock(Lib().StateLock);
        Lib().Initialized = false;
        Lib().Playing.clear();
        return ok(1);
    });
}

// Reads the device state under StateLock. Apart from the rate chosen at Init and the device
// latency, which fills both minbuf and latency, every field is a fixed value.
BASS_EXPORT int32_t BASS_GetInfo(struct bass_info* info) {
    std::lock_guard<std::mutex> lock(Lib().StateLock);
    if (!Lib().Initialized) return Fail(BASS_ERROR_INIT, 0);
    if (!info) return Fail(BASS_ERROR_ILLPARAM, 0);
    std::memset(info, 0, sizeof(*info));
    info->minrate = 8000;
    info->maxrate = 192000;
    info->minbuf = DeviceLatencyMs();
    info->dsver = 9;
    info->latency = DeviceLatencyMs();
    info->speakers = 2;
    info->freq = Lib().Rate;
    return ok(1);
}

BASS_EXPORT uint32_t BASS_PluginLoad(const char* file, uint32_t /*flags*/) {
    // Loading and freeing plugins is done in tlibrary; these wrappers only keep exceptions from
    // leaving the library.
    return guarded<uint32_t>(0, [&] { return LoadPlugin(file); });
}

BASS_EXPORT int32_t BASS_PluginFree(uint32_t handle) {
    return guarded<int32_t>(0, [&] { return int32_t(FreePlugin(handle)); });
}

BASS_EXPORT uint32_t BASS_StreamCreate(uint32_t freq, uint32_t chans, uint32_t flags, bass_stream_cb* proc,
                                       void* user) {
    return guarded<uint32_t>(0, [&]() -> uint32_t {
        if (!Initialized()) return Fail(BASS_ERROR_INIT, 0u);
        // A null callback and pointer values up to 4 are not called as callbacks; they fail with
        // NOTAVAIL.
        if (!proc || reinterpret_cast<uintptr_t>(proc) <= 4) return Fail(BASS_ERROR_NOTAVAIL, 0u);
        // Accepted ranges: 100–768000 Hz and 1–32 channels, the same as for add-on streams.
        if (freq < 100 || freq > 768000) return Fail(BASS_ERROR_FORMAT, 0u);
        if (chans < 1 || chans > 32) return Fail(BASS_ERROR_FORMAT, 0u);
        auto ch = std::make_shared<TChannel>();
        ch->Format.Rate = int(freq);
        ch->Format.Channels = int(chans);
        ch->Format.Kind = KindFromFlags(flags);
        ch->Flags = flags;
        ch->CType = BASS_CTYPE_STREAM;
        ch->Decoding = flags & BASS_STREAM_DECODE;
        ch->UserStream = true;
        // The source is built with handle 0, because the handle exists only once the channel has
        // been registered.
        auto src = std::make_unique<TUserSource>(0, proc, user, ch->Format.FrameBytes());
        TUserSource* raw = src.get();
        ch->Source = std::move(src);
        {
            std::lock_guard<std::mutex> decode(ch->DecodeLock);  // the handle is set before any read
            const uint32_t h = addChannel(ch);
            // If registration fails, addChannel returns 0 with INIT and that 0 is stored as the
            // handle.
            raw->SetHandle(h);
            return h;
        }
    });
}

// Add-ons report their failures through the same per-thread code as the library's own calls.
BASS_EXPORT void OrvelloBassSetError(int code) { SetError(code); }

// Streams of add-ons that read their own media (the CD add-on): see orvello_bass_source.
BASS_EXPORT uint32_t OrvelloBassStreamCreateSource(const orvello_bass_source* source, void* user, uint32_t flags) {
    return guarded<uint32_t>(0, [&]() -> uint32_t {
        // A null source fails before the TAddonSource exists, so in that case `user` stays with
        // the caller.
        if (!source) return Fail(BASS_ERROR_ILLPARAM, 0u);
        auto src = std::make_unique<TAddonSource>(*source, user, KindFromFlags(flags));  // owns user from here
        // This and the later checks come after construction: from here on, every failure leaves
        // `user` with the source, which the CD add-on counts on after handing over its reader.
        if (!source->read) return Fail(BASS_ERROR_ILLPARAM, 0u);
        if (!Initialized()) return Fail(BASS_ERROR_INIT, 0u);
        if (source->freq < 100 || source->freq > 768000 || source->chans < 1 || source->chans > 32)
            return Fail(BASS_ERROR_FORMAT, 0u);
        auto ch = std::make_shared<TChannel>();
        ch->Format = src->Format();
        ch->CType = source->ctype;
        ch->Flags = flags;
        ch->Decoding = flags & BASS_STREAM_DECODE;
        ch->Source = std::move(src);
        return addChannel(ch);
    });
}

BASS_EXPORT uint32_t BASS_StreamCreateFile(int32_t mem, const void* file, uint64_t offset, uint64_t /*length*/,
                                           uint32_t flags) {
    return guarded<uint32_t>(0, [&]() -> uint32_t {
        if (!Initialized()) return Fail(BASS_ERROR_INIT, 0u);
        // Streams from memory and non-zero offsets are not supported, and `length` is ignored.
        if (mem) return Fail(BASS_ERROR_NOTAVAIL, 0u);
        if (!file || (flags & BASS_UNICODE)) return Fail(BASS_ERROR_FILEOPEN, 0u);
        if (offset != 0) return Fail(BASS_ERROR_NOTAVAIL, 0u);
        const std::string path(static_cast<const char*>(file));
        int error = 0;
        // TFfmpegSource::OpenFile reports why it failed through `error`, which becomes the
        // thread's code.
        auto src = TFfmpegSource::OpenFile(path, flags, &error);
        if (!src) return Fail(error, 0u);
        auto ch = std::make_shared<TChannel>();
        ch->Format = src->Format();
        ch->CType = src->CType();
        ch->OrigRes = src->OrigRes();
        ch->Plugin = src->Plugin();
        ch->Flags = flags;
        ch->Decoding = flags & BASS_STREAM_DECODE;
        ch->FileName = path;
        ch->Source = std::move(src);
        return addChannel(ch);
    });
}

BASS_EXPORT uint32_t BASS_StreamCreateURL(const char* url, uint32_t offset, uint32_t flags, bass_download_cb* proc,
                                          void* user) {
    return guarded<uint32_t>(0, [&]() -> uint32_t {
        if (!Initialized()) return Fail(BASS_ERROR_INIT, 0u);
        if (!url || (flags & BASS_UNICODE)) return Fail(BASS_ERROR_ILLPARAM, 0u);
        int error = 0;
        TNetSourceInfo info;
        auto src = OpenNetSource(url, offset, flags, proc, user, &info, &error);
        if (!src) return Fail(error, 0u);
        auto ch = std::make_shared<TChannel>();
        ch->Format = info.Format;
        ch->CType = info.CType;
        ch->Plugin = info.Plugin;
        ch->Flags = flags;
        ch->Decoding = flags & BASS_STREAM_DECODE;
        ch->FileName = url;
        ch->Source = std::move(src);
        const uint32_t h = addChannel(ch);
        // The net source is attached only once the channel has been registered, so it always has a
        // valid handle.
        if (h) AttachNetSource(ch);
        return h;
    });
}

BASS_EXPORT int32_t BASS_StreamFree(uint32_t handle) {
    // `false` marks a stream here; BASS_MusicFree passes true, and BASS_Free passes each channel's
    // own Music flag.
    return guarded<int32_t>(0, [&] { return int32_t(FreeChannel(handle, false)); });
}

BASS_EXPORT uint32_t BASS_MusicLoad(int32_t mem, const void* file, uint64_t offset, uint32_t length, uint32_t flags,
                                    uint32_t freq) {
    return guarded<uint32_t>(0, [&]() -> uint32_t {
        uint32_t rate;
        {
            std::lock_guard<std::mutex> lock(Lib().StateLock);
            if (!Lib().Initialized) return Fail(BASS_ERROR_INIT, 0u);
            // The rate defaults to the rate set at Init, read under StateLock.
            rate = Lib().Rate;
        }
        if (mem) return Fail(BASS_ERROR_NOTAVAIL, 0u);
        if (!file || (flags & BASS_UNICODE)) return Fail(BASS_ERROR_FILEOPEN, 0u);
        // A non-zero freq is clamped: 4000 becomes 8000, and 96000 is kept as it is.
        if (freq != 0) rate = std::clamp<uint32_t>(freq, 8000, 192000);
        const std::string path(static_cast<const char*>(file));
        int error = 0;
        // Unlike BASS_StreamCreateFile, music loading passes `offset` and `length` on to the
        // source.
        auto src = TMusicSource::Open(path, offset, length, flags, rate, &error);
        if (!src) return Fail(error, 0u);
        auto ch = std::make_shared<TChannel>();
        ch->Format = src->Format();
        ch->CType = src->CType();
        ch->Flags = flags;
        ch->Music = true;
        // Music channels decode when BASS_MUSIC_DECODE is set, not BASS_STREAM_DECODE.
        ch->Decoding = flags & BASS_MUSIC_DECODE;
        ch->FileName = path;
        ch->Source = std::move(src);
        return addChannel(ch);
    });
}

BASS_EXPORT int32_t BASS_MusicFree(uint32_t handle) {
    return guarded<int32_t>(0, [&] { return int32_t(FreeChannel(handle, true)); });
}

BASS_EXPORT int32_t BASS_ChannelGetInfo(uint32_t handle, struct bass_channel_info* info) {
    TChannelPtr ch = FindChannel(handle);
    if (!ch) return 0;
    if (!info) return Fail(BASS_ERROR_ILLPARAM, 0);
    std::memset(info, 0, sizeof(*info));
    info->freq = uint32_t(ch->Format.Rate);
    info->chans = uint32_t(ch->Format.Channels);
    // The caller's sample-format bits are replaced with those of the format actually produced.
    info->flags = (ch->Flags & ~(BASS_SAMPLE_8BITS | BASS_SAMPLE_FLOAT)) | ch->Format.InfoFlags();
    info->ctype = ch->CType;
    info->origres = ch->OrigRes;
    info->plugin = ch->Plugin;
    // A channel without a file name (a user or add-on stream) reports a null filename.
    info->filename = ch->FileName.empty() ? nullptr : ch->FileName.c_str();
    return ok(1);
}

BASS_EXPORT const char* BASS_ChannelGetTags(uint32_t handle, uint32_t tags) {
    return guarded<const char*>(nullptr, [&]() -> const char* {
        TChannelPtr ch = FindChannel(handle);
        if (!ch) return nullptr;
        const char* block = nullptr;
        // User streams and music channels never have tags.
        if (ch->UserStream || ch->Music) return Fail(BASS_ERROR_NOTAVAIL, block);
        // Net sources keep their tags behind their own lock; file tags are fixed after opening.
        if (auto* net = AsNetSource(ch->Source.get()))
            block = net->Tags(tags);
        else {
            std::lock_guard<std::mutex> decode(ch->DecodeLock);
            block = ch->Source->Tags(tags);
        }
        return block ? ok(block) : Fail(BASS_ERROR_NOTAVAIL, block);
    });
}

BASS_EXPORT uint64_t BASS_ChannelGetLength(uint32_t handle, uint32_t mode) {
    TChannelPtr ch = FindChannel(handle);
    if (!ch) return UINT64_MAX;
    // Only byte lengths are reported, and a cached length of UINT64_MAX means unknown, so it fails
    // with NOTAVAIL.
    if (mode != BASS_POS_BYTE) return Fail(BASS_ERROR_NOTAVAIL, UINT64_MAX);
    const uint64_t len = ch->LengthBytes;
    return len == UINT64_MAX ? Fail(BASS_ERROR_NOTAVAIL, len) : ok(len);
}

BASS_EXPORT uint64_t BASS_ChannelGetPosition(uint32_t handle, uint32_t mode) {
    TChannelPtr ch = FindChannel(handle);
    if (!ch) return UINT64_MAX;
    if (mode != BASS_POS_BYTE) return Fail(BASS_ERROR_NOTAVAIL, UINT64_MAX);
    // A decoding channel reports how many bytes it has delivered; a playing channel reports the
    // position being heard, which lags behind what has been read.
    if (ch->Decoding) return ok(ch->ReadBytes.load());
    return ok(heardBytes(*ch));
}

BASS_EXPORT int32_t BASS_ChannelSetPosition(uint32_t handle, uint64_t pos, uint32_t mode) {
    return guarded<int32_t>(0, [&]() -> int32_t {
        TChannelPtr ch = FindChannel(handle);
        if (!ch) return 0;
        // User streams cannot seek and fail with NOTFILE.
        if (ch->UserStream) return Fail(BASS_ERROR_NOTFILE, 0);
        // DecodeLock is held across the seek and the reset, so no read can run between them.
        std::lock_guard<std::mutex> decode(ch->DecodeLock);
        int error = 0;
        if (mode == BASS_POS_MUSIC_ORDER) {
            uint64_t bytes = 0;
            // In order mode, the low 16 bits of pos are the first argument and the bits above them
            // the second: 0x00050003 passes 3 and 5. The source reports the byte position reached,
            // and reading restarts from there.
            if (!ch->Source->SeekOrder(uint32_t(pos & 0xFFFF), uint32_t(pos >> 16), &bytes, &error))
                return Fail(error, 0);
            resetReading(*ch, bytes);
            return ok(1);
        }
        if (mode != BASS_POS_BYTE) return Fail(BASS_ERROR_NOTAVAIL, 0);
        // The position is rounded down to a whole frame: with 4-byte frames, 1003 becomes 1000.
        pos -= pos % uint64_t(ch->Format.FrameBytes());
        if (!ch->Source->Seek(pos, &error)) return Fail(error, 0);
        resetReading(*ch, pos);
        return ok(1);
    });
}

BASS_EXPORT double BASS_ChannelBytes2Seconds(uint32_t handle, uint64_t pos) {
    TChannelPtr ch = FindChannel(handle);
    if (!ch) return -1.0;
    // Only whole frames are counted: with 4-byte frames at 44100 Hz, 176402 bytes are 44100
    // frames, which is 1.0 s.
    return ok(double(pos / uint64_t(ch->Format.FrameBytes())) / double(ch->Format.Rate));
}

BASS_EXPORT uint64_t BASS_ChannelSeconds2Bytes(uint32_t handle, double pos) {
    TChannelPtr ch = FindChannel(handle);
    if (!ch) return UINT64_MAX;
    if (!std::isfinite(pos) || pos < 0) return Fail(BASS_ERROR_ILLPARAM, UINT64_MAX);
    // The small tolerance lets a product such as 4409.9999999 still floor to 4410 frames.
    const double frames = std::floor(pos * ch->Format.Rate + 1e-9);
    // Anything over 10^15 frames is rejected, which keeps the byte product inside 64 bits at any
    // accepted frame size.
    if (frames > 1e15) return Fail(BASS_ERROR_ILLPARAM, UINT64_MAX);
    return ok(uint64_t(frames) * uint64_t(ch->Format.FrameBytes()));
}

BASS_EXPORT uint64_t BASS_StreamGetFilePosition(uint32_t handle, uint32_t mode) {
    return guarded<uint64_t>(UINT64_MAX, [&]() -> uint64_t {
        TChannelPtr ch = FindChannel(handle);
        if (!ch) return UINT64_MAX;
        if (ch->Music) return Fail(BASS_ERROR_HANDLE, UINT64_MAX);
        if (ch->UserStream) return Fail(BASS_ERROR_NOTFILE, UINT64_MAX);
        int error = 0;
        uint64_t v;
        if (auto* net = AsNetSource(ch->Source.get())) {
            v = net->FilePosition(mode, &error);
        } else {
            // The WMA buffer mode has meaning only for net sources; every other source answers
            // with NOTAVAIL.
            if (mode == BASS_FILEPOS_WMA_BUFFER) return Fail(BASS_ERROR_NOTAVAIL, UINT64_MAX);
            std::lock_guard<std::mutex> decode(ch->DecodeLock);
            v = ch->Source->FilePosition(mode, &error);
        }
        // A source reports failure by returning UINT64_MAX and setting its error code.
        return v == UINT64_MAX ? Fail(error, v) : ok(v);
    });
}

BASS_EXPORT int32_t BASS_ChannelPlay(uint32_t handle, int32_t restart) {
    return guarded<int32_t>(0, [&]() -> int32_t {
        TChannelPtr ch = FindChannel(handle);
        if (!ch) return 0;
        // A decoding channel is never played; its data is only pulled with BASS_ChannelGetData.
        if (ch->Decoding) return Fail(BASS_ERROR_DECODE, 0);
        {
            std::lock_guard<std::mutex> lock(ch->Lock);
            // Restart discards what is buffered and plays from the current position; a channel
            // that played to its end starts again from the beginning.
            if (restart || ch->State == BASS_ACTIVE_STOPPED) ch->FlushRequested = true;
            ch->State = BASS_ACTIVE_PLAYING;
        }
        // Repositioning is needed only when the caller asks for a restart or the source has
        // reached its end.
        if (restart || ch->SourceEnded) {
            // If a read holds DecodeLock at this moment, repositioning is skipped rather than
            // waited for; the channel is still marked as playing.
            std::unique_lock<std::mutex> decode(ch->DecodeLock, std::try_to_lock);
            if (decode.owns_lock()) {
                // After the end a file starts again from 0; otherwise the restart position is the
                // one being heard. User streams always restart from 0.
                const uint64_t pos = ch->SourceEnded && !ch->UserStream ? 0 : heardBytes(*ch);
                int error = 0;
                if (ch->UserStream) {
                    static_cast<TUserSource*>(ch->Source.get())->Restart();
                    resetReading(*ch, 0);
                } else if (AsNetSource(ch->Source.get()) == nullptr && ch->Source->Seek(pos, &error)) {
                    resetReading(*ch, pos);
                } else if (ch->SourceEnded) {
                    // Clears the end flags while keeping the current position, so a channel that
                    // cannot be seeked can go on reading.
                    resetReading(*ch, ch->ReadBytes);
                }
                std::lock_guard<std::mutex> lock(ch->Lock);
                ch->FlushRequested = true;
            }
        }
        SetPlaying(ch, true);
        return ok(1);
    });
}

BASS_EXPORT int32_t BASS_ChannelStop(uint32_t handle) {
    TChannelPtr ch = FindChannel(handle);
    if (!ch) return 0;
    if (ch->Decoding) {
        std::lock_guard<std::mutex> decode(ch->DecodeLock);
        // For a decoding channel, stopping marks the end as already reported: END never fires, and
        // the next decodeData fails with ENDED.
        ch->SourceEnded = true;
        ch->EndSyncDone = true;
        return ok(1);
    }
    {
        std::lock_guard<std::mutex> lock(ch->Lock);
        ch->State = BASS_ACTIVE_STOPPED;
        // State goes to STOPPED and a flush is requested; a later BASS_ChannelPlay from this state
        // flushes again.
        ch->FlushRequested = true;
    }
    SetPlaying(ch, false);
    return ok(1);
}

BASS_EXPORT int32_t BASS_ChannelPause(uint32_t handle) {
    TChannelPtr ch = FindChannel(handle);
    if (!ch) return 0;
    if (ch->Decoding) return Fail(BASS_ERROR_DECODE, 0);
    {
        std::lock_guard<std::mutex> lock(ch->Lock);
        // Pausing twice fails with ALREADY, and pausing a stopped channel fails with NOTPLAY.
        if (ch->State == BASS_ACTIVE_PAUSED) return Fail(BASS_ERROR_ALREADY, 0);
        if (ch->State != BASS_ACTIVE_PLAYING) return Fail(BASS_ERROR_NOPLAY, 0);
        ch->State = BASS_ACTIVE_PAUSED;
    }
    SetPlaying(ch, false);
    return ok(1);
}

BASS_EXPORT uint32_t BASS_ChannelIsActive(uint32_t handle) {
    TChannelPtr ch = FindChannel(handle);
    if (!ch) return BASS_ACTIVE_STOPPED;
    SetError(BASS_OK);
    // A decoding channel has no play state: it counts as stopped once its source has ended, and
    // otherwise as stalled or playing, depending on the source.
    if (ch->Decoding) {
        if (ch->SourceEnded) return BASS_ACTIVE_STOPPED;
        return ch->Source->Stalled() ? BASS_ACTIVE_STALLED : BASS_ACTIVE_PLAYING;
    }
    std::lock_guard<std::mutex> lock(ch->Lock);
    // A playing channel reports STALLED while it is starved or its source stalls, but not once its
    // source has ended.
    if (ch->State == BASS_ACTIVE_PLAYING && (ch->Starved || ch->Source->Stalled()) && !ch->SourceEnded)
        return BASS_ACTIVE_STALLED;
    return ch->State;
}

BASS_EXPORT int32_t BASS_ChannelSetAttribute(uint32_t handle, uint32_t attrib, float value) {
    TChannelPtr ch = FindChannel(handle);
    if (!ch) return 0;
    if (!std::isfinite(value)) return Fail(BASS_ERROR_ILLPARAM, 0);
    std::lock_guard<std::mutex> lock(ch->Lock);
    // Setting the attribute that is being slid stops the slide at once.
    if (ch->Slide.Active && ch->Slide.Attrib == attrib) ch->Slide.Active = false;
    switch (attrib) {
    case BASS_ATTRIB_VOL:
        // Volume has a floor of 0 and no upper limit; pan is clamped to −1…1. BASS_ATTRIB_FREQ can
        // be read but not set.
        ch->Volume = std::max(0.0f, value);
        break;
    case BASS_ATTRIB_PAN:
        ch->Pan = std::clamp(value, -1.0f, 1.0f);
        break;
    default:
        return Fail(BASS_ERROR_ILLTYPE, 0);
    }
    return ok(1);
}

BASS_EXPORT int32_t BASS_ChannelGetAttribute(uint32_t handle, uint32_t attrib, float* value) {
    TChannelPtr ch = FindChannel(handle);
    if (!ch) return 0;
    if (!value) return Fail(BASS_ERROR_ILLPARAM, 0);
    std::lock_guard<std::mutex> lock(ch->Lock);
    switch (attrib) {
    case BASS_ATTRIB_VOL:
        *value = ch->VolumeAt(std::chrono::steady_clock::now());
        break;
    case BASS_ATTRIB_PAN:
        *value = ch->Pan;
        break;
    case BASS_ATTRIB_FREQ:
        *value = float(ch->Format.Rate);
        break;
    default:
        return Fail(BASS_ERROR_ILLTYPE, 0);
    }
    return ok(1);
}

BASS_EXPORT int32_t BASS_ChannelSlideAttribute(uint32_t handle, uint32_t attrib, float value, uint32_t time) {
    TChannelPtr ch = FindChannel(handle);
    if (!ch) return 0;
    if (!std::isfinite(value)) return Fail(BASS_ERROR_ILLPARAM, 0);
    if (attrib != BASS_ATTRIB_VOL && attrib != BASS_ATTRIB_PAN) return Fail(BASS_ERROR_ILLTYPE, 0);
    {
        std::lock_guard<std::mutex> lock(ch->Lock);
        const auto now = std::chrono::steady_clock::now();
        // The slide starts from the current value, even in the middle of an earlier slide, and
        // volume is stored at that value. A time of 0 makes End equal to Start.
        const float from = attrib == BASS_ATTRIB_VOL ? ch->VolumeAt(now) : ch->Pan;
        const float to = attrib == BASS_ATTRIB_VOL ? std::max(0.0f, value) : std::clamp(value, -1.0f, 1.0f);
        if (attrib == BASS_ATTRIB_VOL) ch->Volume = from;
        ch->Slide.Active = true;  // replaces a running slide, whose SLIDE sync never fires
        ch->Slide.Attrib = attrib;
        ch->Slide.From = from;
        ch->Slide.To = to;
        ch->Slide.Start = now;
        ch->Slide.End = now + std::chrono::milliseconds(time);
    }
    // WatchSlide is called after Lock has been released.
    WatchSlide(ch);
    return ok(1);
}

BASS_EXPORT uint32_t BASS_ChannelSetSync(uint32_t handle, uint32_t type, uint64_t param, bass_sync_cb* proc,
                                         void* user) {
    return guarded<uint32_t>(0, [&]() -> uint32_t {
        TChannelPtr ch = FindChannel(handle);
        if (!ch) return 0;
        // MIXTIME and ONETIME are kept apart as flags; the rest of the type has to be one of the
        // listed kinds, or the call fails with ILLTYPE.
        const uint32_t base = type & ~(BASS_SYNC_MIXTIME | BASS_SYNC_ONETIME);
        switch (base) {
        case BASS_SYNC_POS:
        case BASS_SYNC_END:
        case BASS_SYNC_META:
        case BASS_SYNC_SLIDE:
        case BASS_SYNC_STALL:
        case BASS_SYNC_DOWNLOAD:
        case BASS_SYNC_FREE:
        case BASS_SYNC_OGG_CHANGE:
        case BASS_SYNC_WMA_CHANGE:
        case BASS_SYNC_WMA_META:
            break;
        default:
            return Fail(BASS_ERROR_ILLTYPE, 0u);
        }
        if (!proc) return Fail(BASS_ERROR_ILLPARAM, 0u);
        auto entry = std::make_shared<TSyncEntry>();
        // Sync, DSP and FX handles come from NewHandle, and SubHandles maps each of them back to
        // its channel; ChannelOfSub relies on that map.
        entry->Handle = NewHandle();
        entry->Type = base;
        entry->Flags = type & (BASS_SYNC_MIXTIME | BASS_SYNC_ONETIME);
        entry->Param = param;
        entry->Proc = proc;
        entry->User = user;
        {
            // The entry joins the channel's list before its handle is mapped, and Lock is released
            // before StateLock is taken.
            std::lock_guard<std::mutex> lock(ch->Lock);
            ch->Syncs.push_back(entry);
        }
        {
            std::lock_guard<std::mutex> lock(Lib().StateLock);
            Lib().SubHandles[entry->Handle] = handle;
        }
        return ok(entry->Handle);
    });
}

// Takes the entry `sub` that `matches` out of one of a channel's lists, forgets its handle and
// waits until no callback of it runs any more (no lock is held meanwhile).
extern "C++" {
template <class TList, class TMatch>
static int32_t removeSubEntry(const TChannelPtr& ch, TList& list, uint32_t sub, TMatch matches) {
    // The removed entry is held by this shared pointer copy, so it stays alive through
    // RemoveAndWait after it has left the list.
    typename TList::value_type entry;
    {
        std::lock_guard<std::mutex> lock(ch->Lock);
        for (auto it = list.begin(); it != list.end(); ++it)
            if ((*it)->Handle == sub && matches(**it)) {
                entry = *it;
                list.erase(it);
                break;
            }
    }
    if (!entry) return Fail(BASS_ERROR_HANDLE, 0);
    {
        std::lock_guard<std::mutex> lock(Lib().StateLock);
        Lib().SubHandles.erase(sub);
    }
    entry->RemoveAndWait();
    return ok(1);
}
}

BASS_EXPORT int32_t BASS_ChannelRemoveSync(uint32_t handle, uint32_t sync) {
    TChannelPtr ch = FindChannel(handle);
    if (!ch) return 0;
    // Every sync entry matches, so the handle alone decides which one is removed.
    return removeSubEntry(ch, ch->Syncs, sync, [](const auto&) { return true; });
}

BASS_EXPORT uint32_t BASS_ChannelGetData(uint32_t handle, void* buffer, uint32_t length) {
    return guarded<uint32_t>(0xFFFFFFFFu, [&]() -> uint32_t {
        TChannelPtr ch = FindChannel(handle);
        if (!ch) return 0xFFFFFFFFu;
        // BASS_DATA_AVAILABLE gives the heard audio held in the history, capped by frames heard,
        // frames stored and buffer size. With 44100 frames of 4 bytes it is at most 176400.
        if (length == BASS_DATA_AVAILABLE) {
            if (ch->Decoding) return Fail(BASS_ERROR_NOTAVAIL, 0xFFFFFFFFu);
            std::lock_guard<std::mutex> lock(ch->Lock);
            const uint64_t heard = std::min<uint64_t>(uint64_t(ch->HeardFrames()), ch->HistoryTotal);
            return ok(uint32_t(std::min<uint64_t>(heard, ch->HistoryFrames) * uint64_t(ch->Format.FrameBytes())));
        }
        if (!buffer) return Fail(BASS_ERROR_ILLPARAM, 0xFFFFFFFFu);
        // A set top bit asks for an FFT; any bit set from 7 through 30 makes the request fail with
        // ILLPARAM.
        if (length & 0x80000000u) {
            if ((length & 0x7FFFFF00u) != 0 || (length & 7) > 7 || (length & 0x80))
                return Fail(BASS_ERROR_ILLPARAM, 0xFFFFFFFFu);
            return fftData(ch, static_cast<float*>(buffer), length);
        }
        const bool asFloat = length & BASS_DATA_FLOAT;
        length &= ~BASS_DATA_FLOAT;
        // When no conversion is needed, the decoded bytes go straight into the caller's buffer.
        if (ch->Decoding) {
            if (!asFloat || ch->Format.Kind == TSampleKind::F32)
                return decodeData(ch, static_cast<uint8_t*>(buffer), length);
            // The request counts float bytes, so it is turned into native samples first. For
            // 16-bit audio, 4096 bytes are 1024 samples and 2048 raw bytes; the result counts
            // float bytes again.
            const size_t samples = length / sizeof(float);
            std::vector<uint8_t> raw(samples * size_t(ch->Format.SampleBytes()));
            const uint32_t got = decodeData(ch, raw.data(), uint32_t(raw.size()));
            if (got == 0xFFFFFFFFu) return got;
            ToFloat(raw.data(), ch->Format.Kind, got / uint32_t(ch->Format.SampleBytes()), static_cast<float*>(buffer));
            return ok(uint32_t(got / uint32_t(ch->Format.SampleBytes()) * sizeof(float)));
        }
        // A playing channel: the most recent audio being heard, not consumed.
        const size_t chans = size_t(ch->Format.Channels);
        // A unit is one output frame: Channels floats, or one native frame.
        const size_t unit = asFloat ? sizeof(float) * chans : size_t(ch->Format.FrameBytes());
        size_t frames = length / unit;
        std::vector<float> tmp(frames * chans);
        size_t avail;
        {
            std::lock_guard<std::mutex> lock(ch->Lock);
            // No more than the history holds can be returned, whatever length is asked for.
            frames = std::min(frames, ch->HistoryFrames);
            avail = ch->HistoryCopy(uint64_t(ch->HeardFrames()), frames, tmp.data());
        }
        // The copy puts the newest frames last, so only the `avail` frames at the end are
        // converted.
        const float* start = tmp.data() + (frames - avail) * chans;
        if (asFloat)
            std::memcpy(buffer, start, avail * chans * sizeof(float));
        else
            FromFloat(start, avail * chans, ch->Format.Kind, static_cast<uint8_t*>(buffer));
        return ok(uint32_t(avail * unit));
    });
}

BASS_EXPORT uint32_t BASS_ChannelSetDSP(uint32_t handle, bass_dsp_cb* proc, void* user, int32_t priority) {
    return guarded<uint32_t>(0, [&]() -> uint32_t {
        TChannelPtr ch = FindChannel(handle);
        if (!ch) return 0;
        if (!proc) return Fail(BASS_ERROR_ILLPARAM, 0u);
        auto entry = std::make_shared<TDspEntry>();
        entry->Handle = NewHandle();
        entry->Proc = proc;
        entry->User = user;
        entry->Priority = priority;
        {
            std::lock_guard<std::mutex> lock(ch->Lock);
            // Chain is kept in descending priority, and a new entry goes before the first lower
            // one. With [5,2], a new 3 gives [5,3,2], and a new 2 gives [5,2,new].
            auto at = std::find_if(ch->Chain.begin(), ch->Chain.end(), [&](auto& e) { return e->Priority < priority; });
            ch->Chain.insert(at, entry);
        }
        std::lock_guard<std::mutex> lock(Lib().StateLock);
        Lib().SubHandles[entry->Handle] = handle;
        return ok(entry->Handle);
    });
}

static int32_t removeChainEntry(uint32_t handle, uint32_t sub, bool fx) {
    TChannelPtr ch = FindChannel(handle);
    if (!ch) return 0;
    // DSP entries have a callback and FX entries do not, so each remove call finds only its own
    // kind.
    return removeSubEntry(ch, ch->Chain, sub, [fx](const auto& e) { return (e.Proc == nullptr) == fx; });
}

BASS_EXPORT int32_t BASS_ChannelRemoveDSP(uint32_t handle, uint32_t dsp) {
    return removeChainEntry(handle, dsp, false);
}

BASS_EXPORT uint32_t BASS_ChannelSetFX(uint32_t handle, uint32_t type, int32_t priority) {
    return guarded<uint32_t>(0, [&]() -> uint32_t {
        TChannelPtr ch = FindChannel(handle);
        if (!ch) return 0;
#ifdef ORVELLO_BASS_HAVE_DSP
        auto effect = bassdsp::TEffect::Create(type);
        // TEffect::Create returns nothing for an unknown type, and the call then fails with
        // ILLTYPE. No Proc is set, which marks the entry as an FX.
        if (!effect) return Fail(BASS_ERROR_ILLTYPE, 0u);
        auto entry = std::make_shared<TDspEntry>();
        entry->Handle = NewHandle();
        entry->FxType = type;
        entry->Priority = priority;
        entry->Effect = std::move(effect);
        {
            std::lock_guard<std::mutex> lock(ch->Lock);
            auto at = std::find_if(ch->Chain.begin(), ch->Chain.end(), [&](auto& e) { return e->Priority < priority; });
            ch->Chain.insert(at, entry);
        }
        std::lock_guard<std::mutex> lock(Lib().StateLock);
        Lib().SubHandles[entry->Handle] = handle;
        return ok(entry->Handle);
#else
        (void)type;
        (void)priority;
        return Fail(BASS_ERROR_NOTAVAIL, 0u);
#endif
    });
}

BASS_EXPORT int32_t BASS_ChannelRemoveFX(uint32_t handle, uint32_t fx) { return removeChainEntry(handle, fx, true); }

static std::shared_ptr<TDspEntry> findFx(uint32_t fx) {
    // The handle is resolved through SubHandles; the entry must be an FX, or the call fails with
    // HANDLE.
    TChannelPtr ch = ChannelOfSub(fx);
    if (!ch) return nullptr;
    std::lock_guard<std::mutex> lock(ch->Lock);
    for (auto& e : ch->Chain)
        if (e->Handle == fx && !e->Proc) return e;
    SetError(BASS_ERROR_HANDLE);
    return nullptr;
}

BASS_EXPORT int32_t BASS_FXGetParameters(uint32_t handle, void* params) {
    auto fx = findFx(handle);
    if (!fx) return 0;
    if (!params) return Fail(BASS_ERROR_ILLPARAM, 0);
#ifdef ORVELLO_BASS_HAVE_DSP
    // The parameters are guarded by the entry's own FxLock, because findFx has already released
    // the channel's Lock.
    std::lock_guard<std::mutex> lock(fx->FxLock);
    fx->Effect->GetParameters(params);
    return ok(1);
#else
    return Fail(BASS_ERROR_NOTAVAIL, 0);
#endif
}

BASS_EXPORT int32_t BASS_FXSetParameters(uint32_t handle, const void* params) {
    auto fx = findFx(handle);
    if (!fx) return 0;
    if (!params) return Fail(BASS_ERROR_ILLPARAM, 0);
#ifdef ORVELLO_BASS_HAVE_DSP
    std::lock_guard<std::mutex> lock(fx->FxLock);
    // Parameters that the effect rejects fail with ILLPARAM.
    return fx->Effect->SetParameters(params) ? ok(1) : Fail(BASS_ERROR_ILLPARAM, 0);
#else
    return Fail(BASS_ERROR_NOTAVAIL, 0);
#endif
}

}  // extern "C"
