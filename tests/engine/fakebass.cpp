// A stand-in audio library for refusal tests: every name the engine resolves, with the version
// and the missing name chosen at compile time. It never plays anything.
#include "bass.h"

#ifndef FAKE_VERSION
#define FAKE_VERSION 0x02040001u
#endif

extern "C" {
BASS_EXPORT uint32_t BASS_GetVersion(void) { return FAKE_VERSION; }
BASS_EXPORT int32_t BASS_SetConfig(uint32_t, uint32_t) { return 1; }
BASS_EXPORT int32_t BASS_Init(int32_t, uint32_t, uint32_t, void*, const void*) { return 0; }
BASS_EXPORT int32_t BASS_GetInfo(struct bass_info*) { return 0; }
BASS_EXPORT int32_t BASS_ErrorGetCode(void) { return BASS_ERROR_DRIVER; }
BASS_EXPORT int32_t BASS_Free(void) { return 1; }
BASS_EXPORT uint32_t BASS_PluginLoad(const char*, uint32_t) { return 0; }
BASS_EXPORT int32_t BASS_PluginFree(uint32_t) { return 1; }
BASS_EXPORT uint32_t BASS_StreamCreate(uint32_t, uint32_t, uint32_t, bass_stream_cb*, void*) { return 0; }
BASS_EXPORT uint32_t BASS_StreamCreateFile(int32_t, const void*, uint64_t, uint64_t, uint32_t) { return 0; }
BASS_EXPORT uint32_t BASS_StreamCreateURL(const char*, uint32_t, uint32_t, bass_download_cb*, void*) { return 0; }
BASS_EXPORT int32_t BASS_StreamFree(uint32_t) { return 0; }
BASS_EXPORT uint64_t BASS_StreamGetFilePosition(uint32_t, uint32_t) { return ~0ull; }
BASS_EXPORT uint32_t BASS_MusicLoad(int32_t, const void*, uint64_t, uint32_t, uint32_t, uint32_t) { return 0; }
BASS_EXPORT int32_t BASS_MusicFree(uint32_t) { return 0; }
BASS_EXPORT int32_t BASS_ChannelGetInfo(uint32_t, struct bass_channel_info*) { return 0; }
BASS_EXPORT const char* BASS_ChannelGetTags(uint32_t, uint32_t) { return nullptr; }
BASS_EXPORT uint64_t BASS_ChannelGetLength(uint32_t, uint32_t) { return ~0ull; }
BASS_EXPORT uint64_t BASS_ChannelGetPosition(uint32_t, uint32_t) { return ~0ull; }
BASS_EXPORT int32_t BASS_ChannelSetPosition(uint32_t, uint64_t, uint32_t) { return 0; }
BASS_EXPORT double BASS_ChannelBytes2Seconds(uint32_t, uint64_t) { return -1; }
BASS_EXPORT uint64_t BASS_ChannelSeconds2Bytes(uint32_t, double) { return ~0ull; }
BASS_EXPORT int32_t BASS_ChannelPlay(uint32_t, int32_t) { return 0; }
BASS_EXPORT int32_t BASS_ChannelStop(uint32_t) { return 0; }
BASS_EXPORT int32_t BASS_ChannelPause(uint32_t) { return 0; }
BASS_EXPORT uint32_t BASS_ChannelIsActive(uint32_t) { return 0; }
BASS_EXPORT int32_t BASS_ChannelSetAttribute(uint32_t, uint32_t, float) { return 0; }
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
