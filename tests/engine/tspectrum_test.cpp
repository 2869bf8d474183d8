// The bar's spectrum bands and the visualisation data thread, against the real audio library
// playing on device 0 ("no sound", in real time).
#include "enginetest.h"
#include "tspectrumbands.h"
#include "tvisdatathread.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <vector>

using namespace enginetest;

namespace {

std::vector<float> fftWith(std::initializer_list<std::pair<int, float>> bins) {
    std::vector<float> fft(256, 0.0f);
    for (const auto& [bin, value] : bins) fft[size_t(bin)] = value;
    return fft;
}

}  // namespace

TEST(SpectrumBands, FullScalePeakAndBandBoundaries) {
    // Every band at full scale: round((i x 0.15 + 1) x 80).
    TBandOut bands{};
    const std::vector<float> full(256, 1.0f);
    UpdateBands(full.data(), full.size(), bands);
    EXPECT_EQ(bands[0], 80);
    EXPECT_EQ(bands[1], 92);
    EXPECT_EQ(bands[12], 224);
    EXPECT_EQ(bands[24], 368);

    // Which band a lone bin of 1.0 lands in (DC and bins past 180 in none).
    struct Case {
        int bin;
        int band;
    };
    const Case cases[] = {{0, -1},   {1, 0},    {2, 1},    {3, 2},    {4, 3},    {6, 3},   {7, 4},
                          {108, 20}, {109, 21}, {156, 23}, {157, 24}, {180, 24}, {181, -1}};
    for (const Case& c : cases) {
        TBandOut b{};
        const std::vector<float> fft = fftWith({{c.bin, 1.0f}});
        UpdateBands(fft.data(), fft.size(), b);
        for (int i = 0; i < 25; ++i)
            EXPECT_EQ(b[size_t(i)], i == c.band ? BandValue(i, 1.0f) : 0) << "bin " << c.bin << " band " << i;
    }
    // A magnitude past 1 or not a number stays within 16 bits.
    EXPECT_EQ(BandValue(24, 1000.0f), 65535);
    EXPECT_EQ(BandValue(0, std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(SpectrumBands, LouderRisesAtOnceQuieterFallsByTwoPerTick) {
    struct Case {
        const char* name;
        uint16_t stored;
        float peak;
        uint16_t expected;
    };
    const Case cases[] = {
        {"louder rises at once", 10, 0.5f, 40},
        {"equal stays", 40, 0.5f, 40},
        {"silence falls by 2", 40, 0.0f, 38},
        {"below 2 falls to 0", 1, 0.0f, 0},
        {"a bit quieter stops at the new value", 40, 0.4875f, 39},  // 39 is above 40 - 2
        {"much quieter falls by 2 only", 80, 0.125f, 78},
    };
    for (const Case& c : cases) {
        TBandOut b{};
        b[0] = c.stored;
        const std::vector<float> fft = fftWith({{1, c.peak}});
        UpdateBands(fft.data(), fft.size(), b);
        EXPECT_EQ(b[0], c.expected) << c.name;
    }
    // From full scale to silence: 80, 78, ... 2, 0 in forty ticks.
    TBandOut b{};
    const std::vector<float> full = fftWith({{1, 1.0f}}), silent(256, 0.0f);
    UpdateBands(full.data(), full.size(), b);
    for (int tick = 1; tick <= 40; ++tick) {
        UpdateBands(silent.data(), silent.size(), b);
        ASSERT_EQ(b[0], 80 - 2 * tick) << "tick " << tick;
    }
}

TEST(SpectrumBands, PluginRowsScaleCapAndTakeHighBytes) {
    std::vector<float> fft(2 * 1024, 0.0f);
    fft[1 * 2] = 0.25f;        // left bin 1
    fft[576 * 2 + 1] = 0.75f;  // right bin 576
    fft[577 * 2] = 1.0f;       // past the rows
    uint8_t left[kVisDataLength], right[kVisDataLength];
    SpectrumRow(fft.data(), 2, 512, left);
    SpectrumRow(fft.data() + 1, 2, 512, right);
    EXPECT_EQ(left[0], 128);
    EXPECT_EQ(right[575], 255);  // 384 capped
    EXPECT_EQ(std::count(left, left + kVisDataLength, 0), kVisDataLength - 1);
    SpectrumRow(fft.data(), 2, 256, left);
    EXPECT_EQ(left[0], 64);

    std::vector<int16_t> samples(2 * kVisDataLength);
    for (int k = 0; k < kVisDataLength; ++k) {
        samples[size_t(2 * k)] = int16_t(k * 50 - 14000);
        samples[size_t(2 * k + 1)] = -1;
    }
    uint8_t row[kVisDataLength];
    WaveformRow(samples.data(), false, 2, 0, row);
    for (int k = 0; k < kVisDataLength; ++k) ASSERT_EQ(int8_t(row[k]), (k * 50 - 14000) >> 8) << k;
    WaveformRow(samples.data(), false, 2, 1, row);
    EXPECT_EQ(int8_t(row[7]), -1);
    const std::vector<uint8_t> eight(kVisDataLength, 200);
    WaveformRow(eight.data(), true, 1, 0, row);
    EXPECT_EQ(int8_t(row[0]), 72);
}

class TEngineSpectrum : public TEngineTest {};

// The spectrum timer runs only while playing and only with a listener; its ticks reach the
// listener with the tone in its band, and silence lets the bands fall by 2 per tick.
TEST_F(TEngineSpectrum, TimerRunsWhilePlayingAndBandsFallInSilence) {
    // 1.2 s of a full-scale tone on bin 57 of the 512-sample FFT (band 12: bins 55..60), then
    // silence.
    const QString path = Folder() + "/toneThenSilence.wav";
    std::vector<int16_t> samples = testsupport::Sine16(57 * 44100.0 / 512, 1.2, 44100, 2, 1.0);
    samples.resize(samples.size() + size_t(44100 * 2 * 5), 0);
    testsupport::WriteFile(path, testsupport::WavBytes(samples, 44100, 2));

    std::vector<TBandOut> frames;
    ASSERT_TRUE(Engine->Open(path));
    Engine->Play();
    ASSERT_EQ(Engine->Mode(), plmPlaying);
    EXPECT_FALSE(Engine->SpectrumTimerActive()) << "nobody listens";
    Engine->Pause(true);
    Engine->OnNewFFTData = [&](TDOVUZavozi*, const TBandOut& b) { frames.push_back(b); };
    Engine->Pause(false);
    ASSERT_EQ(Engine->Mode(), plmPlaying);
    EXPECT_TRUE(Engine->SpectrumTimerActive());

    ASSERT_TRUE(WaitUntil([&] { return !frames.empty() && frames.back()[12] > 200; }, 3000));
    const TBandOut loud = frames.back();
    EXPECT_GT(loud[12], 200);
    EXPECT_LT(*std::max_element(loud.begin() + 16, loud.end()), loud[12] / 4) << "high bands stay low";

    // Into the silence: the band only falls, mostly by 2 from one frame to the next.
    ASSERT_TRUE(WaitUntil([&] { return frames.back()[12] == 0; }, 6000)) << frames.back()[12];
    std::map<int, int> steps;
    bool falling = false;
    for (size_t i = 1; i < frames.size(); ++i) {
        const int step = int(frames[i - 1][12]) - int(frames[i][12]);
        if (frames[i][12] < 150 && frames[i - 1][12] > 0) falling = true;
        if (!falling) continue;
        ASSERT_GE(step, 0) << "frame " << i;
        EXPECT_EQ(step % 2, 0) << "frame " << i;
        ++steps[step];
    }
    EXPECT_GT(steps[2], 40) << "most frames fall by one tick's 2";

    // Paused or stopped: the next tick turns the timer off, and nothing more arrives.
    Engine->Pause(true);
    EXPECT_TRUE(WaitUntil([&] { return !Engine->SpectrumTimerActive(); }, 1000));
    RunEvents(30);
    const size_t count = frames.size();
    RunEvents(150);
    EXPECT_EQ(frames.size(), count);
    Engine->Pause(false);
    EXPECT_TRUE(Engine->SpectrumTimerActive());
    Engine->Stop();
    EXPECT_TRUE(WaitUntil([&] { return !Engine->SpectrumTimerActive(); }, 1000));
}

// The data thread samples what plays: left a 1 kHz tone, right a constant; rows per channel.
TEST_F(TEngineSpectrum, DataThreadRecordFollowsThePlayingStream) {
    const int rate = 44100;
    std::vector<int16_t> samples = testsupport::Sine16(1000, 4, rate, 2, 0.5);
    for (size_t i = 1; i < samples.size(); i += 2) samples[i] = 0x1234;
    const QString path = Folder() + "/leftToneRightConstant.wav";
    testsupport::WriteFile(path, testsupport::WavBytes(samples, rate, 2));
    ASSERT_TRUE(Engine->Open(path));
    Engine->Play();
    ASSERT_EQ(Engine->Mode(), plmPlaying);

    TVisShared shared;
    std::atomic<int> renders{0}, nudges{0};
    TVisDataThread thread(Engine->Bass(), Engine->OutputStage(), shared);
    ASSERT_TRUE(thread.HasTimer());
    thread.SetDriver([&](int subCode) {
        if (subCode == TVisDataThread::kRender) ++renders;
        if (subCode == TVisDataThread::kDataWaiting) ++nudges;
    });
    thread.SetStream(Engine->VisStream());
    thread.SetWanted(2, 2, 0);
    thread.SetScale(256);
    thread.SetRenderInterval(10);
    RunEvents(300);  // enough heard for a 2048-sample FFT
    thread.Resume();

    ASSERT_TRUE(WaitUntil([&] { return shared.DataReady(); }, 3000));
    EXPECT_EQ(renders, 1);
    // Not taken: ticks are counted, and after 20 of them the driver is nudged; no new frame.
    ASSERT_TRUE(WaitUntil([&] { return nudges > 0; }, 3000));
    EXPECT_EQ(renders, 1);

    TVisData data;
    ASSERT_TRUE(shared.Take(data));
    EXPECT_EQ(data.SampleRate, rate);
    EXPECT_EQ(data.Channels, 2);
    EXPECT_GT(data.Position, 0u);
    EXPECT_LE(data.Position, Engine->Position() + 100);
    // 1000 Hz is bin 46.4 of a 2048-sample FFT: row index 45 is bin 46.
    const uint8_t* left = data.Spectrum[0];
    EXPECT_EQ(std::max_element(left, left + kVisDataLength) - left, 45);
    EXPECT_GT(left[45], 80);
    EXPECT_LT(data.Spectrum[1][45], 3) << "the constant right channel has no 1 kHz";
    // Waveform: the right row is the constant's high byte; the left one a sine of half scale.
    EXPECT_EQ(std::count(data.Waveform[1], data.Waveform[1] + kVisDataLength, 0x12), kVisDataLength);
    int crossings = 0, low = 0, high = 0;
    for (int k = 0; k < kVisDataLength; ++k) {
        const int v = int8_t(data.Waveform[0][k]);
        low = std::min(low, v);
        high = std::max(high, v);
        if (k && (v >= 0) != (int8_t(data.Waveform[0][k - 1]) >= 0)) ++crossings;
    }
    EXPECT_GE(high, 60);
    EXPECT_LE(high, 63);
    EXPECT_LE(low, -61);
    EXPECT_GE(low, -64);
    EXPECT_NEAR(crossings, 26, 2) << "576 samples hold 13 periods of 1 kHz";

    // Taken: the next tick fills the record again; suspended, it stays as it is.
    ASSERT_TRUE(WaitUntil([&] { return shared.DataReady(); }, 1000));
    thread.Suspend();
    RunEvents(50);
    shared.Take(data);
    const int after = renders;
    RunEvents(200);
    EXPECT_EQ(renders, after);
    EXPECT_FALSE(shared.DataReady());
}
