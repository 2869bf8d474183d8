// The formats, decoders and protocols FFmpeg offers inside libbass. FFmpeg is linked into the
// library from its static archives; its own registry functions would pull in every codec,
// container and network protocol it was built with (and with them well over a hundred shared
// libraries: video codecs, TLS, SRT, SSH, ZeroMQ, Blu-ray, SVG ...), costing tens of megabytes
// of memory in every process that loads us. Defining the registry functions here keeps the
// archives' own registry objects out of the link, so only the parts listed below, and what
// they use, are linked.
//
// Threads: the lists are constant; every function may run on any thread.
#include <cstdint>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/mem.h>
}

namespace {

// Only the leading name matters to us; FFmpeg's protocol records start with it.
struct TUrlProtocolHead {
    const char* name;
};

}  // namespace

// Every record below is defined inside the FFmpeg archives (as FFmpeg's own registry declares
// them); a decoder's record starts with its AVCodec.
extern "C" {
extern const AVInputFormat ff_aac_demuxer, ff_aiff_demuxer, ff_asf_demuxer, ff_au_demuxer, ff_flac_demuxer,
    ff_mov_demuxer, ff_mp3_demuxer, ff_ogg_demuxer, ff_w64_demuxer, ff_wav_demuxer;

extern const AVCodec ff_aac_decoder, ff_alac_decoder, ff_flac_decoder, ff_mp1float_decoder, ff_mp2float_decoder,
    ff_mp3float_decoder, ff_opus_decoder, ff_vorbis_decoder, ff_wmav1_decoder, ff_wmav2_decoder, ff_wmapro_decoder,
    ff_wmalossless_decoder, ff_adpcm_ima_wav_decoder, ff_adpcm_ms_decoder, ff_gsm_ms_decoder, ff_pcm_alaw_decoder,
    ff_pcm_mulaw_decoder, ff_pcm_f32be_decoder, ff_pcm_f32le_decoder, ff_pcm_f64be_decoder, ff_pcm_f64le_decoder,
    ff_pcm_s8_decoder, ff_pcm_s16be_decoder, ff_pcm_s16le_decoder, ff_pcm_s24be_decoder, ff_pcm_s24le_decoder,
    ff_pcm_s32be_decoder, ff_pcm_s32le_decoder, ff_pcm_u8_decoder;

extern const AVCodecParser ff_aac_parser, ff_flac_parser, ff_mpegaudio_parser, ff_opus_parser, ff_vorbis_parser;

extern const AVBitStreamFilter ff_null_bsf;

extern const TUrlProtocolHead ff_file_protocol, ff_http_protocol, ff_tcp_protocol, ff_mmsh_protocol, ff_mmst_protocol;
}

namespace {

const AVInputFormat* const kDemuxers[] = {&ff_mp3_demuxer,  &ff_ogg_demuxer,  &ff_wav_demuxer, &ff_w64_demuxer,
                                          &ff_aiff_demuxer, &ff_flac_demuxer, &ff_asf_demuxer, &ff_aac_demuxer,
                                          &ff_mov_demuxer,  &ff_au_demuxer,   nullptr};

// In FFmpeg's own order of preference: the float MPEG decoders first.
const AVCodec* const kCodecs[] = {&ff_aac_decoder,           &ff_alac_decoder,      &ff_flac_decoder,
                                  &ff_mp1float_decoder,      &ff_mp2float_decoder,  &ff_mp3float_decoder,
                                  &ff_opus_decoder,          &ff_vorbis_decoder,    &ff_wmav1_decoder,
                                  &ff_wmav2_decoder,         &ff_wmapro_decoder,    &ff_wmalossless_decoder,
                                  &ff_adpcm_ima_wav_decoder, &ff_adpcm_ms_decoder,  &ff_gsm_ms_decoder,
                                  &ff_pcm_alaw_decoder,      &ff_pcm_mulaw_decoder, &ff_pcm_f32be_decoder,
                                  &ff_pcm_f32le_decoder,     &ff_pcm_f64be_decoder, &ff_pcm_f64le_decoder,
                                  &ff_pcm_s8_decoder,        &ff_pcm_s16be_decoder, &ff_pcm_s16le_decoder,
                                  &ff_pcm_s24be_decoder,     &ff_pcm_s24le_decoder, &ff_pcm_s32be_decoder,
                                  &ff_pcm_s32le_decoder,     &ff_pcm_u8_decoder,    nullptr};

const AVCodecParser* const kParsers[] = {&ff_aac_parser,  &ff_flac_parser,   &ff_mpegaudio_parser,
                                         &ff_opus_parser, &ff_vorbis_parser, nullptr};

const AVBitStreamFilter* const kFilters[] = {&ff_null_bsf, nullptr};

// http streams (our own reader handles those too) and mms through FFmpeg; no TLS.
const TUrlProtocolHead* const kProtocols[] = {&ff_file_protocol, &ff_http_protocol, &ff_tcp_protocol,
                                              &ff_mmsh_protocol, &ff_mmst_protocol, nullptr};

template <class T>
const T* iterate(const T* const* list, void** opaque) {
    auto i = reinterpret_cast<uintptr_t>(*opaque);
    const T* item = list[i];
    if (item) *opaque = reinterpret_cast<void*>(i + 1);
    return item;
}

const AVCodec* findCodec(AVCodecID id, bool decoder) {
    if (!decoder) return nullptr;
    const AVCodec* experimental = nullptr;
    for (const AVCodec* const* c = kCodecs; *c; ++c) {
        if ((*c)->id != id) continue;
        if (!((*c)->capabilities & AV_CODEC_CAP_EXPERIMENTAL)) return *c;
        if (!experimental) experimental = *c;
    }
    return experimental;
}

}  // namespace

