/*
 * Runs one visualisation plug-in on a thread of its own. It loads the library, picks the chosen
 * module, reports the data it wants, starts it, waits for its window through the optional drawer
 * callbacks, then renders frames from TVisShared as sub-codes arrive. TVisDriverQueue carries
 * sub-codes from other threads into this loop and marks when the driver has finished. Each report
 * goes through m_report tagged with run, thread id and module index. Every exit path from run
 * unloads the library, sends a last report and calls Finish on the queue.
 */
#include "tvisdriver.h"

#include "tvisdatathread.h"
#include "visplugin.h"

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

// The thread starts in the body, after m_start and m_report are set, so run can read them.
TVisDriver::TVisDriver(TStart start, TReportFunction report) : m_start(std::move(start)), m_report(std::move(report)) {
    m_thread = std::thread([this] { run(); });
}

TVisDriver::~TVisDriver() {
    // Joining blocks until run returns, unless Detach was called first.
    if (m_thread.joinable()) m_thread.join();
}

void TVisDriverQueue::Post(int subCode) {
    {
        std::lock_guard lock(m_lock);
        // One pending frame is enough: the record holds only the latest data anyway.
        if ((subCode == TVisDriver::kRender || subCode == TVisDriver::kDataWaiting) && !m_queue.empty()
            && m_queue.back() == subCode)
            return;
        // Codes other than kRender and kDataWaiting, kQuit among them, are always queued.
        m_queue.push_back(subCode);
    }
    m_changed.notify_all();
}

int TVisDriverQueue::Next(int ms) {
    std::unique_lock lock(m_lock);
    // The wait lasts at most ms, so 0 makes this a non-blocking check, as the window search uses
    // it.
    if (m_queue.empty()) m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_queue.empty(); });
    if (m_queue.empty()) return 0;
    // A queued kQuit takes precedence over earlier codes and discards them all, so quitting never
    // waits behind frames.
    for (const int code : m_queue) {
        if (code == kQuit) {
            m_queue.clear();
            return kQuit;
        }
    }
    const int code = m_queue.front();
    m_queue.pop_front();
    return code;
}

void TVisDriverQueue::Finish() {
    {
        std::lock_guard lock(m_lock);
        m_finished = true;
    }
    m_changed.notify_all();
}

bool TVisDriverQueue::Finished() const {
    std::lock_guard lock(m_lock);
    return m_finished;
}

bool TVisDriverQueue::WaitFinished(int ms) {
    std::unique_lock lock(m_lock);
    // Returns false when ms passes before Finish is called.
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_finished; });
}

void TVisDriver::Detach() {
    if (m_thread.joinable()) m_thread.detach();
}

void TVisDriver::report(TVisReport r) {
    r.Run = m_start.Run;
    r.ThreadId = m_threadId;
    r.ModuleIndex = m_start.ModuleIndex;
    m_report(r);
}

