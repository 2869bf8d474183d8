/* The visualisation plug-in interface: what a vis_*.so exports and what its host fills in.
 *
 * A plug-in exports `winampVisGetHeader`, which returns a header that stays valid while the
 * library is loaded; the header hands out modules by index (NULL past the last one). The host
 * sets the fields marked "host" and calls init, then render once per frame, then quit, all on
 * one thread of its own; the plug-in creates its window in init and draws in render.
 *
 * Queries a plug-in may make of its host (the Linux form of the classic host's window
 * messages) go through the table `OrvelloVisHost` that the host program exports: look it up
 * with dlsym(RTLD_DEFAULT, "OrvelloVisHost"); absent when the host offers none. README.md
 * beside this file describes the protocol. */
#ifndef ORVELLO_VISPLUGIN_H
#define ORVELLO_VISPLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VIS_HEADER_VERSION 0x101
#define VIS_DATA_LENGTH 576

struct vis_module {
    const char* description;              /* module name, shown to the user */
    unsigned long parent_window;          /* host: the player bar's X11 window, 0 without one */
    void* library_handle;                 /* host: the dlopen handle of the plug-in */
    int32_t sample_rate;                  /* host: Hz of the playing stream */
    int32_t channel_count;                /* host: channels of the playing stream, at most 2 */
    int32_t latency_ms;                   /* plug-in: time from a render call to its picture */
    int32_t delay_ms;                     /* plug-in: wanted time between render calls */
    int32_t spectrum_channels;            /* plug-in: 0, 1 or 2 spectrum rows wanted */
    int32_t waveform_channels;            /* plug-in: 0, 1 or 2 waveform rows wanted */
    uint8_t spectrum[2][VIS_DATA_LENGTH]; /* host, before each render: 0..255, low first */
    uint8_t waveform[2][VIS_DATA_LENGTH]; /* host, before each render: signed 8-bit samples */
    void (*config)(struct vis_module* self);
    int32_t (*init)(struct vis_module* self);   /* 0 = started, its window made */
    int32_t (*render)(struct vis_module* self); /* 0 = keep going, else stop */
    void (*quit)(struct vis_module* self);
    void* user_data; /* the plug-in's own */
};

struct vis_header {
    int32_t version;         /* VIS_HEADER_VERSION */
    const char* description; /* name of the plug-in library */
    struct vis_module* (*get_module)(int32_t index);
};

typedef struct vis_header* (*vis_get_header_function)(void);
#define VIS_GET_HEADER_NAME "winampVisGetHeader"

/* Host queries. Every function may be called from any thread, the render thread included. */
#define VIS_QUERY_VERSION 0       /* the host's version, 0x5010 */
#define VIS_QUERY_PLAYING 104     /* 1 playing, 3 paused, else 0 */
#define VIS_QUERY_POSITION 105    /* wparam 0: position in ms (-1 when stopped); 1: duration in s */
#define VIS_QUERY_LIST_LENGTH 124 /* entries of the host's play list */
#define VIS_QUERY_LIST_INDEX 125  /* current entry of the host's play list (-1: none) */
#define VIS_QUERY_STREAM 126      /* wparam 0: sample rate; 1: bit rate; 2: channels */

/* Text requests (version 2), answered as UTF-8. */
#define VIS_TEXT_LIST_FILE 211  /* file name of play-list entry wparam (213: the same) */
#define VIS_TEXT_LIST_TITLE 212 /* title of play-list entry wparam (214: the same) */
#define VIS_TEXT_PLUGIN_INI 334 /* path of the plug-ins' settings file, Plugins/plugin.ini */
#define VIS_TEXT_FILE 3031      /* file name of the current stream */
#define VIS_TEXT_TITLE 3034     /* title of the current stream */

/* Commands (version 2): what a plug-in asks the player to do. */
#define VIS_COMMAND_PREVIOUS 40044
#define VIS_COMMAND_PLAY 40045
#define VIS_COMMAND_PAUSE 40046
#define VIS_COMMAND_STOP 40047
#define VIS_COMMAND_NEXT 40048
#define VIS_COMMAND_VOLUME_UP 40058
#define VIS_COMMAND_VOLUME_DOWN 40059
#define VIS_COMMAND_FORWARD 40060 /* 40148: the same */
#define VIS_COMMAND_BACK 40061    /* 40144: the same */

struct vis_host {
    int32_t version; /* 1, or 2 with text and command */
    /* Answers a numeric query (VIS_QUERY_*); 0 for unknown requests. */
    intptr_t (*query)(int32_t request, intptr_t wparam);
    /* The host window's caption ("1. Title - Winamp") as UTF-8 into buffer (always
     * terminated); returns its length in bytes without the terminator. */
    int32_t (*caption)(char* buffer, int32_t size);
    /* Version 2. A text request (VIS_TEXT_*) into buffer, like caption; -1 for unknown requests
     * or entries. */
    int32_t (*text)(int32_t request, intptr_t wparam, char* buffer, int32_t size);
    /* Version 2. A command (VIS_COMMAND_*), carried out later on the host's own thread when the
     * player's state allows it; 1 when the code is known, else 0. */
    int32_t (*command)(int32_t code);
};

#ifdef __cplusplus
}
#endif

#endif