extern "C" {

// ---- libavformat/allformats.c
const AVInputFormat* av_demuxer_iterate(void** opaque) { return iterate(kDemuxers, opaque); }
const AVOutputFormat* av_muxer_iterate(void** /*opaque*/) { return nullptr; }
void avpriv_register_devices(const AVOutputFormat* const /*o*/[], const AVInputFormat* const /*i*/[]) {}

// ---- libavformat/protocols.c
const TUrlProtocolHead** ffurl_get_protocols(const char* whitelist, const char* blacklist) {
    auto** ret = static_cast<const TUrlProtocolHead**>(
        av_calloc(sizeof(kProtocols) / sizeof(kProtocols[0]), sizeof(const TUrlProtocolHead*)));
    if (!ret) return nullptr;
    size_t n = 0;
    for (const TUrlProtocolHead* const* p = kProtocols; *p; ++p) {
        if (whitelist && *whitelist && !av_match_name((*p)->name, whitelist)) continue;
        if (blacklist && *blacklist && av_match_name((*p)->name, blacklist)) continue;
        ret[n++] = *p;
    }
    return ret;
}
const char* avio_enum_protocols(void** /*opaque*/, int /*output*/) { return nullptr; }
const AVClass* avio_protocol_get_class(const char* /*name*/) { return nullptr; }
const AVClass* ff_urlcontext_child_class_iterate(void** /*iter*/) { return nullptr; }

// ---- libavcodec/allcodecs.c
const AVCodec* av_codec_iterate(void** opaque) { return iterate(kCodecs, opaque); }
const AVCodec* avcodec_find_decoder(AVCodecID id) { return findCodec(id, true); }
const AVCodec* avcodec_find_encoder(AVCodecID id) { return findCodec(id, false); }
const AVCodec* avcodec_find_decoder_by_name(const char* name) {
    if (!name) return nullptr;
    for (const AVCodec* const* c = kCodecs; *c; ++c)
        if (std::strcmp((*c)->name, name) == 0) return *c;
    return nullptr;
}
const AVCodec* avcodec_find_encoder_by_name(const char* /*name*/) { return nullptr; }

// ---- libavcodec/parsers.c
const AVCodecParser* av_parser_iterate(void** opaque) { return iterate(kParsers, opaque); }

// ---- libavcodec/bitstream_filters.c
const AVBitStreamFilter* av_bsf_iterate(void** opaque) { return iterate(kFilters, opaque); }
const AVBitStreamFilter* av_bsf_get_by_name(const char* name) {
    if (!name) return nullptr;
    for (const AVBitStreamFilter* const* f = kFilters; *f; ++f)
        if (std::strcmp((*f)->name, name) == 0) return *f;
    return nullptr;
}
const AVClass* ff_bsf_child_class_iterate(void** /*opaque*/) { return nullptr; }

}  // extern "C"
