// A stand-in audio library: every name the engine resolves, with the version and the missing
// name chosen at compile time. It never plays anything. Built with FAKE_WORKING its device opens
// and streams open: stream addresses as 8-bit channels (a source the engine refuses after
// opening), files as 16-bit ones; it logs the calls that free things and calls a hook of the
// test's own from BASS_Free.
#include "bass.h"

#include <string>

#ifndef FAKE_VERSION
// The value BASS_GetVersion reports; a build can define FAKE_VERSION to report another one.
#define FAKE_VERSION 0x02040001u
#endif

namespace {
#ifdef FAKE_WORKING
// The calls that open the device, open streams, play, stop or seek answer with this flag, so one
// source builds both a library where these work and one where they all fail.
constexpr int32_t kWorks = 1;
#else
constexpr int32_t kWorks = 0;
#endif
// Distinct handles for each kind of stream, so BASS_ChannelGetInfo can give the address channel
// 8-bit samples and the file channel 16-bit ones.
constexpr uint32_t kUrlChannel = 0x100, kFileChannel = 0x200, kOutputStream = 0x300;
// Names of the freeing calls in call order, each followed by ';'; the log only grows.
std::string g_log;
// Set through FakeBassOnFree and called with g_onFreeUser from inside BASS_Free.
void (*g_onFree)(void*) = nullptr;
void* g_onFreeUser = nullptr;
void logCall(const char* name) { g_log += std::string(name) + ";"; }
}  // namespace

