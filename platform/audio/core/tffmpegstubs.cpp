// Parts of FFmpeg's static archives that libbass replaces (see tffmpegregistry.cpp for why
// FFmpeg is linked statically):
//   - logging: the archive's log object refers to stderr in a way only an executable may link;
//     ours keeps the same interface (level, flags, callback) and prints plain lines;
//   - the x86 assembly set-up of the audio DSP code: the archives' assembly objects are built
//     position-dependent and cannot go into a shared library, so the portable C versions run,
//     except where tffmpegsimd.cpp installs vectorised loops of its own;
//   - hardware video contexts, TLS for https and the SoX resampler, none of which an audio
//     decoder of local files and http streams uses, nor the H.264 decoder. Asking FFmpeg for
//     any of them fails with an error (libbass never does: its resamplers use FFmpeg's own
//     engine, the default).
// Threads: the log settings are atomics; everything else is constant.
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
#include <libavutil/log.h>
}

namespace {

using TLogCallback = void (*)(void*, int, const char*, va_list);

std::atomic<int> g_logLevel{AV_LOG_INFO};
std::atomic<int> g_logFlags{0};
std::atomic<TLogCallback> g_logCallback{av_log_default_callback};

// A record FFmpeg's hardware table points to (HWContextType of FFmpeg 5.1: type, name, pixel
// formats, five sizes, fifteen functions). Type "none" and an empty name match no real request,
// and a table of them offers no device type; the functions are all absent, which FFmpeg checks.
struct THwTypeRecord {
    int Type;
    const char* Name;
    const void* PixelFormats;
    size_t Sizes[5];
    void* Functions[15];
};
static_assert(sizeof(THwTypeRecord) == 184);

// libswresample's resampler function table (struct Resampler of FFmpeg 5.1, eight functions).
// The SoX resampler is not linked: its entry refuses to start, so asking for it makes swr_init
// fail with an error. The other six functions are called only with a started resampler.
struct TResamplerRecord {
    void* (*Init)(void* context, int outRate, int inRate, int filterSize, int phaseShift, int linear, double cutoff,
                  int format, int filterType, double kaiserBeta, double precision, int cheby, int exactRational);
    void (*Free)(void** context);
    void* MultipleResample;
    void* Flush;
    void* SetCompensation;
    void* GetDelay;
    void* InvertInitialBuffer;
    void* GetOutSamples;
};
static_assert(sizeof(TResamplerRecord) == 8 * sizeof(void*));

void* refuseSoxResampler(void* /*context*/, int, int, int, int, int, double, int, int, double, double, int, int) {
    av_log(nullptr, AV_LOG_ERROR, "The SoX resampler is not available\n");
    return nullptr;
}

void freeSoxResampler(void** context) { *context = nullptr; }

}  // namespace

extern "C" {

// ---- libavutil/log.c
void av_log_default_callback(void* /*ptr*/, int level, const char* fmt, va_list vl) {
    if (level > g_logLevel.load()) return;
    std::vfprintf(stderr, fmt, vl);
}
void av_vlog(void* avcl, int level, const char* fmt, va_list vl) {
    const TLogCallback cb = g_logCallback.load();
    if (cb) cb(avcl, level, fmt, vl);
}
void av_log(void* avcl, int level, const char* fmt, ...) {
    va_list vl;
    va_start(vl, fmt);
    av_vlog(avcl, level, fmt, vl);
    va_end(vl);
}
void av_log_once(void* avcl, int initialLevel, int subsequentLevel, int* state, const char* fmt, ...) {
    va_list vl;
    va_start(vl, fmt);
    av_vlog(avcl, *state ? subsequentLevel : initialLevel, fmt, vl);
    va_end(vl);
    *state = 1;
}
int av_log_get_level(void) { return g_logLevel.load(); }
void av_log_set_level(int level) { g_logLevel = level; }
void av_log_set_flags(int flags) { g_logFlags = flags; }
int av_log_get_flags(void) { return g_logFlags.load(); }
void av_log_set_callback(TLogCallback callback) { g_logCallback = callback; }
const char* av_default_item_name(void* ptr) { return (*static_cast<AVClass**>(ptr))->class_name; }
AVClassCategory av_default_get_category(void* ptr) { return (*static_cast<AVClass**>(ptr))->category; }
int av_log_format_line2(void* /*ptr*/, int /*level*/, const char* fmt, va_list vl, char* line, int size,
                        int* /*printPrefix*/) {
    return std::vsnprintf(line, size_t(size > 0 ? size : 0), fmt, vl);
}
void av_log_format_line(void* ptr, int level, const char* fmt, va_list vl, char* line, int size, int* printPrefix) {
    av_log_format_line2(ptr, level, fmt, vl, line, size, printPrefix);
}
void avpriv_report_missing_feature(void* /*avc*/, const char* /*msg*/, ...) {}
void avpriv_request_sample(void* /*avc*/, const char* /*msg*/, ...) {}

// ---- x86 set-up of the DSP code: the C versions stay in place. Each takes FFmpeg's parameters
// (its context records as untyped pointers) and returns what FFmpeg's caller reads.
void ff_celt_pvq_init_x86(void* /*pvq*/) {}
void ff_dct_init_x86(void* /*dct*/) {}
void ff_fft_init_x86(void* /*fft*/) {}
void ff_mdct15_init_x86(void* /*mdct*/) {}
void ff_mpadsp_init_x86_tabs(void) {}
void ff_opus_dsp_init_x86(void* /*dsp*/) {}
void ff_psdsp_init_x86(void* /*dsp*/) {}
void ff_sbrdsp_init_x86(void* /*dsp*/) {}
void swri_audio_convert_init_x86(void* /*convert*/, int /*outFormat*/, int /*inFormat*/, int /*channels*/) {}
int swri_rematrix_init_x86(void* /*swr*/) { return 0; }
void swri_resample_dsp_x86_init(void* /*resample*/) {}
// TLS start-up of the network layer (no https protocol is offered).
void ff_gnutls_init(void) {}
void ff_gnutls_deinit(void) {}

// The transform code's x86 codelets (an empty list: the C codelets serve).
extern const void* const ff_tx_codelet_list_float_x86[] = {nullptr};

#define ORVELLO_NO_HW(name) \
    extern const THwTypeRecord ff_hwcontext_type_##name = {AV_HWDEVICE_TYPE_NONE, "", nullptr, {}, {}};
ORVELLO_NO_HW(cuda)
ORVELLO_NO_HW(d3d11va)
ORVELLO_NO_HW(drm)
ORVELLO_NO_HW(dxva2)
ORVELLO_NO_HW(mediacodec)
ORVELLO_NO_HW(opencl)
ORVELLO_NO_HW(qsv)
ORVELLO_NO_HW(vaapi)
ORVELLO_NO_HW(vdpau)
ORVELLO_NO_HW(videotoolbox)
ORVELLO_NO_HW(vulkan)
#undef ORVELLO_NO_HW

extern const TResamplerRecord swri_soxr_resampler = {
    refuseSoxResampler, freeSoxResampler, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// The demuxer asks the H.264 decoder about reordering only for H.264 video streams.
int avpriv_h264_has_num_reorder_frames(AVCodecContext* /*avctx*/) { return 0; }

}  // extern "C"
