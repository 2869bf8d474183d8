/*
 * Samples the playing output channel on its own timerfd-driven thread and hands each frame to the
 * plug-in driver through TVisShared, a mutex-guarded record with a ready flag. The UI thread
 * changes the stream, wanted channels, interval and scale through setters that copy under m_lock.
 * run reads the flags once per loop, and tick copies the settings again so no library call happens
 * under the lock. Writes to the eventfd break run out of poll on suspend, interval change and
 * destruction. A frame is built only when the previous one was taken; otherwise skips are counted
 * and the driver is nudged.
 */
#include "tvisdatathread.h"

#include "toutputstage.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// ---------------------------------------------------------------------------------------------
// The shared record

bool TVisShared::DataReady() const {
    std::lock_guard lock(m_lock);
    return m_ready;
}

// This overwrites any frame not yet taken; tick calls it only after DataReady returned false.
void TVisShared::Publish(const TVisData& data) {
    std::lock_guard lock(m_lock);
    m_data = data;
    m_ready = true;
}

bool TVisShared::Take(TVisData& out) {
    std::lock_guard lock(m_lock);
    if (!m_ready) return false;
    // The copy is made under the lock, so the reader never sees a half-written frame.
    out = m_data;
    m_ready = false;
    return true;
}

void TVisShared::ClearReady() {
    std::lock_guard lock(m_lock);
    m_ready = false;
}

uint32_t TVisShared::Position() const {
    std::lock_guard lock(m_lock);
    return m_data.Position;
}

void TVisShared::SetPosition(uint32_t ms) {
    std::lock_guard lock(m_lock);
    m_data.Position = ms;
}

// ---------------------------------------------------------------------------------------------
// The thread

TVisDataThread::TVisDataThread(const TBassApi& bass, const TOutputStage& output, TVisShared& shared)
    : m_bass(bass), m_output(output), m_shared(shared) {
    // Both descriptors are non-blocking, so the reads in run cannot stall after poll has reported
    // them.
    m_timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Without both descriptors no thread starts and HasTimer returns false.
    if (m_timer < 0 || m_wake < 0) {
        if (m_timer >= 0) close(m_timer);
        if (m_wake >= 0) close(m_wake);
        m_timer = m_wake = -1;
        return;
    }
    // The thread starts only after both descriptors exist. It begins suspended because m_suspended
    // starts true.
    m_thread = std::thread([this] { run(); });
}

TVisDataThread::~TVisDataThread() {
    {
        std::lock_guard lock(m_lock);
        // m_quit is set under the lock before the notify, so a thread waiting on m_resumed sees it
        // when it wakes.
        m_quit = true;
    }
    m_resumed.notify_all();
    if (m_wake >= 0) {
        // The eventfd write ends a poll wait that could otherwise last up to kWaitMs.
        const uint64_t one = 1;
        (void)!write(m_wake, &one, sizeof one);
    }
    // Every wait of the thread is bounded and it looks at m_quit after each one.
    if (m_thread.joinable()) m_thread.join();
    if (m_timer >= 0) close(m_timer);
    if (m_wake >= 0) close(m_wake);
}

void TVisDataThread::SetDriver(std::function<void(int)> post) {
    std::lock_guard lock(m_lock);
    m_post = std::move(post);
}

void TVisDataThread::SetStream(const TStream& stream) {
    std::lock_guard lock(m_lock);
    m_stream = stream;
}

void TVisDataThread::SetWanted(int spectrumChannels, int waveformChannels, int latencyMs) {
    std::lock_guard lock(m_lock);
    // Clamped to 0..2: tick builds two rows for 2, one for 1 and none for 0.
    m_spectrumChannels = std::clamp(spectrumChannels, 0, 2);
    m_waveformChannels = std::clamp(waveformChannels, 0, 2);
    m_latencyMs = latencyMs;
}

void TVisDataThread::SetRenderInterval(int ms) {
    // Smaller values are raised, so 0 becomes 10. An unchanged value returns without waking the
    // thread.
    ms = std::max(ms, kMinIntervalMs);
    {
        std::lock_guard lock(m_lock);
        if (ms == m_intervalMs) return;
        m_intervalMs = ms;
        // m_intervalChanged makes run rearm the timer on its next loop.
        m_intervalChanged = true;
    }
    if (m_wake >= 0) {
        const uint64_t one = 1;
        (void)!write(m_wake, &one, sizeof one);
    }
}

int TVisDataThread::RenderInterval() const {
    std::lock_guard lock(m_lock);
    return m_intervalMs;
}

void TVisDataThread::SetMode(TPlayerMode mode) {
    std::lock_guard lock(m_lock);
    m_mode = mode;
}

