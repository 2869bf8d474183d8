// Loading, saving and sorting a playlist of 100 000 tracks in 10 groups, measured side by side
// with pugixml parsing and writing the same file in the same run. Run by hand:
//   playlist_bench [runs]
// Peak memory is measured in fresh child processes (this program started again with
// "--peak-load <file>" or "--peak-pugixml <file>") so that each sees only its own load.
#include "benchcollection.h"
#include "compareitems.h"
#include "tplaylist.h"
#include "tplaylistfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <pugixml.hpp>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

double msSince(TClock::time_point start) {
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

// The high-water mark of this process's resident memory (VmHWM: unlike ru_maxrss it starts
// afresh at exec, so a child does not inherit the parent's figure).
long peakRssKiB() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int childPeak(const QString& mode, const QString& file) {
    const long before = peakRssKiB();
    if (mode == "--peak-load") {
        TPlaylist p(QFileInfo(file).absolutePath() + "/");
        if (!p.LoadPlaylist()) return 1;
        std::printf("%ld %ld %zu\n", before, peakRssKiB(), p.Groups().size());
    } else {
        pugi::xml_document doc;
        if (!doc.load_file(file.toLocal8Bit().constData())) return 1;
        std::printf("%ld %ld 0\n", before, peakRssKiB());
    }
    return 0;
}

// Baseline and peak resident size (KiB) of a child that loads the file one way.
std::pair<long, long> measurePeak(const QString& mode, const QString& file) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {mode, file});
    child.waitForFinished(120000);
    long before = 0, peak = 0;
    std::sscanf(child.readAllStandardOutput().constData(), "%ld %ld", &before, &peak);
    return {before, peak};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1].startsWith("--peak-")) return childPeak(args[1], args[2]);
    const int runs = args.size() > 1 ? std::max(1, args[1].toInt()) : 7;

    QTemporaryDir dir(QDir::tempPath() + "/orvello-bench-XXXXXX");
    const QString folder = dir.path() + "/";
    const QString file = folder + "playlist.xml";
    const QByteArray pugiOut = (dir.path() + "/pugixml.xml").toLocal8Bit();
    {
        TPlaylist p(folder);
        GenerateCollection(p, 10, 10000);
        if (!p.SavePlaylist()) return 1;
    }
    const double fileMiB = double(QFileInfo(file).size()) / (1024.0 * 1024.0);
    std::printf("playlist file: 100000 items in 10 groups, %.1f MiB, %d runs each (median)\n\n", fileMiB, runs);

    // Load: our model versus a bare pugixml parse of the same file, alternating.
    std::vector<double> load, parse, save, pugiSave, pugiSaveSync, sort, sortCold, sortArtist;
    std::unique_ptr<TPlaylist> model;
    for (int r = 0; r < runs; ++r) {
        model.reset();  // freeing the previous run's records is not part of a load
        model = std::make_unique<TPlaylist>(folder);
        auto t = TClock::now();
        pugi::xml_document doc;
        if (!doc.load_file(file.toLocal8Bit().constData())) return 1;
        parse.push_back(msSince(t));

        t = TClock::now();
        if (!model->LoadPlaylist()) return 1;
        load.push_back(msSince(t));

        // Save: our atomic save (temporary file, flush to disk, rename) versus pugixml writing the
        // document it parsed, without and with the same flush to disk.
        t = TClock::now();
        model->SetModified();
        if (!model->SaveIfModified()) return 1;
        save.push_back(msSince(t));

        t = TClock::now();
        if (!doc.save_file(pugiOut.constData(), "\t")) return 1;
        pugiSave.push_back(msSince(t));

        t = TClock::now();
        if (!doc.save_file(pugiOut.constData(), "\t")) return 1;
        const int fd = ::open(pugiOut.constData(), O_RDONLY);
        ::fsync(fd);
        ::close(fd);
        pugiSaveSync.push_back(msSince(t));
    }
    if (QFile(file).size() != QFile(QString::fromLocal8Bit(pugiOut)).size())
        std::printf("WARNING: the two writers produced files of different sizes\n");

    // Sort 100 000 items by title: all groups merged into one, in file order each time. The
    // loaded records come with their title keys; the same sort without them (as for tracks just
    // added) and a sort by artist show what a sort costs when it must read every text.
    TMediaGroup all;
    const auto merge = [&](bool keepKeys) {
        all.Clear();
        for (const auto& g : model->Groups())
            for (const auto& item : g->Items()) {
                all.Append(std::make_unique<TMediaInf>(*item));
                if (!keepKeys) all.Items().back()->TitleKey = TTitleKey();
            }
    };
    for (int r = 0; r < runs; ++r) {
        merge(true);
        auto t = TClock::now();
        SortGroup(all, skTitle);
        sort.push_back(msSince(t));

        merge(false);
        t = TClock::now();
        SortGroup(all, skTitle);
        sortCold.push_back(msSince(t));

        merge(true);
        t = TClock::now();
        SortGroup(all, skArtist);
        sortArtist.push_back(msSince(t));
    }

    const double mLoad = median(load), mParse = median(parse), mSave = median(save), mPugiSave = median(pugiSave),
                 mPugiSaveSync = median(pugiSaveSync), mSort = median(sort);
    std::printf("%-44s %9.1f ms\n", "pugixml parse (load_file)", mParse);
    std::printf("%-44s %9.1f ms   ratio %.2f (target <= 2)\n", "LoadPlaylist", mLoad, mLoad / mParse);
    std::printf("%-44s %9.1f ms\n", "pugixml save_file", mPugiSave);
    std::printf("%-44s %9.1f ms\n", "pugixml save_file + fsync", mPugiSaveSync);
    std::printf("%-44s %9.1f ms   ratio %.2f to save_file, %.2f to save_file + fsync (target <= 2)\n",
                "SavePlaylist (atomic, fsync)", mSave, mSave / mPugiSave, mSave / mPugiSaveSync);
    std::printf("%-44s %9.1f ms   %.3f of the load time (target < 0.1)\n", "sort 100000 items by title", mSort,
                mSort / mLoad);
    std::printf("%-44s %9.1f ms   %.3f of the load time\n", "  the same, title keys not yet made", median(sortCold),
                median(sortCold) / mLoad);
    std::printf("%-44s %9.1f ms   %.3f of the load time\n", "  by artist", median(sortArtist),
                median(sortArtist) / mLoad);

    const auto [ourBase, ourPeak] = measurePeak("--peak-load", file);
    const auto [pugiBase, pugiPeak] = measurePeak("--peak-pugixml", file);
    const double fileKiB = fileMiB * 1024.0;
    std::printf("\npeak resident memory (fresh process; file %.0f KiB):\n", fileKiB);
    std::printf("%-44s %9ld KiB, %ld KiB above start-up = %.2f x file (target < 3)\n", "LoadPlaylist", ourPeak,
                ourPeak - ourBase, double(ourPeak - ourBase) / fileKiB);
    std::printf("%-44s %9ld KiB, %ld KiB above start-up = %.2f x file\n", "pugixml load_file", pugiPeak,
                pugiPeak - pugiBase, double(pugiPeak - pugiBase) / fileKiB);
    std::printf("%-44s %.2f x file\n", "LoadPlaylist, whole process", double(ourPeak) / fileKiB);
    return 0;
}
