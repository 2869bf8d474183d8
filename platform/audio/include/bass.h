/* The C interface of our audio library (libbass.so) and its add-ons (libbasswma.so,
 * libbasscd.so, libbassmidi.so, libbassmix.so). The engine loads them at run time and resolves
 * these names with dlsym; the libraries export them with C linkage. Handles are 32-bit and 0
 * means failure; every call sets the calling thread's error code. */
#ifndef ORVELLO_BASS_H
#define ORVELLO_BASS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Gives each declared function default ELF visibility, so it stays in the shared library's dynamic
   symbol table and dlsym finds it even when the rest of the library is built with hidden
   visibility. */
#define BASS_EXPORT __attribute__((visibility("default")))

/* Version: 0xAABBCCDD = A.B.C.D; the high word 0x0204 is interface 2.4. */
#define BASS_VERSION_WORD 0x0204u

/* Config options */
#define BASS_CONFIG_BUFFER 0
#define BASS_CONFIG_GVOL_STREAM 5
#define BASS_CONFIG_GVOL_MUSIC 6
#define BASS_CONFIG_NET_TIMEOUT 11
#define BASS_CONFIG_NET_BUFFER 12
#define BASS_CONFIG_NET_PREBUF 15
#define BASS_CONFIG_NET_PLAYLIST 21
#define BASS_CONFIG_NET_READTIMEOUT 37
/* The add-on options are numbered from 0x10000 up (0x101xx for WMA, 0x102xx for CD), so they never
   collide with the small core option numbers above. */
#define BASS_CONFIG_WMA_PREBUF 0x10101
#define BASS_CONFIG_WMA_BASSFILE 0x10103
#define BASS_CONFIG_CD_FREEOLD 0x10200

/* Creation flags */
#define BASS_SAMPLE_8BITS 1u
/* Creation flags are single bits that combine with OR. The MUSIC_ aliases below reuse the stream
   bits, so PRESCAN and DECODE are the same bit for streams and for music. */
#define BASS_SAMPLE_MONO 2u
#define BASS_SAMPLE_LOOP 4u
#define BASS_SAMPLE_FLOAT 0x100u
#define BASS_MUSIC_RAMPS 0x400u
#define BASS_MUSIC_POSRESET 0x8000u
#define BASS_STREAM_PRESCAN 0x20000u
#define BASS_MUSIC_PRESCAN BASS_STREAM_PRESCAN
#define BASS_STREAM_AUTOFREE 0x40000u
#define BASS_STREAM_BLOCK 0x100000u
#define BASS_STREAM_DECODE 0x200000u
#define BASS_MUSIC_DECODE BASS_STREAM_DECODE
/* BASS_UNICODE takes the top bit, which none of the other creation flags here use. */
#define BASS_UNICODE 0x80000000u

/* Channel types */
#define BASS_CTYPE_SAMPLE 1u
#define BASS_CTYPE_RECORD 2u
/* The high bits show a type's group: plain and add-on streams sit at 0x10000 and up (add-on
   formats from 0x10200), WAV types at 0x40000 and 0x50000, and tracker music at 0x20000. */
#define BASS_CTYPE_STREAM 0x10000u
#define BASS_CTYPE_STREAM_OGG 0x10002u
#define BASS_CTYPE_STREAM_MP1 0x10003u
#define BASS_CTYPE_STREAM_MP2 0x10004u
#define BASS_CTYPE_STREAM_MP3 0x10005u
#define BASS_CTYPE_STREAM_AIFF 0x10006u
#define BASS_CTYPE_STREAM_CD 0x10200u
#define BASS_CTYPE_STREAM_WMA 0x10300u
#define BASS_CTYPE_STREAM_WMA_MP3 0x10301u
#define BASS_CTYPE_STREAM_MIXER 0x10800u
#define BASS_CTYPE_STREAM_FLAC 0x10900u
#define BASS_CTYPE_STREAM_AAC 0x10B00u
#define BASS_CTYPE_STREAM_MP4 0x10B01u
#define BASS_CTYPE_STREAM_MIDI 0x10D00u
#define BASS_CTYPE_STREAM_WAV 0x40000u
#define BASS_CTYPE_STREAM_WAV_PCM 0x50001u
#define BASS_CTYPE_STREAM_WAV_FLOAT 0x50003u
#define BASS_CTYPE_MUSIC_MOD 0x20000u
#define BASS_CTYPE_MUSIC_MTM 0x20001u
#define BASS_CTYPE_MUSIC_S3M 0x20002u
#define BASS_CTYPE_MUSIC_XM 0x20003u
#define BASS_CTYPE_MUSIC_IT 0x20004u
#define BASS_CTYPE_MUSIC_MO3 0x100u

