#pragma once
// Module music (MOD, XM, S3M, IT, MTM, UMX, MO3) rendered by libopenmpt. Used under its
// channel's DecodeLock, one thread at a time.
#include "tcore.h"

struct openmpt_module;

namespace basscore {

struct TModuleDeleter {
    void operator()(openmpt_module* m) const;
};

class TMusicSource final : public TSource {
public:
    // Loads the whole file (or `length` bytes from `offset`); FILEOPEN / FILEFORM on failure.
    static std::unique_ptr<TMusicSource> Open(const std::string& path, uint64_t offset, uint32_t length, uint32_t flags,
                                              uint32_t rate, int* error);
    const TFormat& Format() const { return m_format; }
    uint32_t CType() const { return m_ctype; }

    int Read(uint8_t* buf, int bytes) override;
    bool Ended() const override { return m_ended; }
    bool Seek(uint64_t bytePos, int* error) override;
    bool SeekOrder(uint32_t order, uint32_t row, uint64_t* bytePos, int* error) override;
    uint64_t Length() const override { return m_lengthBytes; }

private:
    std::unique_ptr<openmpt_module, TModuleDeleter> m_module;
    TFormat m_format;
    uint32_t m_ctype = BASS_CTYPE_MUSIC_MOD;
    uint64_t m_lengthBytes = UINT64_MAX;
    bool m_ended = false;
    uint64_t m_frame = 0;  // frames rendered since the last seek
    std::vector<int16_t> m_s16;
};

}  // namespace basscore
