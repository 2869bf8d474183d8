// Qt's own floor for the start-up figures: an empty window, shown at once (instance
// "empty_window"), measured by startup_probe like the players.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(275, 116);
    window.show();
    return QApplication::exec();
}
