// See tffmpegcheck.h. FFmpeg's C functions are taken from the contexts its own initialisers fill
// while our x86 set-up is switched off; the functions to check from the same initialisers with
// it switched on, so the check sees exactly what a decoder gets.
#include "tffmpegcheck.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

#include "tffmpegsimd.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/hwcontext.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

// Set only around one FFmpeg init call by floatDsp, vorbisDsp and mpegDsp, then reset to false.
// Any other initialisation of these contexts therefore leaves the wrapped x86 set-up switched off.
bool g_installOurs = false;

}  // namespace

// FFmpeg's internal functions this check calls (their headers are not installed), and the
// linker's names for our set-up (see tffmpegcheck.h).
extern "C" {
// Returns a heap context that floatDsp copies and then frees with av_free; bitExact is passed as
// 0.
void* avpriv_float_dsp_alloc(int bitExact);
void ff_vorbisdsp_init(void* context);
void ff_vorbis_inverse_coupling(float* mag, float* ang, ptrdiff_t blocksize);
void ff_mpadsp_init(void* context);
void ff_mpadsp_apply_window_float(float* buf, float* window, int* dither, float* out, ptrdiff_t incr);

void __real_ff_float_dsp_init_x86(void* context);
void __real_ff_vorbisdsp_init_x86(void* context);
void __real_ff_mpadsp_init_x86(void* context);
void __wrap_ff_float_dsp_init_x86(void* context);
void __wrap_ff_vorbisdsp_init_x86(void* context);
void __wrap_ff_mpadsp_init_x86(void* context);

// Linker symbol wrapping sends FFmpeg's calls to each x86 initialiser here, and the __real_ name
// reaches the initialiser itself. It calls through only while g_installOurs is set; otherwise the
// context keeps what FFmpeg's generic initialiser put there, which the checks take as FFmpeg's C
// functions.
void __wrap_ff_float_dsp_init_x86(void* context) {
    if (g_installOurs) __real_ff_float_dsp_init_x86(context);
}
void __wrap_ff_vorbisdsp_init_x86(void* context) {
    if (g_installOurs) __real_ff_vorbisdsp_init_x86(context);
}
void __wrap_ff_mpadsp_init_x86(void* context) {
    if (g_installOurs) __real_ff_mpadsp_init_x86(context);
}
}

