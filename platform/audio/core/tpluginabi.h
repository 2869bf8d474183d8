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
    uint32_t magic;              /* ORVELLO_BASS_PLUGIN_MAGIC */
    uint32_t version;            /* 0x0204xxxx: the interface it was built for */
    const char *name;
    const char *const *formats;  /* demuxer names it opens, NULL-terminated ("asf") */
    const char *const *schemes;  /* address schemes it opens, NULL-terminated ("mms") */
};

typedef const struct orvello_bass_plugin *orvello_bass_plugin_entry(void);
#define ORVELLO_BASS_PLUGIN_ENTRY "OrvelloBassPluginEntry"

#ifdef __cplusplus
}
#endif
