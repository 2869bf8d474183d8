// The output device and the mixing thread. Device 1 is the sound server's default output through
// SDL2 (queued float stereo); device 0 ("no sound") is a clock that consumes the mixed frames in
// real time, so positions, syncs and stream callbacks behave as when playing.
// Threads: StartOutput/StopOutput run on the API caller (under no lock of ours); the mixing
// thread owns the device. The counters are atomics read by any thread.
#include "tmixer.h"

#include <SDL.h>

#include <chrono>

namespace basscore {

namespace {

constexpr size_t kPeriodFrames = 1024;     // frames mixed per block on a real device
constexpr size_t kLowWaterFrames = 1536;   // refill when fewer frames than this are queued
constexpr size_t kNullPeriodFrames = 441;  // 10 ms blocks on the "no sound" device

std::thread g_thread;
std::atomic<bool> g_run{false};
std::atomic<uint64_t> g_written{0};
std::atomic<uint64_t> g_queued{0};       // frames waiting in SDL's queue
std::atomic<uint32_t> g_rate{44100};
std::atomic<uint32_t> g_extraFrames{0};  // frames inside the sound server past SDL's queue
SDL_AudioDeviceID g_sdl = 0;
std::thread::id g_mixerId;

void sdlLoop() {
    std::vector<float> block(kPeriodFrames * 2);
    const uint32_t rate = g_rate;
    while (g_run) {
        const uint64_t queued = SDL_GetQueuedAudioSize(g_sdl) / (2 * sizeof(float));
        g_queued = queued;
        if (queued >= kLowWaterFrames) {
            const auto wait = std::chrono::microseconds((queued - kLowWaterFrames) * 1000000 / rate + 2000);
            std::this_thread::sleep_for(std::min(wait, std::chrono::microseconds(20000)));
            continue;
        }
        MixBlock(block.data(), kPeriodFrames, g_written);
        SDL_QueueAudio(g_sdl, block.data(), uint32_t(block.size() * sizeof(float)));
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
            std::this_thread::sleep_until(start + std::chrono::duration_cast<clock::duration>(
                                                      std::chrono::duration<double>(at)));
            continue;
        }
        MixBlock(block.data(), kNullPeriodFrames, g_written);
        g_written += kNullPeriodFrames;
        EndDrainedChannels();
    }
}

}  // namespace

bool StartOutput(int device, uint32_t rate, int* error) {
    g_written = 0;
    g_queued = 0;
    g_rate = rate;
    g_extraFrames = 0;
    if (device != 0) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            *error = BASS_ERROR_DRIVER;
            return false;
        }
        SDL_AudioSpec want{};
        SDL_AudioSpec have{};
        want.freq = int(rate);
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = uint16_t(kPeriodFrames);
        g_sdl = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (g_sdl == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            *error = BASS_ERROR_DRIVER;
            return false;
        }
        // SDL's own buffer plus about as much inside the sound server.
        g_extraFrames = uint32_t(have.samples) * 2;
        SDL_PauseAudioDevice(g_sdl, 0);
    }
    g_run = true;
    g_thread = std::thread(device != 0 ? sdlLoop : nullLoop);
    g_mixerId = g_thread.get_id();
    return true;
}

void StopOutput() {
    g_run = false;
    if (g_thread.joinable()) {
        if (g_thread.get_id() == std::this_thread::get_id()) g_thread.detach();
        else g_thread.join();
    }
    g_mixerId = std::thread::id();
    if (g_sdl != 0) {
        SDL_CloseAudioDevice(g_sdl);
        g_sdl = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

uint64_t DeviceWrittenFrames() { return g_written; }

uint64_t DevicePlayedFrames() {
    const uint64_t written = g_written;
    const uint64_t behind = g_queued + g_extraFrames;
    return written > behind ? written - behind : 0;
}

uint32_t DeviceLatencyMs() {
    return uint32_t((uint64_t(kLowWaterFrames + g_extraFrames) * 1000) / std::max<uint32_t>(1, g_rate));
}

uint32_t DeviceRate() { return g_rate; }

bool IsMixerThread() { return std::this_thread::get_id() == g_mixerId; }

}  // namespace basscore
