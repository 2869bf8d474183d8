// The vectorised loops installed into FFmpeg's decoders must give bit for bit what the plain
// loops give, for lengths with and without a tail, in place where decoders call them in place.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "tffmpegsimd.h"

// Declared here with a bare pointer so the test can hand in a plain array of pointer slots and
// check, slot by slot, which ones the set-up writes.
extern "C" void ff_float_dsp_init_x86(void* context);
extern "C" void ff_vorbisdsp_init_x86(void* context);

namespace {

using namespace basscore::simd;

// Returns n + 8 values: the loops under test get length n, so the 8 extra values must come back
// unchanged, and comparing whole vectors also catches any write past n. A fixed seed makes each
// run repeat, and every seventh value, from index 0, is forced to zero.
std::vector<float> Random(int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-2.0f, 2.0f);
    std::vector<float> v(size_t(n) + 8);
    for (float& x : v) x = dist(gen);
    for (size_t i = 0; i < v.size(); i += 7) v[i] = 0.0f;  // exact zeros take the "not positive" side
    return v;
}

// memcmp compares bit patterns, so 0.0 against -0.0, or differently rounded results, count as
// different even where == would not.
bool Same(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

class TSimdLoops : public ::testing::TestWithParam<int> {};

TEST_P(TSimdLoops, MatchPlainLoopsBitForBit) {
    const int n = GetParam();
    // w is twice as long because the window weights cover 2n outputs.
    const auto a = Random(n, 1), b = Random(n, 2), c = Random(n, 3), w = Random(2 * n, 4);

    // want starts as a copy of a so that the 8 values past n agree when nothing writes there.
    auto got = a, want = a;
    VectorFmul(got.data(), a.data(), b.data(), n);
    for (int i = 0; i < n; ++i) want[size_t(i)] = a[size_t(i)] * b[size_t(i)];
    EXPECT_TRUE(Same(got, want)) << "fmul";
    got = a;
    VectorFmul(got.data(), got.data(), b.data(), n);  // in place
    EXPECT_TRUE(Same(got, want)) << "fmul in place";

    got = a, want = a;
    VectorFmacScalar(got.data(), b.data(), 0.3f, n);
    // The reference multiplies and then adds, rounding twice; bit equality rules out a fused
    // multiply-add, whose single rounding can differ.
    for (int i = 0; i < n; ++i) want[size_t(i)] += b[size_t(i)] * 0.3f;
    EXPECT_TRUE(Same(got, want)) << "fmac scalar";

    got = a, want = a;
    VectorFmulScalar(got.data(), got.data(), -1.7f, n);
    for (int i = 0; i < n; ++i) want[size_t(i)] = a[size_t(i)] * -1.7f;
    EXPECT_TRUE(Same(got, want)) << "fmul scalar";

    got = a, want = a;
    VectorFmulAdd(got.data(), a.data(), b.data(), c.data(), n);
    for (int i = 0; i < n; ++i) want[size_t(i)] = a[size_t(i)] * b[size_t(i)] + c[size_t(i)];
    EXPECT_TRUE(Same(got, want)) << "fmul add";

    got = a, want = a;
    VectorFmulReverse(got.data(), a.data(), b.data(), n);
    // b is read from its end, so for n = 4, want[0] = a[0] * b[3] and want[3] = a[3] * b[0].
    for (int i = 0; i < n; ++i) want[size_t(i)] = a[size_t(i)] * b[size_t(n - 1 - i)];
    EXPECT_TRUE(Same(got, want)) << "fmul reverse";

    auto got1 = a, got2 = b, want1 = a, want2 = b;
    ButterfliesFloat(got1.data(), got2.data(), n);
    for (int i = 0; i < n; ++i) {
        want1[size_t(i)] = a[size_t(i)] + b[size_t(i)];
        want2[size_t(i)] = a[size_t(i)] - b[size_t(i)];
    }
    EXPECT_TRUE(Same(got1, want1) && Same(got2, want2)) << "butterflies";

    // Overlap-add: the previous block's tail (src0) and this block's head (src1) under the window.
    for (bool inPlace : {false, true}) {
        // Filling dst with 9.0 makes any stray write, including one at index 2n or beyond, show up
        // as a difference.
        std::vector<float> dstGot(2 * size_t(n) + 8, 9.0f), dstWant = dstGot;
        // In place, src0 is dst itself, so each dst[k] must be read before it is overwritten; for
        // n = 4 and k = 1 the outputs go to i = 1 and j = 6, with x0 = a[1], x1 = b[2], wi = w[1],
        // wj = w[6].
        if (inPlace) std::copy(a.begin(), a.begin() + n, dstGot.begin());
        const float* s0 = inPlace ? dstGot.data() : a.data();
        VectorFmulWindow(dstGot.data(), s0, b.data(), w.data(), n);
        for (int k = 0; k < n; ++k) {
            const int i = k, j = 2 * n - 1 - k;
            const float x0 = a[size_t(k)], x1 = b[size_t(n - 1 - k)], wi = w[size_t(i)], wj = w[size_t(j)];
            dstWant[size_t(i)] = x0 * wj - x1 * wi;
            dstWant[size_t(j)] = x0 * wi + x1 * wj;
        }
        EXPECT_TRUE(Same(dstGot, dstWant)) << "fmul window, in place " << inPlace;
    }

    got1 = a, got2 = b, want1 = a, want2 = b;
    VorbisInverseCoupling(got1.data(), got2.data(), n);
    for (int i = 0; i < n; ++i) {
        const float m = a[size_t(i)], an = b[size_t(i)];
        float& M = want1[size_t(i)];
        float& A = want2[size_t(i)];
        // Worked case: m = 1, an = -0.5 takes the first branch with an not positive, giving A = 1
        // and M = 0.5; a zero m falls to the else side.
        if (m > 0) {
            if (an > 0) A = m - an; else { A = m; M = m + an; }
        } else {
            if (an > 0) A = m + an; else { A = m; M = m - an; }
        }
    }
    EXPECT_TRUE(Same(got1, want1) && Same(got2, want2)) << "vorbis coupling";
}

// 4, 16, 256 and 1024 are multiples of 4, while 37 is not a multiple of 4 or 8, so any tail loop
// after the vector part also runs.
INSTANTIATE_TEST_SUITE_P(Lengths, TSimdLoops, ::testing::Values(4, 16, 37, 256, 1024));

// The set-up fills the float slots it replaces and leaves the double-precision ones alone.
TEST(TSimdSetup, FillsOnlyItsSlots) {
    // The sentinel is the array's own address, which no installed function can have, so a slot
    // still equal to it was left untouched. Slots 1, 3, 6 and 7 are not checked.
    void* slots[12];
    void* const sentinel = &slots;
    for (void*& s : slots) s = sentinel;
    ff_float_dsp_init_x86(slots);
    EXPECT_EQ(slots[0], reinterpret_cast<void*>(&VectorFmul));
    EXPECT_EQ(slots[2], sentinel);
    EXPECT_EQ(slots[4], sentinel);
    EXPECT_EQ(slots[5], reinterpret_cast<void*>(&VectorFmulWindow));
    EXPECT_EQ(slots[8], reinterpret_cast<void*>(&ButterfliesFloat));
    for (int i = 9; i < 12; ++i) EXPECT_EQ(slots[i], sentinel);
    void* vorbis = sentinel;
    ff_vorbisdsp_init_x86(&vorbis);
    EXPECT_EQ(vorbis, reinterpret_cast<void*>(&VorbisInverseCoupling));
}

}  // namespace
