/*
 * Fills each function table by handing its library loader the exported names together with the
 * addresses of the matching pointer slots. Each Load forwards one list to TDynamicLibrary::Load
 * and returns its result, so the tables hold the resolved calls after a successful load. The lists
 * here and the slots declared in tbassapi.h must name the same functions.
 */
#include "tbassapi.h"

// The same token becomes both the looked-up string and the member whose address is written. A slot
// can therefore only be filled when its member name equals the exported symbol exactly, and a slot
// left out of a list stays nullptr.
#define SYM(name) \
    TSymbol { #name, reinterpret_cast < void**>(&name) }

bool TBassApi::Load(const QString& path) {
    // The engine loads this table first and calls BASS_GetVersion before any other slot to decide
    // whether to keep the library.
    return Library.Load(path, {
                                  SYM(BASS_GetVersion),
                                  SYM(BASS_SetConfig),
                                  SYM(BASS_Init),
                                  SYM(BASS_GetInfo),
                                  SYM(BASS_ErrorGetCode),
                                  SYM(BASS_Free),
                                  SYM(BASS_PluginLoad),
                                  SYM(BASS_PluginFree),
                                  SYM(BASS_StreamCreate),
                                  SYM(BASS_StreamCreateFile),
                                  SYM(BASS_StreamCreateURL),
                                  SYM(BASS_StreamFree),
                                  SYM(BASS_StreamGetFilePosition),
                                  SYM(BASS_MusicLoad),
                                  SYM(BASS_MusicFree),
                                  SYM(BASS_ChannelGetInfo),
                                  SYM(BASS_ChannelGetTags),
                                  SYM(BASS_ChannelGetLength),
                                  SYM(BASS_ChannelGetPosition),
                                  SYM(BASS_ChannelSetPosition),
                                  SYM(BASS_ChannelBytes2Seconds),
                                  SYM(BASS_ChannelSeconds2Bytes),
                                  SYM(BASS_ChannelPlay),
                                  SYM(BASS_ChannelStop),
                                  SYM(BASS_ChannelPause),
                                  SYM(BASS_ChannelIsActive),
                                  SYM(BASS_ChannelSetAttribute),
                                  SYM(BASS_ChannelSlideAttribute),
                                  SYM(BASS_ChannelSetSync),
                                  SYM(BASS_ChannelRemoveSync),
                                  SYM(BASS_ChannelGetData),
                                  SYM(BASS_ChannelSetDSP),
                                  SYM(BASS_ChannelRemoveDSP),
                                  SYM(BASS_ChannelSetFX),
                                  SYM(BASS_ChannelRemoveFX),
                                  SYM(BASS_FXGetParameters),
                                  SYM(BASS_FXSetParameters),
                              });
}

// The CD table supplies drive information, track lengths and CD streams. The engine walks drives
// with BASS_CD_GetInfo until it fails.
bool TBassCDApi::Load(const QString& path) {
    return Library.Load(path, {SYM(BASS_CD_GetInfo), SYM(BASS_CD_GetTrackLength), SYM(BASS_CD_StreamCreateFile)});
}

bool TBassMidiApi::Load(const QString& path) {
    return Library.Load(
        path, {SYM(BASS_MIDI_StreamCreateFile), SYM(BASS_MIDI_StreamCreateURL), SYM(BASS_MIDI_StreamGetMark)});
}

// The mixer table holds only the version query. The engine uses it to unload a mixer whose
// interface word differs.
bool TBassMixApi::Load(const QString& path) { return Library.Load(path, {SYM(BASS_Mixer_GetVersion)}); }

// InitMiniBrowser is called right after a successful load, and QuitMiniBrowser and QuitGenDrawer
// only while it counts as running.
bool TMiniBrowserApi::Load(const QString& path) {
    return Library.Load(path, {
                                  SYM(InitMiniBrowser),
                                  SYM(ShowMiniBrowser),
                                  SYM(MBNavigate),
                                  SYM(MBNavigate2),
                                  SYM(AddMagneticWindow),
                                  SYM(RemoveMagneticWindow),
                                  SYM(GetSubClass_Proc),
                                  SYM(QuitMiniBrowser),
                                  SYM(InitGenDrawer),
                                  SYM(ShowGenDrawer),
                                  SYM(QuitGenDrawer),
                                  SYM(GetGenDrawerInfo),
                                  SYM(GetGenexBitmap),
                                  SYM(GetLyricsText),
                              });
}

// The drawer library is loaded without any version check.
bool TVisDrawerApi::Load(const QString& path) {
    return Library.Load(path, {SYM(RunVisDrawer), SYM(QuitVisDrawer), SYM(VisDrawerActive)});
}
