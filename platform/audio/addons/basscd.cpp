// The CD add-on. Drives are found through libcdio when it is part of the build; without a drive
// every call fails with DEVICE. Reading audio tracks is not available in this build (no CD
// reading library): a track stream fails with NOTAVAIL. Threads: any caller; g_lock guards the
// drive list and the strings handed out.
#include "bass.h"

#include <mutex>
#include <string>
#include <vector>

#ifdef ORVELLO_HAVE_CDIO
#include <cdio/cdio.h>
#endif

namespace {

thread_local int t_error = 0;
std::mutex g_lock;

struct TDrive {
    std::string Path, Vendor, Product, Rev;
};
std::vector<TDrive> g_drives;
bool g_scanned = false;

template <class T>
T fail(int code, T value) {
    t_error = code;
    return value;
}

void scan() {
    if (g_scanned) return;
    g_scanned = true;
#ifdef ORVELLO_HAVE_CDIO
    char** list = cdio_get_devices(DRIVER_DEVICE);
    for (char** d = list; d && *d; ++d) {
        TDrive drive;
        drive.Path = *d;
        if (CdIo_t* cd = cdio_open(*d, DRIVER_UNKNOWN)) {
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
    cdio_free_device_list(list);
#endif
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
    t_error = BASS_OK;
    return 1;
}

BASS_EXPORT uint32_t BASS_CD_GetTrackLength(uint32_t drive, uint32_t track) {
    std::string path;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        scan();
        if (drive >= g_drives.size()) return fail(BASS_ERROR_DEVICE, 0xFFFFFFFFu);
        path = g_drives[drive].Path;
    }
#ifdef ORVELLO_HAVE_CDIO
    CdIo_t* cd = cdio_open(path.c_str(), DRIVER_UNKNOWN);
    if (!cd) return fail(BASS_ERROR_NOCD, 0xFFFFFFFFu);
    const track_t first = cdio_get_first_track_num(cd);
    const track_t count = cdio_get_num_tracks(cd);
    uint32_t result = 0xFFFFFFFFu;
    int error = BASS_OK;
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK) {
        error = BASS_ERROR_NOCD;
    } else if (track >= count) {
        error = BASS_ERROR_CDTRACK;
    } else {
        const track_t t = track_t(first + track);
        if (cdio_get_track_format(cd, t) != TRACK_FORMAT_AUDIO) {
            error = BASS_ERROR_NOTAUDIO;
        } else {
            const lsn_t start = cdio_get_track_lsn(cd, t);
            const lsn_t end = cdio_get_track_last_lsn(cd, t);
            if (start == CDIO_INVALID_LSN || end == CDIO_INVALID_LSN || end < start) error = BASS_ERROR_NOCD;
            else result = uint32_t(end - start + 1) * 2352u;
        }
    }
    cdio_destroy(cd);
    t_error = error;
    return result;
#else
    return fail(BASS_ERROR_DEVICE, 0xFFFFFFFFu);
#endif
}

BASS_EXPORT uint32_t BASS_CD_StreamCreateFile(const char* file, uint32_t /*flags*/) {
    std::lock_guard<std::mutex> lock(g_lock);
    scan();
    if (!file) return fail(BASS_ERROR_FILEOPEN, 0u);
    if (g_drives.empty()) return fail(BASS_ERROR_DEVICE, 0u);
    return fail(BASS_ERROR_NOTAVAIL, 0u);
}

}  // extern "C"
