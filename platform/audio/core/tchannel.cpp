// TChannel helpers and the callback entries. Threads: see tchannel.h.
#include "tchannel.h"

#include "tlibrary.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libswresample/swresample.h>
}

#ifdef ORVELLO_BASS_HAVE_DSP
#include "teffects.h"
#endif

namespace basscore {

thread_local TChannel* t_callbackChannel = nullptr;

namespace {
// Entries whose callbacks this thread is currently inside, in nesting order.
thread_local std::vector<TCallbackEntry*> t_running;
}

bool TCallbackEntry::Enter() {
    std::lock_guard<std::mutex> lock(Mu);
    if (Removed) return false;
    ++Running;
    t_running.push_back(this);
    return true;
}

void TCallbackEntry::Leave() {
    {
        std::lock_guard<std::mutex> lock(Mu);
        --Running;
        // Pops the top entry, so each Leave must match the latest Enter on the same thread.
        t_running.pop_back();
    }
    // Wakes RemoveAndWait so it can check the running count again.
    Cv.notify_all();
}

void TCallbackEntry::RemoveAndWait() {
    // Removing itself from inside its own call must not wait for that call.
    int own = 0;
    // A remove made from inside this entry's own callback counts that call here, so the wait below
    // does not deadlock on it.
    for (TCallbackEntry* e : t_running)
        if (e == this) ++own;
    std::unique_lock<std::mutex> lock(Mu);
    Removed = true;
    // Setting Removed first makes Enter refuse new calls. The wait ends when only this thread's
    // own nested calls remain, for example Running 1 with own 1.
    Cv.wait(lock, [&] { return Running <= own; });
}

TDspEntry::~TDspEntry() = default;

void TSwrDeleter::operator()(SwrContext* s) const { swr_free(&s); }

TChannel::TChannel() = default;
TChannel::~TChannel() = default;

float TChannel::VolumeAt(std::chrono::steady_clock::time_point now) const {
    if (!Slide.Active || Slide.Attrib != BASS_ATTRIB_VOL) return Volume;
    if (now >= Slide.End) return Slide.To;
    const double total = std::chrono::duration<double>(Slide.End - Slide.Start).count();
    const double done = std::chrono::duration<double>(now - Slide.Start).count();
    // A zero-length slide jumps straight to To. A slide from 0 to 1 over 2 s, checked 0.5 s in,
    // gives t = 0.25 and a volume of 0.25.
    const double t = total > 0 ? std::clamp(done / total, 0.0, 1.0) : 1.0;
    return float(Slide.From + (Slide.To - Slide.From) * t);
}

void TChannel::CollectSyncs(uint32_t type, uint32_t data, std::vector<TSyncCall>& out) {
    for (auto it = Syncs.begin(); it != Syncs.end();) {
        if ((*it)->Type == type) {
            out.push_back({*it, Handle, data});
            // The call keeps its shared_ptr, so the entry outlives its removal from Syncs.
            if ((*it)->Flags & BASS_SYNC_ONETIME) {
                it = Syncs.erase(it);
                continue;
            }
        }
        ++it;
    }
}

void TChannel::CollectPosSyncs(uint64_t from, uint64_t to, std::vector<TSyncCall>& out) {
    for (auto it = Syncs.begin(); it != Syncs.end();) {
        // The range is half-open, so a sync at exactly `to` fires on the next move, not on both.
        if ((*it)->Type == BASS_SYNC_POS && (*it)->Param >= from && (*it)->Param < to) {
            out.push_back({*it, Handle, 0});
            if ((*it)->Flags & BASS_SYNC_ONETIME) {
                it = Syncs.erase(it);
                continue;
            }
        }
        ++it;
    }
}

void TChannel::HistoryAppend(const float* frames, size_t count) {
    if (HistoryFrames == 0) return;
    const size_t ch = size_t(Format.Channels);
    // Only the newest HistoryFrames frames are kept. The skipped ones still count in HistoryTotal,
    // so ring positions stay tied to absolute frame numbers.
    if (count > HistoryFrames) {
        frames += (count - HistoryFrames) * ch;
        HistoryTotal += count - HistoryFrames;
        count = HistoryFrames;
    }
    // With capacity 8, total 6 and count 4, two frames go to slots 6 and 7 and two wrap to slots 0
    // and 1.
    size_t at = size_t(HistoryTotal % HistoryFrames);
    size_t first = std::min(count, HistoryFrames - at);
    std::memcpy(History.data() + at * ch, frames, first * ch * sizeof(float));
    if (count > first) std::memcpy(History.data(), frames + first * ch, (count - first) * ch * sizeof(float));
    HistoryTotal += count;
}

void TChannel::HistoryReset() {
    HistoryTotal = 0;
    std::fill(History.begin(), History.end(), 0.0f);
}

size_t TChannel::HistoryCopy(uint64_t end, size_t count, float* out) const {
    const size_t ch = size_t(Format.Channels);
    // Frames that are not available come out as silence.
    std::fill(out, out + count * ch, 0.0f);
    if (HistoryFrames == 0) return 0;
    end = std::min(end, HistoryTotal);
    const uint64_t oldest = HistoryTotal > HistoryFrames ? HistoryTotal - HistoryFrames : 0;
    const uint64_t start = end >= count ? end - count : 0;
    const uint64_t from = std::max(start, oldest);
    if (from >= end) return 0;
    const size_t avail = size_t(end - from);
    // With end 20, count 10, total 20 and capacity 8, oldest is 12, so 8 frames go to output
    // frames 2 to 9.
    float* dst = out + (count - avail) * ch;  // most recent frames at the end
    for (size_t i = 0; i < avail; ++i) {
        const size_t at = size_t((from + i) % HistoryFrames);
        std::memcpy(dst + i * ch, History.data() + at * ch, ch * sizeof(float));
    }
    return avail;
}

void TChannel::RunChain(uint8_t* data, uint32_t bytes) {
    // The chain is copied so callbacks run without Lock. The shared_ptrs keep entries alive
    // through this pass even if they are removed meanwhile.
    std::vector<std::shared_ptr<TDspEntry>> chain;
    {
        std::lock_guard<std::mutex> lock(Lock);
        if (Chain.empty()) return;
        chain = Chain;
    }
    const int frames = int(bytes / uint32_t(Format.FrameBytes()));
    for (auto& e : chain) {
        // Entries being removed are skipped. Enter and Leave let RemoveAndWait wait for a running
        // call.
        if (!e->Enter()) continue;
        if (e->Proc) {
            e->Proc(e->Handle, Handle, data, bytes, e->User);
        }
#ifdef ORVELLO_BASS_HAVE_DSP
        else if (e->Effect) {
            const size_t samples = size_t(frames) * size_t(Format.Channels);
            std::lock_guard<std::mutex> fx(e->FxLock);
            if (Format.Kind == TSampleKind::F32) {
                e->Effect->Process(reinterpret_cast<float*>(data), frames, Format.Channels, Format.Rate);
            } else {
                Work.resize(samples);
                ToFloat(data, Format.Kind, samples, Work.data());
                e->Effect->Process(Work.data(), frames, Format.Channels, Format.Rate);
                FromFloat(Work.data(), samples, Format.Kind, data);
            }
        }
#endif
        e->Leave();
    }
    (void)frames;
}

double TChannel::HeardFrames() const {
    const double out = OutSrcFrames.load();
    const uint64_t last = LastOutDeviceFrame.load();
    const uint64_t played = DevicePlayedFrames();
    const uint32_t devRate = DeviceRate();
    double unheard = 0;
    // Output the device has not yet played is converted to source frames. 4800 device frames at
    // 48000 Hz on a 44100 Hz channel subtract 4410.
    if (last > played && devRate) unheard = double(last - played) * double(Format.Rate) / double(devRate);
    return std::max(0.0, out - unheard);
}

}  // namespace basscore
