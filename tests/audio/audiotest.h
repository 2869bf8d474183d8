#pragma once
// Fixtures of the audio library tests: an initialised library on device 0 (or 1), generated
// files, waits with time-outs.
#include "bass.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace audiotest {

// BASS_Init(0) for every test, BASS_Free after it.
class TNoSound : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string file(const char* name) const { return m_dir.file(name).toStdString(); }
    testsupport::TTempDir m_dir;
};

// Writes `samples` as a WAV file.
void WriteWav(const std::string& path, const std::vector<int16_t>& samples, int rate, int channels);
// Encodes a generated sine with the ffmpeg tool ("-c:a libmp3lame ..."); false when it failed.
bool Encode(const std::string& path, const std::string& codecArgs, double seconds, double frequency = 440.0,
            int rate = 44100);
// A tiny 4-channel MOD with one pattern and one looping square-wave sample.
std::string TinyMod();
// Waits until `done` holds or `timeoutMs` passed; true if it held.
bool WaitFor(const std::function<bool()>& done, int timeoutMs);
// Reads a decoding channel to its end.
std::vector<uint8_t> DecodeAll(uint32_t channel, uint32_t block = 16384);
std::string ProgramDir();

// Seconds on the steady clock since `start`. A reading of something that follows real time is
// taken between two of these, and checks take their bounds from them rather than from how
// long a sleep was meant to last, so a loaded machine neither fails nor passes them by luck.
inline double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
struct TClockedReading {
    double before = 0, value = 0, after = 0;  // seconds since the start; what was read
};
template <class F>
TClockedReading ReadClocked(std::chrono::steady_clock::time_point start, F&& read) {
    TClockedReading r;
    r.before = SecondsSince(start);
    r.value = read();
    r.after = SecondsSince(start);
    return r;
}

}  // namespace audiotest

// The reading lies within the time that had passed around it, give or take `slack` seconds.
#define EXPECT_FOLLOWS_CLOCK(reading, offset, slack)                                    \
    do {                                                                                \
        const auto r_ = (reading);                                                      \
        EXPECT_GE(r_.value, r_.before - (offset) - (slack)) << "read at " << r_.before; \
        EXPECT_LE(r_.value, r_.after - (offset) + (slack)) << "read at " << r_.after;   \
    } while (0)
