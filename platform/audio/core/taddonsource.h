#pragma once
// A stream whose 16-bit samples an add-on supplies through orvello_bass_source (CD tracks),
// converted to the sample format the channel's flags ask for. Used under its channel's
// DecodeLock, one thread at a time; the add-on's close runs when the source goes.
#include <vector>

#include "tcore.h"
#include "tpluginabi.h"

namespace basscore {

class TAddonSource final : public TSource {
public:
    TAddonSource(const orvello_bass_source& ops, void* user, TSampleKind kind);
    ~TAddonSource() override;
    TAddonSource(const TAddonSource&) = delete;
    TAddonSource& operator=(const TAddonSource&) = delete;

    const TFormat& Format() const { return m_format; }
    int Read(uint8_t* buf, int bytes) override;
    bool Ended() const override { return m_ended; }
    bool Seek(uint64_t bytePos, int* error) override;
    uint64_t Length() const override;

private:
    // Bytes of the add-on's 16-bit samples for `bytes` of the channel's own.
    uint64_t toSourceBytes(uint64_t bytes) const { return bytes / uint64_t(m_format.SampleBytes()) * 2; }

    orvello_bass_source m_ops;
    void* m_user;
    TFormat m_format;
    bool m_ended = false;
    std::vector<uint8_t> m_s16;
    std::vector<float> m_float;
};

}  // namespace basscore
