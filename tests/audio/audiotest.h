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

}  // namespace audiotest
