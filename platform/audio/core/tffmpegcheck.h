// Holds what libbass puts into FFmpeg's static archives against FFmpeg's own code from the same
// archives: our vectorised loops bit for bit against the C functions FFmpeg installs without
// us, the slots our set-up fills, and the stub records that must refuse cleanly. The configure
// step runs these checks in a small probe before it lets libbass link the archives; the tests
// run them again on every build.
//
// The program linking this must also link tffmpegsimd.cpp, tffmpegstubs.cpp,
// tffmpegregistry.cpp and the archives, with -Wl,--wrap= for ff_float_dsp_init_x86,
// ff_vorbisdsp_init_x86 and ff_mpadsp_init_x86: FFmpeg's calls of our x86 set-up then pass a
// switch here, so one process sees both FFmpeg's plain contexts and the ones our set-up makes.
// Threads: one thread at a time.
#pragma once

#include <string>
#include <vector>

namespace basscore::ffmpegcheck {

// One line per difference found; empty when all is as it should be.
using TReport = std::vector<std::string>;

// The block lengths the loops are checked with: whole vectors, a tail, decoder sizes.
inline constexpr int kLengths[] = {4, 16, 37, 256, 1024};

// Our set-up fills exactly our slots of each context and leaves FFmpeg's C functions elsewhere.
TReport CheckSetUp();
// The float vector helpers our set-up installs, on random blocks of `len` elements, also in
// place where decoders call them in place.
TReport CheckFloatDsp(int len, unsigned seed);
TReport CheckVorbisCoupling(int len, unsigned seed);
// The MPEG audio synthesis window over `blocks` random subband blocks, output steps 1 and 2.
TReport CheckMpegWindow(int blocks, unsigned seed);
// Asking for the SoX resampler or a hardware device fails with an error.
TReport CheckStubRecords();

// Everything above, over kLengths.
TReport CheckAll();

}  // namespace basscore::ffmpegcheck
