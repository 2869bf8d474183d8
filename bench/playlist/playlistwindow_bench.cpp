// The playlist window with one group of 100 000 tracks (the playlist benchmark's collection in a
// single group), measured side by side in one run with a plain QListView over a QStringListModel
// of the same 100 000 file names, the floor Qt itself sets:
//   - making the group the shown one (ours: selecting its row, which runs RefreshItems and
//     LayoutLists; the view: setStringList and its item layout),
//   - one full repaint of the visible rows,
//   - a scroll by one page with the repaint it needs;
// and one step of resizing a 1000 x 800 window by its corner handle (nine-slice background,
// shape, layout and repaint of the whole window). Run by hand, on a display or offscreen:
//   playlistwindow_bench [runs]
#include "benchcollection.h"
#include "tfplaylist.h"
#include "tlistgrid.h"
#include "tzipreader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

double msSince(TClock::time_point start) {
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Shows the window and lets it settle (exposed, first paint done), within ten seconds.
void showAndSettle(QWidget& w) {
    w.show();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000 && !(w.windowHandle() && w.windowHandle()->isExposed())) QApplication::processEvents();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
}

void sendMove(QWidget* target, QPoint global) {
    QMouseEvent e(QEvent::MouseMove, QPointF(target->mapFromGlobal(global)), QPointF(global), Qt::NoButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

void report(const char* step, double ours, double floor, double target) {
    std::printf("%-34s %8.3f ms   QListView %8.3f ms   ratio %.2f (target <= %.1f)\n", step, ours, floor,
                floor > 0 ? ours / floor : 0.0, target);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The offscreen platform cannot shape windows and says so at every resize step.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (!text.contains(QLatin1String("window masks"))) std::fprintf(stderr, "%d %s\n", int(type), qPrintable(text));
    });
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 41;

    QTemporaryDir dir(QDir::tempPath() + "/orvello-bench-XXXXXX");
    const QString folder = dir.path() + "/";
    QStringList names;
    {
        TPlaylist p(folder);
        GenerateCollection(p, 1, 100000);
        for (const auto& item : p.Group(1)->Items()) names << item->Info.FileName;
        if (!p.SavePlaylist()) return 1;
    }

    TZipReader archive;
    archive.Open(QStringLiteral(ORVELLO_DEFAULT_SKN_FILE));
    TFPlayList window(folder, &archive);
    window.move(0, 0);
    window.resize(1000, 800);
    showAndSettle(window);
    TListGrid* list = window.List;

    QStringListModel model;
    QListView view;
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.setFont(list->font());
    view.move(0, 0);
    view.resize(list->size());
    showAndSettle(view);

    std::printf("platform %s, %lld tracks in one group, window %dx%d, track list %dx%d (%d rows), %d runs (median)\n\n",
                qPrintable(QGuiApplication::platformName()), (long long)names.size(), window.width(), window.height(),
                list->width(), list->height(), list->VisibleRowCount(), runs);

    // Making the group the shown one.
    std::vector<double> showOurs, showView;
    for (int r = 0; r < runs; ++r) {
        window.Lists->SetRow(0);
        QApplication::processEvents();
        auto t = TClock::now();
        window.Lists->SetRow(1);
        showOurs.push_back(msSince(t));

        model.setStringList({});
        view.doItemsLayout();
        QApplication::processEvents();
        t = TClock::now();
        model.setStringList(names);
        view.doItemsLayout();
        showView.push_back(msSince(t));
    }
    if (list->RowCount() != 100000 || model.rowCount() != 100000) return 1;
    QApplication::processEvents();

    // One full repaint of the visible rows, and a scroll by one page, from the middle on.
    std::vector<double> paintOurs, paintView, pageOurs, pageView;
    list->SetRow(50000);
    view.verticalScrollBar()->setValue(list->TopRow());
    for (int r = 0; r < runs; ++r) {
        auto t = TClock::now();
        list->repaint();
        paintOurs.push_back(msSince(t));
        t = TClock::now();
        view.viewport()->repaint();
        paintView.push_back(msSince(t));

        t = TClock::now();
        list->SetTopRow(list->TopRow() + list->VisibleRowCount());
        list->repaint();
        pageOurs.push_back(msSince(t));
        QScrollBar* bar = view.verticalScrollBar();
        t = TClock::now();
        bar->setValue(bar->value() + bar->pageStep());
        view.viewport()->repaint();
        pageView.push_back(msSince(t));
    }

    // Resizing by the bottom-right handle: the pointer passes the edge outwards (the window grows
    // by 12 pixels each way), then comes back (it shrinks again).
    std::vector<double> resize, resizeMove;  // the whole step; the mouse move alone (before the repaint)
    QWidget* handle = window.dragrb;
    const QPoint press = handle->mapToGlobal(QPoint(6, 6));
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(6, 6), QPointF(press), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(handle, &down);
    const QPoint corner = window.mapToGlobal(QPoint(window.width(), window.height()));
    sendMove(handle, corner);  // the pointer on the edge: the steps below all resize
    for (int r = 0; r < 2 * runs; ++r) {
        const QPoint to = corner + (r % 2 == 0 ? QPoint(12, 12) : QPoint(0, 0));
        const auto t = TClock::now();
        sendMove(handle, to);
        resizeMove.push_back(msSince(t));
        window.repaint();
        resize.push_back(msSince(t));
    }
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(6, 6), QPointF(press), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(handle, &up);

    // The parts of a step at the window's size now, each on its own.
    std::vector<double> partBackground, partShape, partLayout, partRepaint;
    for (int r = 0; r < runs; ++r) {
        auto t = TClock::now();
        window.PaintSkinBackground();
        partBackground.push_back(msSince(t));
        t = TClock::now();
        window.ShapeWindow();
        partShape.push_back(msSince(t));
        t = TClock::now();
        window.LayoutLists();
        partLayout.push_back(msSince(t));
        t = TClock::now();
        window.repaint();
        partRepaint.push_back(msSince(t));
    }

    report("make the group the shown one", median(showOurs), median(showView), 1.5);
    report("repaint the visible rows", median(paintOurs), median(paintView), 1.5);
    report("scroll by one page", median(pageOurs), median(pageView), 1.5);
    std::printf("%-34s %8.3f ms   (target < 16 ms; slowest %.3f ms) at %dx%d\n", "resize step of the window",
                median(resize), *std::max_element(resize.begin(), resize.end()), window.width(), window.height());
    std::printf("  the mouse move (new geometry, background, shape, anchors, layout) %.3f ms, then the repaint\n",
                median(resizeMove));
    std::printf("  at one size, each alone: background %.3f ms, shape %.3f ms, layout %.3f ms, repaint %.3f ms\n",
                median(partBackground), median(partShape), median(partLayout), median(partRepaint));
    return 0;
}
