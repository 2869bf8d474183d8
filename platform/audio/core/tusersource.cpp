// User stream reads. Mixing thread (or a GetData caller of a decoding user stream), under the
// channel's DecodeLock; the callback runs with no other lock held.
#include "tusersource.h"

namespace basscore {

int TUserSource::Read(uint8_t* buf, int bytes) {
    if (m_ended || bytes <= 0) return 0;
    const uint32_t r = m_proc(m_handle, buf, uint32_t(bytes), m_user);
    if (r == 0xFFFFFFFFu) {
        m_ended = true;
        return 0;
    }
    if (r & BASS_STREAMPROC_END) m_ended = true;
    int n = int(std::min<uint32_t>(r & ~BASS_STREAMPROC_END, uint32_t(bytes)));
    return n - n % m_frameBytes;
}

}  // namespace basscore
