// Vectorised versions of FFmpeg's hottest audio DSP loops. The static archives' x86 assembly is
// position-dependent and cannot go into a shared library, so FFmpeg's x86 set-up functions are
// ours: they install these SSE loops where the decoders spend their time (the float vector
// helpers every transform codec uses, Vorbis channel coupling, the MP3 synthesis window).
// Each loop does the same multiplications and additions in the same order as FFmpeg's portable
// C version for every element, so decoded audio is bit for bit the same, only faster.
// Lengths that are not a multiple of four finish with the plain loop; pointers need no alignment.
#include "tffmpegsimd.h"

#include <cstring>

extern "C" {
#include <libavcodec/version.h>
}

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace basscore::simd {

void VectorFmul(float* dst, const float* src0, const float* src1, int len) {
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= len; i += 4) _mm_storeu_ps(dst + i, _mm_mul_ps(_mm_loadu_ps(src0 + i), _mm_loadu_ps(src1 + i)));
#endif
    for (; i < len; ++i) dst[i] = src0[i] * src1[i];
}

void VectorFmacScalar(float* dst, const float* src, float mul, int len) {
    int i = 0;
#if defined(__SSE2__)
    const __m128 m = _mm_set1_ps(mul);
    for (; i + 4 <= len; i += 4)
        _mm_storeu_ps(dst + i, _mm_add_ps(_mm_loadu_ps(dst + i), _mm_mul_ps(_mm_loadu_ps(src + i), m)));
#endif
    for (; i < len; ++i) dst[i] += src[i] * mul;
}

void VectorFmulScalar(float* dst, const float* src, float mul, int len) {
    int i = 0;
#if defined(__SSE2__)
    const __m128 m = _mm_set1_ps(mul);
    for (; i + 4 <= len; i += 4) _mm_storeu_ps(dst + i, _mm_mul_ps(_mm_loadu_ps(src + i), m));
#endif
    for (; i < len; ++i) dst[i] = src[i] * mul;
}

// Overlap-add of two halves under a symmetric window: the first half of `dst` runs forwards
// while the second runs backwards from its end.
void VectorFmulWindow(float* dst, const float* src0, const float* src1, const float* win, int len) {
    dst += len;
    win += len;
    src0 += len;
    int i = -len;
    int j = len - 1;
#if defined(__SSE2__)
    for (; i + 4 <= 0; i += 4, j -= 4) {
        // Lanes k = 0..3 stand for i + k forwards and j - k backwards.
        const __m128 s0 = _mm_loadu_ps(src0 + i);
        const __m128 wi = _mm_loadu_ps(win + i);
        const __m128 s1 = _mm_shuffle_ps(_mm_loadu_ps(src1 + j - 3), _mm_loadu_ps(src1 + j - 3), 0x1B);
        const __m128 wj = _mm_shuffle_ps(_mm_loadu_ps(win + j - 3), _mm_loadu_ps(win + j - 3), 0x1B);
        const __m128 low = _mm_sub_ps(_mm_mul_ps(s0, wj), _mm_mul_ps(s1, wi));
        const __m128 high = _mm_add_ps(_mm_mul_ps(s0, wi), _mm_mul_ps(s1, wj));
        _mm_storeu_ps(dst + i, low);
        _mm_storeu_ps(dst + j - 3, _mm_shuffle_ps(high, high, 0x1B));
    }
#endif
    for (; i < 0; ++i, --j) {
        const float s0 = src0[i];
        const float s1 = src1[j];
        const float wi = win[i];
        const float wj = win[j];
        dst[i] = s0 * wj - s1 * wi;
        dst[j] = s0 * wi + s1 * wj;
    }
}

void VectorFmulAdd(float* dst, const float* src0, const float* src1, const float* src2, int len) {
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= len; i += 4)
        _mm_storeu_ps(dst + i,
                      _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(src0 + i), _mm_loadu_ps(src1 + i)), _mm_loadu_ps(src2 + i)));
#endif
    for (; i < len; ++i) dst[i] = src0[i] * src1[i] + src2[i];
}

// dst[i] = src0[i] * src1[len - 1 - i].
void VectorFmulReverse(float* dst, const float* src0, const float* src1, int len) {
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= len; i += 4) {
        const __m128 back = _mm_loadu_ps(src1 + len - 4 - i);
        _mm_storeu_ps(dst + i, _mm_mul_ps(_mm_loadu_ps(src0 + i), _mm_shuffle_ps(back, back, 0x1B)));
    }
#endif
    for (; i < len; ++i) dst[i] = src0[i] * src1[len - 1 - i];
}

// v1 becomes the sums and v2 the differences.
void ButterfliesFloat(float* v1, float* v2, int len) {
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= len; i += 4) {
        const __m128 a = _mm_loadu_ps(v1 + i);
        const __m128 b = _mm_loadu_ps(v2 + i);
        _mm_storeu_ps(v1 + i, _mm_add_ps(a, b));
        _mm_storeu_ps(v2 + i, _mm_sub_ps(a, b));
    }
#endif
    for (; i < len; ++i) {
        const float t = v1[i] - v2[i];
        v1[i] += v2[i];
        v2[i] = t;
    }
}

