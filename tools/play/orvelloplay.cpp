// orvello-play [--seconds N] [--single] [--nosound] [--quiet] [--rss] FILE-OR-URL...: plays each
// stream through the engine as the player bar does (open, play, the next one at the end),
// printing mode changes and the position once a second; --rss prints the resident memory after
// every opened stream, --quiet only the ends and memory.
#include "tdovuzavozi.h"
#include "tmessagebox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>

namespace {
// Gives the word printed for each player mode in "mode" lines; a value outside the five listed
// modes prints "?".
const char* modeName(TPlayerMode mode) {
    switch (mode) {
    case plmStandby:
        return "standby";
    case plmReady:
        return "ready";
    case plmStopped:
        return "stopped";
    case plmPlaying:
        return "playing";
    case plmPaused:
        return "paused";
    }
    return "?";
}

// Returns the resident memory size in kilobytes from the process status file, or 0 when that file
// cannot be opened or has no VmRSS line.
long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    // A line such as "VmRSS:   12345 kB" loses its six-character key, is trimmed and split on
    // spaces, and its first field 12345 is the result.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // Engine messages are written to standard error and answered Ok, so no box waits for a user.
    SetMessageHandler([](const TMessageRequest& r) {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(r.Caption), qUtf8Printable(r.Text));
        return TMsgResult::Ok;
    });
    QStringList files;
    double seconds = 0;
    bool single = false;
    bool quiet = false;
    bool rss = false;
    const QStringList args = application.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        // A trailing --seconds with no value after it fails this test and is taken as a file name.
        if (args[i] == QLatin1String("--seconds") && i + 1 < args.size())
            seconds = args[++i].toDouble();
        else if (args[i] == QLatin1String("--single"))
            single = true;
        else if (args[i] == QLatin1String("--nosound"))
            TDOVUZavozi::SetInitDevice(0);
        else if (args[i] == QLatin1String("--quiet"))
            quiet = true;
        else if (args[i] == QLatin1String("--rss"))
            rss = true;
        else
            files << args[i];
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: orvello-play [--seconds N] [--single] [--nosound] FILE-OR-URL...\n");
        return 2;
    }
    // The engine's folder is this program's folder with a trailing slash.
    TDOVUZavozi engine(nullptr, 0, 0, QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    if (!engine.PlayerReady()) return 1;
    // The setter is checked before the call because it may be null; 3000 is the playback buffer
    // length in milliseconds.
    if (engine.Bass().BASS_SetConfig) engine.Bass().BASS_SetConfig(BASS_CONFIG_BUFFER, 3000);
    engine.SetSingleChannel(single);

    // next indexes the following file to try, and any file the engine refuses to open makes the
    // exit status 1.
    int next = 0;
    int failures = 0;
    QElapsedTimer clock;
    // Skips files that fail to open, restarts the clock used by --seconds when one opens, and
    // quits the event loop once the list runs out.
    auto openNext = [&]() {
        while (next < files.size()) {
            const QString file = files[next++];
            if (!quiet) std::printf("open %s\n", qUtf8Printable(file));
            if (engine.Open(file)) {
                clock.start();
                engine.Play();
                if (rss) std::printf("rss %ld\n", residentKb());
                return;
            }
            ++failures;
        }
        QCoreApplication::quit();
    };
    engine.OnModeChange = [&quiet](TDOVUZavozi*, TPlayerMode from, TPlayerMode to) {
        if (quiet) return;
        std::printf("mode %s -> %s\n", modeName(from), modeName(to));
        std::fflush(stdout);
    };
    // The next file is queued with a zero-delay timer, so it opens after this callback has
    // returned.
    engine.OnPlayEnd = [&](TDOVUZavozi*) {
        std::printf("end\n");
        QTimer::singleShot(0, openNext);
    };
    engine.OnGetMeta = [](TDOVUZavozi*, const QString& title) { std::printf("meta %s\n", qUtf8Printable(title)); };

    QTimer tick;
    tick.setInterval(1000);
    // With --seconds 2.5, the first tick at which 2500 ms have passed since the stream opened
    // stops it and queues the next file.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!quiet) std::printf("position %u / %u ms\n", engine.Position(), engine.PlayLength());
        std::fflush(stdout);
        if (seconds > 0 && clock.isValid() && clock.elapsed() >= seconds * 1000) {
            engine.Stop();
            QTimer::singleShot(0, openNext);
        }
    });
    tick.start();
    // Queued so the first open runs inside the event loop that exec starts.
    QTimer::singleShot(0, openNext);
    application.exec();
    engine.Close();
    return failures == 0 ? 0 : 1;
}
