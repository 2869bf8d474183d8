#pragma once
// Records what comes out of a PulseAudio sink: parec on the sink's monitor, started before
// anything plays (an idle null sink works in large blocks and a late recorder misses the
// beginning). 16-bit stereo at 44100 Hz.
#include <cstdint>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace testsupport {

class TRecorder {
public:
    explicit TRecorder(const std::string& sink);
    ~TRecorder();
    TRecorder(const TRecorder&) = delete;
    TRecorder& operator=(const TRecorder&) = delete;
    bool Running() const { return m_pid > 0; }
    // Stops the recorder and hands over the interleaved samples.
    std::vector<int16_t> Stop();
    // Samples recorded so far (interleaved stereo): how many, and a copy of them.
    size_t Count();
    std::vector<int16_t> Samples();

private:
    pid_t m_pid = -1;
    int m_fd = -1;
    std::thread m_reader;
    std::mutex m_lock;
    std::vector<int16_t> m_samples;
};

// The sink the test script started, or empty when there is none (sound tests then skip).
std::string TestSink();

// Level (RMS, 0..1 of full scale) of the left channel per block of `blockFrames` frames.
std::vector<double> BlockLevels(const std::vector<int16_t>& stereo, size_t blockFrames);
// Frequency of a tone in frames [first, first + count) of the left channel, by zero crossings.
double ToneFrequency(const std::vector<int16_t>& stereo, size_t first, size_t count, int rate = 44100);

}  // namespace testsupport
