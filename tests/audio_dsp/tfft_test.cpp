/*
 * Checks FFTMagnitudes, which turns the most recent n interleaved float frames into n / 2
 * magnitude bins, either averaged over channels or one set per channel interleaved L, R. Sines
 * makes test tones at kRate, and PeakBin finds the loudest bin, with a stride and offset for
 * interleaved output. The cases cover where the peak lands and how high it is on and between bins,
 * channel averaging and separation, which frames are taken and how short input is padded, refused
 * sizes and channel counts, and concurrent calls of one size.
 */
#include "tfft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

using bassdsp::FFTMagnitudes;

namespace {

constexpr double kRate = 44100.0;

// Interleaved float frames: channel c carries a sine of frequencies[c] at amplitudes[c].
std::vector<float> Sines(int frames, const std::vector<double>& frequencies, const std::vector<double>& amplitudes) {
    // The channel count comes from frequencies, so amplitudes must have at least as many entries.
    const int channels = static_cast<int>(frequencies.size());
    std::vector<float> out(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[static_cast<size_t>(i) * channels + c] =
                static_cast<float>(amplitudes[c] * std::sin(2 * M_PI * frequencies[c] * i / kRate));
    return out;
}

// Returns the bin index k, not the array index, so stride 2 with offset 1 reads the right channel
// of L, R output. Ties keep the earlier bin because the comparison is strict.
int PeakBin(const std::vector<float>& bins, int stride = 1, int offset = 0) {
    int best = 0;
    for (size_t k = 0; k * stride + offset < bins.size(); ++k)
        if (bins[k * stride + offset] > bins[best * stride + offset]) best = static_cast<int>(k);
    return best;
}

}  // namespace

TEST(FFTMagnitudes, SineOnAndBetweenBinsPeaksNearOne) {
    struct Case {
        const char* name;
        double frequency;
        int n;
        int bin;
        double low, high;
    };
    // A bin at 512 points is 44100 / 512, about 86.13 Hz wide, so 1000 Hz is about 11.61 bins: the
    // peak still rounds to bin 12 but is lower, hence the 0.85 floor. Every other case sits
    // exactly on its bin and must reach 1 within 2 %.
    const Case cases[] = {
        {"centred on bin 12 of 512", 12 * kRate / 512, 512, 12, 0.98, 1.02},
        {"1000 Hz lies between bins", 1000.0, 512, 12, 0.85, 1.0},
        {"centred on bin 100 of 2048", 100 * kRate / 2048, 2048, 100, 0.98, 1.02},
        {"centred on bin 3000 of 32768", 3000 * kRate / 32768, 32768, 3000, 0.98, 1.02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Twice n frames go in, so only the last n are used.
        const auto frames = Sines(c.n * 2, {c.frequency}, {1.0});
        // Pre-filled with -1 so that a bin left unwritten fails the checks.
        std::vector<float> bins(c.n / 2, -1.0f);
        FFTMagnitudes(frames.data(), c.n * 2, 1, c.n, false, bins.data());
        EXPECT_EQ(PeakBin(bins), c.bin);
        EXPECT_GE(bins[c.bin], c.low);
        EXPECT_LE(bins[c.bin], c.high);
        // The Hann window keeps leakage away from distant bins.
        EXPECT_LT(bins[c.bin + 10], 0.01);
    }
}

TEST(FFTMagnitudes, AveragedAndIndividualChannels) {
    const int n = 512;
    const double f12 = 12 * kRate / n, f40 = 40 * kRate / n;

    // The same full-scale sine in both channels: the average is still full scale.
    auto same = Sines(n, {f12, f12}, {1.0, 1.0});
    // Passing n frames with 2 channels means n stereo frames, one full window.
    std::vector<float> averaged(n / 2);
    FFTMagnitudes(same.data(), n, 2, n, false, averaged.data());
    EXPECT_NEAR(averaged[12], 1.0, 0.02);

    // Different tones: one FFT per channel, interleaved L, R.
    auto split = Sines(n, {f12, f40}, {1.0, 0.5});
    std::vector<float> individual(n, -1.0f);
    FFTMagnitudes(split.data(), n, 2, n, true, individual.data());
    EXPECT_EQ(PeakBin(individual, 2, 0), 12);
    EXPECT_EQ(PeakBin(individual, 2, 1), 40);
    EXPECT_NEAR(individual[12 * 2], 1.0, 0.02);
    EXPECT_NEAR(individual[40 * 2 + 1], 0.5, 0.01);
    // Index 80 is the left channel at bin 40, where only the right channel has a tone.
    EXPECT_LT(individual[40 * 2], 0.01);  // no bleeding between channels

    // Averaged, each tone counts half.
    FFTMagnitudes(split.data(), n, 2, n, false, averaged.data());
    // Averaging the magnitudes halves each single-channel tone: 1.0 / 2 = 0.5 at bin 12 and 0.5 /
    // 2 = 0.25 at bin 40.
    EXPECT_NEAR(averaged[12], 0.5, 0.01);
    EXPECT_NEAR(averaged[40], 0.25, 0.01);
}

TEST(FFTMagnitudes, UsesTheMostRecentFramesAndZeroPadsShortInput) {
    const int n = 256;
    // Silence, then the last n frames hold a tone: only that tone counts.
    auto tone = Sines(n, {20 * kRate / n}, {1.0});
    // Three windows' worth of frames: the first 2n are zero and the tone fills the last n.
    std::vector<float> frames(n * 3, 0.0f);
    std::copy(tone.begin(), tone.end(), frames.begin() + n * 2);
    std::vector<float> bins(n / 2);
    FFTMagnitudes(frames.data(), n * 3, 1, n, false, bins.data());
    EXPECT_NEAR(bins[20], 1.0, 0.02);

    // A quarter of the frames: a quarter of the window's weight at most, and no garbage.
    FFTMagnitudes(tone.data(), n / 4, 1, n, false, bins.data());
    for (float b : bins) {
        EXPECT_TRUE(std::isfinite(b));
        EXPECT_LT(b, 0.5);
    }
    // None at all: silence.
    FFTMagnitudes(nullptr, 0, 2, n, false, bins.data());
    EXPECT_EQ(*std::max_element(bins.begin(), bins.end()), 0.0f);
}

TEST(FFTMagnitudes, InvalidSizesWriteNothing) {
    std::vector<float> frames(4096, 0.5f);
    // Sizes from 256 to 32768 work in the tests above, while 128, 65536, 300 (not a power of two),
    // 0 and a negative size must leave the output untouched. The 40000-float buffer is larger than
    // the 32768 bins a size of 65536 would need.
    for (int n : {0, 128, 300, 65536, -512}) {
        std::vector<float> bins(40000, -7.0f);
        FFTMagnitudes(frames.data(), 4096, 1, n, false, bins.data());
        EXPECT_EQ(bins[0], -7.0f) << n;
    }
    std::vector<float> bins(256, -7.0f);
    // A channel count of zero is refused in the same way.
    FFTMagnitudes(frames.data(), 4096, 0, 512, false, bins.data());
    EXPECT_EQ(bins[0], -7.0f);
}

// Four threads use the same size with tones at bins 10, 40, 70 and 100, 200 calls each; any result
// mixed up between calls would move a thread's peak. Each thread writes only its own failures
// entry, and join comes before the read, so no lock is needed.
TEST(FFTMagnitudes, ConcurrentCallersOfOneSizeGetTheirOwnAnswer) {
    const int n = 1024;
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, n, &failures] {
            const int bin = 10 + 30 * t;
            const auto frames = Sines(n, {bin * kRate / n}, {1.0});
            std::vector<float> bins(n / 2);
            for (int i = 0; i < 200; ++i) {
                FFTMagnitudes(frames.data(), n, 1, n, false, bins.data());
                if (PeakBin(bins) != bin || std::fabs(bins[bin] - 1.0f) > 0.02f) ++failures[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}
