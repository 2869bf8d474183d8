// The WMA/ASF add-on. Loaded with BASS_PluginLoad; libbass then opens ASF content (WMA and MP3
// inside ASF) and mms:// addresses, decoding them with FFmpeg and reporting the WMA tags.
// No threads, no state.
#include "bass.h"
#include "tpluginabi.h"

namespace {

const char* const kFormats[] = {"asf", "asf_o", nullptr};
const char* const kSchemes[] = {"mms", "mmsh", "mmst", nullptr};

const orvello_bass_plugin kPlugin = {ORVELLO_BASS_PLUGIN_MAGIC, 0x02040103u, "WMA", kFormats, kSchemes};

}  // namespace

extern "C" BASS_EXPORT const orvello_bass_plugin* OrvelloBassPluginEntry(void) { return &kPlugin; }
