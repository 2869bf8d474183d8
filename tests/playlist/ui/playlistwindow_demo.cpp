// Shows the playlist window with the built-in skin until it is stopped, for the tests that look
// at the real window on a display (and for a person who wants to see it):
//   playlistwindow_demo FOLDER X Y [--group N] [--play ROW] [--select ROW] [--size W H]
// FOLDER holds the playlist.xml to load; the window goes to (X, Y), shows group N with track ROW
// playing and track ROW selected.
#include "tfplaylist.h"
#include "tlistgrid.h"
#include "tzipreader.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: %s FOLDER X Y [--group N] [--play ROW] [--select ROW] [--size W H]\n", argv[0]);
        return 2;
    }
    auto option = [&](const char* name, int index = 1) {
        const int at = int(args.indexOf(QString::fromLatin1(name)));
        return at > 0 && at + index < args.size() ? args[at + index].toInt() : -1;
    };
    TZipReader archive;
    archive.Open(QStringLiteral(ORVELLO_DEFAULT_SKN_FILE));
    QString folder = args[1];
    if (!folder.endsWith('/')) folder += '/';
    TFPlayList window(folder, &archive);
    window.move(args[2].toInt(), args[3].toInt());
    if (option("--size") > 0) window.resize(option("--size"), option("--size", 2));
    if (option("--group") >= 0) window.Lists->SetRow(option("--group"));
    if (option("--play") >= 0) window.Playlist().PlayItem(option("--play"));
    if (option("--select") >= 0) window.List->SetRow(option("--select"));
    window.show();
    return app.exec();
}
