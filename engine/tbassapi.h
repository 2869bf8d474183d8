/*
 * Declares one table per dynamically loaded library: a pointer slot for each called function,
 * beside the TDynamicLibrary that owns the loaded module. The slots start as nullptr and are only
 * filled by that table's Load, so a table is callable only after a successful load. Unloading
 * leaves the slot values behind, so callers test Library.Loaded() first, as the engine's
 * destructor does. The file-name constants are appended directly to the program folder path, so
 * that folder string must end with a separator.
 */
#pragma once
// Function tables of the audio library, its add-ons and the drawer libraries, resolved by name
// at run time. Each table lists exactly the calls the engine makes; a library missing any of
// them is refused.
#include "bass.h"
#include "orvellodrawers.h"
#include "tdynamiclibrary.h"

// decltype(&::name) gives each slot the exact pointer type of the global declaration in the
// included headers. Calls through a slot are therefore checked against that signature at compile
// time, and a name missing from the headers fails to compile.
#define ORVELLO_API_SLOT(name) decltype(&::name) name = nullptr

// Holds the main audio library's calls, from device setup and stream creation to channel control,
// synchronisation callbacks and effects.
struct TBassApi {
    ORVELLO_API_SLOT(BASS_GetVersion);
    ORVELLO_API_SLOT(BASS_SetConfig);
    ORVELLO_API_SLOT(BASS_Init);
    ORVELLO_API_SLOT(BASS_GetInfo);
    ORVELLO_API_SLOT(BASS_ErrorGetCode);
    ORVELLO_API_SLOT(BASS_Free);
    ORVELLO_API_SLOT(BASS_PluginLoad);
    ORVELLO_API_SLOT(BASS_PluginFree);
    ORVELLO_API_SLOT(BASS_StreamCreate);
    ORVELLO_API_SLOT(BASS_StreamCreateFile);
    ORVELLO_API_SLOT(BASS_StreamCreateURL);
    ORVELLO_API_SLOT(BASS_StreamFree);
    ORVELLO_API_SLOT(BASS_StreamGetFilePosition);
    ORVELLO_API_SLOT(BASS_MusicLoad);
    ORVELLO_API_SLOT(BASS_MusicFree);
    ORVELLO_API_SLOT(BASS_ChannelGetInfo);
    ORVELLO_API_SLOT(BASS_ChannelGetTags);
    ORVELLO_API_SLOT(BASS_ChannelGetLength);
    ORVELLO_API_SLOT(BASS_ChannelGetPosition);
    ORVELLO_API_SLOT(BASS_ChannelSetPosition);
    ORVELLO_API_SLOT(BASS_ChannelBytes2Seconds);
    ORVELLO_API_SLOT(BASS_ChannelSeconds2Bytes);
    ORVELLO_API_SLOT(BASS_ChannelPlay);
    ORVELLO_API_SLOT(BASS_ChannelStop);
    ORVELLO_API_SLOT(BASS_ChannelPause);
    ORVELLO_API_SLOT(BASS_ChannelIsActive);
    ORVELLO_API_SLOT(BASS_ChannelSetAttribute);
    ORVELLO_API_SLOT(BASS_ChannelSlideAttribute);
    ORVELLO_API_SLOT(BASS_ChannelSetSync);
    ORVELLO_API_SLOT(BASS_ChannelRemoveSync);
    ORVELLO_API_SLOT(BASS_ChannelGetData);
    ORVELLO_API_SLOT(BASS_ChannelSetDSP);
    ORVELLO_API_SLOT(BASS_ChannelRemoveDSP);
    ORVELLO_API_SLOT(BASS_ChannelSetFX);
    ORVELLO_API_SLOT(BASS_ChannelRemoveFX);
    ORVELLO_API_SLOT(BASS_FXGetParameters);
    ORVELLO_API_SLOT(BASS_FXSetParameters);

    // Owns the module handle. Every slot above points into it, so no slot may be called after
    // Library.Unload().
    TDynamicLibrary Library;
    bool Load(const QString& path);
};

struct TBassCDApi {
    ORVELLO_API_SLOT(BASS_CD_GetInfo);
    ORVELLO_API_SLOT(BASS_CD_GetTrackLength);
    ORVELLO_API_SLOT(BASS_CD_StreamCreateFile);

    TDynamicLibrary Library;
    bool Load(const QString& path);
};

struct TBassMidiApi {
    ORVELLO_API_SLOT(BASS_MIDI_StreamCreateFile);
    ORVELLO_API_SLOT(BASS_MIDI_StreamCreateURL);
    ORVELLO_API_SLOT(BASS_MIDI_StreamGetMark);

    TDynamicLibrary Library;
    bool Load(const QString& path);
};

// Only the version query is needed, because the engine calls nothing else of the mixer.
struct TBassMixApi {
    ORVELLO_API_SLOT(BASS_Mixer_GetVersion);

    TDynamicLibrary Library;
    bool Load(const QString& path);
};

// Holds the calls of the mini browser library; each is used by name only, without a wrapper.
struct TMiniBrowserApi {
    ORVELLO_API_SLOT(InitMiniBrowser);
    ORVELLO_API_SLOT(ShowMiniBrowser);
    ORVELLO_API_SLOT(MBNavigate);
    ORVELLO_API_SLOT(MBNavigate2);
    ORVELLO_API_SLOT(AddMagneticWindow);
    ORVELLO_API_SLOT(RemoveMagneticWindow);
    ORVELLO_API_SLOT(GetSubClass_Proc);
    ORVELLO_API_SLOT(QuitMiniBrowser);
    ORVELLO_API_SLOT(InitGenDrawer);
    ORVELLO_API_SLOT(ShowGenDrawer);
    ORVELLO_API_SLOT(QuitGenDrawer);
    ORVELLO_API_SLOT(GetGenDrawerInfo);
    ORVELLO_API_SLOT(GetGenexBitmap);
    ORVELLO_API_SLOT(GetLyricsText);

    TDynamicLibrary Library;
    bool Load(const QString& path);
};

struct TVisDrawerApi {
    ORVELLO_API_SLOT(RunVisDrawer);
    ORVELLO_API_SLOT(QuitVisDrawer);
    ORVELLO_API_SLOT(VisDrawerActive);

    TDynamicLibrary Library;
    bool Load(const QString& path);
};

#undef ORVELLO_API_SLOT

// File names of the libraries in the program folder.
inline constexpr const char* kBassLibrary = "libbass.so";
// The WMA add-on is loaded as a plugin of the main library, not through a table, so only its file
// name is kept.
inline constexpr const char* kBassWmaLibrary = "libbasswma.so";
inline constexpr const char* kBassCDLibrary = "libbasscd.so";
inline constexpr const char* kBassMidiLibrary = "libbassmidi.so";
inline constexpr const char* kBassMixLibrary = "libbassmix.so";
inline constexpr const char* kMiniBrowserLibrary = "libVEZazeri.so";
inline constexpr const char* kVisDrawerLibrary = "libRarAzazuz2.so";
