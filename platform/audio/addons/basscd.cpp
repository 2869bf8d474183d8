// The CD add-on: drives found through libcdio, track lengths from their tables of contents, and
// audio tracks played as libbass streams (44100 Hz, 16-bit stereo) read sector by sector.
// Disc images (CUE/BIN, TOC, NRG) named in ORVELLO_CD_IMAGES (separated by ':') are listed as
// further drives after the real ones, so the add-on can be used and tested without a drive.
// Drive n shows as letter 'D' + n; a track name is that letter followed by anything ending in
// the two-digit track number and ".cda" ("D:\Track05.cda").
// Errors go into libbass's per-thread error code.
// Threads: any caller; g_lock guards the drive list, the strings handed out and the streams
// of each drive. A stream's reads run on the library's thread under the channel's own lock.
#include "bass.h"
#include "tpluginabi.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#ifdef ORVELLO_HAVE_CDIO
#include <cdio/cdio.h>
#include <cdio/logging.h>
#endif

namespace {

// The audio library this add-on works with is the libbass.so beside it, which the program has
// loaded already; it is found by its path so that a process holding other copies of libbass
// (tests running several program folders) still pairs each add-on with its own.
struct TBassLink {
    void* Handle = nullptr;
    orvello_bass_stream_create_source* CreateSource = nullptr;
    void (*SetError)(int) = nullptr;
    uint32_t (*GetConfig)(uint32_t) = nullptr;
    int32_t (*StreamFree)(uint32_t) = nullptr;

    TBassLink() {
        Dl_info self{};
        if (!dladdr(reinterpret_cast<void*>(&BASS_CD_GetInfo), &self) || !self.dli_fname) return;
        std::string path(self.dli_fname);
        path.erase(path.find_last_of('/') + 1);
        Handle = dlopen((path + "libbass.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!Handle) return;
        CreateSource =
            reinterpret_cast<orvello_bass_stream_create_source*>(dlsym(Handle, "OrvelloBassStreamCreateSource"));
        SetError = reinterpret_cast<void (*)(int)>(dlsym(Handle, "OrvelloBassSetError"));
        GetConfig = reinterpret_cast<uint32_t (*)(uint32_t)>(dlsym(Handle, "BASS_GetConfig"));
        StreamFree = reinterpret_cast<int32_t (*)(uint32_t)>(dlsym(Handle, "BASS_StreamFree"));
    }
    ~TBassLink() {
        if (Handle) dlclose(Handle);
    }
    bool Complete() const { return CreateSource && SetError && GetConfig && StreamFree; }
};

const TBassLink& Bass() {
    static const TBassLink link;
    return link;
}

constexpr uint32_t kSectorBytes = 2352;  // 1/75 s of 44100 Hz 16-bit stereo
constexpr uint32_t kFail = 0xFFFFFFFFu;

std::mutex g_lock;

struct TDrive {
    std::string Path, Vendor, Product, Rev;
    uint32_t LastStream = 0;  // freed by the next stream when CD_FREEOLD is set
};
std::vector<TDrive> g_drives;
bool g_scanned = false;

void setError(int code) {
    if (Bass().SetError) Bass().SetError(code);
}

template <class T>
T fail(int code, T value) {
    setError(code);
    return value;
}

#ifdef ORVELLO_HAVE_CDIO

// libcdio's own messages (an image's odd pregap, a drive without a disc) stay out of the
// program's output: failures reach the caller as error codes.
void quietLog(cdio_log_level_t /*level*/, const char* /*message*/) {}

struct TCdCloser {
    void operator()(CdIo_t* cd) const { cdio_destroy(cd); }
};
using TCdPtr = std::unique_ptr<CdIo_t, TCdCloser>;

// Where an audio track lies on the disc; `error` is BASS_OK or why there is no such track.
struct TTrackSpan {
    lsn_t First = 0;
    uint32_t Sectors = 0;
    int Error = BASS_OK;
};

// `track` counts from 0 for the disc's first track.
TTrackSpan findTrack(CdIo_t* cd, uint32_t track) {
    TTrackSpan span;
    const track_t first = cdio_get_first_track_num(cd);
    const track_t count = cdio_get_num_tracks(cd);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) {
        span.Error = BASS_ERROR_NOCD;
    } else if (track >= count) {
        span.Error = BASS_ERROR_CDTRACK;
    } else {
        const track_t t = track_t(first + track);
        const lsn_t start = cdio_get_track_lsn(cd, t);
        const lsn_t end = cdio_get_track_last_lsn(cd, t);
        if (cdio_get_track_format(cd, t) != TRACK_FORMAT_AUDIO)
            span.Error = BASS_ERROR_NOTAUDIO;
        else if (start == CDIO_INVALID_LSN || end == CDIO_INVALID_LSN || end < start)
            span.Error = BASS_ERROR_NOCD;
        else
            span = {start, uint32_t(end - start + 1), BASS_OK};
    }
    return span;
}

// One playing track: its own handle on the drive, read a sector run at a time.
struct TTrackReader {
    TCdPtr Cd;
    TTrackSpan Span;
    uint64_t Pos = 0;                   // bytes from the track's start
    std::vector<uint8_t> Sectors;       // the run last read
    uint64_t SectorsFrom = UINT64_MAX;  // its byte position in the track

