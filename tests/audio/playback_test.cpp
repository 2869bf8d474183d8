// Playing channels on device 0 ("no sound", real time): state, positions, syncs, slides, user
// streams, DSP callbacks, FFT and the data being heard.
#include "audiotest.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

using namespace audiotest;

namespace {

class Playback : public TNoSound {};

// Caller is taken when the counter is built on the test thread. By comparing with it, a sync can
// tell whether it ran inside the caller's own call. Data keeps the data argument of the last
// firing.
struct TCounter {
    std::atomic<int> Count{0};
    std::atomic<uint32_t> Data{0};
    std::atomic<bool> OnCallerThread{false};
    std::thread::id Caller = std::this_thread::get_id();
};

// Count goes up last, so a waiter that sees the new count also finds Data and OnCallerThread
// already set by that firing.
void countSync(uint32_t, uint32_t, uint32_t data, void* user) {
    auto* c = static_cast<TCounter*>(user);
    c->Data = data;
    c->OnCallerThread = std::this_thread::get_id() == c->Caller;
    ++c->Count;
}

}  // namespace

TEST_F(Playback, PlayingChannelAdvancesInRealTimeAndEndsOnceWithItsSync) {
    // 0.6 s of 44100 Hz stereo, that is 26460 frames.
    WriteWav(file("a.wav"), testsupport::Sine16(440, 0.6, 44100, 2), 44100, 2);
    const uint32_t ch = BASS_StreamCreateFile(0, file("a.wav").c_str(), 0, 0, 0);
    ASSERT_NE(ch, 0u);
    TCounter end;
    ASSERT_NE(BASS_ChannelSetSync(ch, BASS_SYNC_END, 0, countSync, &end), 0u);
    EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_STOPPED);
    // A channel that has never played cannot be paused, and the error says it is not playing.
    EXPECT_FALSE(BASS_ChannelPause(ch));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOPLAY);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(BASS_ChannelPlay(ch, 1));
    // `played` is how long the play call took. It widens the window that the position is checked
    // against.
    const double played = SecondsSince(start);
    EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_PLAYING);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The position follows the clock from the moment play was asked (up to the time play took).
    EXPECT_FOLLOWS_CLOCK(
        ReadClocked(start, [&] { return BASS_ChannelBytes2Seconds(ch, BASS_ChannelGetPosition(ch, BASS_POS_BYTE)); }),
        played / 2, played / 2 + 0.06);
    ASSERT_TRUE(WaitFor([&] { return BASS_ChannelIsActive(ch) == BASS_ACTIVE_STOPPED; }, 3000));
    EXPECT_GE(SecondsSince(start), 0.6 - 0.05) << "not ended before its 0.6 s were heard";
    ASSERT_TRUE(WaitFor([&] { return end.Count == 1; }, 1000));
    // The end sync of a playing channel runs on a thread other than the test's.
    EXPECT_FALSE(end.OnCallerThread);
    // 26460 frames × 4 bytes = 105840: the position stops at the exact end of the data.
    EXPECT_EQ(BASS_ChannelGetPosition(ch, BASS_POS_BYTE), uint64_t(0.6 * 44100) * 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // 100 ms later the sync still has fired only once.
    EXPECT_EQ(end.Count, 1);

    // Played again from the start, the same sync fires again.
    ASSERT_TRUE(BASS_ChannelSetPosition(ch, 0, BASS_POS_BYTE));
    ASSERT_TRUE(BASS_ChannelPlay(ch, 1));
    ASSERT_TRUE(WaitFor([&] { return end.Count == 2; }, 3000));
}

