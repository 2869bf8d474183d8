// Vectorised DSP loops installed into FFmpeg's decoders (see tffmpegsimd.cpp); declared here
// for the checks that hold them against FFmpeg's own C functions.
#pragma once

#include <cstddef>

namespace basscore::simd {

void VectorFmul(float* dst, const float* src0, const float* src1, int len);
void VectorFmacScalar(float* dst, const float* src, float mul, int len);
void VectorFmulScalar(float* dst, const float* src, float mul, int len);
void VectorFmulWindow(float* dst, const float* src0, const float* src1, const float* win, int len);
void VectorFmulAdd(float* dst, const float* src0, const float* src1, const float* src2, int len);
void VectorFmulReverse(float* dst, const float* src0, const float* src1, int len);
void ButterfliesFloat(float* v1, float* v2, int len);
void VorbisInverseCoupling(float* mag, float* ang, ptrdiff_t blocksize);
void MpegApplyWindowFloat(float* buf, float* window, int* dither, float* out, ptrdiff_t incr);

// FFmpeg 5.1's float DSP context (libavutil's AVFloatDSPContext, not a public header): eleven
// functions in this order.
struct TFloatDspContext {
    void (*VectorFmul)(float*, const float*, const float*, int);
    void (*VectorFmacScalar)(float*, const float*, float, int);
    void (*VectorDmacScalar)(double*, const double*, double, int);
    void (*VectorFmulScalar)(float*, const float*, float, int);
    void (*VectorDmulScalar)(double*, const double*, double, int);
    void (*VectorFmulWindow)(float*, const float*, const float*, const float*, int);
    void (*VectorFmulAdd)(float*, const float*, const float*, const float*, int);
    void (*VectorFmulReverse)(float*, const float*, const float*, int);
    void (*ButterfliesFloat)(float*, float*, int);
    float (*ScalarproductFloat)(const float*, const float*, int);
    void (*VectorDmul)(double*, const double*, const double*, int);
};

// The slots of each context our set-up fills; every other slot keeps FFmpeg's C function.
// The Vorbis context has the coupling alone; the MPEG audio context starts with the float window.
inline constexpr int kFloatDspSlots[] = {0, 1, 3, 5, 6, 7, 8};
inline constexpr int kVorbisDspSlots[] = {0};
inline constexpr int kMpegDspSlots[] = {0};

}  // namespace basscore::simd
