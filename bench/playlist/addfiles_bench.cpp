// Adding 10 000 short local files through AddFilesToList, the open dialog's answer given by the
// benchmark, into the shown playlist window: the time of the whole add (warm file cache), and
// how the window kept up meanwhile (frames painted, the longest stretch without handling its
// events). Short WAV files (the engine reads their header and opens a decoding stream for their
// format code) and short MP3 files (read by the engine's own MPEG reader), each in turn.
//   addfiles_bench [runs]   (a display, or QT_QPA_PLATFORM=offscreen; a Release build for figures)
#include "tdovuzavozi.h"
#include "tfplaylist.h"
#include "tlistgrid.h"
#include "tplaylistdialogs.h"
#include "tzipreader.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kFiles = 10000;

QByteArray wavBytes(double seconds) {
    const int rate = 44100, channels = 2, frames = int(seconds * rate);
    QByteArray data;
    for (int i = 0; i < frames; ++i) {
        const auto v = int16_t(std::lround(8000 * std::sin(2 * M_PI * 440 * i / rate)));
        for (int c = 0; c < channels; ++c) data.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    }
    QByteArray out;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](uint16_t v) { out.append(char(v & 0xff)).append(char(v >> 8)); };
    out.append("RIFF");
    u32(uint32_t(36 + data.size()));
    out.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(uint16_t(channels));
    u32(uint32_t(rate));
    u32(uint32_t(rate * channels * 2));
    u16(uint16_t(channels * 2));
    u16(16);
    out.append("data");
    u32(uint32_t(data.size()));
    return out + data;
}

// kFiles copies of one file, named "track 00001.<ext>" ..., in `folder`.
QStringList makeFiles(const QString& folder, const QByteArray& bytes, const QString& ext) {
    QDir().mkpath(folder);
    QStringList names;
    for (int i = 0; i < kFiles; ++i) {
        const QString name = folder + QStringLiteral("/track %1.%2").arg(i, 5, 10, QLatin1Char('0')).arg(ext);
        QFile f(name);
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
        names << name;
    }
    return names;
}

struct TRun {
    double Ms = 0;
    int Added = 0;
    int Paints = 0;
    double LongestGapMs = 0;
};

class TPaintCounter : public QObject {
public:
    int Paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++Paints;
        return false;
    }
};

TRun addOnce(TFPlayList& window, const QStringList& files) {
    window.Playlist().ClearShownGroup();
    window.RefreshItems();
    QApplication::processEvents();
    SetPlaylistDialogs({[&](QWidget*, const QString&) { return std::optional<QStringList>(files); }, {}, {}});
    TPaintCounter counter;
    for (QWidget* w : std::initializer_list<QWidget*>{window.List, window.AddProgress}) w->installEventFilter(&counter);
    // A 10 ms timer stands for the user: the gaps between its ticks are the times the window was deaf.
    QElapsedTimer clock;
    double last = 0, longest = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double now = clock.nsecsElapsed() / 1e6;
        longest = std::max(longest, now - last);
        last = now;
    });
    ticker.start();
    clock.start();
    TRun run;
    run.Added = window.AddFilesToList();
    run.Ms = clock.nsecsElapsed() / 1e6;
    ticker.stop();
    run.LongestGapMs = std::max(longest, run.Ms - last);
    run.Paints = counter.Paints;
    for (QWidget* w : std::initializer_list<QWidget*>{window.List, window.AddProgress}) w->removeEventFilter(&counter);
    SetPlaylistDialogs({});
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir dir;
    TDOVUZavozi::SetInitDevice(0);
    TDOVUZavozi engine(nullptr, 0, 0, QStringLiteral(ORVELLO_BENCH_PROGRAM_DIR));
    if (!engine.PlayerReady()) {
        std::fprintf(stderr, "the engine is not ready (audio library in %s?)\n", ORVELLO_BENCH_PROGRAM_DIR);
        return 1;
    }
    TZipReader archive;
    archive.Open(QStringLiteral(ORVELLO_DEFAULT_SKN_FILE));
    TFPlayList window(dir.path() + "/", &archive);
    window.SetEngine(&engine);
    window.move(100, 100);
    window.show();
    QApplication::processEvents();

    std::vector<std::pair<const char*, QStringList>> sets;
    sets.push_back({"WAV, 0.05 s", makeFiles(dir.path() + "/wav", wavBytes(0.05), "wav")});
    const QString mp3 = dir.path() + "/one.mp3";
    if (QProcess::execute(
            "ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-ac",
                       "2", "-ar", "44100", "-c:a", "libmp3lame", "-b:a", "64k", mp3})
        == 0) {
        QFile f(mp3);
        f.open(QIODevice::ReadOnly);
        sets.push_back({"MP3, 1 s", makeFiles(dir.path() + "/mp3", f.readAll(), "mp3")});
    } else {
        std::printf("(no ffmpeg: the MP3 files are left out)\n");
    }

    std::printf("== adding %d short files through AddFilesToList, %d runs after a warm-up (median)\n", kFiles, runs);
    for (const auto& [name, files] : sets) {
        addOnce(window, files);  // warm: the file cache, the engine's readers
        std::vector<TRun> all;
        for (int r = 0; r < runs; ++r) all.push_back(addOnce(window, files));
        std::sort(all.begin(), all.end(), [](const TRun& a, const TRun& b) { return a.Ms < b.Ms; });
        const TRun& m = all[all.size() / 2];
        std::printf(
            "  %-12s %8.1f ms in all (%5.1f us a file), %d added, %d frames painted, longest stretch "
            "without events %.1f ms   (target: under 1000 ms)\n",
            name, m.Ms, 1000.0 * m.Ms / kFiles, m.Added, m.Paints, m.LongestGapMs);
    }
    return 0;
}