void TVisDataThread::SetScale(uint16_t scale) {
    std::lock_guard lock(m_lock);
    m_scale = scale;
}

void TVisDataThread::ClearSkips() {
    {
        std::lock_guard lock(m_lock);
        m_skips = 0;
    }
    // Clearing the ready flag lets the next tick publish a fresh frame instead of counting skips
    // against old data.
    m_shared.ClearReady();
}

void TVisDataThread::Resume() {
    {
        std::lock_guard lock(m_lock);
        m_suspended = false;
    }
    m_resumed.notify_all();
}

void TVisDataThread::Suspend() {
    {
        std::lock_guard lock(m_lock);
        // A repeated Suspend returns here without another wake write.
        if (m_suspended) return;
        m_suspended = true;
    }
    // Out of a timer wait at once.
    const uint64_t one = 1;
    if (m_wake >= 0) (void)!write(m_wake, &one, sizeof one);
}

bool TVisDataThread::Suspended() const {
    std::lock_guard lock(m_lock);
    return m_suspended;
}

bool TVisDataThread::Finished() const {
    std::lock_guard lock(m_lock);
    return m_finished;
}

void TVisDataThread::armTimer(int intervalMs) {
    itimerspec spec{};
    // The first expiry comes kFirstTickMs (250 ms) after arming, and later ones every intervalMs.
    // For example, 25 gives 0 s and 25000000 ns.
    spec.it_value.tv_sec = kFirstTickMs / 1000;
    spec.it_value.tv_nsec = long(kFirstTickMs % 1000) * 1000000L;
    spec.it_interval.tv_sec = intervalMs / 1000;
    spec.it_interval.tv_nsec = long(intervalMs % 1000) * 1000000L;
    timerfd_settime(m_timer, 0, &spec, nullptr);
}

void TVisDataThread::run() {
    bool armed = false;
    for (;;) {
        int interval = 0;
        bool rearm = false;
        {
            std::unique_lock lock(m_lock);
            while (m_suspended && !m_quit) m_resumed.wait_for(lock, std::chrono::milliseconds(kWaitMs));
            if (m_quit) break;
            // The timer is armed on the first pass that is not suspended, and again only when the
            // interval changed.
            rearm = !armed || m_intervalChanged;
            m_intervalChanged = false;
            interval = m_intervalMs;
        }
        // The timer runs from the first resume on, through suspensions, like a waitable timer;
        // a new interval starts it again.
        if (rearm) {
            armTimer(interval);
            armed = true;
        }
        pollfd fds[2] = {{m_timer, POLLIN, 0}, {m_wake, POLLIN, 0}};
        // The wake descriptor is polled with the timer, so Suspend, SetRenderInterval and the
        // destructor can break the wait.
        const int ready = poll(fds, 2, kWaitMs);
        if (ready == 0) break;  // the timer stopped firing: the thread ends
        // An interrupted or failed poll loops back to recheck the flags.
        if (ready < 0) continue;
        uint64_t count = 0;
        // Reading resets the eventfd counter, so the next poll does not report it again.
        if (fds[1].revents & POLLIN) (void)!read(m_wake, &count, sizeof count);
        // Reading the timer takes its whole expiry count, so several missed expiries still give
        // only one tick.
        if (fds[0].revents & POLLIN) {
            (void)!read(m_timer, &count, sizeof count);
            bool run = false;
            {
                std::lock_guard lock(m_lock);
                // The flags are rechecked because Suspend or the destructor may have run during
                // the poll.
                run = !m_suspended && !m_quit;
            }
            if (run) tick();
        }
    }
    std::lock_guard lock(m_lock);
    m_finished = true;
}

uint32_t TVisDataThread::position(const TStream& s) const {
    // No stream kind or no decode channel gives position 0.
    if (!s.Kind || !s.DecodeChannel) return 0;
    const uint64_t at = m_bass.BASS_ChannelGetPosition(s.DecodeChannel, BASS_POS_BYTE);
    if (int64_t(at) <= 0) return 0;
    int64_t bytes = int64_t(at);
    // Unless the stream is SingleChannel, the output stage's buffered bytes are subtracted from
    // the decode position.
    if (!s.SingleChannel) bytes -= m_output.BufferedBytes();
    if (bytes <= 0) return 0;
    const double seconds = m_bass.BASS_ChannelBytes2Seconds(s.DecodeChannel, uint64_t(bytes));
    // Example: 1.2345 s gives llround(1234.5) = 1235 ms.
    return seconds > 0 ? uint32_t(std::llround(seconds * 1000.0)) : 0;
}