/* Sync types */
#define BASS_SYNC_POS 0u
#define BASS_SYNC_END 2u
#define BASS_SYNC_META 4u
#define BASS_SYNC_SLIDE 5u
#define BASS_SYNC_STALL 6u
#define BASS_SYNC_DOWNLOAD 7u
#define BASS_SYNC_FREE 8u
#define BASS_SYNC_OGG_CHANGE 12u
#define BASS_SYNC_MIDI_LYRIC 0x10002u
#define BASS_SYNC_WMA_CHANGE 0x10100u
#define BASS_SYNC_WMA_META 0x10101u
/* MIXTIME and ONETIME are the two top bits, clear of every sync type number listed. OR'ing either
   onto a type such as BASS_SYNC_END leaves the type readable in the low bits: 2 | 0x80000000 =
   0x80000002. */
#define BASS_SYNC_MIXTIME 0x40000000u
#define BASS_SYNC_ONETIME 0x80000000u

/* BASS_ChannelGetData length values */
#define BASS_DATA_AVAILABLE 0u
#define BASS_DATA_FLOAT 0x40000000u
/* Each FFT request is 0x80000000 plus an index k, and its size is n = 256 << k. FFT1024 is index
   2, so n = 256 << 2 = 1024. These are exactly the sizes FFTMagnitudes accepts, and it writes n/2
   floats. FFT1024 therefore yields 512 floats (2048 bytes), times the channel count when
   FFT_INDIVIDUAL is set. */
#define BASS_DATA_FFT256 0x80000000u
#define BASS_DATA_FFT512 0x80000001u
#define BASS_DATA_FFT1024 0x80000002u
#define BASS_DATA_FFT2048 0x80000003u
#define BASS_DATA_FFT4096 0x80000004u
#define BASS_DATA_FFT8192 0x80000005u
#define BASS_DATA_FFT16384 0x80000006u
#define BASS_DATA_FFT32768 0x80000007u
/* These modifier bits (0x10 to 0x80) lie above the three size-index bits, so OR'ing them onto an
   FFT value leaves its size unchanged. With INDIVIDUAL the spectra are interleaved by bin: bin 0
   of every channel, then bin 1 of every channel, and so on. */
#define BASS_DATA_FFT_INDIVIDUAL 0x10u
#define BASS_DATA_FFT_NOWINDOW 0x20u
#define BASS_DATA_FFT_REMOVEDC 0x40u
#define BASS_DATA_FFT_COMPLEX 0x80u

/* Stream callback result flag: no more data follows. */
#define BASS_STREAMPROC_END 0x80000000u

/* Tag types */
#define BASS_TAG_ID3 0u
#define BASS_TAG_ID3V2 1u
#define BASS_TAG_OGG 2u
#define BASS_TAG_HTTP 3u
#define BASS_TAG_ICY 4u
#define BASS_TAG_META 5u
#define BASS_TAG_WMA 8u
#define BASS_TAG_WMA_META 11u

/* File position modes */
#define BASS_FILEPOS_CURRENT 0u
#define BASS_FILEPOS_DOWNLOAD 1u
#define BASS_FILEPOS_END 2u
#define BASS_FILEPOS_START 3u
#define BASS_FILEPOS_CONNECTED 4u
#define BASS_FILEPOS_BUFFER 5u
#define BASS_FILEPOS_WMA_BUFFER 1000u

/* Channel states */
#define BASS_ACTIVE_STOPPED 0u
#define BASS_ACTIVE_PLAYING 1u
#define BASS_ACTIVE_STALLED 2u
#define BASS_ACTIVE_PAUSED 3u

/* Attributes and position modes */
#define BASS_ATTRIB_FREQ 1u
#define BASS_ATTRIB_VOL 2u
#define BASS_ATTRIB_PAN 3u
#define BASS_POS_BYTE 0u
#define BASS_POS_MUSIC_ORDER 1u

