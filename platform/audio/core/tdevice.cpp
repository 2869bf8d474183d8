// The output device and the mixing thread. Device 1 is the sound server's default output:
// through libpulse (PulseAudio, or PipeWire's PulseAudio service) where it answers, else through
// SDL2 (queued float stereo), which is loaded only then. Device 0 ("no sound") is a clock that consumes the mixed
// frames in real time, so positions, syncs and stream callbacks behave as when playing. Threads: StartOutput/StopOutput
// run on the API caller (under no lock of ours); the mixing thread owns the device: with libpulse it runs the
// connection's main loop and mixes inside the server's write requests, so it wakes only when the server wants audio.
// The counters are atomics read by any thread.
#include "tmixer.h"

#include <SDL.h>
#ifdef ORVELLO_BASS_HAVE_PULSE
#include <pulse/pulseaudio.h>
#endif

#include <chrono>
#include <dlfcn.h>
#include <type_traits>

namespace basscore {

namespace {

// The SDL2 calls of the fallback output, resolved when it is first needed (API caller, under
// g_sdlOnce).
struct TSdl {
    decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
    decltype(&SDL_QueueAudio) QueueAudio = nullptr;
    decltype(&SDL_GetQueuedAudioSize) GetQueuedAudioSize = nullptr;
};
TSdl g_sdlApi;
std::once_flag g_sdlOnce;
bool g_sdlLoaded = false;

// Loads SDL2 once; it stays loaded (its audio subsystem may leave threads of its own behind).
bool loadSdl() {
    std::call_once(g_sdlOnce, [] {
        void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return;
        auto get = [lib](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            return fn != nullptr;
        };
        g_sdlLoaded =
            get(g_sdlApi.InitSubSystem, "SDL_InitSubSystem") && get(g_sdlApi.QuitSubSystem, "SDL_QuitSubSystem")
            && get(g_sdlApi.OpenAudioDevice, "SDL_OpenAudioDevice")
            && get(g_sdlApi.CloseAudioDevice, "SDL_CloseAudioDevice")
            && get(g_sdlApi.PauseAudioDevice, "SDL_PauseAudioDevice") && get(g_sdlApi.QueueAudio, "SDL_QueueAudio")
            && get(g_sdlApi.GetQueuedAudioSize, "SDL_GetQueuedAudioSize");
    });
    return g_sdlLoaded;
}

constexpr size_t kPeriodFrames = 1024;     // frames mixed per block through SDL
constexpr size_t kLowWaterFrames = 1536;   // SDL: refill when fewer frames than this are queued
constexpr size_t kNullPeriodFrames = 441;  // 10 ms blocks on the "no sound" device
// libpulse: the server holds about this much of our audio and asks for more when a request's
// worth has been played, about 20 times a second; what a listener hears lags the mixer by at
// most the target.
constexpr size_t kPulseTargetFrames = 6144;
constexpr size_t kPulseRequestFrames = 2048;
constexpr size_t kPulseMaxBlockFrames = 8192;
constexpr int kPulseConnectMs = 5000;

std::thread g_thread;
std::atomic<bool> g_run{false};
std::atomic<uint64_t> g_written{0};
std::atomic<uint64_t> g_queued{0};  // SDL: frames waiting in SDL's queue
std::atomic<uint32_t> g_rate{44100};
std::atomic<uint32_t> g_extraFrames{0};  // SDL: frames inside the sound server past SDL's queue
std::atomic<uint32_t> g_latencyFrames{0};
SDL_AudioDeviceID g_sdl = 0;
std::thread::id g_mixerId;

// What the listener has heard: the frame count measured at a moment (g_heardLock), from which
// other threads extrapolate in real time, never past what was written and never backwards.
std::mutex g_heardLock;
uint64_t g_heardAt = 0;
int64_t g_heardStampNs = 0;
std::atomic<bool> g_heardRunning{false};
std::atomic<uint64_t> g_heardReported{0};

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sdlLoop() {
    std::vector<float> block(kPeriodFrames * 2);
    const uint32_t rate = g_rate;
    while (g_run) {
        const uint64_t queued = g_sdlApi.GetQueuedAudioSize(g_sdl) / (2 * sizeof(float));
        g_queued = queued;
        if (queued >= kLowWaterFrames) {
            const auto wait = std::chrono::microseconds((queued - kLowWaterFrames) * 1000000 / rate + 2000);
            std::this_thread::sleep_for(std::min(wait, std::chrono::microseconds(20000)));
            continue;
        }
        MixBlock(block.data(), kPeriodFrames, g_written);
        g_sdlApi.QueueAudio(g_sdl, block.data(), uint32_t(block.size() * sizeof(float)));
        g_queued = queued + kPeriodFrames;
        g_written += kPeriodFrames;
        EndDrainedChannels();
    }
}

void nullLoop() {
    using clock = std::chrono::steady_clock;
    std::vector<float> block(kNullPeriodFrames * 2);
    const uint32_t rate = g_rate;
    const auto start = clock::now();
    while (g_run) {
        const double elapsed = std::chrono::duration<double>(clock::now() - start).count();
        const uint64_t due = uint64_t(elapsed * rate);
        if (g_written + kNullPeriodFrames > due) {
            const double at = double(g_written + kNullPeriodFrames) / rate;
            std::this_thread::sleep_until(
                start + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(at)));
            continue;
        }
        MixBlock(block.data(), kNullPeriodFrames, g_written);
        g_written += kNullPeriodFrames;
        EndDrainedChannels();
    }
}

#ifdef ORVELLO_BASS_HAVE_PULSE
pa_mainloop* g_paLoop = nullptr;
pa_context* g_paContext = nullptr;
pa_stream* g_paStream = nullptr;

// Notes what the listener hears now (mixing thread).
void pulseMeasure() {
    pa_usec_t usec = 0;
    if (pa_stream_get_time(g_paStream, &usec) != 0) return;
    const uint64_t heard = std::min<uint64_t>(usec * g_rate / 1000000, g_written);
    {
        std::lock_guard<std::mutex> lock(g_heardLock);
        g_heardAt = heard;
        g_heardStampNs = nowNs();
    }
    g_heardRunning = true;
}

// The server wants `bytes` more: mix them straight into its buffer (mixing thread).
void pulseWrite(pa_stream* stream, size_t bytes, void* /*user*/) {
    constexpr size_t frameBytes = 2 * sizeof(float);
    size_t frames = bytes / frameBytes;
    while (frames > 0) {
        size_t n = std::min(frames, kPulseMaxBlockFrames);
        size_t got = n * frameBytes;
        void* data = nullptr;
        if (pa_stream_begin_write(stream, &data, &got) != 0 || !data || got < frameBytes) return;
        n = std::min(n, got / frameBytes);
        MixBlock(static_cast<float*>(data), n, g_written);
        if (pa_stream_write(stream, data, n * frameBytes, nullptr, 0, PA_SEEK_RELATIVE) != 0) return;
        g_written += n;
        frames -= n;
    }
    pulseMeasure();
    EndDrainedChannels();
}

void pulseClose() {
    if (g_paStream) {
        pa_stream_set_write_callback(g_paStream, nullptr, nullptr);
        pa_stream_disconnect(g_paStream);
        pa_stream_unref(g_paStream);
        g_paStream = nullptr;
    }
    if (g_paContext) {
        pa_context_disconnect(g_paContext);
        pa_context_unref(g_paContext);
        g_paContext = nullptr;
    }
    if (g_paLoop) {
        pa_mainloop_free(g_paLoop);
        g_paLoop = nullptr;
    }
}

// Runs the main loop until `ready` says yes (true) or no (false), at most kPulseConnectMs.
template <class F>
bool pulseWaitFor(F ready) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPulseConnectMs);
    for (;;) {
        const int r = ready();
        if (r != 0) return r > 0;
        if (std::chrono::steady_clock::now() >= end) return false;
        if (pa_mainloop_prepare(g_paLoop, 20000) < 0 || pa_mainloop_poll(g_paLoop) < 0
            || pa_mainloop_dispatch(g_paLoop) < 0)
            return false;
    }
}

