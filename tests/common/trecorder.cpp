/*
 * Records a sink by forking parec, which writes raw 16-bit stereo at 44100 Hz into a pipe; a
 * thread drains the pipe into m_samples under m_lock. Count and Samples read that buffer while
 * recording goes on. Stop ends the process, joins the thread and closes the pipe, and it can run
 * again, as the destructor does.
 */
#include "trecorder.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

TRecorder::TRecorder(const std::string& sink) {
    int fds[2];
    // An empty sink or a failed pipe leaves m_pid at -1: no process, Running false, and Stop
    // returns nothing.
    if (sink.empty() || ::pipe(fds) != 0) return;
    m_pid = ::fork();
    // In the child the pipe's write end becomes stdout; the exit status is 127 when parec cannot
    // be started.
    if (m_pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        const std::string device = sink + ".monitor";
        ::execlp("parec", "parec", "--latency-msec=10", "-d", device.c_str(), "--format=s16le", "--rate=44100",
                 "--channels=2", "--raw", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    if (m_pid < 0) {
        ::close(fds[0]);
        return;
    }
    m_fd = fds[0];
    m_reader = std::thread([this] {
        int16_t buffer[4096];
        ssize_t n;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            std::lock_guard lock(m_lock);
            // n counts bytes, two per sample.
            m_samples.insert(m_samples.end(), buffer, buffer + n / 2);
        }
    });
    // Wait until the recorder delivers: from then on nothing played is missed.
    for (int i = 0; i < 300 && Count() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TRecorder::~TRecorder() { Stop(); }

size_t TRecorder::Count() {
    std::lock_guard lock(m_lock);
    return m_samples.size();
}

std::vector<int16_t> TRecorder::Samples() {
    std::lock_guard lock(m_lock);
    return m_samples;
}

std::vector<int16_t> TRecorder::Stop() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    if (m_reader.joinable()) m_reader.join();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    std::lock_guard lock(m_lock);
    return m_samples;
}

std::string TestSink() {
    const char* sink = std::getenv("ORVELLO_TEST_SINK");
    return sink ? sink : "";
}

std::vector<double> BlockLevels(const std::vector<int16_t>& stereo, size_t blockFrames) {
    std::vector<double> levels;
    const size_t frames = stereo.size() / 2;
    for (size_t first = 0; first + blockFrames <= frames; first += blockFrames) {
        double sum = 0;
        for (size_t i = first; i < first + blockFrames; ++i) sum += double(stereo[2 * i]) * stereo[2 * i];
        // Left channel only, and a trailing partial block is left out; a sine at amplitude 0.5
        // gives about 0.354 (0.5 / √2).
        levels.push_back(std::sqrt(sum / blockFrames) / 32768.0);
    }
    return levels;
}

double ToneFrequency(const std::vector<int16_t>& stereo, size_t first, size_t count, int rate) {
    const size_t frames = stereo.size() / 2;
    if (first >= frames) return 0;
    count = std::min(count, frames - first);
    int crossings = 0;
    for (size_t i = first + 1; i < first + count; ++i)
        if ((stereo[2 * (i - 1)] < 0) != (stereo[2 * i] < 0)) ++crossings;
    // Each period crosses zero twice: a 440 Hz tone over 44100 frames has about 880 crossings, and
    // 880 × 44100 / 88200 = 440.
    return crossings * double(rate) / (2.0 * double(count));
}

}  // namespace testsupport
