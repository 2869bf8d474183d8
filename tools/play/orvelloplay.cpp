// orvello-play [--seconds N] [--single] [--nosound] FILE-OR-URL...: plays each stream through the
// engine as the player bar does (open, play, the next one at the end), printing mode changes
// and the position once a second.
#include "tdovuzavozi.h"
#include "tmessagebox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

namespace {
const char* modeName(TPlayerMode mode) {
    switch (mode) {
    case plmStandby: return "standby";
    case plmReady: return "ready";
    case plmStopped: return "stopped";
    case plmPlaying: return "playing";
    case plmPaused: return "paused";
    }
    return "?";
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    SetMessageHandler([](const TMessageRequest& r) {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(r.Caption), qUtf8Printable(r.Text));
        return TMsgResult::Ok;
    });
    QStringList files;
    double seconds = 0;
    bool single = false;
    const QStringList args = application.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--seconds") && i + 1 < args.size()) seconds = args[++i].toDouble();
        else if (args[i] == QLatin1String("--single")) single = true;
        else if (args[i] == QLatin1String("--nosound")) TDOVUZavozi::SetInitDevice(0);
        else files << args[i];
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: orvello-play [--seconds N] [--single] [--nosound] FILE-OR-URL...\n");
        return 2;
    }
    TDOVUZavozi engine(nullptr, 0, 0, QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    if (!engine.PlayerReady()) return 1;
    if (engine.Bass().BASS_SetConfig) engine.Bass().BASS_SetConfig(BASS_CONFIG_BUFFER, 3000);
    engine.SetSingleChannel(single);

    int next = 0;
    int failures = 0;
    QElapsedTimer clock;
    auto openNext = [&]() {
        while (next < files.size()) {
            const QString file = files[next++];
            std::printf("open %s\n", qUtf8Printable(file));
            if (engine.Open(file)) {
                clock.start();
                engine.Play();
                return;
            }
            ++failures;
        }
        QCoreApplication::quit();
    };
    engine.OnModeChange = [](TDOVUZavozi*, TPlayerMode from, TPlayerMode to) {
        std::printf("mode %s -> %s\n", modeName(from), modeName(to));
        std::fflush(stdout);
    };
    engine.OnPlayEnd = [&](TDOVUZavozi*) {
        std::printf("end\n");
        QTimer::singleShot(0, openNext);
    };
    engine.OnGetMeta = [](TDOVUZavozi*, const QString& title) { std::printf("meta %s\n", qUtf8Printable(title)); };

    QTimer tick;
    tick.setInterval(1000);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        std::printf("position %u / %u ms\n", engine.Position(), engine.PlayLength());
        std::fflush(stdout);
        if (seconds > 0 && clock.isValid() && clock.elapsed() >= seconds * 1000) {
            engine.Stop();
            QTimer::singleShot(0, openNext);
        }
    });
    tick.start();
    QTimer::singleShot(0, openNext);
    application.exec();
    engine.Close();
    return failures == 0 ? 0 : 1;
}
