// The sync thread: runs the callbacks of ordinary syncs (END of playing channels, STALL) in the
// order they were posted, and ends volume slides on time (firing their SLIDE syncs).
// Threads: posters are the mixing thread and API callers; the callbacks run here with no lock
// held. g_lock guards the queue, the slide watch list and the running flag.
#include "tlibrary.h"

#include <algorithm>
#include <deque>

namespace basscore {

namespace {

std::mutex g_lock;
std::condition_variable g_wake;
std::deque<TSyncCall> g_queue;
std::vector<std::weak_ptr<TChannel>> g_slides;
std::thread g_thread;
bool g_running = false;

// Ends the slides that are due; returns the time of the next pending one.
std::chrono::steady_clock::time_point endSlides(std::vector<TSyncCall>& calls) {
    using clock = std::chrono::steady_clock;
    auto next = clock::now() + std::chrono::seconds(1);
    std::vector<std::weak_ptr<TChannel>> watch;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        watch.swap(g_slides);
    }
    std::vector<std::weak_ptr<TChannel>> keep;
    for (auto& w : watch) {
        TChannelPtr ch = w.lock();
        if (!ch) continue;
        std::lock_guard<std::mutex> lock(ch->Lock);
        if (!ch->Slide.Active) continue;
        const auto now = clock::now();
        if (now >= ch->Slide.End) {
            ch->Slide.Active = false;
            if (ch->Slide.Attrib == BASS_ATTRIB_VOL) ch->Volume = ch->Slide.To;
            if (ch->Slide.Attrib == BASS_ATTRIB_PAN) ch->Pan = ch->Slide.To;
            ch->CollectSyncs(BASS_SYNC_SLIDE, ch->Slide.Attrib, calls);
        } else {
            next = std::min(next, ch->Slide.End);
            keep.push_back(w);
        }
    }
    std::lock_guard<std::mutex> lock(g_lock);
    for (auto& w : keep) g_slides.push_back(w);
    return next;
}

void run() {
    std::unique_lock<std::mutex> lock(g_lock);
    while (g_running) {
        lock.unlock();
        std::vector<TSyncCall> calls;
        auto next = endSlides(calls);
        RunSyncCalls(calls);
        lock.lock();
        if (!g_queue.empty()) {
            std::vector<TSyncCall> posted(g_queue.begin(), g_queue.end());
            g_queue.clear();
            lock.unlock();
            RunSyncCalls(posted);
            lock.lock();
            continue;
        }
        if (!g_running) break;
        g_wake.wait_until(lock, next);
    }
}

}  // namespace

void RunSyncCalls(std::vector<TSyncCall>& calls) {
    for (auto& c : calls) {
        if (!c.Entry->Enter()) continue;
        c.Entry->Proc(c.Entry->Handle, c.Channel, c.Data, c.Entry->User);
        c.Entry->Leave();
    }
    calls.clear();
}

void PostSyncCalls(std::vector<TSyncCall>&& calls) {
    if (calls.empty()) return;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        for (auto& c : calls) g_queue.push_back(std::move(c));
    }
    g_wake.notify_all();
}

void WatchSlide(const TChannelPtr& ch) {
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_slides.push_back(ch);
    }
    g_wake.notify_all();
}

void StartSyncThread() {
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_running) return;
    g_running = true;
    g_thread = std::thread(run);
}

void StopSyncThread() {
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (!g_running) return;
        g_running = false;
        g_queue.clear();
        g_slides.clear();
    }
    g_wake.notify_all();
    if (g_thread.get_id() == std::this_thread::get_id()) {
        g_thread.detach();  // BASS_Free from inside a sync callback
    } else if (g_thread.joinable()) {
        g_thread.join();
    }
}

}  // namespace basscore
