// FFmpeg decoder. Threads: one at a time, under the owning channel's DecodeLock; FFmpeg's own
// callbacks (the byte reader) run on that same thread.
#include "tffmpegsource.h"

#include "tlibrary.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace basscore {

// Each deleter hands FFmpeg's free call the address of its own by-value copy, which FFmpeg frees
// and sets to null; the unique_ptr has already released the member itself.
void TFormatDeleter::operator()(AVFormatContext* f) const { avformat_close_input(&f); }
void TCodecDeleter::operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
void TPacketDeleter::operator()(AVPacket* p) const { av_packet_free(&p); }
void TFrameDeleter::operator()(AVFrame* f) const { av_frame_free(&f); }
void TIoDeleter::operator()(AVIOContext* io) const {
    // The buffer is freed through io->buffer, the pointer the context holds now, before the
    // context goes; the null check keeps a null context from being read.
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
}
void TResamplerDeleter::operator()(SwrContext* s) const { swr_free(&s); }

namespace {

// Size of the buffer FFmpeg fills from a TByteReader through the custom I/O context.
constexpr int kIoBufferSize = 32768;

// Read callback for the custom I/O context. It maps the reader's count to FFmpeg's convention: 0
// bytes becomes AVERROR_EOF, a negative count becomes AVERROR(EIO), and a positive count passes
// through unchanged.
int readPacket(void* opaque, uint8_t* buf, int size) {
    auto* reader = static_cast<TByteReader*>(opaque);
    const int n = reader->Read(buf, size);
    if (n == 0) return AVERROR_EOF;
    return n < 0 ? AVERROR(EIO) : n;
}

// Seek callback. AVSEEK_SIZE asks for the total size, answered from reader->Size, or -1 when that
// is 0. Only absolute seeks to non-negative offsets reach the reader; AVSEEK_FORCE is masked off,
// and SEEK_CUR or SEEK_END give -1. On success the new offset is returned.
int64_t seekReader(void* opaque, int64_t offset, int whence) {
    auto* reader = static_cast<TByteReader*>(opaque);
    if (whence & AVSEEK_SIZE) return reader->Size ? int64_t(reader->Size) : -1;
    if ((whence & ~AVSEEK_FORCE) != SEEK_SET || !reader->Seek || offset < 0) return -1;
    return reader->Seek(uint64_t(offset)) ? offset : -1;
}

// Chooses the interleaved FFmpeg format that decoded samples are turned into; a value outside the
// three enumerators falls through to S16.
AVSampleFormat packedFormat(TSampleKind kind) {
    switch (kind) {
    case TSampleKind::U8:
        return AV_SAMPLE_FMT_U8;
    case TSampleKind::S16:
        return AV_SAMPLE_FMT_S16;
    case TSampleKind::F32:
        return AV_SAMPLE_FMT_FLT;
    }
    return AV_SAMPLE_FMT_S16;
}

// A null string never matches.
bool startsWith(const char* s, const char* prefix) { return s && std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// The channel type of what FFmpeg opened.
uint32_t channelType(const char* demuxer, const AVCodecParameters* par) {
    const AVCodecID id = par->codec_id;
    const std::string name = demuxer ? demuxer : "";
    // WAV and W64 types carry the file's format tag. A tag of 0xFFFE or 0 becomes 3 for 32- or
    // 64-bit little-endian float PCM and 1 otherwise; the low 16 bits are then ORed onto 0x50000.
    // For example, float PCM with tag 0xFFFE gives 0x50003.
    if (name == "wav" || name == "w64") {
        uint32_t tag = par->codec_tag;
        if (tag == 0xFFFE || tag == 0) tag = (id == AV_CODEC_ID_PCM_F32LE || id == AV_CODEC_ID_PCM_F64LE) ? 3 : 1;
        return 0x50000u | (tag & 0xFFFF);
    }
    if (name == "aiff") return BASS_CTYPE_STREAM_AIFF;
    // MP3 inside ASF is left for the asf test below, so it reports the WMA MP3 type. Codec tests
    // come before the aac and mp4 name tests, so a recognised codec wins over the container.
    if (id == AV_CODEC_ID_MP3 && name.find("asf") == std::string::npos) return BASS_CTYPE_STREAM_MP3;
    if (id == AV_CODEC_ID_MP2) return BASS_CTYPE_STREAM_MP2;
    if (id == AV_CODEC_ID_MP1) return BASS_CTYPE_STREAM_MP1;
    if (id == AV_CODEC_ID_VORBIS) return BASS_CTYPE_STREAM_OGG;
    if (id == AV_CODEC_ID_FLAC) return BASS_CTYPE_STREAM_FLAC;
    if (name.find("asf") != std::string::npos)
        return id == AV_CODEC_ID_MP3 ? BASS_CTYPE_STREAM_WMA_MP3 : BASS_CTYPE_STREAM_WMA;
    if (name == "aac") return BASS_CTYPE_STREAM_AAC;
    if (name.find("mp4") != std::string::npos || name.find("m4a") != std::string::npos) return BASS_CTYPE_STREAM_MP4;
    return BASS_CTYPE_STREAM;
}

// An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry
// continues after it, so all entries are appended as key=value.
void addMetadata(const AVDictionary* dict, std::vector<std::string>& out) {
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX))) out.push_back(std::string(e->key) + "=" + e->value);
}

}  // namespace

