// Mixing: pulls each playing channel as far as the current block needs (so what a channel holds
// stays within the device latency), runs its DSP/effect chain, keeps its history of heard audio,
// converts it to the device format, applies channel volume (with its slide) and the global
// stream or music volume, and sums. Mixing thread only. Per channel it holds DecodeLock while
// reading (a user stream's callback may block there; no other lock is held meanwhile) and
// Lock for short copies. The playing list is copied under StateLock and released at once.
#include "tmixer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace basscore {

namespace {

constexpr size_t kMinReadFrames = 1024;

// The playing list as it is now, in a vector of the calling thread's own that keeps its
// capacity, so steady playback allocates nothing here. Emptied after use (playingDone), so a
// freed channel is not kept alive by it.
thread_local std::vector<TChannelPtr> t_playing;

const std::vector<TChannelPtr>& playingCopy() {
    std::lock_guard<std::mutex> lock(Lib().StateLock);
    t_playing.assign(Lib().Playing.begin(), Lib().Playing.end());
    return t_playing;
}

void playingDone() { t_playing.clear(); }

// Appends `frames` float frames of the channel's format to Pending as device frames.
void toDevice(TChannel& ch, const float* in, size_t frames) {
    const uint32_t devRate = DeviceRate();
    const int chans = ch.Format.Channels;
    if (uint32_t(ch.Format.Rate) == devRate && chans <= 2) {
        const size_t at = ch.Pending.size();
        ch.Pending.resize(at + frames * 2);
        float* out = ch.Pending.data() + at;
        if (chans == 2) {
            std::memcpy(out, in, frames * 2 * sizeof(float));
        } else {
            for (size_t i = 0; i < frames; ++i) out[2 * i] = out[2 * i + 1] = in[i];
        }
        return;
    }
    // Mono is resampled as mono and doubled (a mono-to-stereo remix would lower it by 3 dB);
    // more than two channels are mixed down to stereo.
    const int outChans = chans == 1 ? 1 : 2;
    if (!ch.Resampler) {
        SwrContext* swr = nullptr;
        AVChannelLayout inLayout, outLayout;
        av_channel_layout_default(&inLayout, chans);
        av_channel_layout_default(&outLayout, outChans);
        if (swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_FLT, int(devRate), &inLayout, AV_SAMPLE_FMT_FLT,
                                ch.Format.Rate, 0, nullptr)
                < 0
            || swr_init(swr) < 0) {
            swr_free(&swr);
            return;  // cannot convert: the channel stays silent
        }
        ch.Resampler.reset(swr);
    }
    const int outMax = swr_get_out_samples(ch.Resampler.get(), int(frames));
    if (outMax <= 0) return;
    const size_t at = ch.Pending.size();
    ch.Pending.resize(at + size_t(outMax) * 2);
    float* out = ch.Pending.data() + at;
    uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(out)};
    const uint8_t* inPlanes[1] = {reinterpret_cast<const uint8_t*>(in)};
    const int got =
        std::max(0, swr_convert(ch.Resampler.get(), outPlanes, outMax, in ? inPlanes : nullptr, int(frames)));
    if (outChans == 1)
        for (int i = got - 1; i >= 0; --i) out[2 * i] = out[2 * i + 1] = out[i];
    ch.Pending.resize(at + size_t(got) * 2);
}