// Connects to the sound server and opens a float stereo stream (caller's thread; the mixing
// thread takes the loop over afterwards).
bool pulseOpen(uint32_t rate) {
    g_paLoop = pa_mainloop_new();
    if (!g_paLoop) return false;
    g_paContext = pa_context_new(pa_mainloop_get_api(g_paLoop), "Orvello");
    if (!g_paContext || pa_context_connect(g_paContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        pulseClose();
        return false;
    }
    const bool connected = pulseWaitFor([] {
        const pa_context_state_t st = pa_context_get_state(g_paContext);
        return st == PA_CONTEXT_READY ? 1 : PA_CONTEXT_IS_GOOD(st) ? 0 : -1;
    });
    if (!connected) {
        pulseClose();
        return false;
    }
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_FLOAT32NE;
    spec.rate = rate;
    spec.channels = 2;
    g_paStream = pa_stream_new(g_paContext, "Orvello", &spec, nullptr);
    if (!g_paStream) {
        pulseClose();
        return false;
    }
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(kPulseTargetFrames * 2 * sizeof(float));
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(kPulseRequestFrames * 2 * sizeof(float));
    attr.fragsize = uint32_t(-1);
    pa_stream_set_write_callback(g_paStream, pulseWrite, nullptr);
    const auto flags =
        pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(g_paStream, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        pulseClose();
        return false;
    }
    // Write requests that arrive meanwhile are served on this thread, before the mixing thread
    // exists; they mix silence (no channel can play before BASS_Init returns).
    const bool ready = pulseWaitFor([] {
        const pa_stream_state_t st = pa_stream_get_state(g_paStream);
        return st == PA_STREAM_READY ? 1 : PA_STREAM_IS_GOOD(st) ? 0 : -1;
    });
    if (!ready) {
        pulseClose();
        return false;
    }
    const pa_buffer_attr* got = pa_stream_get_buffer_attr(g_paStream);
    g_latencyFrames = uint32_t((got ? got->tlength : attr.tlength) / (2 * sizeof(float)));
    return true;
}

void pulseLoop() {
    while (g_run) {
        if (pa_mainloop_iterate(g_paLoop, 1, nullptr) < 0) break;
    }
}
#endif

}  // namespace

