#pragma once
// A decoder over FFmpeg (libavformat, libavcodec, libswresample) for files and for byte
// readers (net streams). Used under its channel's DecodeLock, one thread at a time.
#include "tcore.h"
#include "ttags.h"

#include <chrono>
#include <functional>

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct AVIOContext;
struct SwrContext;

namespace basscore {

// Bytes for a decoder that does not read a file: Read returns what it has (0 at the end, -1
// on error); Seek returns false where it cannot.
struct TByteReader {
    std::function<int(uint8_t*, int)> Read;
    std::function<bool(uint64_t)> Seek;  // may be empty
    uint64_t Size = 0;                   // 0 = unknown
};

struct TFormatDeleter {
    void operator()(AVFormatContext* f) const;
};
struct TCodecDeleter {
    void operator()(AVCodecContext* c) const;
};
struct TPacketDeleter {
    void operator()(AVPacket* p) const;
};
struct TFrameDeleter {
    void operator()(AVFrame* f) const;
};
struct TIoDeleter {
    void operator()(AVIOContext* io) const;
};
struct TResamplerDeleter {
    void operator()(SwrContext* s) const;
};

class TFfmpegSource final : public TSource {
public:
    // `flags`: creation flags (sample format, mono, prescan). Fails with a BASS error code.
    static std::unique_ptr<TFfmpegSource> OpenFile(const std::string& path, uint32_t flags, int* error);
    static std::unique_ptr<TFfmpegSource> OpenReader(std::unique_ptr<TByteReader> reader, uint32_t flags, int* error);
    // An address FFmpeg's own protocols read (mmsh://, mmst://). Opening gives up at `deadline`
    // (TIMEOUT); afterwards each read may wait at most `readTimeoutMs` for the network.
    static std::unique_ptr<TFfmpegSource> OpenUrl(const std::string& url, uint32_t flags,
                                                  std::chrono::steady_clock::time_point deadline, int readTimeoutMs,
                                                  int* error);
    ~TFfmpegSource() override;

    const TFormat& Format() const { return m_format; }
    uint32_t CType() const { return m_ctype; }
    uint32_t OrigRes() const { return m_origRes; }
    uint32_t Plugin() const { return m_plugin; }
    // Extra tag lists the owner adds (HTTP/ICY headers of net streams).
    void SetExtraTags(uint32_t type, std::string block) { m_extraTags.emplace_back(type, std::move(block)); }

    // Byte-reader sources: asked before the decoder reads on, with the bytes its input buffer
    // still holds; false makes Read return what it has instead of entering the demuxer, which
    // would wait for the network. Held() then tells the short read from the end.
    void SetReadGate(std::function<bool(uint64_t)> gate) { m_gate = std::move(gate); }
    bool Held() const { return m_held; }

    int Read(uint8_t* buf, int bytes) override;
    bool Ended() const override { return m_eof && m_bufPos >= m_buf.size(); }
    bool Seek(uint64_t bytePos, int* error) override;
    uint64_t Length() const override { return m_lengthBytes; }
    const char* Tags(uint32_t type) override;
    uint64_t FilePosition(uint32_t mode, int* error) override;

private:
    TFfmpegSource() = default;
    bool open(const char* url, uint32_t flags, int* error);
    bool decodeMore();
    bool convert(AVFrame* frame);
    void prescan();
    int64_t scanMpegFrames();

    std::unique_ptr<TByteReader> m_reader;
    std::function<bool(uint64_t)> m_gate;
    bool m_held = false;
    std::unique_ptr<AVIOContext, TIoDeleter> m_io;
    std::unique_ptr<AVFormatContext, TFormatDeleter> m_fmt;
    std::unique_ptr<AVCodecContext, TCodecDeleter> m_codec;
    std::unique_ptr<AVPacket, TPacketDeleter> m_packet;
    std::unique_ptr<AVFrame, TFrameDeleter> m_frame;
    std::unique_ptr<SwrContext, TResamplerDeleter> m_swr;
    int m_swrFormat = -1, m_swrRate = 0, m_swrChannels = 0;
    int m_stream = -1;
    TFormat m_format;
    uint32_t m_ctype = BASS_CTYPE_STREAM;
    uint32_t m_origRes = 0;
    uint32_t m_plugin = 0;
    bool m_isFile = false;
    // Network addresses: FFmpeg's blocking calls give up at m_deadline.
    static int interrupted(void* self);
    std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::time_point::max();
    int m_readTimeoutMs = 0;
    bool m_timedOut = false;
    std::string m_path;
    TFileTags m_fileTags;
    uint64_t m_lengthBytes = UINT64_MAX;
    std::vector<uint8_t> m_buf;
    size_t m_bufPos = 0;
    bool m_eof = false;
    uint64_t m_readTo = 0;  // byte position of the next Read; the exact length once the end is reached
    bool m_flushSent = false;
    uint64_t m_skipTo = 0;  // after a seek: drop frames before this one
    bool m_seeking = false;
    std::vector<std::pair<uint32_t, std::string>> m_tagCache;
    std::vector<std::pair<uint32_t, std::string>> m_extraTags;
};

}  // namespace basscore