void mixChannel(const TChannelPtr& chp, float* out, size_t frames, uint64_t written, std::vector<TSyncCall>& mixtime,
                std::vector<TSyncCall>& posted) {
    TChannel& ch = *chp;
    std::unique_lock<std::mutex> decode(ch.DecodeLock);
    bool flush;
    {
        std::lock_guard<std::mutex> lock(ch.Lock);
        if (ch.State != BASS_ACTIVE_PLAYING) return;
        flush = ch.FlushRequested;
        ch.FlushRequested = false;
    }
    if (flush) {
        ch.Pending.clear();
        ch.PendingPos = 0;
        ch.Resampler.reset();
        ch.ResamplerFlushed = false;
        ch.Draining = false;
    }
    if (ch.Draining) return;

    const uint32_t devRate = DeviceRate();
    const int frameBytes = ch.Format.FrameBytes();
    const size_t chans = size_t(ch.Format.Channels);
    size_t avail = ch.Pending.size() / 2 - ch.PendingPos;
    bool starvedNow = false;
    while (avail < frames && !ch.SourceEnded) {
        size_t want = size_t(std::ceil(double(frames - avail) * ch.Format.Rate / devRate)) + 1;
        if (!ch.UserStream) want = std::max(want, kMinReadFrames);
        const size_t bytes = want * size_t(frameBytes);
        ch.Raw.resize(bytes);
        t_callbackChannel = &ch;
        int n = ch.Source->Read(ch.Raw.data(), int(bytes));
        t_callbackChannel = nullptr;
        const bool failed = n < 0;
        n = std::max(n, 0);
        n -= n % frameBytes;
        if (n > 0) {
            ch.RunChain(ch.Raw.data(), uint32_t(n));
            const size_t got = size_t(n) / size_t(frameBytes);
            ch.Work.resize(got * chans);
            ToFloat(ch.Raw.data(), ch.Format.Kind, got * chans, ch.Work.data());
            const uint64_t before = ch.ReadBytes.fetch_add(uint64_t(n));
            {
                std::lock_guard<std::mutex> lock(ch.Lock);
                ch.HistoryAppend(ch.Work.data(), got);
                ch.CollectPosSyncs(before, before + uint64_t(n), posted);
            }
            // Compact what was already output before appending.
            if (ch.PendingPos > 0) {
                ch.Pending.erase(ch.Pending.begin(), ch.Pending.begin() + ptrdiff_t(ch.PendingPos * 2));
                ch.PendingPos = 0;
            }
            toDevice(ch, ch.Work.data(), got);
            avail = ch.Pending.size() / 2;
        }
        if (failed || ch.Source->Ended() || (n == 0 && !ch.UserStream && !ch.Source->Stalled())) {
            ch.SourceEnded = true;
            break;
        }
        if (size_t(n) < bytes) {
            starvedNow = true;
            break;
        }
    }
    if (ch.SourceEnded && ch.Resampler && !ch.ResamplerFlushed) {
        if (ch.PendingPos > 0) {
            ch.Pending.erase(ch.Pending.begin(), ch.Pending.begin() + ptrdiff_t(ch.PendingPos * 2));
            ch.PendingPos = 0;
        }
        toDevice(ch, nullptr, 0);
        ch.ResamplerFlushed = true;
        avail = ch.Pending.size() / 2;
    }

    const size_t k = std::min(frames, avail);
    float v0, v1, pan;
    {
        std::lock_guard<std::mutex> lock(ch.Lock);
        const auto now = std::chrono::steady_clock::now();
        v0 = ch.VolumeAt(now);
        v1 = ch.VolumeAt(now + std::chrono::microseconds(uint64_t(frames) * 1000000 / devRate));
        pan = ch.Pan;
    }
    const float global = float(Config(ch.Music ? BASS_CONFIG_GVOL_MUSIC : BASS_CONFIG_GVOL_STREAM)) / 10000.0f;
    const float left = pan > 0 ? 1.0f - pan : 1.0f;
    const float right = pan < 0 ? 1.0f + pan : 1.0f;
    const float* src = ch.Pending.data() + ch.PendingPos * 2;
    const float step = (v1 - v0) / float(frames);
    if (global > 0.0f && (v0 > 0.0f || v1 > 0.0f)) {
        for (size_t i = 0; i < k; ++i) {
            const float g = (v0 + step * float(i)) * global;
            out[2 * i] += src[2 * i] * g * left;
            out[2 * i + 1] += src[2 * i + 1] * g * right;
        }
    }
    ch.PendingPos += k;
    if (ch.PendingPos * 2 >= ch.Pending.size()) {
        ch.Pending.clear();
        ch.PendingPos = 0;
    }
    if (k > 0) {
        const double pulled = double(ch.ReadBytes - ch.BaseBytes) / frameBytes;
        ch.OutSrcFrames = std::min(pulled, ch.OutSrcFrames + double(k) * ch.Format.Rate / devRate);
        ch.LastOutDeviceFrame = written + k;
    }
    if (ch.SourceEnded && ch.Pending.empty()) {
        ch.OutSrcFrames = double(ch.ReadBytes - ch.BaseBytes) / frameBytes;
        ch.Draining = true;
        ch.DrainFrame = written + k;
    }
    // Stall state of sources that can run dry (user streams, net streams).
    const bool stalled = (starvedNow && k < frames) || (!ch.SourceEnded && ch.Source->Stalled() && k == 0);
    if (stalled != ch.Starved) {
        ch.Starved = stalled;
        std::lock_guard<std::mutex> lock(ch.Lock);
        ch.CollectSyncs(BASS_SYNC_STALL, stalled ? 0 : 1, mixtime);
    }
}

}  // namespace

void MixBlock(float* out, size_t frames, uint64_t written) {
    std::fill(out, out + frames * 2, 0.0f);
    std::vector<TSyncCall> mixtime, posted;
    for (const TChannelPtr& ch : playingCopy()) mixChannel(ch, out, frames, written, mixtime, posted);
    playingDone();
    RunSyncCalls(mixtime);
    PostSyncCalls(std::move(posted));
}

void EndDrainedChannels() {
    const uint64_t played = DevicePlayedFrames();
    std::vector<TSyncCall> posted;
    std::vector<uint32_t> autofree;
    for (const TChannelPtr& ch : playingCopy()) {
        {
            std::lock_guard<std::mutex> decode(ch->DecodeLock);
            if (!ch->Draining || played < ch->DrainFrame) continue;
        }
        std::lock_guard<std::mutex> lock(ch->Lock);
        if (ch->State != BASS_ACTIVE_PLAYING) continue;
        ch->State = BASS_ACTIVE_STOPPED;
        ch->CollectSyncs(BASS_SYNC_END, 0, posted);
        if (ch->Flags & BASS_STREAM_AUTOFREE) autofree.push_back(ch->Handle);
        SetPlaying(ch, false);
    }
    playingDone();
    PostSyncCalls(std::move(posted));
    for (uint32_t h : autofree) FreeChannel(h, false) || FreeChannel(h, true);
}

}  // namespace basscore
