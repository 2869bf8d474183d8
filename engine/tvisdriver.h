#pragma once
// The plug-in driver: one thread per run of a visualisation plug-in. It loads the vis_*.so,
// picks the module, sets the host's fields, calls init, finds and shows the module's window
// through the visualisation drawer, renders each frame the data thread announces and calls quit
// when told to, or when render asks to stop. Everything it learns goes to the engine as a
// report, which the report function only posts to the UI thread.
//
// Threads: the UI thread creates the driver, posts sub-codes and joins it once it finished;
// the driver thread runs the plug-in (init, render, quit all on it). The data thread posts
// sub-codes through the queue, which it shares, so a post after the driver has gone is
// harmless. Lock: TVisDriverQueue::m_lock guards the queue and the finished flag, never held
// while plug-in code or the report function runs. Waits: the driver waits at most kQueueWaitMs
// at a time for its queue and kWindowTries x kWindowWaitMs for the module's window, looking at
// its queue between tries, so a quit is seen within that time unless plug-in code itself does
// not return.
#include "tbassapi.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class TVisShared;

// What the driver reports, by sub-code.
struct TVisReport {
    static constexpr int kWants = 55;          // the module's wanted data and latency
    static constexpr int kWindow = 60;         // the window opened (HasWindow), or the start failed
    static constexpr int kWindowChanged = 68;  // the module's window is another one now
    static constexpr int kEnded = 70;          // the plug-in quit and is unloaded

    int SubCode = 0;
    uint32_t Run = 0;         // the driver run this comes from
    bool HasWindow = false;   // sub-code 60: the start succeeded
    bool LoadFailed = false;  // sub-code 60: the library or its header could not be had
    uint32_t ThreadId = 0;
    uint32_t Window = 0;  // X11 window ID of the module's window (0: none found)
    int32_t ModuleIndex = 0;
    int32_t SpectrumChannels = 0, WaveformChannels = 0, LatencyMs = 0, DelayMs = 0;
};

// The sub-codes waiting for the driver, and whether it finished.
class TVisDriverQueue {
public:
    static constexpr int kQuit = 99;
    void Post(int subCode);
    // The next sub-code, waiting at most `ms` (a quit before what is queued ahead of it); 0 when
    // none came.
    int Next(int ms);
    void Finish();
    bool Finished() const;
    bool WaitFinished(int ms);

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<int> m_queue;
    bool m_finished = false;
};

class TVisDriver {
public:
    static constexpr int kMaxModules = 8;
    static constexpr int kWindowTries = 100;
    static constexpr int kWindowWaitMs = 50;
    static constexpr int kQueueWaitMs = 50;
    static constexpr int kWindowCheckMs = 500;
    // Sub-codes the driver takes.
    static constexpr int kRender = 10;
    static constexpr int kDataWaiting = 57;
    static constexpr int kQuit = TVisDriverQueue::kQuit;

    struct TStart {
        std::string Path;
        int32_t ModuleIndex = 0;
        unsigned long OwnerWindow = 0;  // the bar's X11 window, the plug-in's parent
        int32_t SampleRate = 0;
        int32_t Channels = 0;
        uint32_t Run = 0;
        // The visualisation drawer's functions, copied, and a reference of the driver's own to
        // its library, dropped when the driver ends: a driver may outlive the engine's table.
        // Null: windows are not looked for.
        void* DrawerLibrary = nullptr;
        decltype(&::RunVisDrawer) RunVisDrawer = nullptr;
        decltype(&::QuitVisDrawer) QuitVisDrawer = nullptr;
        decltype(&::VisDrawerActive) VisDrawerActive = nullptr;
        TVisShared* Shared = nullptr;
    };
    using TReportFunction = std::function<void(const TVisReport&)>;

    // Starts the thread; throws std::system_error when it cannot be created.
    TVisDriver(TStart start, TReportFunction report);
    // Joins: call only when Finished(), or after WaitFinished answered true.
    ~TVisDriver();
    TVisDriver(const TVisDriver&) = delete;
    TVisDriver& operator=(const TVisDriver&) = delete;

    void Post(int subCode) { m_queue->Post(subCode); }
    // For those who post from other threads and may outlive the driver.
    std::shared_ptr<TVisDriverQueue> Queue() const { return m_queue; }
    bool Finished() const { return m_queue->Finished(); }
    // Waits at most `ms` for the thread to finish.
    bool WaitFinished(int ms) { return m_queue->WaitFinished(ms); }
    // Gives up the thread (it did not finish in time): the object must then be kept alive.
    void Detach();
    uint32_t Run() const { return m_start.Run; }

private:
    void run();
    void report(TVisReport r);

    TStart m_start;
    TReportFunction m_report;
    std::shared_ptr<TVisDriverQueue> m_queue = std::make_shared<TVisDriverQueue>();
    uint32_t m_threadId = 0;  // the driver thread's; written and read on it only
    std::thread m_thread;
};