TEST_F(Playback, PauseKeepsThePositionAndResumeContinues) {
    WriteWav(file("a.wav"), testsupport::Sine16(440, 2.0, 44100, 2), 44100, 2);
    const uint32_t ch = BASS_StreamCreateFile(0, file("a.wav").c_str(), 0, 0, 0);
    const auto start = std::chrono::steady_clock::now();
    // The play flag is 0 here, which the resume below relies on to continue instead of starting
    // over.
    ASSERT_TRUE(BASS_ChannelPlay(ch, 0));
    const double played = SecondsSince(start);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double beforePause = SecondsSince(start);
    ASSERT_TRUE(BASS_ChannelPause(ch));
    const double afterPause = SecondsSince(start);
    EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_PAUSED);
    // The position is sampled 50 ms after the pause and again 200 ms later; it must not have
    // moved.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const uint64_t paused = BASS_ChannelGetPosition(ch, BASS_POS_BYTE);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(BASS_ChannelGetPosition(ch, BASS_POS_BYTE), paused);
    // What was heard lies between the time from play to pause measured either way.
    EXPECT_GE(BASS_ChannelBytes2Seconds(ch, paused), beforePause - played - 0.06);
    EXPECT_LE(BASS_ChannelBytes2Seconds(ch, paused), afterPause + 0.06);
    const auto resumed = std::chrono::steady_clock::now();
    // Playing again with flag 0 continues from the paused position.
    ASSERT_TRUE(BASS_ChannelPlay(ch, 0));
    const double playedAgain = SecondsSince(resumed);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Going on from where it paused.
    EXPECT_FOLLOWS_CLOCK(
        ReadClocked(resumed, [&] { return BASS_ChannelBytes2Seconds(ch, BASS_ChannelGetPosition(ch, BASS_POS_BYTE)); }),
        playedAgain / 2 - BASS_ChannelBytes2Seconds(ch, paused), playedAgain / 2 + 0.08);
    ASSERT_TRUE(BASS_ChannelStop(ch));
    EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_STOPPED);
}

TEST_F(Playback, DecodingChannelFiresEndOnceInsideTheReadThatReachesIt) {
    // 0.1 s of stereo is 4410 frames (17640 bytes), about four reads of 4608 bytes.
    WriteWav(file("a.wav"), testsupport::Sine16(440, 0.1, 44100, 2), 44100, 2);
    const uint32_t ch = BASS_StreamCreateFile(0, file("a.wav").c_str(), 0, 0, BASS_STREAM_DECODE);
    TCounter end;
    BASS_ChannelSetSync(ch, BASS_SYNC_END, 0, countSync, &end);
    std::vector<uint8_t> buf(4608);
    int reads = 0;
    while (BASS_ChannelGetData(ch, buf.data(), 4608) != 0xFFFFFFFFu && reads < 1000) ++reads;
    EXPECT_EQ(end.Count, 1);
    // A decoding channel fires its end sync on the thread that called GetData, inside the read
    // that reaches the end.
    EXPECT_TRUE(end.OnCallerThread);
    // Reading past the end does not fire the sync again.
    BASS_ChannelGetData(ch, buf.data(), 4608);
    EXPECT_EQ(end.Count, 1);
    ASSERT_TRUE(BASS_ChannelSetPosition(ch, 0, BASS_POS_BYTE));
    // After rewinding, decoding to the end again fires the sync a second time.
    DecodeAll(ch);
    EXPECT_EQ(end.Count, 2);
    // Stop ends a decoding channel at once, without the sync.
    ASSERT_TRUE(BASS_ChannelSetPosition(ch, 0, BASS_POS_BYTE));
    // Stop on a decoding channel makes the next read fail at once, and the end sync does not fire.
    ASSERT_TRUE(BASS_ChannelStop(ch));
    EXPECT_EQ(BASS_ChannelGetData(ch, buf.data(), 4608), 0xFFFFFFFFu);
    EXPECT_EQ(end.Count, 2);
}

namespace {

// Remaining starts at 44100 / 4 = 11025 frames, which is 0.25 s of stereo. Starve makes the
// callback give no data.
struct TUserFeed {
    std::atomic<int> Remaining{44100 / 4};  // frames, then the end flag
    std::atomic<int> Calls{0};
    std::atomic<bool> Starve{false};
};

// Fills 16-bit stereo with the constant 1000, up to len / 4 frames and no more than what remains.
// For example, len 4096 with 11025 frames left gives 1024 frames and returns 4096. The end flag
// goes out with the last data.
uint32_t feed(uint32_t, void* buf, uint32_t len, void* user) {
    auto* f = static_cast<TUserFeed*>(user);
    ++f->Calls;
    // Calls is counted even while starved, so the count shows whether the callback is still being
    // run.
    if (f->Starve) return 0;
    const int frames = std::min<int>(int(len / 4), f->Remaining);
    auto* s = static_cast<int16_t*>(buf);
    for (int i = 0; i < frames * 2; ++i) s[i] = 1000;
    f->Remaining -= frames;
    return uint32_t(frames * 4) | (f->Remaining == 0 ? BASS_STREAMPROC_END : 0u);
}

}  // namespace

