// Handle tables and the list of playing channels. Threads: any API caller, the mixing thread
// (reads Playing), the sync thread. StateLock guards every member of TLibrary; it is a leaf lock.
#include "tlibrary.h"

#include <algorithm>

namespace basscore {

TLibrary& Lib() {
    static TLibrary lib;
    return lib;
}

uint32_t NewHandle() {
    std::lock_guard<std::mutex> lock(Lib().StateLock);
    uint32_t h = ++Lib().NextHandle;
    if (h == 0 || h == 0xFFFFFFFFu) h = Lib().NextHandle = 0x10001;
    return h;
}

bool Initialized() {
    std::lock_guard<std::mutex> lock(Lib().StateLock);
    return Lib().Initialized;
}

TChannelPtr FindChannel(uint32_t handle) {
    {
        std::lock_guard<std::mutex> lock(Lib().StateLock);
        auto it = Lib().Channels.find(handle);
        if (it != Lib().Channels.end()) return it->second;
    }
    SetError(BASS_ERROR_HANDLE);
    return nullptr;
}

TChannelPtr ChannelOfSub(uint32_t subHandle) {
    {
        std::lock_guard<std::mutex> lock(Lib().StateLock);
        auto it = Lib().SubHandles.find(subHandle);
        if (it != Lib().SubHandles.end()) {
            auto ch = Lib().Channels.find(it->second);
            if (ch != Lib().Channels.end()) return ch->second;
        }
    }
    SetError(BASS_ERROR_HANDLE);
    return nullptr;
}

uint32_t RegisterChannel(const TChannelPtr& ch) {
    std::lock_guard<std::mutex> lock(Lib().StateLock);
    if (!Lib().Initialized) return 0;
    uint32_t h = ++Lib().NextHandle;
    ch->Handle = h;
    Lib().Channels[h] = ch;
    return h;
}

void SetPlaying(const TChannelPtr& ch, bool playing) {
    std::lock_guard<std::mutex> lock(Lib().StateLock);
    auto& list = Lib().Playing;
    auto it = std::find(list.begin(), list.end(), ch);
    if (playing && it == list.end() && Lib().Channels.count(ch->Handle)) list.push_back(ch);
    if (!playing && it != list.end()) list.erase(it);
}

bool FreeChannel(uint32_t handle, bool music) {
    TChannelPtr ch;
    {
        std::lock_guard<std::mutex> lock(Lib().StateLock);
        auto it = Lib().Channels.find(handle);
        if (it == Lib().Channels.end() || it->second->Music != music) return Fail(BASS_ERROR_HANDLE, false);
        ch = it->second;
        Lib().Channels.erase(it);
        auto& list = Lib().Playing;
        list.erase(std::remove(list.begin(), list.end(), ch), list.end());
        for (auto s = Lib().SubHandles.begin(); s != Lib().SubHandles.end();)
            s = s->second == handle ? Lib().SubHandles.erase(s) : std::next(s);
    }
    std::vector<std::shared_ptr<TCallbackEntry>> callbacks;
    {
        std::lock_guard<std::mutex> lock(ch->Lock);
        ch->State = BASS_ACTIVE_STOPPED;
        callbacks.assign(ch->Syncs.begin(), ch->Syncs.end());
        callbacks.insert(callbacks.end(), ch->Chain.begin(), ch->Chain.end());
    }
    if (ch->Source) ch->Source->Abort();
    // Wait for a running read or callback of this channel, unless we are inside it.
    if (t_callbackChannel != ch.get()) {
        std::lock_guard<std::mutex> wait(ch->DecodeLock);
    }
    // Syncs run outside the channel's locks (on the sync thread, a download thread or a reader's
    // thread): wait for those running now; none starts later. A callback that frees its own
    // channel does not wait for itself.
    for (auto& c : callbacks) c->RemoveAndWait();
    SetError(BASS_OK);
    return true;
}

}  // namespace basscore
