/*
 * Implements the shared helpers of the audio tests: a fixture that starts the library on device 0
 * before each test and frees it after, writers for WAV files and for tones encoded by the external
 * ffmpeg tool, a four-channel MOD built byte by byte in memory, a polling wait, and a loop that
 * drains a decoding channel. The helpers keep no state between calls, and tests write their files
 * into the fixture's temporary directory.
 */
#include "audiotest.h"

#include <QFile>
#include <cstdlib>
#include <thread>

namespace audiotest {

void TNoSound::SetUp() { ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr)) << BASS_ErrorGetCode(); }

void TNoSound::TearDown() { BASS_Free(); }

void WriteWav(const std::string& path, const std::vector<int16_t>& samples, int rate, int channels) {
    testsupport::WriteFile(QString::fromStdString(path), testsupport::WavBytes(samples, rate, channels));
}

bool Encode(const std::string& path, const std::string& codecArgs, double seconds, double frequency, int rate) {
    // Success needs both a zero exit status and the output file existing; the tone is always
    // stereo, and numbers go in as std::to_string text such as 440.000000.
    const std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"sine=frequency="
                            + std::to_string(frequency) + ":sample_rate=" + std::to_string(rate)
                            + ":duration=" + std::to_string(seconds) + "\" -ac 2 " + codecArgs + " '" + path + "'";
    return std::system(cmd.c_str()) == 0 && QFile::exists(QString::fromStdString(path));
}

std::string TinyMod() {
    std::string m(20, '\0');
    m.replace(0, 4, "tiny");
    const int sampleWords = 16;
    // Standard MOD sample records, 31 of 30 bytes each; only sample 1 is filled in, with its
    // length and loop length at offsets 22 and 28 as big-endian counts of 16-bit words.
    for (int s = 0; s < 31; ++s) {
        std::string rec(30, '\0');
        if (s == 0) {
            rec[22] = char(sampleWords >> 8);
            rec[23] = char(sampleWords & 0xff);
            rec[25] = 64;  // volume
            rec[28] = char(sampleWords >> 8);
            rec[29] = char(sampleWords & 0xff);  // loop the whole sample
        }
        m += rec;
    }
    m.push_back(1);  // song length
    m.push_back(127);
    m += std::string(128, '\0');
    m += "M.K.";
    std::string pattern(64 * 4 * 4, '\0');
    // Row 0, channel 0: sample 1, period 428.
    pattern[0] = char(0x00 | (428 >> 8));
    pattern[1] = char(428 & 0xff);
    pattern[2] = char(0x10);
    m += pattern;
    // 32 sample bytes, 16 at +100 then 16 at -100, make one cycle of a square wave.
    for (int i = 0; i < sampleWords * 2; ++i) m.push_back(char(i < sampleWords ? 100 : -100));
    return m;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last check after the deadline, so a condition met during the final sleep still counts; a
    // timeout of 0 gives exactly one check.
    return done();
}

std::vector<uint8_t> DecodeAll(uint32_t channel, uint32_t block) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> buf(block);
    for (int guard = 0; guard < 1000000; ++guard) {
        const uint32_t n = BASS_ChannelGetData(channel, buf.data(), block);
        // 0xFFFFFFFF means an error or the end; the guard caps the loop at a million blocks.
        if (n == 0xFFFFFFFFu || n == 0) break;
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    return out;
}

std::string ProgramDir() { return ORVELLO_AUDIO_PROGRAM_DIR; }

}  // namespace audiotest