TFfmpegSource::~TFfmpegSource() {
    // The format context refers to the I/O context, which refers to the reader.
    m_fmt.reset();
    // Resetting explicitly makes this order hold whatever order the members are declared in; the
    // rest are destroyed afterwards as usual.
    m_io.reset();
    m_reader.reset();
}

std::unique_ptr<TFfmpegSource> TFfmpegSource::OpenFile(const std::string& path, uint32_t flags, int* error) {
    struct stat st {};
    // Missing paths and directories give FILEOPEN, and an empty file gives FILEFORM, before FFmpeg
    // is asked at all.
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        *error = BASS_ERROR_FILEOPEN;
        return nullptr;
    }
    if (st.st_size == 0) {
        *error = BASS_ERROR_FILEFORM;
        return nullptr;
    }
    std::unique_ptr<TFfmpegSource> src(new TFfmpegSource());
    // m_isFile must be set before open(), which runs the MPEG frame scan and the prescan only for
    // files. m_fileTags.AudioStart is what scanMpegFrames falls back to.
    src->m_isFile = true;
    src->m_path = path;
    src->m_fileTags = ReadFileTags(path);
    if (!src->open(path.c_str(), flags, error)) return nullptr;
    return src;
}

std::unique_ptr<TFfmpegSource> TFfmpegSource::OpenReader(std::unique_ptr<TByteReader> reader, uint32_t flags,
                                                         int* error) {
    std::unique_ptr<TFfmpegSource> src(new TFfmpegSource());
    src->m_reader = std::move(reader);
    // Until avio_alloc_context succeeds, this function frees the buffer itself; after that, m_io
    // owns both the buffer and the context through TIoDeleter.
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (!buffer) {
        *error = BASS_ERROR_MEM;
        return nullptr;
    }
    // Write flag 0 makes the context read-only, and the reader is the opaque pointer that both
    // callbacks receive. The seek callback is given only when the reader can seek.
    AVIOContext* io = avio_alloc_context(buffer, kIoBufferSize, 0, src->m_reader.get(), readPacket, nullptr,
                                         src->m_reader->Seek ? seekReader : nullptr);
    if (!io) {
        av_free(buffer);
        *error = BASS_ERROR_MEM;
        return nullptr;
    }
    // With no Seek on the reader, the context is marked unseekable, so FFmpeg does not try to seek
    // it.
    if (!src->m_reader->Seek) io->seekable = 0;
    src->m_io.reset(io);
    // A null url makes open() pass an empty name and use m_io.
    if (!src->open(nullptr, flags, error)) return nullptr;
    return src;
}