TEST_F(Playback, UserStreamPlaysUntilItsEndFlagThenStopsAndStallsWhenStarved) {
    TUserFeed f;
    const uint32_t ch = BASS_StreamCreate(44100, 2, 0, feed, &f);
    ASSERT_NE(ch, 0u);
    bass_channel_info info{};
    BASS_ChannelGetInfo(ch, &info);
    EXPECT_EQ(info.ctype, BASS_CTYPE_STREAM);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(BASS_ChannelPlay(ch, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // At 200 ms all 0.25 s may already have been fed, but the data is still playing.
    EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_PLAYING);  // its data is still being heard
    ASSERT_TRUE(WaitFor([&] { return BASS_ChannelIsActive(ch) == BASS_ACTIVE_STOPPED; }, 2000));
    // The channel must not stop before 0.25 s minus 50 ms.
    EXPECT_GE(SecondsSince(start), 0.25 - 0.05) << "not ended before its data was heard";

    TUserFeed g;
    // 1 << 30 frames, so this stream never reaches its end during the test.
    g.Remaining = 1 << 30;
    g.Starve = true;
    const uint32_t s = BASS_StreamCreate(44100, 2, 0, feed, &g);
    TCounter stall;
    BASS_ChannelSetSync(s, BASS_SYNC_STALL, 0, countSync, &stall);
    ASSERT_TRUE(BASS_ChannelPlay(s, 1));
    EXPECT_TRUE(WaitFor([&] { return BASS_ChannelIsActive(s) == BASS_ACTIVE_STALLED; }, 1000));
    g.Starve = false;
    EXPECT_TRUE(WaitFor([&] { return BASS_ChannelIsActive(s) == BASS_ACTIVE_PLAYING; }, 1000));
    // The stall sync is expected to fire twice: on the stall and on the resume, and the later
    // firing carries data 1.
    EXPECT_TRUE(WaitFor([&] { return stall.Count == 2 && stall.Data == 1; }, 1000));
    // Freed while the mixer pulls it: no callback runs after StreamFree returns.
    ASSERT_TRUE(BASS_StreamFree(s));
    // Snapshot of the call count right after the free. It must not grow afterwards.
    const int calls = g.Calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(g.Calls, calls);
}

TEST_F(Playback, SlideIsLinearInTimeAndFiresItsSyncOnce) {
    WriteWav(file("a.wav"), testsupport::Sine16(440, 3.0, 44100, 2), 44100, 2);
    const uint32_t ch = BASS_StreamCreateFile(0, file("a.wav").c_str(), 0, 0, 0);
    TCounter slide;
    ASSERT_NE(BASS_ChannelSetSync(ch, BASS_SYNC_SLIDE, 0, countSync, &slide), 0u);
    ASSERT_TRUE(BASS_ChannelPlay(ch, 1));
    // A replaced slide does not fire.
    ASSERT_TRUE(BASS_ChannelSlideAttribute(ch, BASS_ATTRIB_VOL, 0.5f, 100));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(BASS_ChannelSlideAttribute(ch, BASS_ATTRIB_VOL, 0.0f, 500));
    const double asked = SecondsSince(start);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    // Linear from full volume (the replaced slide had barely begun) to 0 over 0.5 s: the volume
    // read says how far the slide had come.
    const TClockedReading mid = ReadClocked(start, [&] {
        float v = -1;
        BASS_ChannelGetAttribute(ch, BASS_ATTRIB_VOL, &v);
        // The slide is linear from 1 to 0 over 0.5 s, so a reading of v = 0.6 means (1 - 0.6) ×
        // 0.5 = 0.2 s of the slide have passed.
        return (1.0 - double(v)) * 0.5;  // seconds of slide behind it
    });
    EXPECT_GE(mid.value, mid.before - asked - 0.05);
    EXPECT_LE(mid.value, mid.after + 0.05);
    ASSERT_TRUE(WaitFor([&] { return slide.Count > 0; }, 2000));
    EXPECT_GE(SecondsSince(start), 0.45) << "the slide ended early";
    // The slide sync's data is the attribute that was slid.
    EXPECT_EQ(slide.Data, BASS_ATTRIB_VOL);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // One firing in all: the replaced slide added none.
    EXPECT_EQ(slide.Count, 1);
    float v = -1;
    BASS_ChannelGetAttribute(ch, BASS_ATTRIB_VOL, &v);
    EXPECT_EQ(v, 0.0f);
}

namespace {

// Halves each 16-bit sample in place. len is in bytes, so there are len / 2 samples.
void halveDsp(uint32_t, uint32_t, void* buf, uint32_t len, void* user) {
    auto* s = static_cast<int16_t*>(buf);
    for (uint32_t i = 0; i < len / 2; ++i) s[i] = int16_t(s[i] / 2);
    ++*static_cast<std::atomic<int>*>(user);
}

}  // namespace

TEST_F(Playback, DataBeingHeardIgnoresVolumeAndPassesThroughDsp) {
    WriteWav(file("a.wav"), testsupport::Sine16(1000, 3.0, 44100, 2, 0.8), 44100, 2);
    const uint32_t ch = BASS_StreamCreateFile(0, file("a.wav").c_str(), 0, 0, 0);
    std::atomic<int> dspCalls{0};
    const uint32_t dsp = BASS_ChannelSetDSP(ch, halveDsp, &dspCalls, 0);
    ASSERT_NE(dsp, 0u);
    // Both the channel volume and the global stream volume are 0. GetData must still return full
    // data, with only the DSP applied.
    BASS_ChannelSetAttribute(ch, BASS_ATTRIB_VOL, 0.0f);
    BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 0);
    ASSERT_TRUE(BASS_ChannelPlay(ch, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // At least 8192 bytes must be buffered, that is 2048 stereo frames of 4 bytes.
    EXPECT_GE(BASS_ChannelGetData(ch, nullptr, BASS_DATA_AVAILABLE), 2u * 2048 * 2);
    std::vector<int16_t> pcm(2 * 1152);
    // 2 × 1152 samples are 1152 stereo frames, or 4608 bytes.
    ASSERT_EQ(BASS_ChannelGetData(ch, pcm.data(), uint32_t(pcm.size() * 2)), pcm.size() * 2);
    int peak = 0;
    for (int16_t s : pcm) peak = std::max(peak, std::abs(int(s)));
    // 0.8 × 32767 / 2 ≈ 13107, within 400.
    EXPECT_NEAR(peak, 0.8 * 32767 / 2, 400);  // halved by the DSP, not silenced by the volumes
    EXPECT_GT(dspCalls, 0);
    // After removal the DSP count must stop growing.
    ASSERT_TRUE(BASS_ChannelRemoveDSP(ch, dsp));
    const int calls = dspCalls;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(dspCalls, calls);
    // The global stream volume is set back to 10000 for later tests.
    BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 10000);
}

TEST_F(Playback, FftOfASinePeaksInItsBin) {
    TUserFeed f;
    // This decoding stream only checks whether FFT data is built in; a NOTAVAIL error skips the
    // test.
    const uint32_t probe = BASS_StreamCreate(44100, 2, BASS_STREAM_DECODE, feed, &f);
    float bins[1024];
    if (BASS_ChannelGetData(probe, bins, BASS_DATA_FFT512) == 0xFFFFFFFFu && BASS_ErrorGetCode() == BASS_ERROR_NOTAVAIL)
        ORVELLO_TOOL_UNAVAILABLE("built without the signal processing module");
    struct TCase {
        double freq;
        int bin;
        double low, high;
    };
    // Bins are 44100 / 512 ≈ 86.13 Hz wide. The first case puts 1033.6 Hz exactly on bin 12. 1000
    // Hz lies at 11.61 bins, so it peaks in bin 12 but lower, which is why its range starts at
    // 0.85.
    for (const TCase c : {TCase{12 * 44100.0 / 512, 12, 0.95, 1.05}, TCase{1000, 12, 0.85, 1.02}}) {
        SCOPED_TRACE(c.freq);
        const auto samples = testsupport::Sine16(c.freq, 2.0, 44100, 2, 1.0);
        WriteWav(file("s.wav"), samples, 44100, 2);
        const uint32_t ch = BASS_StreamCreateFile(0, file("s.wav").c_str(), 0, 0, 0);
        ASSERT_TRUE(BASS_ChannelPlay(ch, 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Filled with -1 so the check below can tell how many values were written.
        std::fill(std::begin(bins), std::end(bins), -1.0f);
        ASSERT_NE(BASS_ChannelGetData(ch, bins, BASS_DATA_FFT512), 0xFFFFFFFFu);
        EXPECT_EQ(bins[256], -1.0f);  // 256 values and no more
        const int peak = int(std::max_element(bins, bins + 256) - bins);
        EXPECT_EQ(peak, c.bin);
        EXPECT_GE(bins[c.bin], c.low);
        EXPECT_LE(bins[c.bin], c.high);
        float both[2048];
        // With individual channels, 1024 bins are written interleaved for left and right. The sine
        // is the same on both sides, so bin 48 matches on both.
        ASSERT_NE(BASS_ChannelGetData(ch, both, BASS_DATA_FFT2048 | BASS_DATA_FFT_INDIVIDUAL), 0xFFFFFFFFu);
        EXPECT_NEAR(both[2 * 48], both[2 * 48 + 1], 0.01);
        BASS_StreamFree(ch);
    }
}

TEST_F(Playback, ResampledMonoChannelPositionFollowsTime) {
    WriteWav(file("m.wav"), testsupport::Sine16(440, 1.0, 22050, 1), 22050, 1);
    const uint32_t ch = BASS_StreamCreateFile(0, file("m.wav").c_str(), 0, 0, 0);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(BASS_ChannelPlay(ch, 1));
    const double played = SecondsSince(start);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_FOLLOWS_CLOCK(
        ReadClocked(start, [&] { return BASS_ChannelBytes2Seconds(ch, BASS_ChannelGetPosition(ch, BASS_POS_BYTE)); }),
        played / 2, played / 2 + 0.06);
    ASSERT_TRUE(WaitFor([&] { return BASS_ChannelIsActive(ch) == BASS_ACTIVE_STOPPED; }, 3000));
    // Position is counted in the file's own format: 22050 frames of 16-bit mono are 44100 bytes.
    EXPECT_EQ(BASS_ChannelGetPosition(ch, BASS_POS_BYTE), 44100u);
}

namespace {

// A slide sync that takes its time, or frees its own channel.
struct TSlowSync {
    // Entered is set on entry and Left at exit, so the test can see whether the callback was still
    // running. FreeResult stays -1 until the callback frees its channel.
    std::atomic<bool> Entered{false};
    std::atomic<bool> Left{false};
    bool FreeOwnChannel = false;
    std::atomic<int> FreeResult{-1};
};

// Either frees the channel from inside its own callback and keeps the result, or sleeps 300 ms so
// that a free from the test thread happens while the callback is still running.
void slowSync(uint32_t, uint32_t channel, uint32_t, void* user) {
    auto* s = static_cast<TSlowSync*>(user);
    s->Entered = true;
    if (s->FreeOwnChannel)
        s->FreeResult = BASS_StreamFree(channel);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    s->Left = true;
}

}  // namespace

TEST_F(Playback, FreeingAChannelWaitsForItsRunningSyncCallback) {
    WriteWav(file("a.wav"), testsupport::Sine16(440, 3.0, 44100, 2), 44100, 2);
    for (const bool freeOwn : {false, true}) {
        SCOPED_TRACE(freeOwn ? "the callback frees its own channel" : "freed while the callback runs");
        const uint32_t ch = BASS_StreamCreateFile(0, file("a.wav").c_str(), 0, 0, 0);
        ASSERT_NE(ch, 0u);
        TSlowSync sync;
        sync.FreeOwnChannel = freeOwn;
        ASSERT_NE(BASS_ChannelSetSync(ch, BASS_SYNC_SLIDE, 0, slowSync, &sync), 0u);
        ASSERT_TRUE(BASS_ChannelPlay(ch, 1));
        // A 50 ms slide makes the slide sync fire soon.
        ASSERT_TRUE(BASS_ChannelSlideAttribute(ch, BASS_ATTRIB_VOL, 0.0f, 50));
        ASSERT_TRUE(WaitFor([&] { return sync.Entered.load(); }, 2000));
        if (freeOwn) {
            ASSERT_TRUE(WaitFor([&] { return sync.Left.load(); }, 2000)) << "freeing from inside its own callback";
            // The free from inside the callback must succeed and return 1.
            EXPECT_EQ(sync.FreeResult, 1);
            EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_STOPPED);
        } else {
            EXPECT_TRUE(BASS_StreamFree(ch));
            // Left is checked right after StreamFree returns. This shows the free waited for the
            // 300 ms callback to finish.
            EXPECT_TRUE(sync.Left) << "the callback still ran after its channel was freed";
        }
    }
}