namespace basscore::ffmpegcheck {
namespace {

using simd::TFloatDspContext;
using TBlock = std::vector<float>;
using TBlocks = std::vector<TBlock>;
using TCouplingFn = void (*)(float*, float*, ptrdiff_t);
using TWindowFn = void (*)(float*, float*, int*, float*, ptrdiff_t);

// Elements after each block that no loop may touch.
constexpr size_t kSpare = 8;
// Context slots past the end of the Vorbis and MPEG audio contexts, to see writes beyond them.
constexpr int kVorbisSlots = 1, kMpegSlots = 6, kSlotRoom = 8;

// Only the address matters: it marks context slots that an init call did not write. The byte's
// value is never read.
char g_sentinelTarget;
void* const kSentinel = &g_sentinelTarget;

// snprintf cuts a report line off at 511 characters instead of overflowing `line`. The args go
// through C varargs, so only plain values and C strings are passed.
std::string format(const char* fmt, auto... args) {
    char line[512];
    std::snprintf(line, sizeof line, fmt, args...);
    return line;
}

// Random values with exact zeros of both signs, which take the "not positive" paths.
TBlock randomBlock(size_t n, std::mt19937& gen) {
    std::uniform_real_distribution<float> dist(-2.0f, 2.0f);
    TBlock b(n + kSpare);
    for (float& x : b) x = dist(gen);
    // Every 7th element from index 0 becomes +0 and every 11th from index 3 becomes -0. Where both
    // hit, as at index 14, the -0 wins because it is written second. The kSpare tail is random as
    // well and takes part in the comparison.
    for (size_t i = 0; i < b.size(); i += 7) b[i] = 0.0f;
    for (size_t i = 3; i < b.size(); i += 11) b[i] = -0.0f;
    return b;
}

// The comparison uses bit patterns, so +0 against -0, or two NaNs, count as differences that == on
// floats would hide.
uint32_t bits(float x) {
    uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

// Where two blocks first differ in their bits; empty when they are the same.
std::string firstDifference(const TBlock& got, const TBlock& want) {
    if (got.size() != want.size()) return format("%zu elements instead of %zu", got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        if (bits(got[i]) != bits(want[i]))
            return format("element %zu is %.9g (%08x), FFmpeg's %.9g (%08x)", i, double(got[i]), bits(got[i]),
                          double(want[i]), bits(want[i]));
    return {};
}

// Runs one case with FFmpeg's function and with ours and reports the first differing output.
template <class TFn, class TRun>
void compare(TReport& report, const std::string& what, TFn ffmpeg, TFn ours, TRun run) {
    // Each run lambda copies its captured inputs, so both functions see the same data. Outputs are
    // paired by index, so run must return the same number of blocks for each function.
    const TBlocks want = run(ffmpeg), got = run(ours);
    for (size_t k = 0; k < want.size(); ++k) {
        const std::string diff = firstDifference(got[k], want[k]);
        if (!diff.empty()) {
            // Only the first difference of a case is reported, so each failing case gives one
            // line.
            report.push_back(what + format(", output %zu: ", k) + diff);
            return;
        }
    }
}

// Copies the first sizeof(TFloatDspContext) bytes of FFmpeg's context. If allocation fails the
// result stays all null, which CheckSetUp reports as empty slots.
TFloatDspContext floatDsp(bool ours) {
    g_installOurs = ours;
    void* context = avpriv_float_dsp_alloc(0);
    g_installOurs = false;
    TFloatDspContext dsp{};
    if (context) std::memcpy(&dsp, context, sizeof dsp);
    av_free(context);
    return dsp;
}

// Every slot is filled with the sentinel before the call, so a slot still holding it afterwards
// was not written. The kSlotRoom-pointer array stands in as the context, with room past the real
// context to catch writes beyond it.
void vorbisDsp(bool ours, void* (&slots)[kSlotRoom]) {
    for (void*& s : slots) s = kSentinel;
    g_installOurs = ours;
    ff_vorbisdsp_init(slots);
    g_installOurs = false;
}

// Same scheme as vorbisDsp, for the MPEG audio context.
void mpegDsp(bool ours, void* (&slots)[kSlotRoom]) {
    for (void*& s : slots) s = kSentinel;
    g_installOurs = ours;
    ff_mpadsp_init(slots);
    g_installOurs = false;
}

// memcpy turns a slot's object pointer into a function pointer without casting between the two
// pointer kinds.
template <class TFn>
TFn slotFunction(void* slot) {
    TFn fn;
    std::memcpy(&fn, &slot, sizeof fn);
    return fn;
}

// Formats {1, 3} as "{1, 3}" and an empty list as "{}".
std::string slotList(const std::vector<int>& slots) {
    std::string s;
    for (int i : slots) s += (s.empty() ? "" : ", ") + std::to_string(i);
    return "{" + s + "}";
}

// The slots that differ between FFmpeg's context and ours must be exactly `expected`.
template <size_t N>
void expectChangedSlots(TReport& report, const char* context, void* const* plain, void* const* ours, int count,
                        const int (&expected)[N]) {
    // Changed slots are collected in ascending order, so `expected` must also be ascending for the
    // comparison to pass.
    std::vector<int> changed;
    for (int i = 0; i < count; ++i)
        if (plain[i] != ours[i]) changed.push_back(i);
    const std::vector<int> want(expected, expected + N);
    if (changed != want)
        report.push_back(format("%s: our set-up changes slots %s; it must change %s", context,
                                slotList(changed).c_str(), slotList(want).c_str()));
}

}  // namespace

TReport CheckSetUp() {
    TReport report;
    // Treats the context as an array of pointers. A null slot from FFmpeg would be a function the
    // loop checks call through nothing.
    constexpr int kFloatSlots = sizeof(TFloatDspContext) / sizeof(void*);
    const TFloatDspContext plainFloat = floatDsp(false), oursFloat = floatDsp(true);
    void* plain[kFloatSlots];
    void* ours[kFloatSlots];
    std::memcpy(plain, &plainFloat, sizeof plain);
    std::memcpy(ours, &oursFloat, sizeof ours);
    for (int i = 0; i < kFloatSlots; ++i)
        if (!plain[i]) report.push_back(format("float DSP: FFmpeg leaves slot %d empty", i));
    expectChangedSlots(report, "float DSP", plain, ours, kFloatSlots, simd::kFloatDspSlots);

    void* plainSlots[kSlotRoom];
    void* ourSlots[kSlotRoom];
    vorbisDsp(false, plainSlots);
    vorbisDsp(true, ourSlots);
    // If slot 0 is FFmpeg's exported C function, the wrapper kept the x86 set-up out while
    // g_installOurs was false.
    if (plainSlots[0] != reinterpret_cast<void*>(&ff_vorbis_inverse_coupling))
        report.push_back("Vorbis DSP: slot 0 does not hold FFmpeg's C inverse coupling");
    expectChangedSlots(report, "Vorbis DSP", plainSlots, ourSlots, kSlotRoom, simd::kVorbisDspSlots);
    // Every slot from kVorbisSlots upward must still hold the sentinel; otherwise FFmpeg wrote
    // past the slot count this check assumes.
    for (int i = kVorbisSlots; i < kSlotRoom; ++i)
        if (plainSlots[i] != kSentinel) report.push_back(format("Vorbis DSP: FFmpeg's context is larger (slot %d)", i));

    // The arrays are reused: mpegDsp refills them with the sentinel, so Vorbis leftovers cannot
    // leak into this check.
    mpegDsp(false, plainSlots);
    mpegDsp(true, ourSlots);
    if (plainSlots[0] != reinterpret_cast<void*>(&ff_mpadsp_apply_window_float))
        report.push_back("MPEG audio DSP: slot 0 does not hold FFmpeg's C float window");
    expectChangedSlots(report, "MPEG audio DSP", plainSlots, ourSlots, kSlotRoom, simd::kMpegDspSlots);
    for (int i = kMpegSlots; i < kSlotRoom; ++i)
        if (plainSlots[i] != kSentinel)
            report.push_back(format("MPEG audio DSP: FFmpeg's context is larger (slot %d)", i));
    return report;
}

// Blocks never written as input start as 9.0, including their kSpare tail. An element a function
// does not write stays 9.0 in both runs, so a stray write by only one of them shows up as a
// difference.
TReport CheckFloatDsp(int len, unsigned seed) {
    TReport report;
    const TFloatDspContext ffmpeg = floatDsp(false), ours = floatDsp(true);
    std::mt19937 gen(seed);
    const size_t n = size_t(len);
    const TBlock a = randomBlock(n, gen), b = randomBlock(n, gen), c = randomBlock(n, gen);
    // The window and the output of vector_fmul_window span 2 * len elements, which is why they use
    // the wide blocks.
    const TBlock win = randomBlock(2 * n, gen);
    const float mul = std::uniform_real_distribution<float>(-2.0f, 2.0f)(gen);
    const TBlock fresh(n + kSpare, 9.0f), freshWide(2 * n + kSpare, 9.0f);
    // The member pointer picks the same field from both contexts, so each case compares FFmpeg's
    // slot with ours.
    auto check = [&](const char* what, auto member, auto run) {
        compare(report, format("%s, length %d", what, len), ffmpeg.*member, ours.*member, run);
    };
    using T = TFloatDspContext;

    check("vector_fmul", &T::VectorFmul, [&](auto fn) {
        TBlock dst = fresh;
        fn(dst.data(), a.data(), b.data(), len);
        return TBlocks{dst};
    });
    check("vector_fmul in place", &T::VectorFmul, [&](auto fn) {
        TBlock dst = a;
        fn(dst.data(), dst.data(), b.data(), len);
        return TBlocks{dst};
    });
    check("vector_fmac_scalar", &T::VectorFmacScalar, [&](auto fn) {
        TBlock dst = a;
        fn(dst.data(), b.data(), mul, len);
        return TBlocks{dst};
    });
    check("vector_fmul_scalar", &T::VectorFmulScalar, [&](auto fn) {
        TBlock dst = fresh;
        fn(dst.data(), a.data(), mul, len);
        return TBlocks{dst};
    });
    check("vector_fmul_scalar in place", &T::VectorFmulScalar, [&](auto fn) {
        TBlock dst = a;
        fn(dst.data(), dst.data(), mul, len);
        return TBlocks{dst};
    });
    // Overlap-add: the previous block's tail (src0) and this block's head (src1) under the window.
    check("vector_fmul_window", &T::VectorFmulWindow, [&](auto fn) {
        TBlock dst = freshWide;
        fn(dst.data(), a.data(), b.data(), win.data(), len);
        return TBlocks{dst};
    });
    check("vector_fmul_window in place", &T::VectorFmulWindow, [&](auto fn) {
        // The first len elements of dst hold a, and dst is also passed as src0, which tests output
        // overlapping the tail input.
        TBlock dst = freshWide;
        std::copy(a.begin(), a.begin() + len, dst.begin());
        fn(dst.data(), dst.data(), b.data(), win.data(), len);
        return TBlocks{dst};
    });
    check("vector_fmul_add", &T::VectorFmulAdd, [&](auto fn) {
        TBlock dst = fresh;
        fn(dst.data(), a.data(), b.data(), c.data(), len);
        return TBlocks{dst};
    });
    check("vector_fmul_add in place on the first factor", &T::VectorFmulAdd, [&](auto fn) {
        TBlock dst = a;
        fn(dst.data(), dst.data(), b.data(), c.data(), len);
        return TBlocks{dst};
    });
    check("vector_fmul_add in place on the addend", &T::VectorFmulAdd, [&](auto fn) {
        TBlock dst = c;
        fn(dst.data(), a.data(), b.data(), dst.data(), len);
        return TBlocks{dst};
    });
    check("vector_fmul_reverse", &T::VectorFmulReverse, [&](auto fn) {
        TBlock dst = fresh;
        fn(dst.data(), a.data(), b.data(), len);
        return TBlocks{dst};
    });
    check("vector_fmul_reverse in place", &T::VectorFmulReverse, [&](auto fn) {
        TBlock dst = a;
        fn(dst.data(), dst.data(), b.data(), len);
        return TBlocks{dst};
    });
    // Both vectors are rewritten, so both are returned and compared.
    check("butterflies_float", &T::ButterfliesFloat, [&](auto fn) {
        TBlock v1 = a, v2 = b;
        fn(v1.data(), v2.data(), len);
        return TBlocks{v1, v2};
    });
    return report;
}

TReport CheckVorbisCoupling(int len, unsigned seed) {
    TReport report;
    void* slots[kSlotRoom];
    vorbisDsp(false, slots);
    // The function is taken out before the second init reuses the slots.
    const auto ffmpeg = slotFunction<TCouplingFn>(slots[0]);
    vorbisDsp(true, slots);
    const auto ours = slotFunction<TCouplingFn>(slots[0]);
    std::mt19937 gen(seed);
    const TBlock mag = randomBlock(size_t(len), gen), ang = randomBlock(size_t(len), gen);
    compare<TCouplingFn>(report, format("Vorbis inverse coupling, length %d", len), ffmpeg, ours, [&](TCouplingFn fn) {
        TBlock m = mag, a = ang;
        fn(m.data(), a.data(), len);
        return TBlocks{m, a};
    });
    return report;
}

TReport CheckMpegWindow(int blocks, unsigned seed) {
    TReport report;
    void* slots[kSlotRoom];
    mpegDsp(false, slots);
    const auto ffmpeg = slotFunction<TWindowFn>(slots[0]);
    mpegDsp(true, slots);
    const auto ours = slotFunction<TWindowFn>(slots[0]);
    std::mt19937 gen(seed);
    // Each step gets its own run of blocks. The inner loop stops after the first block that adds a
    // report, so each step reports at most once.
    for (ptrdiff_t incr : {1, 2}) {
        const size_t before = report.size();
        for (int block = 0; block < blocks && report.size() == before; ++block) {
            // A ring of 512 samples with room for the 32 the window copies past its end, and
            // the decoder's 512 + 256 window coefficients.
            const TBlock ring = randomBlock(512 + 32, gen), window = randomBlock(512 + 256, gen);
            // Blocks 0, 4, 8 and so on start with a dither state in -32..31 (gen() % 64 gives
            // 0..63, minus 32); the rest start at 0. The final state is compared as the fourth
            // output.
            const int dither = block % 4 == 0 ? int(gen() % 64) - 32 : 0;
            compare<TWindowFn>(report, format("MPEG audio window, step %td, block %d", incr, block), ffmpeg, ours,
                               [&](TWindowFn fn) {
                                   // out holds 32 * incr elements plus the spare tail; for incr 2
                                   // that is 64 + 8 = 72, all starting at 9.0.
                                   TBlock buf = ring, win = window, out(32 * size_t(incr) + kSpare, 9.0f);
                                   int state = dither;
                                   fn(buf.data(), win.data(), &state, out.data(), incr);
                                   return TBlocks{out, buf, win, TBlock{float(state)}};
                               });
        }
    }
    return report;
}

// Checks that these features are refused. Logging is muted so the expected failures print nothing,
// and the caller's level is restored at the end.
TReport CheckStubRecords() {
    TReport report;
    const int level = av_log_get_level();
    av_log_set_level(AV_LOG_QUIET);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    for (int outRate : {48000, 44100}) {
        SwrContext* swr = nullptr;
        if (swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLT, outRate, &stereo, AV_SAMPLE_FMT_FLT, 44100, 0,
                                nullptr)
                < 0
            || av_opt_set_int(swr, "resampler", SWR_ENGINE_SOXR, 0) < 0) {
            report.push_back("the SoX resampler cannot be asked for");
        } else {
            const int ret = swr_init(swr);
            // The SoX engine must refuse a 44100 to 48000 Hz conversion, yet still initialise when
            // input and output rates are equal.
            if (outRate != 44100 && ret >= 0) report.push_back("the SoX resampler accepts 44100 to 48000 Hz");
            if (outRate == 44100 && ret < 0)
                report.push_back("the SoX resampler refuses work that needs no resampling");
        }
        swr_free(&swr);
    }
    // Iterating from AV_HWDEVICE_TYPE_NONE yields the first available type; getting NONE back
    // means no type is offered.
    if (av_hwdevice_iterate_types(AV_HWDEVICE_TYPE_NONE) != AV_HWDEVICE_TYPE_NONE)
        report.push_back("a hardware device type is offered");
    for (AVHWDeviceType type : {AV_HWDEVICE_TYPE_VAAPI, AV_HWDEVICE_TYPE_NONE}) {
        AVBufferRef* device = nullptr;
        // Neither VAAPI nor NONE may open. av_buffer_unref runs in both cases and is given a null
        // reference when creation failed.
        if (av_hwdevice_ctx_create(&device, type, nullptr, nullptr, 0) >= 0)
            report.push_back(format("a hardware device of type %d opens", int(type)));
        av_buffer_unref(&device);
    }
    av_log_set_level(level);
    return report;
}

TReport CheckAll() {
    TReport report = CheckSetUp();
    if (!report.empty()) return report;  // the loops would be called through the wrong slots
    auto add = [&report](const TReport& more) { report.insert(report.end(), more.begin(), more.end()); };
    // The seed goes 1, 2, ... per length, so each length gets its own inputs. The MPEG check then
    // uses the seed that follows the last length.
    unsigned seed = 1;
    for (int len : kLengths) {
        add(CheckFloatDsp(len, seed));
        add(CheckVorbisCoupling(len, seed));
        ++seed;
    }
    add(CheckMpegWindow(500, seed));
    add(CheckStubRecords());
    return report;
}

}  // namespace basscore::ffmpegcheck
