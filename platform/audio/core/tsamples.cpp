// Sample format conversions. Pure functions; any thread.
#include "tcore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace basscore {

// Float wins when both flags are set. With neither flag the format is signed 16-bit.
TSampleKind KindFromFlags(uint32_t flags) {
    if (flags & BASS_SAMPLE_FLOAT) return TSampleKind::F32;
    if (flags & BASS_SAMPLE_8BITS) return TSampleKind::U8;
    return TSampleKind::S16;
}

void ToFloat(const uint8_t* in, TSampleKind kind, size_t samples, float* out) {
    switch (kind) {
    case TSampleKind::U8:
        // Unsigned 8-bit audio is centred on 128: 0 maps to -1.0, 128 to 0 and 255 to about 0.992.
        for (size_t i = 0; i < samples; ++i) out[i] = (float(in[i]) - 128.0f) * (1.0f / 128.0f);
        break;
    case TSampleKind::S16: {
        for (size_t i = 0; i < samples; ++i) {
            int16_t v;
            // memcpy reads each sample in host byte order, so `in` does not need 2-byte alignment.
            std::memcpy(&v, in + 2 * i, 2);
            out[i] = float(v) * (1.0f / 32768.0f);
        }
        break;
    }
    case TSampleKind::F32:
        // Float input is copied as it is, with no clamping.
        std::memcpy(out, in, samples * sizeof(float));
        break;
    }
}

void FromFloat(const float* in, size_t samples, TSampleKind kind, uint8_t* out) {
    switch (kind) {
    case TSampleKind::U8:
        for (size_t i = 0; i < samples; ++i) {
            // NaN and infinities become silence. Finite values are scaled, rounded and clamped:
            // 1.0 gives 256, which clamps to 255, and -1.0 gives 0.
            const float v = std::isfinite(in[i]) ? in[i] : 0.0f;
            out[i] = uint8_t(std::clamp(std::lrint(v * 128.0f) + 128, 0L, 255L));
        }
        break;
    case TSampleKind::S16:
        for (size_t i = 0; i < samples; ++i) {
            const float v = std::isfinite(in[i]) ? in[i] : 0.0f;
            // 1.0 × 32768 is 32768, which clamps to 32767; -1.0 gives -32768.
            const int16_t s = int16_t(std::clamp(std::lrint(v * 32768.0f), -32768L, 32767L));
            std::memcpy(out + 2 * i, &s, 2);
        }
        break;
    case TSampleKind::F32:
        std::memcpy(out, in, samples * sizeof(float));
        break;
    }
}

namespace {

// One sample the way FFmpeg's converter does it: x 32768, rounded to nearest even, clipped.
inline int16_t floatToS16(float v) {
    // Clamping before lrintf keeps a finite value inside the int16 range before the integer
    // conversion.
    return int16_t(std::clamp(std::lrintf(std::clamp(v * 32768.0f, -32768.0f, 32767.0f)), -32768L, 32767L));
}

}  // namespace

void PlanarFloatToS16(const float* const* planes, int chans, size_t frames, int16_t* out) {
    size_t i = 0;
#if defined(__SSE2__)
    if (chans == 2) {
        // Four frames at a time; the float clamp keeps out-of-range values (and NaN) defined.
        const __m128 scale = _mm_set1_ps(32768.0f), lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
        const float* l = planes[0];
        const float* r = planes[1];
        for (; i + 4 <= frames; i += 4) {
            const __m128 lf = _mm_max_ps(_mm_min_ps(_mm_mul_ps(_mm_loadu_ps(l + i), scale), hi), lo);
            const __m128 rf = _mm_max_ps(_mm_min_ps(_mm_mul_ps(_mm_loadu_ps(r + i), scale), hi), lo);
            // _mm_cvtps_epi32 rounds in the current MXCSR mode, which is round-to-nearest-even by
            // default, like lrintf in the scalar path.
            const __m128i li = _mm_cvtps_epi32(lf), ri = _mm_cvtps_epi32(rf);
            // The unpacks interleave the samples as L0 R0 L1 R1 and L2 R2 L3 R3. The saturating
            // pack then turns these eight int32 values into eight int16 in frame order.
            const __m128i mixed = _mm_packs_epi32(_mm_unpacklo_epi32(li, ri), _mm_unpackhi_epi32(li, ri));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), mixed);
        }
    }
#endif
    // Finishes whatever frames the SIMD loop left: fewer than four, or every frame when chans is
    // not 2 or SSE2 is absent.
    for (; i < frames; ++i)
        for (int c = 0; c < chans; ++c) out[i * size_t(chans) + size_t(c)] = floatToS16(planes[c][i]);
}

// Interleaves the planes: channel c of frame i goes to out[i*chans + c].
void PlanarFloatToFloat(const float* const* planes, int chans, size_t frames, float* out) {
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < chans; ++c) out[i * size_t(chans) + size_t(c)] = planes[c][i];
}

}  // namespace basscore
