// Opening a skin package, parsing both XML members and decoding all its bitmaps, measured side
// by side with `unzip -p package > /dev/null` in one run (interleaved, many times each), and
// reported as the ratio of the medians.
//   skin_bench [package] [rounds]      the comparison (default: the built-in package)
//   skin_bench --load package          one load in a process of its own (used by the comparison)
#include "bmpdecode.h"
#include "tskinpackage.h"
#include "xmlaccess.h"
#ifdef ORVELLO_BENCH_FIXTURES
#include "skinfixtures.h"
#endif

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

size_t loadPackage(const QString& path) {
    TZipReader zip;
    zip.Open(path);
    pugi::xml_document skin, playlist;
    ParseXmlText(skin, PreparePlaylistSkinXml(ReadMember(zip, "skin.xml")));
    ParseXmlText(playlist, ReadMember(zip, "playlist.xml"));
    size_t pixels = 0;
    for (const auto& m : zip.Members())
        if (m.Name.endsWith(".bmp", Qt::CaseInsensitive))
            pixels += size_t(DecodeBitmap(ReadMember(zip, m.Name)).Image.sizeInBytes());
    return pixels;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double runProcess(const QString& program, const QStringList& args) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    const auto t0 = Clock::now();
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == "--load") {
        try {
            return loadPackage(args[2]) > 0 ? 0 : 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }

    QTemporaryDir temp;
    QString package = args.size() > 1 ? args[1] : QString();
    const int rounds = args.size() > 2 ? args[2].toInt() : 200;
    if (package.isEmpty()) {
        QByteArray bytes = BuiltInPackage();
        const char* what = "the built-in package";
#ifdef ORVELLO_BENCH_FIXTURES
        if (bytes.isEmpty()) {
            bytes = skinfixtures::PackageBytes();
            what = "the test fixture package (no built-in package embedded in this build)";
        }
#endif
        if (bytes.isEmpty()) {
            std::fprintf(stderr, "no package to measure\n");
            return 1;
        }
        package = temp.filePath("default.skn");
        QFile f(package);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.close();
        std::printf("package: %s, %lld bytes\n", what, (long long)bytes.size());
    }
    const QString unzip = QStandardPaths::findExecutable("unzip");
    if (unzip.isEmpty()) {
        std::fprintf(stderr, "unzip is not installed\n");
        return 1;
    }

    std::vector<double> inProcess, ourProcess, unzipProcess;
    for (int k = 0; k < rounds; ++k) {
        const auto t0 = Clock::now();
        loadPackage(package);
        inProcess.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        unzipProcess.push_back(runProcess(unzip, {"-p", package}));
        ourProcess.push_back(runProcess(app.applicationFilePath(), {"--load", package}));
    }
    const double mIn = median(inProcess), mOur = median(ourProcess), mUnzip = median(unzipProcess);
    std::printf("rounds: %d (interleaved)\n", rounds);
    std::printf("unzip -p package > /dev/null       median %.3f ms\n", mUnzip);
    std::printf("our load, in process              median %.3f ms   ratio %.2f\n", mIn, mIn / mUnzip);
    std::printf("our load, own process (Qt start)  median %.3f ms   ratio %.2f\n", mOur, mOur / mUnzip);
    return 0;
}