bool StartOutput(int device, uint32_t rate, int* error) {
    g_written = 0;
    g_queued = 0;
    g_rate = rate;
    g_extraFrames = 0;
    g_latencyFrames = 0;
    g_heardAt = 0;
    g_heardReported = 0;
    g_heardRunning = false;
    void (*loop)() = nullLoop;
    if (device != 0) {
#ifdef ORVELLO_BASS_HAVE_PULSE
        if (pulseOpen(rate)) loop = pulseLoop;
#endif
        if (loop == nullLoop) {
            if (!loadSdl() || g_sdlApi.InitSubSystem(SDL_INIT_AUDIO) != 0) {
                *error = BASS_ERROR_DRIVER;
                return false;
            }
            SDL_AudioSpec want{};
            SDL_AudioSpec have{};
            want.freq = int(rate);
            want.format = AUDIO_F32SYS;
            want.channels = 2;
            want.samples = uint16_t(kPeriodFrames);
            g_sdl = g_sdlApi.OpenAudioDevice(nullptr, 0, &want, &have, 0);
            if (g_sdl == 0) {
                g_sdlApi.QuitSubSystem(SDL_INIT_AUDIO);
                *error = BASS_ERROR_DRIVER;
                return false;
            }
            // SDL's own buffer plus about as much inside the sound server.
            g_extraFrames = uint32_t(have.samples) * 2;
            g_latencyFrames = uint32_t(kLowWaterFrames) + g_extraFrames;
            g_sdlApi.PauseAudioDevice(g_sdl, 0);
            loop = sdlLoop;
        }
    }
    g_run = true;
    g_thread = std::thread(loop);
    g_mixerId = g_thread.get_id();
    return true;
}

void StopOutput() {
    g_run = false;
#ifdef ORVELLO_BASS_HAVE_PULSE
    if (g_paLoop) pa_mainloop_wakeup(g_paLoop);
#endif
    if (g_thread.joinable()) {
        if (g_thread.get_id() == std::this_thread::get_id())
            g_thread.detach();
        else
            g_thread.join();
    }
    g_mixerId = std::thread::id();
#ifdef ORVELLO_BASS_HAVE_PULSE
    pulseClose();
#endif
    g_heardRunning = false;
    if (g_sdl != 0) {
        g_sdlApi.CloseAudioDevice(g_sdl);
        g_sdl = 0;
        g_sdlApi.QuitSubSystem(SDL_INIT_AUDIO);
    }
}

uint64_t DeviceWrittenFrames() { return g_written; }

uint64_t DevicePlayedFrames() {
    const uint64_t written = g_written;
    if (g_heardRunning) {
        uint64_t heard;
        {
            std::lock_guard<std::mutex> lock(g_heardLock);
            const int64_t since = std::max<int64_t>(0, nowNs() - g_heardStampNs);
            heard = g_heardAt + uint64_t(since) * g_rate / 1000000000u;
        }
        heard = std::min(heard, written);
        uint64_t last = g_heardReported.load();
        while (heard > last && !g_heardReported.compare_exchange_weak(last, heard)) {}
        return std::max(heard, last);
    }
    const uint64_t behind = g_sdl ? g_queued + g_extraFrames : g_latencyFrames.load();
    return written > behind ? written - behind : 0;
}

uint32_t DeviceLatencyMs() { return uint32_t((uint64_t(g_latencyFrames) * 1000) / std::max<uint32_t>(1, g_rate)); }

uint32_t DeviceRate() { return g_rate; }

bool IsMixerThread() { return std::this_thread::get_id() == g_mixerId; }

}  // namespace basscore