void TVisDataThread::tick() {
    TStream s;
    int spectrumChannels, waveformChannels;
    uint16_t scale;
    std::function<void(int)> post;
    {
        std::lock_guard lock(m_lock);
        // The settings are copied under the lock so the library calls below run without it.
        s = m_stream;
        spectrumChannels = m_spectrumChannels;
        waveformChannels = m_waveformChannels;
        scale = m_scale;
        post = m_post;
    }
    if (!s.OutputChannel || m_bass.BASS_ChannelIsActive(s.OutputChannel) != BASS_ACTIVE_PLAYING) return;
    const uint32_t channels = std::max<uint32_t>(s.Channels, 1);
    const uint32_t available = m_bass.BASS_ChannelGetData(s.OutputChannel, nullptr, BASS_DATA_AVAILABLE);
    // The available count must reach channels × 2048, for example 4096 for stereo. The error value
    // 0xFFFFFFFF also skips the tick.
    if (available == 0xFFFFFFFFu || available < channels * 2048) return;

    if (m_shared.DataReady()) {
        // The driver has not taken the last frame yet: after a while it is nudged.
        bool nudge = false;
        {
            std::lock_guard lock(m_lock);
            // With kSkipsBeforeNudge at 20, every twentieth tick that finds the frame untaken
            // posts kDataWaiting once and restarts the count.
            if (++m_skips >= kSkipsBeforeNudge) {
                m_skips = 0;
                nudge = true;
            }
        }
        if (nudge && post) post(kDataWaiting);
        return;
    }

    TVisData data;
    data.SampleRate = int32_t(s.SampleRate);
    // Streams with more than two channels are reported to plug-ins as two.
    data.Channels = int32_t(std::min<uint32_t>(channels, 2));
    data.Position = position(s);
    if (spectrumChannels > 0) {
        if (spectrumChannels == 2 && channels == 2) {
            // Left and right each from their own FFT, interleaved by the library.
            std::vector<float> fft(2048);
            // 2048 floats hold 1024 bins for each of two channels. Stride 2 and the +1 offset
            // below select the second channel.
            if (m_bass.BASS_ChannelGetData(s.OutputChannel, fft.data(), BASS_DATA_FFT2048 | BASS_DATA_FFT_INDIVIDUAL)
                != 0xFFFFFFFFu) {
                SpectrumRow(fft.data(), 2, scale, data.Spectrum[0]);
                SpectrumRow(fft.data() + 1, 2, scale, data.Spectrum[1]);
            }
        } else {
            // One 2048-sample FFT gives 1024 bins. When two rows are wanted but the stream is not
            // stereo, the second row copies the first.
            std::vector<float> fft(1024);
            if (m_bass.BASS_ChannelGetData(s.OutputChannel, fft.data(), BASS_DATA_FFT2048) != 0xFFFFFFFFu) {
                SpectrumRow(fft.data(), 1, scale, data.Spectrum[0]);
                if (spectrumChannels == 2) std::memcpy(data.Spectrum[1], data.Spectrum[0], kVisDataLength);
            }
        }
    }
    if (waveformChannels > 0) {
        const uint32_t sampleBytes = s.EightBit ? 1 : 2;
        // The buffer holds 576 frames of every channel, for example 576 × 2 × 2 = 2304 bytes for
        // 16-bit stereo.
        std::vector<uint8_t> samples(size_t(channels) * kVisDataLength * sampleBytes);
        const uint32_t got = m_bass.BASS_ChannelGetData(s.OutputChannel, samples.data(), uint32_t(samples.size()));
        if (got == 0xFFFFFFFFu) {
            // On a read error the buffer is filled with silence: 128 for unsigned 8-bit data, 0
            // for 16-bit.
            std::fill(samples.begin(), samples.end(), s.EightBit ? 128 : 0);
        } else if (got < samples.size()) {
            // Fewer frames than asked (the start of a stream): they stand at the end, as heard last.
            std::memmove(samples.data() + (samples.size() - got), samples.data(), got);
            // The freed front is filled with silence. For example, 2000 bytes read of 2304 leaves
            // the first 304 bytes silent.
            std::fill(samples.begin(), samples.begin() + ptrdiff_t(samples.size() - got), s.EightBit ? 128 : 0);
        }
        WaveformRow(samples.data(), s.EightBit, channels, 0, data.Waveform[0]);
        // A mono stream gives the same channel in both waveform rows.
        WaveformRow(samples.data(), s.EightBit, channels, channels >= 2 ? 1 : 0, data.Waveform[1]);
    }
    // The frame is published before kRender is posted, so the driver finds it when it reacts.
    m_shared.Publish(data);
    if (post) post(kRender);
}
