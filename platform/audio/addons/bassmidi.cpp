// The MIDI add-on. MIDI needs a sound font and none is ever loaded, so MIDI streams fail
// cleanly: a missing file with FILEOPEN, anything else with NOTAVAIL (no sound font), a
// non-MIDI file with FILEFORM. No threads; the error code is per calling thread.
#include "bass.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

thread_local int t_error = 0;

uint32_t fail(int code) {
    t_error = code;
    return 0;
}

}  // namespace

extern "C" {

BASS_EXPORT uint32_t BASS_MIDI_StreamCreateFile(int32_t mem, const void* file, uint64_t offset, uint64_t /*length*/,
                                                uint32_t flags, uint32_t /*freq*/) {
    if (mem || !file || (flags & BASS_UNICODE)) return fail(BASS_ERROR_ILLPARAM);
    struct stat st {};
    const char* path = static_cast<const char*>(file);
    if (::stat(path, &st) != 0 || S_ISDIR(st.st_mode)) return fail(BASS_ERROR_FILEOPEN);
    char magic[4] = {};
    FILE* f = std::fopen(path, "rb");
    if (!f) return fail(BASS_ERROR_FILEOPEN);
    const bool read = std::fseek(f, long(offset), SEEK_SET) == 0 && std::fread(magic, 1, 4, f) == 4;
    std::fclose(f);
    if (!read || (std::memcmp(magic, "MThd", 4) != 0 && std::memcmp(magic, "RIFF", 4) != 0))
        return fail(BASS_ERROR_FILEFORM);
    return fail(BASS_ERROR_NOTAVAIL);
}

BASS_EXPORT uint32_t BASS_MIDI_StreamCreateURL(const char* url, uint32_t /*offset*/, uint32_t /*flags*/,
                                               bass_download_cb* /*proc*/, void* /*user*/, uint32_t /*freq*/) {
    return fail(url ? BASS_ERROR_NOTAVAIL : BASS_ERROR_ILLPARAM);
}

BASS_EXPORT int32_t BASS_MIDI_StreamGetMark(uint32_t /*handle*/, uint32_t /*type*/, uint32_t /*index*/,
                                            struct bass_midi_mark* /*mark*/) {
    return int32_t(fail(BASS_ERROR_HANDLE));
}

}  // extern "C"
