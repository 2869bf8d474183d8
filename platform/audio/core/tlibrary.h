#pragma once
// The library-wide state: handle tables, the playing list, the device and its mixing thread,
// the sync thread. Threads and locks: see tcore.h (g_stateLock is Lib().StateLock).
#include "tchannel.h"

#include <unordered_map>

namespace basscore {

struct TLibrary {
    std::mutex StateLock;
    bool Initialized = false;
    int Device = 0;
    uint32_t Rate = 44100;
    std::unordered_map<uint32_t, TChannelPtr> Channels;
    std::unordered_map<uint32_t, uint32_t> SubHandles;  // sync/DSP/FX handle -> channel handle
    std::vector<TChannelPtr> Playing;                   // channels the mixer pulls
    uint32_t NextHandle = 0x10000;
};

TLibrary& Lib();
uint32_t NewHandle();
// The channel of a handle; HANDLE error and nullptr when unknown.
TChannelPtr FindChannel(uint32_t handle);
TChannelPtr ChannelOfSub(uint32_t subHandle);
uint32_t RegisterChannel(const TChannelPtr& ch);
bool Initialized();
// Frees a channel: unregisters it, stops it and waits for a running callback of it.
bool FreeChannel(uint32_t handle, bool music);
void SetPlaying(const TChannelPtr& ch, bool playing);

// ---- output (tdevice.cpp / tmixer.cpp)
// Opens the device (0 = no sound, 1 = default output) and starts the mixing thread.
bool StartOutput(int device, uint32_t rate, int* error);
void StopOutput();
uint64_t DevicePlayedFrames();   // frames the listener has heard
uint64_t DeviceWrittenFrames();  // frames handed to the device
uint32_t DeviceLatencyMs();
uint32_t DeviceRate();
bool IsMixerThread();

// ---- sync thread (tsyncthread.cpp)
void StartSyncThread();
void StopSyncThread();
void WatchSlide(const TChannelPtr& ch);  // the sync thread ends the slide on time

// ---- plug-ins (tplugins.cpp)
bool PluginOpensFormat(const char* demuxer, uint32_t* plugin);
bool PluginOpensScheme(const std::string& url, uint32_t* plugin);
void FreeAllPlugins();
uint32_t LoadPlugin(const char* file);
bool FreePlugin(uint32_t handle);

// Set while a thread runs a user callback of this channel with its DecodeLock held.
extern thread_local TChannel* t_callbackChannel;

}  // namespace basscore