std::unique_ptr<TFfmpegSource> TFfmpegSource::OpenUrl(const std::string& url, uint32_t flags,
                                                      std::chrono::steady_clock::time_point deadline, int readTimeoutMs,
                                                      int* error) {
    std::unique_ptr<TFfmpegSource> src(new TFfmpegSource());
    src->m_deadline = deadline;
    // open() and decodeMore treat a positive m_readTimeoutMs as the mark of a network source.
    // Clamping to at least 1 keeps a zero or negative timeout on that path.
    src->m_readTimeoutMs = std::max(readTimeoutMs, 1);
    if (!src->open(url.c_str(), flags, error)) return nullptr;
    return src;
}

// FFmpeg polls this during blocking I/O, and a return of 1 aborts the call. m_timedOut records
// that the deadline caused the abort, so failures map to BASS_ERROR_TIMEOUT.
int TFfmpegSource::interrupted(void* self) {
    auto* src = static_cast<TFfmpegSource*>(self);
    if (std::chrono::steady_clock::now() < src->m_deadline) return 0;
    src->m_timedOut = true;
    return 1;
}

bool TFfmpegSource::open(const char* url, uint32_t flags, int* error) {
    AVFormatContext* fmt = avformat_alloc_context();
    if (!fmt) {
        *error = BASS_ERROR_MEM;
        return false;
    }
    if (m_io) {
        // AVFMT_FLAG_CUSTOM_IO stops avformat_close_input from closing pb, which m_io owns.
        fmt->pb = m_io.get();
        fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    const bool network = m_readTimeoutMs > 0;
    if (network) fmt->interrupt_callback = AVIOInterruptCB{&TFfmpegSource::interrupted, this};
    const int r = avformat_open_input(&fmt, url ? url : "", nullptr, nullptr);
    if (r < 0) {  // fmt is freed by FFmpeg
        // Network failures map to TIMEOUT when the deadline passed or FFmpeg reported ETIMEDOUT,
        // FILEFORM for invalid data, and FILEOPEN otherwise. Local failures map to FILEOPEN only
        // for missing, forbidden or directory paths.
        if (network) {
            *error = m_timedOut || r == AVERROR(ETIMEDOUT) ? BASS_ERROR_TIMEOUT
                     : r == AVERROR_INVALIDDATA            ? BASS_ERROR_FILEFORM
                                                           : BASS_ERROR_FILEOPEN;
            return false;
        }
        *error = (r == AVERROR(ENOENT) || r == AVERROR(EACCES) || r == AVERROR(EISDIR)) ? BASS_ERROR_FILEOPEN
                                                                                        : BASS_ERROR_FILEFORM;
        return false;
    }
    // From here m_fmt owns the context, so each later failure return leaves its release to the
    // source's destructor.
    m_fmt.reset(fmt);
    const char* demuxer = fmt->iformat->name;
    // Module music opens through BASS_MusicLoad; images and playlists are not audio streams.
    if (startsWith(demuxer, "libopenmpt") || startsWith(demuxer, "image") || startsWith(demuxer, "tty")) {
        *error = BASS_ERROR_FILEFORM;
        return false;
    }
    if (std::strstr(demuxer, "asf")) {
        // The value PluginOpensFormat leaves in m_plugin later decides whether Tags answers
        // BASS_TAG_WMA.
        if (!PluginOpensFormat("asf", &m_plugin)) {
            *error = BASS_ERROR_FILEFORM;
            return false;
        }
    }
    if (avformat_find_stream_info(fmt, nullptr) < 0) {
        *error = m_timedOut ? BASS_ERROR_TIMEOUT : BASS_ERROR_FILEFORM;
        return false;
    }
    m_stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (m_stream < 0) {
        *error = BASS_ERROR_FILEFORM;
        return false;
    }
    AVStream* st = fmt->streams[m_stream];
    // Discarding every other stream makes av_read_frame skip their packets.
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (int(i) != m_stream) fmt->streams[i]->discard = AVDISCARD_ALL;
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        *error = BASS_ERROR_CODEC;
        return false;
    }
    m_codec.reset(avcodec_alloc_context3(codec));
    m_packet.reset(av_packet_alloc());
    m_frame.reset(av_frame_alloc());
    if (!m_codec || !m_packet || !m_frame) {
        *error = BASS_ERROR_MEM;
        return false;
    }
    if (avcodec_parameters_to_context(m_codec.get(), st->codecpar) < 0) {
        *error = BASS_ERROR_CODEC;
        return false;
    }
    m_codec->pkt_timebase = st->time_base;
    // One thread keeps FFmpeg from starting decoder threads.
    m_codec->thread_count = 1;
    if (avcodec_open2(m_codec.get(), codec, nullptr) < 0) {
        *error = BASS_ERROR_CODEC;
        return false;
    }
    const int rate = m_codec->sample_rate;
    const int chans = m_codec->ch_layout.nb_channels;
    // A rate outside 1..768000 or a channel count outside 1..32 gives BASS_ERROR_FORMAT.
    if (rate <= 0 || rate > 768000 || chans <= 0 || chans > 32) {
        *error = BASS_ERROR_FORMAT;
        return false;
    }
    m_format.Rate = rate;
    // With BASS_SAMPLE_MONO the channel count differs from the decoder's, so convert always takes
    // the resampler path, which downmixes.
    m_format.Channels = (flags & BASS_SAMPLE_MONO) ? 1 : chans;
    m_format.Kind = KindFromFlags(flags);
    m_ctype = channelType(demuxer, st->codecpar);
    m_origRes = uint32_t(st->codecpar->bits_per_raw_sample ? st->codecpar->bits_per_raw_sample
                                                           : st->codecpar->bits_per_coded_sample);
    // MP3 and Vorbis report an original resolution of 0.
    if (m_ctype == BASS_CTYPE_STREAM_MP3 || m_ctype == BASS_CTYPE_STREAM_OGG) m_origRes = 0;

    int64_t frames = -1;
    // The stream duration is in the stream's time base, and the container's is in AV_TIME_BASE
    // units. Both are rescaled to frames at the decoder rate: 10000000 container units at 48000 Hz
    // give 480000 frames. -1 leaves the length unknown.
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
        frames = av_rescale_q(st->duration, st->time_base, AVRational{1, rate});
    } else if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0) {
        frames = av_rescale_q(fmt->duration, AVRational{1, AV_TIME_BASE}, AVRational{1, rate});
    }
    if (m_isFile
        && (m_ctype == BASS_CTYPE_STREAM_MP3 || m_ctype == BASS_CTYPE_STREAM_MP2 || m_ctype == BASS_CTYPE_STREAM_MP1)) {
        const int64_t scanned = scanMpegFrames();
        if (scanned >= 0) frames = scanned;
    }
    // For example, 441000 frames at a FrameBytes of 4 give 1764000 bytes.
    if (frames >= 0) m_lengthBytes = uint64_t(frames) * uint64_t(m_format.FrameBytes());
    if ((flags & BASS_STREAM_PRESCAN) && m_isFile) prescan();
    return true;
}