void TVisDriver::run() {
    // The kernel thread id, sent with every report.
    m_threadId = uint32_t(syscall(SYS_gettid));
    // The drawer is used only when all three callbacks are present.
    const bool hasDrawer = m_start.RunVisDrawer && m_start.QuitVisDrawer && m_start.VisDrawerActive;
    const TStart* drawer = hasDrawer ? &m_start : nullptr;
    auto finish = [this](TVisReport last) {
        if (m_start.DrawerLibrary) dlclose(m_start.DrawerLibrary);
        report(last);
        m_queue->Finish();
    };
    TVisReport failed;
    failed.SubCode = TVisReport::kWindow;

    // The library and its header.
    void* library = dlopen(m_start.Path.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto getHeader = library ? reinterpret_cast<vis_get_header_function>(dlsym(library, VIS_GET_HEADER_NAME)) : nullptr;
    vis_header* header = getHeader ? getHeader() : nullptr;
    // A missing library, symbol, header or get_module all end as a load failure.
    if (!header || !header->get_module) {
        if (library) dlclose(library);
        failed.LoadFailed = true;
        finish(failed);
        return;
    }
    // Up to eight modules; the chosen one must be among them.
    vis_module* modules[kMaxModules] = {};
    int count = 0;
    while (count < kMaxModules && (modules[count] = header->get_module(count)) != nullptr) ++count;
    // An index outside the modules found sends the same kWindow failure, but without LoadFailed.
    if (m_start.ModuleIndex < 0 || m_start.ModuleIndex >= count) {
        dlclose(library);
        finish(failed);
        return;
    }
    vis_module* module = modules[m_start.ModuleIndex];
    module->parent_window = m_start.OwnerWindow;
    module->library_handle = library;
    module->sample_rate = m_start.SampleRate;
    module->channel_count = m_start.Channels;

    TVisReport wants;
    wants.SubCode = TVisReport::kWants;
    wants.SpectrumChannels = module->spectrum_channels;
    wants.WaveformChannels = module->waveform_channels;
    wants.LatencyMs = module->latency_ms;
    wants.DelayMs = module->delay_ms;
    report(wants);

    // The drawer notes the windows that exist before the module makes its own.
    if (drawer && !drawer->RunVisDrawer(int32_t(m_start.OwnerWindow), 0)) drawer = nullptr;
    // init must return 0; a missing init counts as a failure.
    if (!module->init || module->init(module) != 0) {
        // A module that did not start is unloaded without quit.
        if (drawer) drawer->QuitVisDrawer();
        dlclose(library);
        finish(failed);
        return;
    }

    auto quitModule = [&] {
        if (module->quit) module->quit(module);
        if (drawer) drawer->QuitVisDrawer();
        dlclose(library);
        TVisReport ended;
        ended.SubCode = TVisReport::kEnded;
        finish(ended);
    };

    // Its window: looked for a while, then shown.
    uint32_t window = 0;
    if (drawer) {
        // The drawer is asked up to kWindowTries times, kWindowWaitMs apart. A kQuit during the
        // search quits the module at once.
        for (int i = 0; i < kWindowTries && !window; ++i) {
            if (m_queue->Next(0) == kQuit) {
                quitModule();
                return;
            }
            window = uint32_t(drawer->VisDrawerActive());
            if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(kWindowWaitMs));
        }
        if (!window) {
            // It never made a window: nothing to show, nothing the user could close.
            if (module->quit) module->quit(module);
            drawer->QuitVisDrawer();
            dlclose(library);
            finish(failed);
            return;
        }
        // This second drawer call passes the module's window.
        drawer->RunVisDrawer(int32_t(m_start.OwnerWindow), int32_t(window));
    }
    TVisReport opened;
    opened.SubCode = TVisReport::kWindow;
    opened.HasWindow = true;
    opened.Window = window;
    opened.SpectrumChannels = module->spectrum_channels;
    opened.WaveformChannels = module->waveform_channels;
    opened.DelayMs = module->delay_ms;
    report(opened);

    // Frames until told to quit or the module asks to stop.
    auto lastCheck = std::chrono::steady_clock::now();
    TVisData data;
    for (;;) {
        // Next returns 0 after kQueueWaitMs with nothing queued, so the window check below still
        // runs while the queue is idle.
        const int code = m_queue->Next(kQueueWaitMs);
        if (code == kQuit) break;
        // Take fails when the frame was already taken, so a repeated code draws nothing.
        if ((code == kRender || code == kDataWaiting) && m_start.Shared && m_start.Shared->Take(data)) {
            module->sample_rate = data.SampleRate;
            module->channel_count = data.Channels;
            std::memcpy(module->spectrum, data.Spectrum, sizeof module->spectrum);
            std::memcpy(module->waveform, data.Waveform, sizeof module->waveform);
            // A nonzero render result, or no render function, ends the loop and quits the module.
            if (!module->render || module->render(module) != 0) break;
        }
        const auto now = std::chrono::steady_clock::now();
        // The drawer's window is checked at most every kWindowCheckMs. A new nonzero window is
        // reported as kWindowChanged, with the other fields taken from the opened report.
        if (drawer && now - lastCheck >= std::chrono::milliseconds(kWindowCheckMs)) {
            lastCheck = now;
            const uint32_t current = uint32_t(drawer->VisDrawerActive());
            if (current && current != window) {
                window = current;
                TVisReport changed = opened;
                changed.SubCode = TVisReport::kWindowChanged;
                changed.Window = window;
                report(changed);
            }
        }
    }
    // The loop reaches here on kQuit or a render failure; quitModule then unloads the library and
    // reports kEnded.
    quitModule();
}
