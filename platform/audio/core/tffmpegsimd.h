// Vectorised DSP loops installed into FFmpeg's decoders (see tffmpegsimd.cpp); declared here
// for the tests that hold them against the plain loops.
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

}  // namespace basscore::simd
