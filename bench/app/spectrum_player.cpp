// The whole player playing one file with its spectrum running: the program's own bar (TFMain:
// skin, engine on the sound server, docked in the taskbar, the spectrum drawn in pVis at the
// engine's 25 ms tick) opens and plays the file through its engine as the bar's transport
// does, and closes in order when the track has ended. Prints the frames the bar drew.
//   spectrum_player [--without-spectrum] FILE
//                               run from a copy of the program folder, on a display with a
//                               taskbar and a sound server (bench/app/spectrum_run.sh); the
//                               option plays with no listener of the bands: the timer never runs
#include "tfmain.h"
#include "tmessageboxes.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    const bool withoutSpectrum = argc > 2 && QByteArray(argv[1]) == "--without-spectrum";
    if (argc < 2 || (argc > 2 && !withoutSpectrum)) {
        std::fprintf(stderr, "usage: spectrum_player [--without-spectrum] FILE\n");
        return 2;
    }
    const QString file = QFileInfo(QString::fromLocal8Bit(argv[argc - 1])).absoluteFilePath();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    InstallMessageBoxes();
    TFMain bar;
    bar.show();
    if (bar.Closing() || !bar.Engine || !bar.Engine->PlayerReady()) return 1;

    long frames = 0;
    bool started = false;
    const TNotifyNewFFTDataEvent draw = bar.Engine->OnNewFFTData;
    bar.Engine->OnNewFFTData = [&](TDOVUZavozi* sender, const TBandOut& bands) {
        ++frames;
        if (draw) draw(sender, bands);
    };
    if (withoutSpectrum) bar.Engine->OnNewFFTData = nullptr;
    QTimer::singleShot(0, &bar, [&] {
        if (!bar.Engine->Open(file)) {
            bar.Close1Click();
            return;
        }
        bar.Engine->Play();
        started = bar.Engine->Mode() == plmPlaying;
        const uint32_t length = bar.Engine->PlayLength() / 1000;
        bar.TotalTimeText =
            QStringLiteral("%1:%2").arg(length / 60, 2, 10, QLatin1Char('0')).arg(length % 60, 2, 10, QLatin1Char('0'));
    });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &bar, [&] {
        if (bar.Engine && bar.Engine->Mode() != plmPlaying) bar.Close1Click();
    });
    watch.start(200);
    const int result = QApplication::exec();
    std::printf("frames %ld\n", frames);
    return started ? result : 1;
}