int64_t TFfmpegSource::scanMpegFrames() {
    // MPEG audio headers give the length only as an estimate (or without the encoder's delay
    // and padding); reading the frame headers once gives it exactly, without decoding.
    AVStream* st = m_fmt->streams[m_stream];
    int64_t total = 0;
    int64_t trimmed = 0;
    bool any = false;
    // Reads every packet once, summing durations in the stream time base. The first two 32-bit
    // values of skip-samples side data are the leading and trailing sample counts trimmed; they
    // are already in samples, so they are subtracted after rescaling.
    while (av_read_frame(m_fmt.get(), m_packet.get()) >= 0) {
        if (m_packet->stream_index == m_stream && m_packet->duration > 0) {
            total += m_packet->duration;
            any = true;
            size_t size = 0;
            const uint8_t* skip = av_packet_get_side_data(m_packet.get(), AV_PKT_DATA_SKIP_SAMPLES, &size);
            if (skip && size >= 8) {
                uint32_t start, end;
                std::memcpy(&start, skip, 4);
                std::memcpy(&end, skip + 4, 4);
                trimmed += int64_t(start) + int64_t(end);
            }
        }
        av_packet_unref(m_packet.get());
    }
    // The rewind happens whether or not any duration was found. If the timestamp seek fails, the
    // raw I/O goes back to AudioStart and the demuxer's buffers are flushed.
    const int64_t startTs = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    if (av_seek_frame(m_fmt.get(), m_stream, startTs, AVSEEK_FLAG_BACKWARD) < 0) {
        avio_seek(m_fmt->pb, int64_t(m_fileTags.AudioStart), SEEK_SET);
        avformat_flush(m_fmt.get());
    }
    if (!any) return -1;
    // Example: 100 packets of 1152 at time base 1/44100 and 44100 Hz, with 576 and 1000 trimmed,
    // give 115200 - 1576 = 113624 frames.
    return std::max<int64_t>(0, av_rescale_q(total, st->time_base, AVRational{1, m_format.Rate}) - trimmed);
}