// Vorbis square polar mapping: from magnitude M and angle A back to the two channels.
//   M > 0, A > 0: (M, M - A)    M > 0, A <= 0: (M + A, M)
//   M <= 0, A > 0: (M, M + A)   M <= 0, A <= 0: (M - A, M)
// With S = A negated where M > 0, that is (M, M + S) where A > 0 and (M - S, M) elsewhere.
void VorbisInverseCoupling(float* mag, float* ang, ptrdiff_t blocksize) {
    ptrdiff_t i = 0;
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    const __m128 signBit = _mm_set1_ps(-0.0f);
    for (; i + 4 <= blocksize; i += 4) {
        const __m128 m = _mm_loadu_ps(mag + i);
        const __m128 a = _mm_loadu_ps(ang + i);
        const __m128 magPositive = _mm_cmpgt_ps(m, zero);
        const __m128 angPositive = _mm_cmpgt_ps(a, zero);
        const __m128 s = _mm_xor_ps(a, _mm_and_ps(magPositive, signBit));
        const __m128 sum = _mm_add_ps(m, s);
        const __m128 difference = _mm_sub_ps(m, s);
        _mm_storeu_ps(mag + i, _mm_or_ps(_mm_and_ps(angPositive, m), _mm_andnot_ps(angPositive, difference)));
        _mm_storeu_ps(ang + i, _mm_or_ps(_mm_and_ps(angPositive, sum), _mm_andnot_ps(angPositive, m)));
    }
#endif
    for (; i < blocksize; ++i) {
        const float m = mag[i];
        const float a = ang[i];
        if (m > 0.0f) {
            if (a > 0.0f) {
                ang[i] = m - a;
            } else {
                ang[i] = m;
                mag[i] = m + a;
            }
        } else {
            if (a > 0.0f) {
                ang[i] = m + a;
            } else {
                ang[i] = m;
                mag[i] = m - a;
            }
        }
    }
}

// The MPEG audio synthesis window over the 16 + 16 output samples of one subband block: sums
// of eight taps 64 apart from two regions of the ring buffer `buf`, the second half of the
// outputs mirrored. Each output is accumulated in the order FFmpeg's C version uses; the
// compiler vectorises the sixteen independent sums.
void MpegApplyWindowFloat(float* buf, float* window, int* dither, float* out, ptrdiff_t incr) {
    std::memcpy(buf + 512, buf, 32 * sizeof(float));  // the ring buffer read without wrapping
    float first[16], second[16];
    first[0] = float(*dither);
    for (int j = 1; j < 16; ++j) first[j] = 0.0f;
    for (int j = 0; j < 16; ++j) second[j] = 0.0f;
    for (int k = 0; k < 8; ++k) {
        const float* p = buf + 16 + 64 * k;
        const float* w = window + 64 * k;
        for (int j = 0; j < 16; ++j) first[j] += w[j] * p[j];
        for (int j = 1; j < 16; ++j) second[j] -= w[32 - j] * p[j];
    }
    for (int k = 0; k < 8; ++k) {
        const float* p = buf + 48 + 64 * k;
        const float* w = window + 32 + 64 * k;
        for (int j = 0; j < 16; ++j) first[j] -= w[j] * p[-j];
        for (int j = 1; j < 16; ++j) second[j] -= w[32 - j] * p[-j];
    }
    float middle = 0.0f;
    for (int k = 0; k < 8; ++k) middle -= window[48 + 64 * k] * buf[32 + 64 * k];
    out[0] = first[0];
    for (int j = 1; j < 16; ++j) {
        out[j * incr] = first[j];
        out[(32 - j) * incr] = second[j];
    }
    out[16 * incr] = middle;
    *dither = 0;  // float output carries no dither
}

}  // namespace basscore::simd

extern "C" {

// The double-precision slots and the scalar product (whose sum order we would change) keep
// their C versions.
void ff_float_dsp_init_x86(void* context) {
    auto* dsp = static_cast<basscore::simd::TFloatDspContext*>(context);
    dsp->VectorFmul = basscore::simd::VectorFmul;
    dsp->VectorFmacScalar = basscore::simd::VectorFmacScalar;
    dsp->VectorFmulScalar = basscore::simd::VectorFmulScalar;
    dsp->VectorFmulWindow = basscore::simd::VectorFmulWindow;
    dsp->VectorFmulAdd = basscore::simd::VectorFmulAdd;
    dsp->VectorFmulReverse = basscore::simd::VectorFmulReverse;
    dsp->ButterfliesFloat = basscore::simd::ButterfliesFloat;
}

// The Vorbis DSP context holds just the coupling function.
void ff_vorbisdsp_init_x86(void* context) {
    *static_cast<void (**)(float*, float*, ptrdiff_t)>(context) = basscore::simd::VorbisInverseCoupling;
}

// FFmpeg 5.1's MP3 DSP context starts with the float window function; other versions keep theirs.
void ff_mpadsp_init_x86(void* context) {
#if LIBAVCODEC_VERSION_MAJOR == 59
    *static_cast<void (**)(float*, float*, int*, float*, ptrdiff_t)>(context) = basscore::simd::MpegApplyWindowFloat;
#else
    (void)context;
#endif
}

}  // extern "C"