/* Effect types */
#define BASS_FX_DX8_CHORUS 0u
#define BASS_FX_DX8_COMPRESSOR 1u
#define BASS_FX_DX8_DISTORTION 2u
#define BASS_FX_DX8_ECHO 3u
#define BASS_FX_DX8_FLANGER 4u
#define BASS_FX_DX8_GARGLE 5u
#define BASS_FX_DX8_I3DL2REVERB 6u
#define BASS_FX_DX8_PARAMEQ 7u
#define BASS_FX_DX8_REVERB 8u

/* Error codes */
#define BASS_OK 0
#define BASS_ERROR_MEM 1
#define BASS_ERROR_FILEOPEN 2
#define BASS_ERROR_DRIVER 3
#define BASS_ERROR_BUFLOST 4
#define BASS_ERROR_HANDLE 5
#define BASS_ERROR_FORMAT 6
#define BASS_ERROR_POSITION 7
#define BASS_ERROR_INIT 8
#define BASS_ERROR_START 9
#define BASS_ERROR_NOCD 12
#define BASS_ERROR_CDTRACK 13
#define BASS_ERROR_ALREADY 14
#define BASS_ERROR_NOTAUDIO 17
#define BASS_ERROR_NOCHAN 18
#define BASS_ERROR_ILLTYPE 19
#define BASS_ERROR_ILLPARAM 20
#define BASS_ERROR_NO3D 21
#define BASS_ERROR_NOEAX 22
#define BASS_ERROR_DEVICE 23
#define BASS_ERROR_NOPLAY 24
#define BASS_ERROR_FREQ 25
#define BASS_ERROR_NOTFILE 27
#define BASS_ERROR_NOHW 29
#define BASS_ERROR_EMPTY 31
/* TNetStream::Open gives this when name resolution fails with EAI_AGAIN. It also gives it when a
   connect attempt fails with ENETUNREACH, EHOSTUNREACH or ENETDOWN, no later address connects and
   the deadline has not passed. */
#define BASS_ERROR_NONET 32
#define BASS_ERROR_CREATE 33
#define BASS_ERROR_NOFX 34
#define BASS_ERROR_NOTAVAIL 37
#define BASS_ERROR_DECODE 38
#define BASS_ERROR_DX 39
/* TNetStream::Open gives this when its single deadline passes during resolving, connecting,
   sending the request, or reading the head or a playlist body. The deadline is TimeoutMs, or 5000
   ms when that is zero or less. A resolver thread still running at that point is left to finish on
   its own. */
#define BASS_ERROR_TIMEOUT 40
#define BASS_ERROR_FILEFORM 41
#define BASS_ERROR_SPEAKER 42
#define BASS_ERROR_VERSION 43
#define BASS_ERROR_CODEC 44
#define BASS_ERROR_ENDED 45
#define BASS_ERROR_BUSY 46
#define BASS_ERROR_UNKNOWN (-1)
#define BASS_ERROR_WMA_LICENSE 1000
#define BASS_ERROR_WMA 1001
#define BASS_ERROR_WMA_DENIED 1002
#define BASS_ERROR_WMA_CODEC 1003
#define BASS_ERROR_WMA_INDIVIDUAL 1004

/* Records (x86-64 layout: every field naturally aligned). */
struct bass_info {
    uint32_t flags;
    uint32_t hwsize;
    uint32_t hwfree;
    uint32_t freesam;
    uint32_t free3d;
    uint32_t minrate;
    uint32_t maxrate;
    int32_t eax;
    uint32_t minbuf;  /* ms */
    uint32_t dsver;   /* DirectSound-equivalent version: 9 here */
    uint32_t latency; /* ms */
    uint32_t initflags;
    uint32_t speakers;
    uint32_t freq; /* output rate */
};

struct bass_channel_info {
    uint32_t freq;
    uint32_t chans;
    uint32_t flags; /* 1 = 8-bit samples, 0x100 = float samples */
    uint32_t ctype;
    uint32_t origres; /* bits of the source, 0 = unknown */
    uint32_t plugin;
    uint32_t sample;
    /* Seven 32-bit fields take the first 28 bytes, so filename begins at offset 32 after 4 bytes
       of padding and the record is 40 bytes on x86-64. */
    const char* filename;
};

