// libopenmpt rendering. One thread at a time, under the owning channel's DecodeLock.
// libopenmpt is loaded when the first module is opened, so processes that play no module music
// do not carry it (and the decoders it brings) in memory.
#include "tmusicsource.h"

#include <libopenmpt/libopenmpt.h>

#include <dlfcn.h>
#include <mutex>
#include <type_traits>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace basscore {

namespace {

// The libopenmpt calls we make, resolved once (any API caller, under the once flag). The library
// stays loaded.
struct TOpenmpt {
    // Each pointer has the exact type of the libopenmpt declaration it mirrors, so calls through
    // it are checked against the header while the library itself is only found at run time.
    decltype(&::openmpt_error_func_ignore) openmpt_error_func_ignore = nullptr;
    decltype(&::openmpt_free_string) openmpt_free_string = nullptr;
    decltype(&::openmpt_log_func_silent) openmpt_log_func_silent = nullptr;
    decltype(&::openmpt_module_create_from_memory2) openmpt_module_create_from_memory2 = nullptr;
    decltype(&::openmpt_module_destroy) openmpt_module_destroy = nullptr;
    decltype(&::openmpt_module_get_duration_seconds) openmpt_module_get_duration_seconds = nullptr;
    decltype(&::openmpt_module_get_metadata) openmpt_module_get_metadata = nullptr;
    decltype(&::openmpt_module_get_num_orders) openmpt_module_get_num_orders = nullptr;
    decltype(&::openmpt_module_read_float_mono) openmpt_module_read_float_mono = nullptr;
    decltype(&::openmpt_module_read_interleaved_float_stereo) openmpt_module_read_interleaved_float_stereo = nullptr;
    decltype(&::openmpt_module_read_interleaved_stereo) openmpt_module_read_interleaved_stereo = nullptr;
    decltype(&::openmpt_module_read_mono) openmpt_module_read_mono = nullptr;
    decltype(&::openmpt_module_set_position_order_row) openmpt_module_set_position_order_row = nullptr;
    decltype(&::openmpt_module_set_position_seconds) openmpt_module_set_position_seconds = nullptr;
    decltype(&::openmpt_module_set_render_param) openmpt_module_set_render_param = nullptr;
    decltype(&::openmpt_module_set_repeat_count) openmpt_module_set_repeat_count = nullptr;
    // Set only when the library opened and all sixteen symbols resolved; a partial lookup leaves
    // the later pointers null, so callers test this before using any of them.
    bool Loaded = false;
};

// call_once makes the load and lookup happen a single time even with concurrent first callers; a
// failed load is not retried, so Loaded stays false for the rest of the process.
const TOpenmpt& Mpt() {
    static TOpenmpt api;
    static std::once_flag once;
    std::call_once(once, [] {
        // RTLD_LOCAL keeps its symbols out of the global namespace; the handle is never closed, so
        // the resolved pointers stay valid.
        void* lib = dlopen("libopenmpt.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return;
        auto get = [lib](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            return fn != nullptr;
        };
        // The && chain stops at the first missing symbol, leaving Loaded false.
        api.Loaded =
            get(api.openmpt_error_func_ignore, "openmpt_error_func_ignore")
            && get(api.openmpt_free_string, "openmpt_free_string")
            && get(api.openmpt_log_func_silent, "openmpt_log_func_silent")
            && get(api.openmpt_module_create_from_memory2, "openmpt_module_create_from_memory2")
            && get(api.openmpt_module_destroy, "openmpt_module_destroy")
            && get(api.openmpt_module_get_duration_seconds, "openmpt_module_get_duration_seconds")
            && get(api.openmpt_module_get_metadata, "openmpt_module_get_metadata")
            && get(api.openmpt_module_get_num_orders, "openmpt_module_get_num_orders")
            && get(api.openmpt_module_read_float_mono, "openmpt_module_read_float_mono")
            && get(api.openmpt_module_read_interleaved_float_stereo, "openmpt_module_read_interleaved_float_stereo")
            && get(api.openmpt_module_read_interleaved_stereo, "openmpt_module_read_interleaved_stereo")
            && get(api.openmpt_module_read_mono, "openmpt_module_read_mono")
            && get(api.openmpt_module_set_position_order_row, "openmpt_module_set_position_order_row")
            && get(api.openmpt_module_set_position_seconds, "openmpt_module_set_position_seconds")
            && get(api.openmpt_module_set_render_param, "openmpt_module_set_render_param")
            && get(api.openmpt_module_set_repeat_count, "openmpt_module_set_repeat_count");
    });
    return api;
}

}  // namespace

// m_module is only set after the Loaded check in Open, so this runs with the library present.
void TModuleDeleter::operator()(openmpt_module* m) const { Mpt().openmpt_module_destroy(m); }

namespace {

// 256 << 20 is 256 MiB; the whole span is held in memory before parsing, so anything larger is
// reported as a bad format.
constexpr uint64_t kMaxModuleBytes = 256u << 20;

// Copies the value into a std::string (empty when libopenmpt returns none), then releases
// libopenmpt's own string.
std::string metadata(openmpt_module* m, const char* key) {
    const char* v = Mpt().openmpt_module_get_metadata(m, key);
    std::string s = v ? v : "";
    Mpt().openmpt_free_string(v);
    return s;
}

}  // namespace

// The file is checked and read before libopenmpt is loaded, so a missing or oversize file reports
// its own error even where the library is absent.
std::unique_ptr<TMusicSource> TMusicSource::Open(const std::string& path, uint64_t offset, uint32_t length,
                                                 uint32_t flags, uint32_t rate, int* error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        *error = BASS_ERROR_FILEOPEN;
        return nullptr;
    }
    const uint64_t size = uint64_t(st.st_size);
    // An empty file counts as a format error, an offset past the end of a non-empty one as an open
    // error.
    if (offset >= size) {
        *error = size == 0 ? BASS_ERROR_FILEFORM : BASS_ERROR_FILEOPEN;
        return nullptr;
    }
    // length 0 means to the end of the file; otherwise it is clipped to what is left, e.g. a
    // 1000-byte file with offset 200 and length 5000 reads 800 bytes.
    uint64_t bytes = length ? std::min<uint64_t>(length, size - offset) : size - offset;
    if (bytes > kMaxModuleBytes) {
        *error = BASS_ERROR_FILEFORM;
        return nullptr;
    }
    std::vector<uint8_t> data(static_cast<size_t>(bytes));
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = BASS_ERROR_FILEOPEN;
        return nullptr;
    }
    // A failed seek skips the read, and a short read also fails, since the whole module must be in
    // memory.
    const bool ok =
        std::fseek(f, long(offset), SEEK_SET) == 0 && std::fread(data.data(), 1, data.size(), f) == data.size();
    std::fclose(f);
    if (!ok) {
        *error = BASS_ERROR_FILEOPEN;
        return nullptr;
    }
    if (!Mpt().Loaded) {
        *error = BASS_ERROR_FILEFORM;  // no module support without libopenmpt
        return nullptr;
    }
    int mptError = 0;
    openmpt_module* mod =
        Mpt().openmpt_module_create_from_memory2(data.data(), data.size(), Mpt().openmpt_log_func_silent, nullptr,
                                                 Mpt().openmpt_error_func_ignore, nullptr, &mptError, nullptr, nullptr);
    if (!mod) {
        *error = BASS_ERROR_FILEFORM;
        return nullptr;
    }
    std::unique_ptr<TMusicSource> src(new TMusicSource());
    src->m_module.reset(mod);
    src->m_format.Rate = int(rate);
    src->m_format.Channels = (flags & BASS_SAMPLE_MONO) ? 1 : 2;
    src->m_format.Kind = KindFromFlags(flags);
    // Repeat count 0 plays the song once, so reading ends at its end instead of looping.
    Mpt().openmpt_module_set_repeat_count(mod, 0);
    // Ramping ("normal" 0x200 or "sensitive" BASS_MUSIC_RAMPS) smooths volume changes and note
    // starts with libopenmpt's own ramping; without it they jump as in the original trackers.
    constexpr uint32_t kMusicRamp = 0x200;
    // -1 asks libopenmpt for its default ramping strength, 0 turns ramping off.
    Mpt().openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_VOLUMERAMPING_STRENGTH,
                                          (flags & (kMusicRamp | BASS_MUSIC_RAMPS)) ? -1 : 0);

    const std::string type = metadata(mod, "type");
    const std::string container = metadata(mod, "container");
    // Any type other than xm, s3m, it or mtm is reported as MOD.
    if (type == "xm")
        src->m_ctype = BASS_CTYPE_MUSIC_XM;
    else if (type == "s3m")
        src->m_ctype = BASS_CTYPE_MUSIC_S3M;
    else if (type == "it")
        src->m_ctype = BASS_CTYPE_MUSIC_IT;
    else if (type == "mtm")
        src->m_ctype = BASS_CTYPE_MUSIC_MTM;
    else
        src->m_ctype = BASS_CTYPE_MUSIC_MOD;
    // The MO3 flag is added on top of the inner type, e.g. an MO3 holding IT reports IT plus the
    // MO3 bit.
    if (container == "mo3") src->m_ctype |= BASS_CTYPE_MUSIC_MO3;

    // Without PRESCAN the length stays UINT64_MAX (unknown) and Read ends only when libopenmpt
    // returns no frames.
    if (flags & BASS_MUSIC_PRESCAN) {
        const double seconds = Mpt().openmpt_module_get_duration_seconds(mod);
        if (std::isfinite(seconds) && seconds >= 0)
            src->m_lengthBytes = uint64_t(std::llround(seconds * rate)) * uint64_t(src->m_format.FrameBytes());
    }
    return src;
}

