#pragma once
// The data visualisation plug-ins draw: TVisDataThread samples the playing output channel on a
// timer of its own and fills the shared record (TVisShared) that the plug-in driver reads.
//
// Threads: the UI thread configures the thread (stream, wanted data, interval, mode, scale) and
// suspends and resumes it; the data thread ticks; the driver thread takes the record.
// Locks: TVisDataThread::m_lock guards its settings and state flags, held only for copies,
// never across a library call or a post. TVisShared::m_lock guards the record and its
// data-ready flag, held only for copies. No lock is held while the other is taken.
// Waits: the data thread waits at most kWaitMs for its timer (a wait that times out ends it)
// and at most kWaitMs at a time while suspended; the destructor wakes it and joins.
#include "tbassapi.h"
#include "tenginekinds.h"
#include "tspectrumbands.h"
#include "tstreaminfo.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class TOutputStage;

// One frame for a plug-in: what the driver copies into the module before a render.
struct TVisData {
    int32_t SampleRate = 0;
    int32_t Channels = 0;   // at most 2
    uint32_t Position = 0;  // ms
    uint8_t Spectrum[2][kVisDataLength]{};
    uint8_t Waveform[2][kVisDataLength]{};
};

// The record shared by the data thread (writer) and the driver (reader), with its data-ready
// flag: the writer fills it only while the flag is clear, the reader clears it when it took it.
class TVisShared {
public:
    bool DataReady() const;
    // Writer: stores `data` and sets the flag.
    void Publish(const TVisData& data);
    // Reader: copies the record and clears the flag; false (nothing copied) while it is clear.
    bool Take(TVisData& out);
    void ClearReady();
    // The position of the latest record, or as the engine last set it.
    uint32_t Position() const;
    void SetPosition(uint32_t ms);

private:
    mutable std::mutex m_lock;
    TVisData m_data;
    bool m_ready = false;
};

class TVisDataThread {
public:
    static constexpr int kFirstTickMs = 250;
    static constexpr int kMinIntervalMs = 10;
    static constexpr int kWaitMs = 1000;
    static constexpr int kSkipsBeforeNudge = 20;
    // Sub-codes posted to the driver: new data to render, and data waiting for 20 ticks.
    static constexpr int kRender = 10;
    static constexpr int kDataWaiting = 57;

    // What is playing, as the engine last told.
    struct TStream {
        uint8_t Kind = skNone;
        uint32_t DecodeChannel = 0;
        uint32_t OutputChannel = 0;
        uint32_t SampleRate = 0;
        uint32_t Channels = 0;
        bool EightBit = false;
        bool SingleChannel = false;
    };

    // Created suspended: nothing is sampled before Resume.
    TVisDataThread(const TBassApi& bass, const TOutputStage& output, TVisShared& shared);
    ~TVisDataThread();
    TVisDataThread(const TVisDataThread&) = delete;
    TVisDataThread& operator=(const TVisDataThread&) = delete;

    // False when the waitable timer could not be made: plug-ins are then refused.
    bool HasTimer() const { return m_timer >= 0; }
    // Where sub-codes go (called on the data thread; it must only post). Empty: nowhere.
    void SetDriver(std::function<void(int)> post);
    void SetStream(const TStream& stream);
    void SetWanted(int spectrumChannels, int waveformChannels, int latencyMs);
    // At least kMinIntervalMs; a change restarts the timer.
    void SetRenderInterval(int ms);
    int RenderInterval() const;
    void SetMode(TPlayerMode mode);
    void SetScale(uint16_t scale);
    // The engine's resume: the skip count and the data-ready flag are cleared first.
    void ClearSkips();
    void Resume();
    void Suspend();
    bool Suspended() const;
    // Ended: a timer wait timed out, or the destructor ran.
    bool Finished() const;

private:
    void run();
    void armTimer(int intervalMs);
    void tick();
    uint32_t position(const TStream& s) const;

    const TBassApi& m_bass;
    const TOutputStage& m_output;
    TVisShared& m_shared;
    int m_timer = -1;  // timerfd: the waitable timer
    int m_wake = -1;   // eventfd: suspend, interval change, end

    mutable std::mutex m_lock;
    std::condition_variable m_resumed;
    std::function<void(int)> m_post;
    TStream m_stream;
    int m_spectrumChannels = 0, m_waveformChannels = 0, m_latencyMs = 0;
    int m_intervalMs = 25;
    bool m_intervalChanged = false;
    TPlayerMode m_mode = plmStandby;
    uint16_t m_scale = 512;
    int m_skips = 0;
    bool m_suspended = true;
    bool m_quit = false;
    bool m_finished = false;
    std::thread m_thread;
};
