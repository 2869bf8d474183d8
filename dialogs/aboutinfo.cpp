/*
 * Builds the About window's data. Each library's version is read through dlsym at call time and
 * unpacked by the *VersionText functions. ReadAboutInfo opens the audio library first, because
 * whether it opened decides the FFmpeg text, and releases that handle only after ffmpegText has
 * run.
 */
#include "aboutinfo.h"

#include <QtGlobal>
#include <dlfcn.h>
#include <link.h>
#include <cstring>
#include <string>

#ifndef ORVELLO_VERSION
#error "ORVELLO_VERSION must be defined by the build"
#endif
#ifndef ORVELLO_FFMPEG_BUILD_VERSION
// With no build version given, ffmpegText shows a bare "built in".
#define ORVELLO_FFMPEG_BUILD_VERSION ""
#endif

namespace {

template <typename F>
F symbol(void* handle, const char* name) {
    // A null handle gives a null pointer without calling dlsym, so callers test only the result.
    return handle ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
}

// The path of a loaded shared object whose file name starts with prefix ("libavcodec.so").
std::string loadedObject(const char* prefix) {
    struct TSearch {
        const char* Prefix;
        std::string Found;
    } search{prefix, {}};
    // The callback returns 1 at the first object whose file name, after the last slash, starts
    // with the prefix, which ends the walk. Nameless objects are skipped, and with no match the
    // result stays empty.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<TSearch*>(data);
            if (!info->dlpi_name) return 0;
            const char* slash = std::strrchr(info->dlpi_name, '/');
            const char* file = slash ? slash + 1 : info->dlpi_name;
            if (std::strncmp(file, s->Prefix, std::strlen(s->Prefix)) != 0) return 0;
            s->Found = info->dlpi_name;
            return 1;
        },
        &search);
    return search.Found;
}

// The audio library the engine loaded, or the one in the program folder, kept loaded for good
// (it is never unloaded under the engine's feet).
void* audioLibrary(const QString& programFolder) {
    const QByteArray path = (programFolder + QStringLiteral("libbass.so")).toLocal8Bit();
    // RTLD_NOLOAD only returns a library already in the process, so the engine's copy is reused.
    if (void* h = dlopen(path.constData(), RTLD_LAZY | RTLD_NOLOAD)) return h;
    // RTLD_NODELETE keeps this copy mapped after ReadAboutInfo's dlclose.
    return dlopen(path.constData(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
}

QString ffmpegText(bool audioLibraryLoaded) {
    // A shared libavcodec in the process is the one the audio library decodes with.
    const std::string loaded = loadedObject("libavcodec.so");
    if (!loaded.empty()) {
        // This open raises the reference count of the loaded library; the dlclose below lowers it
        // again.
        if (void* h = dlopen(loaded.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
            const auto version = symbol<unsigned (*)()>(h, "avcodec_version");
            const QString text = version ? QStringLiteral("libavcodec ") + AvVersionText(version())
                                         : QStringLiteral("libavcodec (version unknown)");
            dlclose(h);
            return text;
        }
    }
    if (!audioLibraryLoaded) return QStringLiteral("unknown (the audio library is not loaded)");
    const QString built = QStringLiteral(ORVELLO_FFMPEG_BUILD_VERSION);
    return built.isEmpty() ? QStringLiteral("built in")
                           : QStringLiteral("built in (libavcodec ") + built + QLatin1Char(')');
}

QString openmptText() {
    void* h = dlopen("libopenmpt.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (!h) return QStringLiteral("not installed");
    const auto version = symbol<uint32_t (*)()>(h, "openmpt_get_library_version");
    const QString text = version ? OpenmptVersionText(version()) : QStringLiteral("version unknown");
    dlclose(h);
    return text;
}

}  // namespace

QString AudioLibraryVersionText(uint32_t v) {
    return QStringLiteral("%1.%2.%3.%4").arg(v >> 24).arg((v >> 16) & 0xff).arg((v >> 8) & 0xff).arg(v & 0xff);
}

// (3 << 16) | (5 << 8) | 7 gives "3.5.7".
QString AvVersionText(uint32_t v) { return QStringLiteral("%1.%2.%3").arg(v >> 16).arg((v >> 8) & 0xff).arg(v & 0xff); }

QString OpenmptVersionText(uint32_t v) {
    // The patch takes the low 16 bits: (1 << 24) | (2 << 16) | 300 gives "1.2.300".
    return QStringLiteral("%1.%2.%3").arg(v >> 24).arg((v >> 16) & 0xff).arg(v & 0xffff);
}

TAboutInfo ReadAboutInfo(const QString& programFolder, const QString& audioOutput) {
    TAboutInfo info;
    info.ProgramName = QStringLiteral("Orvello");
    info.Version = QStringLiteral(ORVELLO_VERSION);
    info.Qt = QString::fromLatin1(qVersion());
    // qVersion is the Qt in use at run time and QT_VERSION_STR the one compiled against; the
    // latter is added only when they differ.
    if (info.Qt != QLatin1String(QT_VERSION_STR))
        info.Qt += QStringLiteral(" (built with ") + QLatin1String(QT_VERSION_STR) + QLatin1Char(')');

    void* bass = audioLibrary(programFolder);
    const auto getVersion = symbol<uint32_t (*)()>(bass, "BASS_GetVersion");
    info.AudioLibrary = getVersion ? AudioLibraryVersionText(getVersion()) : QStringLiteral("not loaded");
    // This passes whether the library opened, not whether BASS_GetVersion was found.
    info.FFmpeg = ffmpegText(bass != nullptr);
    // This drops only this call's reference; the engine's load or RTLD_NODELETE keeps the library
    // in memory.
    if (bass) dlclose(bass);

    info.Libopenmpt = openmptText();
    info.AudioOutput = audioOutput.isEmpty() ? QStringLiteral("none") : audioOutput;
    return info;
}

QList<QPair<QString, QString>> AboutRows(const TAboutInfo& info) {
    return {{QStringLiteral("Qt"), info.Qt},
            {QStringLiteral("Audio library"), info.AudioLibrary},
            {QStringLiteral("FFmpeg"), info.FFmpeg},
            {QStringLiteral("libopenmpt"), info.Libopenmpt},
            {QStringLiteral("Audio output"), info.AudioOutput}};
}