// Only whole frames are rendered; a trailing part-frame of the request is left untouched and not
// counted in the result.
int TMusicSource::Read(uint8_t* buf, int bytes) {
    if (m_ended) return 0;
    const int frameBytes = m_format.FrameBytes();
    size_t frames = size_t(bytes / frameBytes);
    if (m_lengthBytes != UINT64_MAX) {
        // A scanned module ends exactly at its scanned length.
        const uint64_t total = m_lengthBytes / uint64_t(frameBytes);
        // With a scanned length of 1000 frames and m_frame at 990, a request for 64 frames renders
        // 10; the next call finds none left and marks the end.
        frames = size_t(std::min<uint64_t>(frames, total > m_frame ? total - m_frame : 0));
        if (frames == 0) {
            m_ended = true;
            return 0;
        }
    }
    size_t got = 0;
    const int32_t rate = m_format.Rate;
    if (m_format.Kind == TSampleKind::F32) {
        auto* out = reinterpret_cast<float*>(buf);
        got = m_format.Channels == 2
                  ? Mpt().openmpt_module_read_interleaved_float_stereo(m_module.get(), rate, frames, out)
                  : Mpt().openmpt_module_read_float_mono(m_module.get(), rate, frames, out);
    } else if (m_format.Kind == TSampleKind::S16) {
        auto* out = reinterpret_cast<int16_t*>(buf);
        got = m_format.Channels == 2 ? Mpt().openmpt_module_read_interleaved_stereo(m_module.get(), rate, frames, out)
                                     : Mpt().openmpt_module_read_mono(m_module.get(), rate, frames, out);
    } else {
        // Any other kind is rendered as 16-bit into m_s16, reused between reads, then narrowed
        // into buf.
        m_s16.resize(frames * size_t(m_format.Channels));
        got = m_format.Channels == 2
                  ? Mpt().openmpt_module_read_interleaved_stereo(m_module.get(), rate, frames, m_s16.data())
                  : Mpt().openmpt_module_read_mono(m_module.get(), rate, frames, m_s16.data());
        // Keeps the high byte and shifts it to unsigned: -32768 becomes 0, 0 becomes 128, 32767
        // becomes 255.
        for (size_t i = 0; i < got * size_t(m_format.Channels); ++i) buf[i] = uint8_t((m_s16[i] >> 8) + 128);
    }
    // With repeat count 0, libopenmpt returns no frames once the song is over.
    if (got == 0) m_ended = true;
    m_frame += got;
    return int(got) * frameBytes;
}