struct bass_cd_info {
    /* The three pointers take the first 24 bytes and the seven 32-bit fields the next 28. That
       makes 52 bytes, padded to 56 so the record stays pointer-aligned. */
    const char* vendor;
    const char* product;
    const char* rev;
    int32_t letter; /* 0 = A */
    uint32_t rwflags;
    int32_t canopen;
    int32_t canlock;
    uint32_t maxspeed;
    uint32_t cache;
    int32_t cdtext;
};

struct bass_midi_mark {
    /* track and pos fill the first 8 bytes, so text lands at offset 8 with no padding and the
       record is 16 bytes. */
    uint32_t track;
    uint32_t pos; /* bytes */
    const char* text;
};

/* The four bass_fx_* records are what TEffect::SetParameters and GetParameters read and write for
   their effect type. A value outside the range noted on its field is clamped. A NaN value refuses
   the whole record and leaves the effect unchanged. */
struct bass_fx_parameq {
    float center;    /* Hz */
    float bandwidth; /* semitones, 1..36 */
    float gain;      /* dB, -15..15 */
};

struct bass_fx_echo {
    float wet_dry;     /* 0..100 */
    float feedback;    /* 0..100 */
    float left_delay;  /* ms, 1..2000 */
    float right_delay; /* ms, 1..2000 */
    int32_t pan_delay;
};

struct bass_fx_reverb {
    float in_gain;     /* dB, -96..0 */
    float reverb_mix;  /* dB, -96..0 */
    float reverb_time; /* ms, 0.001..3000 */
    float hf_ratio;    /* 0.001..0.999 */
};

struct bass_fx_flanger {
    float wet_dry;     /* 0..100 */
    float depth;       /* 0..100 */
    float feedback;    /* -99..99 */
    float frequency;   /* 0..10 */
    uint32_t waveform; /* 0 triangle, 1 sine */
    float delay;       /* ms, 0..4 */
    /* The phase index maps to -180 + 90 × index degrees, so index 3 gives +90. */
    uint32_t phase;    /* 0 = -180, 1 = -90, 2 = 0, 3 = +90, 4 = +180 degrees */
};

/* Callbacks */
typedef uint32_t bass_stream_cb(uint32_t stream, void* buf, uint32_t len, void* user);
typedef void bass_sync_cb(uint32_t sync, uint32_t channel, uint32_t data, void* user);
typedef void bass_dsp_cb(uint32_t dsp, uint32_t channel, void* buf, uint32_t len, void* user);
typedef void bass_download_cb(const void* buf, uint32_t len, void* user);

/* Core library */
BASS_EXPORT int32_t BASS_SetConfig(uint32_t option, uint32_t value);
BASS_EXPORT uint32_t BASS_GetConfig(uint32_t option);
BASS_EXPORT uint32_t BASS_GetVersion(void);
BASS_EXPORT int32_t BASS_ErrorGetCode(void);
BASS_EXPORT int32_t BASS_Init(int32_t device, uint32_t freq, uint32_t flags, void* win, const void* clsid);
BASS_EXPORT int32_t BASS_Free(void);
BASS_EXPORT int32_t BASS_GetInfo(struct bass_info* info);
BASS_EXPORT uint32_t BASS_PluginLoad(const char* file, uint32_t flags);
BASS_EXPORT int32_t BASS_PluginFree(uint32_t handle);

BASS_EXPORT uint32_t BASS_StreamCreate(uint32_t freq, uint32_t chans, uint32_t flags, bass_stream_cb* proc, void* user);
BASS_EXPORT uint32_t BASS_StreamCreateFile(int32_t mem, const void* file, uint64_t offset, uint64_t length,
                                           uint32_t flags);
BASS_EXPORT uint32_t BASS_StreamCreateURL(const char* url, uint32_t offset, uint32_t flags, bass_download_cb* proc,
                                          void* user);
BASS_EXPORT int32_t BASS_StreamFree(uint32_t handle);
BASS_EXPORT uint64_t BASS_StreamGetFilePosition(uint32_t handle, uint32_t mode);
BASS_EXPORT uint32_t BASS_MusicLoad(int32_t mem, const void* file, uint64_t offset, uint32_t length, uint32_t flags,
                                    uint32_t freq);