    static constexpr uint32_t kRun = 27;  // sectors per read: 0.36 s, about 64 KB

    uint64_t Length() const { return uint64_t(Span.Sectors) * kSectorBytes; }

    int Read(uint8_t* out, int bytes) {
        int done = 0;
        while (done < bytes && Pos < Length()) {
            if (SectorsFrom == UINT64_MAX || Pos < SectorsFrom || Pos >= SectorsFrom + Sectors.size()) {
                const uint32_t sector = uint32_t(Pos / kSectorBytes);
                const uint32_t count = std::min(kRun, Span.Sectors - sector);
                Sectors.resize(size_t(count) * kSectorBytes);
                if (cdio_read_audio_sectors(Cd.get(), Sectors.data(), Span.First + lsn_t(sector), count)
                    != DRIVER_OP_SUCCESS) {
                    SectorsFrom = UINT64_MAX;
                    return done > 0 ? done : -1;
                }
                SectorsFrom = uint64_t(sector) * kSectorBytes;
            }
            const size_t offset = size_t(Pos - SectorsFrom);
            const size_t n = std::min<size_t>(size_t(bytes - done), Sectors.size() - offset);
            std::memcpy(out + done, Sectors.data() + offset, n);
            done += int(n);
            Pos += n;
        }
        return done;
    }
};

int readTrack(void* user, void* buf, int bytes) {
    return static_cast<TTrackReader*>(user)->Read(static_cast<uint8_t*>(buf), bytes);
}

int seekTrack(void* user, uint64_t pos) {
    auto* reader = static_cast<TTrackReader*>(user);
    if (pos > reader->Length()) return BASS_ERROR_POSITION;
    reader->Pos = pos - pos % 4;
    return BASS_OK;
}

void closeTrack(void* user) { delete static_cast<TTrackReader*>(user); }

#endif  // ORVELLO_HAVE_CDIO

void scan() {
    if (g_scanned) return;
    g_scanned = true;
#ifdef ORVELLO_HAVE_CDIO
    cdio_log_set_handler(quietLog);
    std::vector<std::string> paths;
    if (char** list = cdio_get_devices(DRIVER_DEVICE)) {
        for (char** d = list; *d; ++d) paths.emplace_back(*d);
        cdio_free_device_list(list);
    }
    if (const char* images = std::getenv("ORVELLO_CD_IMAGES")) {
        std::string all(images);
        for (size_t from = 0; from <= all.size();) {
            const size_t to = std::min(all.find(':', from), all.size());
            if (to > from) paths.push_back(all.substr(from, to - from));
            from = to + 1;
        }
    }
    for (const std::string& path : paths) {
        TDrive drive;
        drive.Path = path;
        if (CdIo_t* cd = cdio_open(path.c_str(), DRIVER_UNKNOWN)) {
            cdio_hwinfo_t hw{};
            if (cdio_get_hwinfo(cd, &hw)) {
                drive.Vendor = hw.psz_vendor;
                drive.Product = hw.psz_model;
                drive.Rev = hw.psz_revision;
            }
            cdio_destroy(cd);
        }
        g_drives.push_back(drive);
    }
#endif
}

// The drive and track (from 0) a track name stands for; false when it names none.
bool parseTrackName(const std::string& name, uint32_t* drive, uint32_t* track) {
    if (name.size() < 7 || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    const int letter = std::toupper(static_cast<unsigned char>(name[0])) - 'D';
    const char tens = name[name.size() - 6], ones = name[name.size() - 5];
    if (letter < 0 || !std::isdigit(static_cast<unsigned char>(tens))
        || !std::isdigit(static_cast<unsigned char>(ones)))
        return false;
    const int number = (tens - '0') * 10 + (ones - '0');
    if (number < 1) return false;
    *drive = uint32_t(letter);
    *track = uint32_t(number - 1);
    return true;
}

}  // namespace

extern "C" {

BASS_EXPORT int32_t BASS_CD_GetInfo(uint32_t drive, struct bass_cd_info* info) {
    std::lock_guard<std::mutex> lock(g_lock);
    scan();
    if (drive >= g_drives.size()) return fail(BASS_ERROR_DEVICE, 0);
    if (!info) return fail(BASS_ERROR_ILLPARAM, 0);
    const TDrive& d = g_drives[drive];
    *info = bass_cd_info{};
    info->vendor = d.Vendor.c_str();
    info->product = d.Product.c_str();
    info->rev = d.Rev.c_str();
    info->letter = int32_t(drive) + 3;  // the first drive shows as "D"
    info->canopen = 1;
    setError(BASS_OK);
    return 1;
}

BASS_EXPORT uint32_t BASS_CD_GetTrackLength(uint32_t drive, uint32_t track) {
    std::string path;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        scan();
        if (drive >= g_drives.size()) return fail(BASS_ERROR_DEVICE, kFail);
        path = g_drives[drive].Path;
    }
#ifdef ORVELLO_HAVE_CDIO
    const TCdPtr cd(cdio_open(path.c_str(), DRIVER_UNKNOWN));
    if (!cd) return fail(BASS_ERROR_NOCD, kFail);
    const TTrackSpan span = findTrack(cd.get(), track);
    if (span.Error != BASS_OK) return fail(span.Error, kFail);
    setError(BASS_OK);
    return span.Sectors * kSectorBytes;
#else
    (void)track;
    return fail(BASS_ERROR_DEVICE, kFail);
#endif
}

BASS_EXPORT uint32_t BASS_CD_StreamCreateFile(const char* file, uint32_t flags) {
    if (!file) return fail(BASS_ERROR_FILEOPEN, 0u);
    uint32_t drive = 0, track = 0;
    std::string path;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        scan();
        if (!parseTrackName(file, &drive, &track)) return fail(BASS_ERROR_FILEOPEN, 0u);
        if (drive >= g_drives.size()) return fail(BASS_ERROR_DEVICE, 0u);
        path = g_drives[drive].Path;
    }
#ifdef ORVELLO_HAVE_CDIO
    TCdPtr cd(cdio_open(path.c_str(), DRIVER_UNKNOWN));
    if (!cd) return fail(BASS_ERROR_NOCD, 0u);
    const TTrackSpan span = findTrack(cd.get(), track);
    if (span.Error != BASS_OK) return fail(span.Error, 0u);

    uint32_t older = 0;
    if (!Bass().Complete()) return fail(BASS_ERROR_NOTAVAIL, 0u);
    if (Bass().GetConfig(BASS_CONFIG_CD_FREEOLD) == 1) {
        std::lock_guard<std::mutex> lock(g_lock);
        older = g_drives[drive].LastStream;
        g_drives[drive].LastStream = 0;
    }
    if (older) Bass().StreamFree(older);  // already freed by the program: a harmless HANDLE error

    auto* reader = new TTrackReader;
    reader->Cd = std::move(cd);
    reader->Span = span;
    const orvello_bass_source source = {44100,     2,         BASS_CTYPE_STREAM_CD, reader->Length(), readTrack,
                                        seekTrack, closeTrack};
    const uint32_t handle = Bass().CreateSource(&source, reader, flags);  // owns reader from here
    if (!handle) return 0;                                                // the library has set the error
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_drives[drive].LastStream = handle;
    }
    setError(BASS_OK);
    return handle;
#else
    (void)flags;
    return fail(BASS_ERROR_NOTAVAIL, 0u);
#endif
}

}  // extern "C"
