// The engine playing through the sound server into the test's null sink, in dual channel mode,
// recorded from the sink's monitor: no dropouts, and seeks that land on the right second.
#include "enginetest.h"
#include "trecorder.h"

#include <cmath>

using namespace enginetest;
using testsupport::BlockLevels;
using testsupport::ToneFrequency;

namespace {

constexpr int kRate = 44100;
constexpr double kLevel = 0.5;

// Second k of the file is a tone of 300 + 100 k Hz.
double secondFrequency(int k) { return 300.0 + 100.0 * k; }

std::vector<int16_t> steppedTone(int seconds) {
    std::vector<int16_t> out;
    double phase = 0;
    for (int k = 0; k < seconds; ++k) {
        const double step = 2 * M_PI * secondFrequency(k) / kRate;
        for (int i = 0; i < kRate; ++i) {
            const auto v = int16_t(std::lround(kLevel * 32767 * std::sin(phase)));
            out.push_back(v);
            out.push_back(v);
            phase = std::fmod(phase + step, 2 * M_PI);
        }
    }
    return out;
}

// Silent runs longer than 20 ms that start abruptly from a full level: what a buffer running dry
// sounds like. Fades come down gradually and are not counted.
std::vector<size_t> dropouts(const std::vector<double>& levels5ms) {
    const double full = kLevel / std::sqrt(2.0);
    std::vector<size_t> found;
    size_t i = 0;
    while (i < levels5ms.size()) {
        if (levels5ms[i] > 0.01 * full) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < levels5ms.size() && levels5ms[end] <= 0.01 * full) ++end;
        const bool abrupt = i >= 2 && levels5ms[i - 2] > 0.6 * full;
        if (abrupt && end < levels5ms.size() && (end - i) * 5 > 20) found.push_back(i * 5);
        i = end;
    }
    return found;
}

// The first block (5 ms) at which the level is back at `share` of full after `fromMs`.
size_t fullAgainAfter(const std::vector<double>& levels5ms, size_t fromMs, double share) {
    const double full = kLevel / std::sqrt(2.0);
    for (size_t i = fromMs / 5; i < levels5ms.size(); ++i)
        if (levels5ms[i] >= share * full) return i * 5;
    return levels5ms.size() * 5;
}

class TEngineSound : public TEngineTest {
protected:
    int Device() const override { return 1; }
    void SetUp() override {
        if (testsupport::TestSink().empty()) ORVELLO_TOOL_UNAVAILABLE("no test sound server");
        TEngineTest::SetUp();
    }
};

}  // namespace

TEST_F(TEngineSound, PlaysWithoutDropoutsAndSeeksLandOnTheRightSecond) {
    const QString path = Folder() + "/stepped.wav";
    testsupport::WriteFile(path, testsupport::WavBytes(steppedTone(10), kRate, 2));
    testsupport::TRecorder recorder(testsupport::TestSink());
    ASSERT_TRUE(recorder.Running());
    const size_t startFrames = recorder.Count() / 2;

    ASSERT_TRUE(Engine->Open(path));
    ASSERT_FALSE(Engine->SingleChannel());
    Engine->Play();
    RunEvents(1500);
    Engine->SetPosition(6000);  // fades out, seeks, fades in
    RunEvents(1500);
    Engine->Pause(true);
    RunEvents(400);
    Engine->Pause(false);  // back 500 ms, fades in
    RunEvents(1200);
    const uint32_t underruns = Engine->OutputStage().Underruns();
    Engine->Stop();
    std::vector<int16_t> recorded = recorder.Stop();
    EXPECT_EQ(underruns, 0u) << "the output ran dry";
    ASSERT_GT(recorded.size() / 2, startFrames + kRate * 4);
    recorded.erase(recorded.begin(), recorded.begin() + std::ptrdiff_t(startFrames * 2));

    const std::vector<double> levels = BlockLevels(recorded, kRate / 200);
    const size_t soundStart = fullAgainAfter(levels, 0, 0.9);
    ASSERT_LT(soundStart, levels.size() * 5) << "nothing was heard";
    EXPECT_NEAR(ToneFrequency(recorded, (soundStart + 100) * kRate / 1000, kRate / 4), secondFrequency(0), 8);

    if (const char* dump = std::getenv("ORVELLO_DUMP_LEVELS")) {
        FILE* f = std::fopen(dump, "w");
        for (size_t i = 0; i < levels.size(); ++i) std::fprintf(f, "%zu %.4f\n", i * 5, levels[i]);
        std::fclose(f);
    }
    EXPECT_EQ(dropouts(levels), std::vector<size_t>()) << "ms of the recording where the sound cut out";

    // After the seek's fade-in the tone is that of second 6.
    const size_t seekFadeOutStart = soundStart + 1500;
    size_t quiet = seekFadeOutStart;
    while (quiet / 5 < levels.size() && levels[quiet / 5] > 0.05 * kLevel) quiet += 5;  // the fade down
    const size_t back = fullAgainAfter(levels, quiet, 0.95);
    ASSERT_LT(back, levels.size() * 5);
    EXPECT_NEAR(ToneFrequency(recorded, (back + 50) * kRate / 1000, kRate / 5), secondFrequency(6), 8)
        << "the seek landed in the wrong second";
}
