#pragma once
// How an add-on loaded with BASS_PluginLoad extends libbass. Both sides are ours: the add-on
// exports OrvelloBassPluginEntry, which returns a static description of what it opens; libbass
// then accepts that content in its stream creation.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ORVELLO_BASS_PLUGIN_MAGIC 0x4F42504Cu /* "OBPL" */

struct orvello_bass_plugin {
    uint32_t magic;   /* ORVELLO_BASS_PLUGIN_MAGIC */
    uint32_t version; /* 0x0204xxxx: the interface it was built for */
    const char* name;
    const char* const* formats; /* demuxer names it opens, NULL-terminated ("asf") */
    const char* const* schemes; /* address schemes it opens, NULL-terminated ("mms") */
};

typedef const struct orvello_bass_plugin* orvello_bass_plugin_entry(void);
#define ORVELLO_BASS_PLUGIN_ENTRY "OrvelloBassPluginEntry"

/* A stream whose 16-bit interleaved samples an add-on supplies (the CD add-on's tracks), made
   with OrvelloBassStreamCreateSource, which libbass exports. libbass calls read and seek with
   the channel's decode lock held (one at a time), and close once when the channel is freed;
   when creation fails (source given, 0 returned) close has been called already. */
struct orvello_bass_source {
    uint32_t freq;
    uint32_t chans;
    uint32_t ctype;                                /* the channel type reported by BASS_ChannelGetInfo */
    uint64_t length;                               /* bytes of 16-bit samples */
    int (*read)(void* user, void* buf, int bytes); /* bytes read (whole frames); 0 at the end; -1 error */
    int (*seek)(void* user, uint64_t pos);         /* pos in bytes; 0 or a BASS error code */
    void (*close)(void* user);
};
/* libbass also exports OrvelloBassSetError(int): an add-on's failures are read back with
   BASS_ErrorGetCode like the library's own. */
typedef uint32_t orvello_bass_stream_create_source(const struct orvello_bass_source* source, void* user,
                                                   uint32_t flags);

#ifdef __cplusplus
}
#endif
