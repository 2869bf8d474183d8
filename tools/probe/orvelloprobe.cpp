// orvello-probe FILE...: prints what the engine reads of each file, one JSON object per line.
// The engine is created as the player creates it, with this program's folder as its folder.
#include "tdovuzavozi.h"
#include "tmessagebox.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // Messages go to standard error, never to a box.
    SetMessageHandler([](const TMessageRequest& r) {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(r.Caption), qUtf8Printable(r.Text));
        return TMsgResult::Ok;
    });
    if (argc < 2) {
        std::fprintf(stderr, "usage: orvello-probe FILE...\n");
        return 2;
    }
    TDOVUZavozi::SetInitDevice(0);  // reading needs no sound
    TDOVUZavozi engine(nullptr, 0, 0, QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    for (int i = 1; i < argc; ++i) {
        const QString file = QString::fromLocal8Bit(argv[i]);
        TStreamInfo info;
        uint8_t supportedBy = 3;
        const bool ok = engine.GetStreamInfo(file, info, supportedBy);
        const QJsonObject line{
            {"file", file},
            {"ok", ok},
            {"FileName", info.FileName},
            {"FileSize", info.FileSize},
            {"SampleRate", info.SampleRate},
            {"BitRate", info.BitRate},
            {"BitsPerSample", info.BitsPerSample},
            {"Duration", info.Duration},
            {"Channels", info.Channels},
            {"Format", qint64(info.Format)},
            {"Title", info.Title},
            {"Artist", info.Artist},
            {"Album", info.Album},
            {"Year", info.Year},
            {"Genre", info.Genre},
            {"GenreID", info.GenreID},
            {"Track", info.Track},
            {"Comment", info.Comment},
            {"SupportedBy", supportedBy},
        };
        std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    }
    return 0;
}
