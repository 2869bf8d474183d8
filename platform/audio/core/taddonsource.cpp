/*
 * Wraps an add-on's 16-bit sample reader as a channel source. Read fetches 16-bit frames and, for
 * 8-bit or float channels, converts them through a float buffer into the caller's buffer. Seek and
 * Length convert between the channel's bytes and the add-on's 16-bit bytes. An empty read sets the
 * end flag, and a successful seek clears it.
 */
#include "taddonsource.h"

namespace basscore {

TAddonSource::TAddonSource(const orvello_bass_source& ops, void* user, TSampleKind kind) : m_ops(ops), m_user(user) {
    m_format.Rate = int(ops.freq);
    m_format.Channels = int(ops.chans);
    m_format.Kind = kind;
}

TAddonSource::~TAddonSource() {
    if (m_ops.close) m_ops.close(m_user);
}

int TAddonSource::Read(uint8_t* buf, int bytes) {
    if (m_ended || bytes <= 0) return 0;
    // Frames are counted in the channel's format, so an F32 stereo request of 800 bytes gives 100
    // frames and asks the add-on for 400 bytes.
    const int frames = bytes / m_format.FrameBytes();
    if (frames == 0) return 0;
    const int s16Bytes = frames * m_format.Channels * 2;
    uint8_t* target = buf;
    if (m_format.Kind != TSampleKind::S16) {
        m_s16.resize(size_t(s16Bytes));
        target = m_s16.data();
    }
    int n = m_ops.read(m_user, target, s16Bytes);
    if (n < 0) return -1;
    if (n == 0) {
        m_ended = true;
        return 0;
    }
    // Drops a trailing partial frame so only whole frames are passed on.
    n -= n % (m_format.Channels * 2);
    if (m_format.Kind == TSampleKind::S16) return n;
    const size_t samples = size_t(n) / 2;
    m_float.resize(samples);
    ToFloat(m_s16.data(), TSampleKind::S16, samples, m_float.data());
    FromFloat(m_float.data(), samples, m_format.Kind, buf);
    // 400 bytes of 16-bit data are 200 samples, which come out as 800 bytes for F32 or 200 for U8.
    return int(samples) * m_format.SampleBytes();
}

bool TAddonSource::Seek(uint64_t bytePos, int* error) {
    if (!m_ops.seek) {
        *error = BASS_ERROR_NOTAVAIL;
        return false;
    }
    const int result = m_ops.seek(m_user, toSourceBytes(bytePos));
    if (result != BASS_OK) {
        *error = result;
        return false;
    }
    m_ended = false;
    return true;
}

uint64_t TAddonSource::Length() const {
    if (m_ops.length == UINT64_MAX) return UINT64_MAX;
    // Dividing by 2 gives the add-on's sample count, which is then scaled to the channel's sample
    // size.
    return m_ops.length / 2 * uint64_t(m_format.SampleBytes());
}

}  // namespace basscore