// Decodes the whole file through Read to measure its exact length, then seeks back to 0, ignoring
// any seek error.
void TFfmpegSource::prescan() {
    uint64_t total = 0;
    // The chunk is rounded down to whole frames because Read drops partial frames: with 6-byte
    // frames it is 65532 bytes.
    std::vector<uint8_t> chunk(65536 - 65536 % size_t(m_format.FrameBytes()));
    for (;;) {
        const int n = Read(chunk.data(), int(chunk.size()));
        if (n <= 0) break;
        total += uint64_t(n);
    }
    m_lengthBytes = total;
    int error = 0;
    Seek(0, &error);
}

// Appends one decoded frame to m_buf in the channel's interleaved format. It copies directly,
// converts planar float itself, or falls back to swresample. It returns false only when a
// resampler cannot be built.
bool TFfmpegSource::convert(AVFrame* frame) {
    const int frameBytes = m_format.FrameBytes();
    const int chans = frame->ch_layout.nb_channels;
    if (frame->nb_samples <= 0 || chans <= 0) return true;
    const AVSampleFormat want = packedFormat(m_format.Kind);
    const bool direct = frame->format == want && chans == m_format.Channels && frame->sample_rate == m_format.Rate;
    // Planar float (MP3, Vorbis, AAC, WMA) to the channel's 16-bit or float samples at the same
    // rate is done here, vectorised; FFmpeg's converter would do it one sample at a time.
    const bool planarFloat = frame->format == AV_SAMPLE_FMT_FLTP && chans == m_format.Channels
                             && frame->sample_rate == m_format.Rate && chans <= AV_NUM_DATA_POINTERS
                             && (m_format.Kind == TSampleKind::S16 || m_format.Kind == TSampleKind::F32);
    // `at` marks where this frame's output begins; unread bytes from earlier frames stay before
    // it.
    size_t at = m_buf.size();
    if (direct) {
        const size_t bytes = size_t(frame->nb_samples) * size_t(frameBytes);
        m_buf.resize(at + bytes);
        std::memcpy(m_buf.data() + at, frame->data[0], bytes);
    } else if (planarFloat) {
        const size_t n = size_t(frame->nb_samples);
        m_buf.resize(at + n * size_t(frameBytes));
        const auto** planes = const_cast<const float**>(reinterpret_cast<float**>(frame->extended_data));
        if (m_format.Kind == TSampleKind::S16)
            PlanarFloatToS16(planes, chans, n, reinterpret_cast<int16_t*>(m_buf.data() + at));
        else
            PlanarFloatToFloat(planes, chans, n, reinterpret_cast<float*>(m_buf.data() + at));
    } else {
        // The resampler is rebuilt only when the input format, rate or channel count changes. An
        // input layout with unspecified order is replaced by the default layout for its count, so
        // swresample can map the channels.
        if (!m_swr || m_swrFormat != frame->format || m_swrRate != frame->sample_rate || m_swrChannels != chans) {
            SwrContext* swr = nullptr;
            AVChannelLayout outLayout;
            av_channel_layout_default(&outLayout, m_format.Channels);
            AVChannelLayout inLayout;
            if (av_channel_layout_copy(&inLayout, &frame->ch_layout) < 0 || inLayout.order == AV_CHANNEL_ORDER_UNSPEC) {
                av_channel_layout_uninit(&inLayout);
                av_channel_layout_default(&inLayout, chans);
            }
            const int r = swr_alloc_set_opts2(&swr, &outLayout, want, m_format.Rate, &inLayout,
                                              AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
            av_channel_layout_uninit(&inLayout);
            if (r < 0 || swr_init(swr) < 0) {
                swr_free(&swr);
                return false;
            }
            m_swr.reset(swr);
            m_swrFormat = frame->format;
            m_swrRate = frame->sample_rate;
            m_swrChannels = chans;
        }
        // swr_get_out_samples gives an upper bound that includes samples held inside the
        // resampler. The buffer grows to that bound and is then cut back to what swr_convert
        // produced; a negative result counts as 0.
        const int outMax = swr_get_out_samples(m_swr.get(), frame->nb_samples);
        if (outMax <= 0) return true;
        m_buf.resize(at + size_t(outMax) * size_t(frameBytes));
        uint8_t* out[1] = {m_buf.data() + at};
        const int got =
            swr_convert(m_swr.get(), out, outMax, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        m_buf.resize(at + size_t(std::max(got, 0)) * size_t(frameBytes));
    }
    // `first` is the frame's start in output frames, counted from the stream's start. With
    // m_skipTo 1000, a frame starting at 900 with 1152 samples loses 100 frames and keeps 1052; a
    // frame at 0 with 900 samples is dropped whole and skipping continues. A frame without a
    // timestamp ends skipping as it is.
    if (m_seeking) {
        // Sample-accurate seek: drop what lies before the target.
        const AVStream* st = m_fmt->streams[m_stream];
        int64_t pts = frame->best_effort_timestamp;
        if (pts != AV_NOPTS_VALUE) {
            if (st->start_time != AV_NOPTS_VALUE) pts -= st->start_time;
            const int64_t first = av_rescale_q(pts, st->time_base, AVRational{1, m_format.Rate});
            const size_t got = (m_buf.size() - at) / size_t(frameBytes);
            if (first + int64_t(got) <= int64_t(m_skipTo)) {
                m_buf.resize(at);  // entirely before the target
                return true;
            }
            if (first < int64_t(m_skipTo)) {
                const size_t drop = size_t(int64_t(m_skipTo) - first) * size_t(frameBytes);
                m_buf.erase(m_buf.begin() + ptrdiff_t(at), m_buf.begin() + ptrdiff_t(at + drop));
            }
        }
        m_seeking = false;
    }
    return true;
}

// Pulls frames until m_buf holds unread bytes. On EAGAIN it reads the next packet. At the end of
// input it sends one null packet to drain the decoder; after that, EAGAIN or EOF means the stream
// is finished. The guard caps the loop at 100000 rounds.
bool TFfmpegSource::decodeMore() {
    for (int guard = 0; guard < 100000; ++guard) {
        const int r = avcodec_receive_frame(m_codec.get(), m_frame.get());
        if (r == 0) {
            const bool ok = convert(m_frame.get());
            av_frame_unref(m_frame.get());
            if (!ok) return false;
            // A frame can add nothing, when it is dropped by the seek skip or is empty, so
            // decoding continues.
            if (m_bufPos < m_buf.size()) return true;
            continue;
        }
        if (r == AVERROR_EOF) return false;
        if (r != AVERROR(EAGAIN)) return false;
        if (m_flushSent) return false;
        if (m_readTimeoutMs > 0) {
            // Each packet read gets a fresh deadline, so for network sources the timeout limits
            // each read, not the whole stream.
            m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_readTimeoutMs);
            m_timedOut = false;
        }
        const int rr = av_read_frame(m_fmt.get(), m_packet.get());
        if (rr < 0) {
            avcodec_send_packet(m_codec.get(), nullptr);
            m_flushSent = true;
            continue;
        }
        if (m_packet->stream_index == m_stream) {
            // A damaged packet is skipped; the decoder carries on with the next one.
            avcodec_send_packet(m_codec.get(), m_packet.get());
        }
        av_packet_unref(m_packet.get());
    }
    return false;
}

int TFfmpegSource::Read(uint8_t* buf, int bytes) {
    const int frameBytes = m_format.FrameBytes();
    // Requests are rounded down to whole frames: with 4-byte frames, 1023 becomes 1020.
    bytes -= bytes % frameBytes;
    int done = 0;
    m_held = false;
    while (done < bytes) {
        if (m_bufPos < m_buf.size()) {
            const size_t n = std::min(size_t(bytes - done), m_buf.size() - m_bufPos);
            std::memcpy(buf + done, m_buf.data() + m_bufPos, n);
            m_bufPos += n;
            done += int(n);
            // m_buf is emptied once it is consumed, so it never grows beyond the decoded data
            // still unread.
            if (m_bufPos == m_buf.size()) {
                m_buf.clear();
                m_bufPos = 0;
            }
            continue;
        }
        if (m_eof) break;
        // Before decoding more, the gate is asked with the bytes still buffered in the custom I/O
        // context, or 0 without one. A refusal sets m_held and returns what was copied so far.
        if (m_gate && !m_gate(m_io ? uint64_t(m_io->buf_end - m_io->buf_ptr) : 0)) {
            m_held = true;
            break;
        }
        if (!decodeMore()) m_eof = true;
    }
    m_readTo += uint64_t(done);
    // Containers often state a duration that differs from what decodes (encoder delay, padding,
    // rounding); at the end the decoded length is known exactly.
    if (m_eof && m_bufPos >= m_buf.size()) m_lengthBytes = m_readTo;
    return done;
}

// Byte positions become frames, and a position past a known length is refused; UINT64_MAX marks
// the length as unknown. Example: byte 1000000 at 4-byte frames is frame 250000. At 44100 Hz with
// a 1/90000 time base that becomes ts 510204, plus the stream's start time.
bool TFfmpegSource::Seek(uint64_t bytePos, int* error) {
    const uint64_t frame = bytePos / uint64_t(m_format.FrameBytes());
    if (m_lengthBytes != UINT64_MAX && bytePos > m_lengthBytes) {
        *error = BASS_ERROR_POSITION;
        return false;
    }
    const AVStream* st = m_fmt->streams[m_stream];
    int64_t ts = av_rescale_q(int64_t(frame), AVRational{1, m_format.Rate}, st->time_base);
    if (st->start_time != AV_NOPTS_VALUE) ts += st->start_time;
    // The first seek goes back to a point at or before ts. The fallback accepts any point up to
    // ts.
    if (av_seek_frame(m_fmt.get(), m_stream, ts, AVSEEK_FLAG_BACKWARD) < 0
        && avformat_seek_file(m_fmt.get(), m_stream, INT64_MIN, ts, ts, 0) < 0) {
        *error = m_isFile ? BASS_ERROR_POSITION : BASS_ERROR_NOTFILE;
        return false;
    }
    // After the decoder is flushed and the buffers cleared, convert drops samples before m_skipTo,
    // which makes the seek land exactly on the frame.
    avcodec_flush_buffers(m_codec.get());
    m_buf.clear();
    m_bufPos = 0;
    m_eof = false;
    m_flushSent = false;
    m_skipTo = frame;
    m_seeking = true;
    m_readTo = frame * uint64_t(m_format.FrameBytes());
    return true;
}

// Extra tags come first, then the cache. Otherwise the block is built once for its type and
// cached, so later calls get the cached block.
const char* TFfmpegSource::Tags(uint32_t type) {
    for (auto& [t, block] : m_extraTags)
        if (t == type) return block.c_str();
    for (auto& [t, block] : m_tagCache)
        if (t == type) return block.data();
    std::string block;
    const AVStream* st = m_fmt->streams[m_stream];
    switch (type) {
    case BASS_TAG_ID3:
        if (m_fileTags.Id3v1.empty()) return nullptr;
        block = m_fileTags.Id3v1;
        break;
    case BASS_TAG_ID3V2:
        if (m_fileTags.Id3v2.empty()) return nullptr;
        block = m_fileTags.Id3v2;
        break;
    case BASS_TAG_OGG: {
        // Vorbis comments come from the codec extradata first. Without them, the stream's metadata
        // and then the container's is used.
        if (std::strcmp(m_fmt->iformat->name, "ogg") != 0) return nullptr;
        std::vector<std::string> items;
        if (st->codecpar->codec_id == AV_CODEC_ID_VORBIS)
            items =
                VorbisCommentsFromExtradata(st->codecpar->extradata, size_t(std::max(st->codecpar->extradata_size, 0)));
        if (items.empty()) {
            addMetadata(st->metadata, items);
            addMetadata(m_fmt->metadata, items);
        }
        if (items.empty()) return nullptr;
        block = MakeTagList(items);
        break;
    }
    case BASS_TAG_WMA: {
        if (!m_plugin) return nullptr;
        std::vector<std::string> items;
        // Maps FFmpeg's generic metadata keys to WMA attribute names. Bitrate and FileSize are
        // then added when known.
        static const std::pair<const char*, const char*> names[] = {
            {"title", "Title"},    {"artist", "Author"},        {"album", "WM/AlbumTitle"}, {"date", "WM/Year"},
            {"genre", "WM/Genre"}, {"track", "WM/TrackNumber"}, {"comment", "Description"}, {"copyright", "Copyright"}};
        for (auto& [key, name] : names) {
            const AVDictionaryEntry* e = av_dict_get(m_fmt->metadata, key, nullptr, 0);
            if (e) items.push_back(std::string(name) + "=" + e->value);
        }
        // A stream without a size (a live one) has no overall rate: the codec's is the same.
        const int64_t bitRate = m_fmt->bit_rate > 0 ? m_fmt->bit_rate : st->codecpar->bit_rate;
        if (bitRate > 0) items.push_back("Bitrate=" + std::to_string(bitRate));
        // The size comes from the file for files and from reader->Size for readers; URLs have 0.
        const uint64_t size = m_isFile ? m_fileTags.FileSize : m_reader ? m_reader->Size : 0;
        if (size) items.push_back("FileSize=" + std::to_string(size));
        block = MakeTagList(items);
        break;
    }
    default:
        return nullptr;
    }
    m_tagCache.emplace_back(type, std::move(block));
    return m_tagCache.back().second.data();
}

uint64_t TFfmpegSource::FilePosition(uint32_t mode, int* error) {
    const uint64_t size = m_isFile ? m_fileTags.FileSize : m_reader ? m_reader->Size : 0;
    // CURRENT is the I/O position less AudioStart, clamped at 0. DOWNLOAD and END need a known
    // size; END for files is the audio span, AudioEnd less AudioStart.
    const int64_t at = m_fmt->pb ? avio_tell(m_fmt->pb) : 0;
    switch (mode) {
    case BASS_FILEPOS_CURRENT:
        return uint64_t(std::max<int64_t>(0, at - int64_t(m_fileTags.AudioStart)));
    case BASS_FILEPOS_DOWNLOAD:
    case BASS_FILEPOS_END:
        if (size == 0) break;
        return mode == BASS_FILEPOS_END && m_isFile ? m_fileTags.AudioEnd - m_fileTags.AudioStart : size;
    case BASS_FILEPOS_START:
        return m_fileTags.AudioStart;
    default:
        break;
    }
    *error = BASS_ERROR_NOTAVAIL;
    // Modes without an answer, and DOWNLOAD or END with no known size, set BASS_ERROR_NOTAVAIL.
    return UINT64_MAX;
}

}  // namespace basscore
