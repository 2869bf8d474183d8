#pragma once
// A user stream: samples come from the application's callback, pulled by the mixing thread
// with the channel's DecodeLock held and no other lock (the callback may block for seconds).
#include "tcore.h"

namespace basscore {

class TUserSource final : public TSource {
public:
    TUserSource(uint32_t handle, bass_stream_cb* proc, void* user, int frameBytes)
        : m_handle(handle), m_proc(proc), m_user(user), m_frameBytes(frameBytes) {}
    void SetHandle(uint32_t handle) { m_handle = handle; }
    int Read(uint8_t* buf, int bytes) override;
    bool Ended() const override { return m_ended; }
    bool Seek(uint64_t, int* error) override {
        *error = BASS_ERROR_NOTFILE;
        return false;
    }
    uint64_t Length() const override { return UINT64_MAX; }
    void Restart() { m_ended = false; }

private:
    uint32_t m_handle;
    bass_stream_cb* m_proc;
    void* m_user;
    int m_frameBytes;
    bool m_ended = false;
};

}  // namespace basscore