bool TMusicSource::Seek(uint64_t bytePos, int* error) {
    // A seek exactly to the scanned length is allowed and leaves nothing to read; an unscanned
    // module accepts any position.
    if (m_lengthBytes != UINT64_MAX && bytePos > m_lengthBytes) {
        *error = BASS_ERROR_POSITION;
        return false;
    }
    // The position is cut to whole frames first: byte 1000 with 4-byte frames at 44100 Hz is frame
    // 250, about 5.67 ms.
    const double seconds = double(bytePos / uint64_t(m_format.FrameBytes())) / m_format.Rate;
    Mpt().openmpt_module_set_position_seconds(m_module.get(), seconds);
    // m_frame follows the requested frame, so Read's scanned-length limit counts from the request.
    m_frame = bytePos / uint64_t(m_format.FrameBytes());
    m_ended = false;
    return true;
}

bool TMusicSource::SeekOrder(uint32_t order, uint32_t row, uint64_t* bytePos, int* error) {
    // Orders at or past the module's count fail; row is passed on unchecked.
    if (int32_t(order) >= Mpt().openmpt_module_get_num_orders(m_module.get())) {
        *error = BASS_ERROR_POSITION;
        return false;
    }
    const double s = Mpt().openmpt_module_set_position_order_row(m_module.get(), int32_t(order), int32_t(row));
    m_ended = false;
    // The frame comes from the seconds libopenmpt reports for the new position, and the byte
    // position handed back is that frame times the frame size.
    m_frame = uint64_t(std::llround(s * m_format.Rate));
    *bytePos = m_frame * uint64_t(m_format.FrameBytes());
    return true;
}

}  // namespace basscore
