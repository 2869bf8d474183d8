// Real sound through device 1 into the test sound server's null sink, recorded from its monitor.
// Skipped when $ORVELLO_TEST_SINK is not set.
#include "audiotest.h"
#include "trecorder.h"

#include <cmath>
#include <cstdlib>
#include <thread>

using namespace audiotest;
using testsupport::TRecorder;

namespace {

class Sound : public ::testing::Test {
protected:
    // The test is skipped when the variable is unset or empty, which leaves m_sink empty.
    // Otherwise device 1 is opened at 44100 Hz.
    void SetUp() override {
        const char* sink = std::getenv("ORVELLO_TEST_SINK");
        if (!sink || !*sink) ORVELLO_TOOL_UNAVAILABLE("no test sound server");
        m_sink = sink;
        ASSERT_TRUE(BASS_Init(1, 44100, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
    }
    // The global stream volume that the tests change is set back here. The device is freed only
    // when SetUp got as far as starting it, which a non-empty m_sink marks.
    void TearDown() override {
        BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 10000);
        if (!m_sink.empty()) BASS_Free();
    }
    std::string m_sink;
    testsupport::TTempDir m_dir;
};

// Left-channel analysis of the loudest 0.5 s: RMS (of full scale) and the frequency from zero
// crossings.
struct TTone {
    double Rms = 0;
    double Frequency = 0;
};

// Uses only the left samples (even indices), in windows of 22050 frames (0.5 s) moved by 2205
// frames (0.05 s), and keeps the window with the highest RMS. For 440 Hz, 0.5 s holds 220 cycles
// and 440 sign changes: 440 / 2 / 0.5 = 440 Hz. With fewer than 22050 frames both values stay 0.
TTone analyse(const std::vector<int16_t>& stereo) {
    const size_t frames = stereo.size() / 2;
    const size_t window = 22050;
    TTone best;
    for (size_t start = 0; start + window <= frames; start += 2205) {
        double sum = 0;
        int crossings = 0;
        for (size_t i = start; i < start + window; ++i) {
            const double v = stereo[2 * i] / 32768.0;
            sum += v * v;
            // A crossing is a change of sign between two consecutive left samples, with zero
            // counted as positive.
            if (i > start && (stereo[2 * i - 2] < 0) != (stereo[2 * i] < 0)) ++crossings;
        }
        const double rms = std::sqrt(sum / window);
        if (rms > best.Rms) best = {rms, crossings / 2.0 / (double(window) / 44100)};
    }
    return best;
}

}  // namespace

TEST_F(Sound, ToneComesOutAtItsFrequencyAndAtTheLevelOfBothVolumes) {
    const std::string wav = m_dir.file("tone.wav").toStdString();
    WriteWav(wav, testsupport::Sine16(440, 1.5, 44100, 2, 0.5), 44100, 2);
    struct TCase {
        float channelVolume;
        uint32_t globalVolume;
        double expectedRms;  // 0 = silence
    };
    for (const TCase c :
         {TCase{1.0f, 10000, 0.5 / std::sqrt(2.0)}, TCase{0.5f, 5000, 0.125 / std::sqrt(2.0)}, TCase{1.0f, 0, 0.0}}) {
        SCOPED_TRACE(c.globalVolume);
        // A fresh recorder for each case, so each analysis sees only that case's sound.
        TRecorder recorder(m_sink);
        const uint32_t ch = BASS_StreamCreateFile(0, wav.c_str(), 0, 0, 0);
        ASSERT_NE(ch, 0u);
        BASS_ChannelSetAttribute(ch, BASS_ATTRIB_VOL, c.channelVolume);
        BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, c.globalVolume);
        ASSERT_TRUE(BASS_ChannelPlay(ch, 1));
        ASSERT_TRUE(WaitFor([&] { return BASS_ChannelIsActive(ch) == BASS_ACTIVE_STOPPED; }, 5000));
        // The extra 200 ms lets the end of the tone reach the recording.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const TTone tone = analyse(recorder.Stop());
        BASS_StreamFree(ch);
        if (c.expectedRms == 0) {
            EXPECT_LT(tone.Rms, 1e-4);
            continue;
        }
        EXPECT_NEAR(tone.Frequency, 440, 3);
        // The level must be within ±1 dB of the expected RMS.
        EXPECT_NEAR(20 * std::log10(tone.Rms / c.expectedRms), 0.0, 1.0);
    }
}

TEST_F(Sound, ResampledChannelKeepsItsPitchAndPositionFollowsWhatIsHeard) {
    const std::string wav = m_dir.file("tone.wav").toStdString();
    // 2.5 s of 22050 Hz mono, which the device resamples to 44100 Hz. Its RMS is checked against
    // the same 0.5 / √2 below.
    WriteWav(wav, testsupport::Sine16(440, 2.5, 22050, 1, 0.5), 22050, 1);
    TRecorder recorder(m_sink);
    const uint32_t ch = BASS_StreamCreateFile(0, wav.c_str(), 0, 0, 0);
    ASSERT_TRUE(BASS_ChannelPlay(ch, 1));
    // The null sink may start late; once it runs, the position moves in real time and never
    // runs ahead of the clock.
    ASSERT_TRUE(WaitFor([&] { return BASS_ChannelGetPosition(ch, BASS_POS_BYTE) > 0; }, 2000));
    const auto t0 = std::chrono::steady_clock::now();
    auto position = [&] { return BASS_ChannelBytes2Seconds(ch, BASS_ChannelGetPosition(ch, BASS_POS_BYTE)); };
    const TClockedReading p0 = ReadClocked(t0, position);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const TClockedReading p1 = ReadClocked(t0, position);
    // The time between the two readings, measured narrowest and widest.
    EXPECT_GE(p1.value - p0.value, p1.before - p0.after - 0.1);
    EXPECT_LE(p1.value - p0.value, p1.after - p0.before + 0.1);
    ASSERT_TRUE(WaitFor([&] { return BASS_ChannelIsActive(ch) == BASS_ACTIVE_STOPPED; }, 6000));
    const TTone tone = analyse(recorder.Stop());
    EXPECT_NEAR(tone.Frequency, 440, 3);
    EXPECT_NEAR(20 * std::log10(tone.Rms / (0.5 / std::sqrt(2.0))), 0.0, 1.0);
}