BASS_EXPORT int32_t BASS_MusicFree(uint32_t handle);

BASS_EXPORT int32_t BASS_ChannelGetInfo(uint32_t handle, struct bass_channel_info* info);
BASS_EXPORT const char* BASS_ChannelGetTags(uint32_t handle, uint32_t tags);
BASS_EXPORT uint64_t BASS_ChannelGetLength(uint32_t handle, uint32_t mode);
BASS_EXPORT uint64_t BASS_ChannelGetPosition(uint32_t handle, uint32_t mode);
BASS_EXPORT int32_t BASS_ChannelSetPosition(uint32_t handle, uint64_t pos, uint32_t mode);
BASS_EXPORT double BASS_ChannelBytes2Seconds(uint32_t handle, uint64_t pos);
BASS_EXPORT uint64_t BASS_ChannelSeconds2Bytes(uint32_t handle, double pos);
BASS_EXPORT int32_t BASS_ChannelPlay(uint32_t handle, int32_t restart);
BASS_EXPORT int32_t BASS_ChannelStop(uint32_t handle);
BASS_EXPORT int32_t BASS_ChannelPause(uint32_t handle);
BASS_EXPORT uint32_t BASS_ChannelIsActive(uint32_t handle);
BASS_EXPORT int32_t BASS_ChannelSetAttribute(uint32_t handle, uint32_t attrib, float value);
BASS_EXPORT int32_t BASS_ChannelGetAttribute(uint32_t handle, uint32_t attrib, float* value);
BASS_EXPORT int32_t BASS_ChannelSlideAttribute(uint32_t handle, uint32_t attrib, float value, uint32_t time);
BASS_EXPORT uint32_t BASS_ChannelSetSync(uint32_t handle, uint32_t type, uint64_t param, bass_sync_cb* proc,
                                         void* user);
BASS_EXPORT int32_t BASS_ChannelRemoveSync(uint32_t handle, uint32_t sync);
/* When length is one of the BASS_DATA_FFT values, the spectrum comes from FFTMagnitudes. It uses
   the most recent n frames, zero-padded after them when fewer are available. A full-scale sine
   centred on a bin reads about 1.0. */
BASS_EXPORT uint32_t BASS_ChannelGetData(uint32_t handle, void* buffer, uint32_t length);
BASS_EXPORT uint32_t BASS_ChannelSetDSP(uint32_t handle, bass_dsp_cb* proc, void* user, int32_t priority);
BASS_EXPORT int32_t BASS_ChannelRemoveDSP(uint32_t handle, uint32_t dsp);
BASS_EXPORT uint32_t BASS_ChannelSetFX(uint32_t handle, uint32_t type, int32_t priority);
BASS_EXPORT int32_t BASS_ChannelRemoveFX(uint32_t handle, uint32_t fx);
BASS_EXPORT int32_t BASS_FXGetParameters(uint32_t handle, void* params);
/* params must point at the bass_fx_* record that matches the effect's own type, because
   SetParameters reads it as that type. */
BASS_EXPORT int32_t BASS_FXSetParameters(uint32_t handle, const void* params);

/* CD add-on (libbasscd.so) */
BASS_EXPORT int32_t BASS_CD_GetInfo(uint32_t drive, struct bass_cd_info* info);
BASS_EXPORT uint32_t BASS_CD_GetTrackLength(uint32_t drive, uint32_t track);
BASS_EXPORT uint32_t BASS_CD_StreamCreateFile(const char* file, uint32_t flags);

/* MIDI add-on (libbassmidi.so) */
BASS_EXPORT uint32_t BASS_MIDI_StreamCreateFile(int32_t mem, const void* file, uint64_t offset, uint64_t length,
                                                uint32_t flags, uint32_t freq);
BASS_EXPORT uint32_t BASS_MIDI_StreamCreateURL(const char* url, uint32_t offset, uint32_t flags, bass_download_cb* proc,
                                               void* user, uint32_t freq);
BASS_EXPORT int32_t BASS_MIDI_StreamGetMark(uint32_t handle, uint32_t type, uint32_t index,
                                            struct bass_midi_mark* mark);

/* Mixer add-on (libbassmix.so) */
BASS_EXPORT uint32_t BASS_Mixer_GetVersion(void);

#ifdef __cplusplus
}
#endif

#endif
