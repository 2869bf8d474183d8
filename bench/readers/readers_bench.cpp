// Reads the stream information of every file named in a list, several rounds, and prints the
// best rate in files per second. Modes: "orvello" (our readers, as the engine uses them for a
// file that is not open) and "taglib" (title, artist, album and length through TagLib).
#include "tmpegaudio.h"
#include "toggvorbis.h"
#include "tstreaminfo.h"
#include "twavfile.h"
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#ifdef HAVE_TAGLIB
#include <taglib/fileref.h>
#include <taglib/tag.h>
#endif

namespace {

TMPEGaudio g_mpeg;
TOggVorbis g_ogg;
TWAVfile g_wav;

// The reader part of what the engine does for a file's stream information.
bool readInfo(const QString& name, TStreamInfo& info) {
    info = TStreamInfo();
    info.FileName = name;
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString ext = dot >= 0 ? name.mid(dot).toUpper() : QString();
    bool ok = false;
    if (ext == u".MP3" || ext == u".MP2" || ext == u".MP1") {
        g_mpeg.ReadFromFile(name);
        if (g_mpeg.Valid()) {
            info.FileSize = int32_t(g_mpeg.FileSize);
            info.SampleRate = g_mpeg.SampleRate();
            info.BitRate = g_mpeg.BitRate();
            info.Duration = int32_t(std::lround(g_mpeg.Duration() * 1000));
            if (g_mpeg.ID3v1.Exists) {
                info.Title = g_mpeg.ID3v1.Title, info.Artist = g_mpeg.ID3v1.Artist, info.Album = g_mpeg.ID3v1.Album;
            } else if (g_mpeg.ID3v2.Exists) {
                info.Title = g_mpeg.ID3v2.Title, info.Artist = g_mpeg.ID3v2.Artist, info.Album = g_mpeg.ID3v2.Album;
            }
            info.Channels = g_mpeg.Frame.ModeID == 3 ? 1 : 2;
            ok = true;
        }
    } else if (ext == u".OGG") {
        g_ogg.ReadFromFile(name);
        info.FileSize = int32_t(g_ogg.FileSize);
        info.SampleRate = int32_t(g_ogg.SampleRate);
        info.BitRate = g_ogg.BitRate();
        info.Duration = int32_t(std::lround(g_ogg.Duration() * 1000));
        info.Channels = g_ogg.Channels;
        info.Title = g_ogg.Title, info.Artist = g_ogg.Artist, info.Album = g_ogg.Album;
        ok = true;
    } else if (ext == u".WAV") {
        g_wav.ReadFromFile(name);
        if (g_wav.Valid) {
            info.FileSize = int32_t(g_wav.FileSize);
            info.SampleRate = int32_t(g_wav.SampleRate);
            info.Duration = int32_t(std::lround(g_wav.Duration() * 1000));
            info.Channels = g_wav.Channels;
            ok = true;
        }
    }
    if (ok && info.Title.isEmpty()) info.Title = QFileInfo(name).fileName();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s orvello|taglib LISTFILE [ROUNDS]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    QFile list(QString::fromLocal8Bit(argv[2]));
    if (!list.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 2;
    }
    std::vector<QString> names;
    std::vector<std::string> paths;
    for (const QByteArray& line : list.readAll().split('\n')) {
        if (line.isEmpty()) continue;
        names.push_back(QFile::decodeName(line));
        paths.push_back(line.toStdString());
    }
    double best = 0;
    long long checksum = 0;
    int valid = 0;
    for (int round = 0; round < rounds; ++round) {
        checksum = 0;
        valid = 0;
        const auto start = std::chrono::steady_clock::now();
        if (mode == "orvello") {
            TStreamInfo info;
            for (const QString& name : names) {
                if (readInfo(name, info)) ++valid;
                checksum += info.Duration + info.Title.size() + info.Artist.size() + info.Album.size();
            }
        }
#ifdef HAVE_TAGLIB
        else if (mode == "taglib") {
            for (const std::string& path : paths) {
                TagLib::FileRef file(path.c_str(), true, TagLib::AudioProperties::Fast);
                if (file.isNull() || !file.tag()) continue;
                ++valid;
                const TagLib::Tag* tag = file.tag();
                checksum += tag->title().size() + tag->artist().size() + tag->album().size();
                if (file.audioProperties()) checksum += file.audioProperties()->lengthInMilliseconds();
            }
        }
#endif
        else {
            std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
            return 2;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, double(names.size()) / seconds);
    }
    std::printf("%s files=%zu valid=%d checksum=%lld files_per_s=%.0f\n", mode.c_str(), names.size(), valid, checksum,
                best);
    return 0;
}
