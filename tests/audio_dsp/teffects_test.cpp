/*
 * These tests check the effects made by TEffect::Create: which types exist, their default
 * parameters, the clamping or refusal of parameter records, and measured behavior on synthetic
 * signals. Sine builds interleaved float test tones and Rms measures one channel over a range of
 * frames. ProcessAll pushes a buffer through Process in 512-frame blocks, so each audio test
 * creates an effect, sets its parameters, runs ProcessAll and measures the result. Reset is called
 * where an effect object is reused, and its result is checked directly in the reverb test.
 */
#include "teffects.h"

#include "bass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using bassdsp::TEffect;

namespace {

constexpr int kRate = 44100;

// Writes the same value to every channel of each frame, interleaved.
std::vector<float> Sine(double frequency, int frames, int channels, double amplitude = 0.5) {
    std::vector<float> out(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[static_cast<size_t>(i) * channels + c] =
                static_cast<float>(amplitude * std::sin(2 * M_PI * frequency * i / kRate));
    return out;
}

// RMS of one channel over frames [from, to).
double Rms(const std::vector<float>& s, int channels, int channel, int from, int to) {
    // std::max(1, to - from) keeps an empty range from dividing by zero; it then gives 0.
    double sum = 0;
    for (int i = from; i < to; ++i)
        sum += double(s[size_t(i) * channels + channel]) * s[size_t(i) * channels + channel];
    return std::sqrt(sum / std::max(1, to - from));
}

// Runs the effect over the samples in blocks of 512 frames, as the mixing thread does.
void ProcessAll(TEffect& fx, std::vector<float>& s, int channels, int rate = kRate) {
    // The last block may be short: 44100 frames are 86 blocks of 512 (44032 frames) plus one of
    // 68.
    const int frames = int(s.size()) / channels;
    for (int at = 0; at < frames; at += 512)
        fx.Process(s.data() + size_t(at) * channels, std::min(512, frames - at), channels, rate);
}

}  // namespace

TEST(Effects, CreateGivesTheFourTypesWithTheirDefaults) {
    // Each of these type values must give no effect.
    for (uint32_t type : {0u, 1u, 2u, 5u, 6u, 9u, 0xFFFFFFFFu}) EXPECT_EQ(TEffect::Create(type), nullptr) << type;

    bass_fx_echo echo{};
    TEffect::Create(BASS_FX_DX8_ECHO)->GetParameters(&echo);
    EXPECT_EQ(echo.wet_dry, 50.0f);
    EXPECT_EQ(echo.feedback, 50.0f);
    EXPECT_EQ(echo.left_delay, 500.0f);
    EXPECT_EQ(echo.right_delay, 500.0f);
    EXPECT_EQ(echo.pan_delay, 0);

    bass_fx_reverb reverb{};
    TEffect::Create(BASS_FX_DX8_REVERB)->GetParameters(&reverb);
    EXPECT_EQ(reverb.in_gain, 0.0f);
    EXPECT_EQ(reverb.reverb_mix, 0.0f);
    EXPECT_EQ(reverb.reverb_time, 1000.0f);
    // 0.001 is not exact in float, hence the approximate comparison.
    EXPECT_FLOAT_EQ(reverb.hf_ratio, 0.001f);

    bass_fx_flanger flanger{};
    TEffect::Create(BASS_FX_DX8_FLANGER)->GetParameters(&flanger);
    EXPECT_EQ(flanger.wet_dry, 50.0f);
    EXPECT_EQ(flanger.depth, 100.0f);
    EXPECT_EQ(flanger.feedback, -50.0f);
    EXPECT_EQ(flanger.frequency, 0.25f);
    EXPECT_EQ(flanger.waveform, 1u);
    EXPECT_EQ(flanger.delay, 2.0f);
    EXPECT_EQ(flanger.phase, 2u);

    bass_fx_parameq eq{};
    TEffect::Create(BASS_FX_DX8_PARAMEQ)->GetParameters(&eq);
    EXPECT_EQ(eq.bandwidth, 12.0f);
    EXPECT_EQ(eq.gain, 0.0f);
}

TEST(Effects, OutOfRangeValuesAreClampedAndNonNumbersRefused) {
    // The player asks for reverb mix +8 dB: clamped to 0 dB, accepted.
    auto reverb = TEffect::Create(BASS_FX_DX8_REVERB);
    const bass_fx_reverb asked{0.0f, 8.0f, 1000.0f, 0.1f};
    EXPECT_TRUE(reverb->SetParameters(&asked));
    bass_fx_reverb got{};
    reverb->GetParameters(&got);
    EXPECT_EQ(got.reverb_mix, 0.0f);
    EXPECT_FLOAT_EQ(got.hf_ratio, 0.1f);

    auto flanger = TEffect::Create(BASS_FX_DX8_FLANGER);
    // Each field is out of range, and each is clamped rather than refused: wet_dry 150 → 100,
    // depth -5 → 0, feedback -200 → -99, frequency 50 → 10, waveform 7 → 1, delay 9 → 4, phase 12
    // → 4.
    const bass_fx_flanger wild{150.0f, -5.0f, -200.0f, 50.0f, 7, 9.0f, 12};
    EXPECT_TRUE(flanger->SetParameters(&wild));
    bass_fx_flanger f{};
    flanger->GetParameters(&f);
    EXPECT_EQ(f.wet_dry, 100.0f);
    EXPECT_EQ(f.depth, 0.0f);
    EXPECT_EQ(f.feedback, -99.0f);
    EXPECT_EQ(f.frequency, 10.0f);
    EXPECT_EQ(f.waveform, 1u);
    EXPECT_EQ(f.delay, 4.0f);
    EXPECT_EQ(f.phase, 4u);

    auto echo = TEffect::Create(BASS_FX_DX8_ECHO);
    // A NaN field makes the whole record refused, and so does a null pointer. The default feedback
    // of 50 survives, although this record asks for 10.
    const bass_fx_echo bad{NAN, 10.0f, 100.0f, 100.0f, 0};
    EXPECT_FALSE(echo->SetParameters(&bad));
    EXPECT_FALSE(echo->SetParameters(nullptr));
    bass_fx_echo e{};
    echo->GetParameters(&e);
    EXPECT_EQ(e.feedback, 50.0f);  // nothing of the refused record was taken
}

TEST(Effects, ParametricEqGainAtItsCentre) {
    struct Case {
        float center, bandwidth, gain;
        double probe;  // Hz
        double expectDb;
    };
    // In the 10000 Hz case a 20 dB gain is clamped to 15 dB. The 8000 Hz band probed at 200 Hz
    // must leave the level unchanged.
    const Case cases[] = {
        {1000, 12, 6, 1000, 6}, {1000, 12, -9, 1000, -9},  {3000, 6, 15, 3000, 15},
        {80, 4, 12, 80, 12},    {10000, 3, 20, 10000, 15},  // gain clamped to 15 dB
        {8000, 4, 12, 200, 0},                              // far from the band: untouched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.center << " Hz " << c.gain << " dB probe " << c.probe);
        auto eq = TEffect::Create(BASS_FX_DX8_PARAMEQ);
        const bass_fx_parameq p{c.center, c.bandwidth, c.gain};
        ASSERT_TRUE(eq->SetParameters(&p));
        auto s = Sine(c.probe, kRate, 2, 0.1);
        ProcessAll(*eq, s, 2);
        for (int ch = 0; ch < 2; ++ch) {
            // Only the second half second is measured, after the filter has settled. The reference
            // is the input RMS, 0.1 / √2.
            const double db = 20 * std::log10(Rms(s, 2, ch, kRate / 2, kRate) / (0.1 / std::sqrt(2.0)));
            EXPECT_NEAR(db, c.expectDb, 0.5);
        }
    }
}

TEST(Effects, EchoRepeatsAnImpulseAtTheDelayWithTheFeedbackRatio) {
    auto echo = TEffect::Create(BASS_FX_DX8_ECHO);
    // Wet only, with 50% feedback and 100 ms on both sides: the impulse itself vanishes and each
    // repeat is half the one before.
    const bass_fx_echo p{100.0f, 50.0f, 100.0f, 100.0f, 0};  // wet only
    ASSERT_TRUE(echo->SetParameters(&p));
    // The same effect is reused at both rates; Reset clears what the first run left in its lines.
    for (int rate : {44100, 22050}) {  // a rate change re-sizes the lines in samples
        SCOPED_TRACE(rate);
        echo->Reset();
        // 100 ms is 4410 samples at 44100 Hz and 2205 at 22050 Hz.
        const int delay = rate / 10;
        std::vector<float> s(size_t(delay) * 4 + 10, 0.0f);
        s[0] = 1.0f;
        ProcessAll(*echo, s, 1, rate);
        EXPECT_EQ(s[0], 0.0f);
        EXPECT_NEAR(s[delay], 1.0f, 1e-6);
        EXPECT_NEAR(s[2 * delay], 0.5f, 1e-6);
        EXPECT_NEAR(s[3 * delay], 0.25f, 1e-6);
        double elsewhere = 0;
        for (size_t i = 0; i < s.size(); ++i)
            if (i % delay != 0) elsewhere = std::max(elsewhere, double(std::fabs(s[i])));
        EXPECT_EQ(elsewhere, 0.0);
    }
}

TEST(Effects, EchoPanDelaySendsEachRepeatToTheOtherSide) {
    auto echo = TEffect::Create(BASS_FX_DX8_ECHO);
    const bass_fx_echo p{50.0f, 50.0f, 50.0f, 80.0f, 1};
    ASSERT_TRUE(echo->SetParameters(&p));
    // 50 ms is 2205 frames and 80 ms is 3528 frames. Each repeat crosses sides, so repeats land at
    // left, left + right and 2 × left + right, halving each time after the 0.5 wet share.
    const int left = kRate * 50 / 1000, right = kRate * 80 / 1000;
    std::vector<float> s(size_t(kRate) * 2, 0.0f);
    s[0] = 1.0f;  // an impulse on the left only
    ProcessAll(*echo, s, 2);
    EXPECT_NEAR(s[0], 0.5f, 1e-6);                         // dry half
    EXPECT_NEAR(s[2 * left], 0.5f, 1e-6);                  // first echo: left
    EXPECT_NEAR(s[2 * (left + right) + 1], 0.25f, 1e-6);   // second: right
    EXPECT_NEAR(s[2 * (2 * left + right)], 0.125f, 1e-6);  // third: left again
    EXPECT_EQ(s[2 * (2 * left)], 0.0f);                    // no straight repeat on the left
}

TEST(Effects, FlangerSweepsASineOverTime) {
    // Wet and dry mixed: the moving delay moves a comb of notches across the tone, so its
    // level rises and falls with the oscillator; at depth 0 the level stays put.
    auto windowLevels = [](float depth) {
        auto flanger = TEffect::Create(BASS_FX_DX8_FLANGER);
        // Dry and wet are half each, with no feedback, a 1 Hz sweep and a 2 ms delay; only the
        // depth changes between the two runs.
        const bass_fx_flanger p{50.0f, depth, 0.0f, 1.0f, 1, 2.0f, 2};
        EXPECT_TRUE(flanger->SetParameters(&p));
        auto s = Sine(2000.0, kRate * 2, 2);
        ProcessAll(*flanger, s, 2);
        std::vector<double> levels;
        // Levels of the left channel in 441-frame (10 ms) windows, leaving out the first 0.1 s
        // while the delay line fills.
        for (int at = kRate / 10; at + 441 <= kRate * 2; at += 441) levels.push_back(Rms(s, 2, 0, at, at + 441));
        return levels;
    };
    const auto swept = windowLevels(100.0f);
    const double high = *std::max_element(swept.begin(), swept.end());
    const double low = *std::min_element(swept.begin(), swept.end());
    EXPECT_GT(high, 0.3);
    // The swept level must reach above 0.3 and dip below 30% of its highest window.
    EXPECT_LT(low, 0.3 * high);

    const auto still = windowLevels(0.0f);
    EXPECT_NEAR(*std::max_element(still.begin(), still.end()), *std::min_element(still.begin(), still.end()), 0.01);
}

TEST(Effects, FlangerPhaseOffsetsTheRightChannel) {
    auto correlation = [](uint32_t phase) {
        auto flanger = TEffect::Create(BASS_FX_DX8_FLANGER);
        const bass_fx_flanger p{50.0f, 100.0f, 0.0f, 1.0f, 0, 2.0f, phase};
        EXPECT_TRUE(flanger->SetParameters(&p));
        auto s = Sine(2000.0, kRate, 2);
        ProcessAll(*flanger, s, 2);
        double diff = 0;
        // Adds up |left − right| from 0.1 s to 1 s; identical channels give 0.
        for (int i = kRate / 10; i < kRate; ++i) diff += std::fabs(s[2 * i] - s[2 * i + 1]);
        return diff;
    };
    EXPECT_LT(correlation(2), 1e-3);   // 0 degrees: both sides alike
    EXPECT_GT(correlation(4), 100.0);  // 180 degrees: they differ
}

TEST(Effects, ReverbTailDecaysOverItsTime) {
    // 100 ms of noise, then silence; the tail's level falls by 60 dB over about the reverb
    // time (measured from -5 dB to -35 dB and extrapolated).
    auto t60 = [](float ms) {
        auto reverb = TEffect::Create(BASS_FX_DX8_REVERB);
        const bass_fx_reverb p{0.0f, 0.0f, ms, 0.999f};
        EXPECT_TRUE(reverb->SetParameters(&p));
        const int burst = kRate / 10;
        std::vector<float> s(size_t(kRate) * 4, 0.0f);
        // A linear congruential generator with a fixed seed, so the noise is the same on every
        // run. Casting to int32 and dividing by 2^31 gives [-1, 1), then scaled to ±0.5.
        uint32_t seed = 12345;
        for (int i = 0; i < burst; ++i) {
            seed = seed * 1664525u + 1013904223u;
            s[i] = (int32_t(seed) / 2147483648.0f) * 0.5f;
        }
        ProcessAll(*reverb, s, 1);
        // 20 ms windows of 882 frames. The reference level is the second window after the burst.
        const int window = kRate / 50;
        const double start = Rms(s, 1, 0, burst + window, burst + 2 * window);
        double t5 = -1, t35 = -1;
        for (int at = burst + window; at + window <= int(s.size()) / 1; at += window) {
            // The 1e-12 keeps log10 away from zero once the tail is silent.
            const double db = 20 * std::log10(Rms(s, 1, 0, at, at + window) / start + 1e-12);
            if (t5 < 0 && db <= -5) t5 = at;
            if (t35 < 0 && db <= -35) {
                t35 = at;
                break;
            }
        }
        EXPECT_GT(t5, 0);
        EXPECT_GT(t35, 0);
        // The -5 dB to -35 dB span is a 30 dB fall, so doubling it gives the 60 dB time, converted
        // from frames to ms.
        return (t35 - t5) * 2.0 / kRate * 1000.0;
    };
    for (float ms : {500.0f, 1500.0f}) {
        const double measured = t60(ms);
        // The measured time must be within ±25% of the asked reverb time.
        EXPECT_GT(measured, ms * 0.75) << ms;
        EXPECT_LT(measured, ms * 1.25) << ms;
    }
}

TEST(Effects, ReverbMixAndResetAndDryPath) {
    // Mix -96 dB: essentially the dry signal; Reset forgets a ringing tail.
    auto reverb = TEffect::Create(BASS_FX_DX8_REVERB);
    const bass_fx_reverb quiet{0.0f, -96.0f, 2000.0f, 0.5f};
    ASSERT_TRUE(reverb->SetParameters(&quiet));
    auto s = Sine(440.0, kRate / 2, 2);
    const auto dry = s;
    ProcessAll(*reverb, s, 2);
    // At -96 dB the output must stay within 1e-3 of the dry signal at every sample.
    for (size_t i = 0; i < s.size(); ++i) ASSERT_NEAR(s[i], dry[i], 1e-3);

    const bass_fx_reverb loud{0.0f, 0.0f, 2000.0f, 0.5f};
    ASSERT_TRUE(reverb->SetParameters(&loud));
    s = dry;
    ProcessAll(*reverb, s, 2);
    // Reset comes right after a loud run. The silence that follows must then come out with no
    // tail.
    reverb->Reset();
    std::vector<float> silence(size_t(kRate) / 10 * 2, 0.0f);
    ProcessAll(*reverb, silence, 2);
    EXPECT_EQ(*std::max_element(silence.begin(), silence.end()), 0.0f);
}