extern "C" {
// The test's side: the log of freeing calls, and what runs inside BASS_Free.
BASS_EXPORT const char* FakeBassLog(void) { return g_log.c_str(); }
BASS_EXPORT void FakeBassOnFree(void (*hook)(void*), void* user) {
    g_onFree = hook;
    g_onFreeUser = user;
}

BASS_EXPORT uint32_t BASS_GetVersion(void) { return FAKE_VERSION; }
BASS_EXPORT int32_t BASS_SetConfig(uint32_t, uint32_t) { return 1; }
BASS_EXPORT int32_t BASS_Init(int32_t, uint32_t, uint32_t, void*, const void*) { return kWorks; }
BASS_EXPORT int32_t BASS_GetInfo(struct bass_info* info) {
    if (!kWorks || !info) return 0;
    *info = bass_info{};
    info->dsver = 9;
    info->freq = 44100;
    return 1;
}
// Always the driver error, so a failed BASS_Init is reported with this one code whatever the
// cause.
BASS_EXPORT int32_t BASS_ErrorGetCode(void) { return BASS_ERROR_DRIVER; }
// The call is logged before the hook runs, so a log read inside the hook already ends in "Free;".
BASS_EXPORT int32_t BASS_Free(void) {
    logCall("Free");
    if (g_onFree) g_onFree(g_onFreeUser);
    return 1;
}
// No add-on ever loads through this library.
BASS_EXPORT uint32_t BASS_PluginLoad(const char*, uint32_t) { return 0; }
BASS_EXPORT int32_t BASS_PluginFree(uint32_t) {
    logCall("PluginFree");
    return 1;
}
BASS_EXPORT uint32_t BASS_StreamCreate(uint32_t, uint32_t, uint32_t, bass_stream_cb*, void*) {
    return kWorks ? kOutputStream : 0;
}
BASS_EXPORT uint32_t BASS_StreamCreateFile(int32_t, const void*, uint64_t, uint64_t, uint32_t) {
    return kWorks ? kFileChannel : 0;
}
BASS_EXPORT uint32_t BASS_StreamCreateURL(const char*, uint32_t, uint32_t, bass_download_cb*, void*) {
    return kWorks ? kUrlChannel : 0;
}
BASS_EXPORT int32_t BASS_StreamFree(uint32_t) {
    logCall("StreamFree");
    return kWorks;
}
// All ones, the library's error value, for every stream.
BASS_EXPORT uint64_t BASS_StreamGetFilePosition(uint32_t, uint32_t) { return ~0ull; }
BASS_EXPORT uint32_t BASS_MusicLoad(int32_t, const void*, uint64_t, uint32_t, uint32_t, uint32_t) { return 0; }
BASS_EXPORT int32_t BASS_MusicFree(uint32_t) { return 0; }
BASS_EXPORT int32_t BASS_ChannelGetInfo(uint32_t handle, struct bass_channel_info* info) {
    if (!kWorks || !info) return 0;
    *info = bass_channel_info{};
    info->freq = 44100;
    info->chans = 2;
    info->flags = handle == kUrlChannel ? BASS_SAMPLE_8BITS : 0;
    info->ctype = BASS_CTYPE_STREAM_WAV_PCM;
    return 1;
}
BASS_EXPORT const char* BASS_ChannelGetTags(uint32_t, uint32_t) { return nullptr; }
// Each working channel is 176400 bytes long: one second at 44100 Hz, 2 channels, 2 bytes a sample;
// the conversions below use the same rate.
BASS_EXPORT uint64_t BASS_ChannelGetLength(uint32_t, uint32_t) { return kWorks ? 176400 : ~0ull; }
BASS_EXPORT uint64_t BASS_ChannelGetPosition(uint32_t, uint32_t) { return kWorks ? 0 : ~0ull; }
BASS_EXPORT int32_t BASS_ChannelSetPosition(uint32_t, uint64_t, uint32_t) { return kWorks; }
BASS_EXPORT double BASS_ChannelBytes2Seconds(uint32_t, uint64_t pos) { return kWorks ? double(pos) / 176400 : -1; }
// Truncates to whole sample frames of 4 bytes: 0.5 s gives 22050 frames, so 88200 bytes.
BASS_EXPORT uint64_t BASS_ChannelSeconds2Bytes(uint32_t, double secs) {
    return kWorks ? uint64_t(secs * 44100) * 4 : ~0ull;
}
BASS_EXPORT int32_t BASS_ChannelPlay(uint32_t, int32_t) { return kWorks; }
BASS_EXPORT int32_t BASS_ChannelStop(uint32_t) {
    logCall("ChannelStop");
    return kWorks;
}
BASS_EXPORT int32_t BASS_ChannelPause(uint32_t) { return kWorks; }
// Every channel reads as stopped, the library's 0, even after BASS_ChannelPlay succeeded.
BASS_EXPORT uint32_t BASS_ChannelIsActive(uint32_t) { return 0; }
BASS_EXPORT int32_t BASS_ChannelSetAttribute(uint32_t, uint32_t, float) { return kWorks; }
BASS_EXPORT int32_t BASS_ChannelSlideAttribute(uint32_t, uint32_t, float, uint32_t) { return 0; }
BASS_EXPORT uint32_t BASS_ChannelSetSync(uint32_t, uint32_t, uint64_t, bass_sync_cb*, void*) { return 0; }
BASS_EXPORT int32_t BASS_ChannelRemoveSync(uint32_t, uint32_t) { return 0; }
BASS_EXPORT uint32_t BASS_ChannelGetData(uint32_t, void*, uint32_t) { return ~0u; }
BASS_EXPORT uint32_t BASS_ChannelSetDSP(uint32_t, bass_dsp_cb*, void*, int32_t) { return 0; }
BASS_EXPORT int32_t BASS_ChannelRemoveDSP(uint32_t, uint32_t) { return 0; }
BASS_EXPORT uint32_t BASS_ChannelSetFX(uint32_t, uint32_t, int32_t) { return 0; }
BASS_EXPORT int32_t BASS_ChannelRemoveFX(uint32_t, uint32_t) { return 0; }
BASS_EXPORT int32_t BASS_FXGetParameters(uint32_t, void*) { return 0; }
#ifndef FAKE_OMIT_FXSET
BASS_EXPORT int32_t BASS_FXSetParameters(uint32_t, const void*) { return 0; }
#endif
}
