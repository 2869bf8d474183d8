// Program entry: one instance per user; a second start leaves at once with exit code 0.
#include "orvellohook.h"
#include "tfmain.h"
#include "tmessageboxes.h"
#include "tsingleinstance.h"
#include "tterminationwatch.h"

#include <QApplication>

int main(int argc, char** argv) {
    TSingleInstance instance(QStringLiteral("orvelloplayer"));
    if (instance.AlreadyExists()) {
        DllClose();
        return 0;
    }
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);  // the bar's closing ends the program
    InstallMessageBoxes();
    int result;
    {
        TFMain bar;
        TTerminationWatch termination([&bar] { bar.Close1Click(); });
        bar.show();
        result = QApplication::exec();
    }
    return result;
}
