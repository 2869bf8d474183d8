// Program entry: one instance per user; a second start leaves at once with exit code 0.
#include "orvellohook.h"
#include "tfmain.h"
#include "tmessageboxes.h"
#include "tsingleinstance.h"
#include "tterminationwatch.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv) {
    TSingleInstance instance(QStringLiteral("orvelloplayer"));
    if (instance.AlreadyExists()) {
        DllClose();
        return 0;
    }
    // Docking needs X11: in a Wayland session the bar runs through XWayland unless the user
    // chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    if (qgetenv("QT_QPA_PLATFORM") == "xcb" && qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr,
                     "orvello: no X display (DISPLAY is not set); the player lives in an X11 "
                     "or XWayland taskbar\n");
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);  // the bar's closing ends the program
    InstallMessageBoxes();
    int result;
    {
        // Watched from before the bar exists: a start-up notice waits for the user, and a
        // session that ends meanwhile closes the bar as soon as it can.
        TTerminationWatch termination([] {
            if (FMain) FMain->Close1Click();
        });
        TFMain bar;
        bar.show();
        result = bar.Closing() ? 0 : QApplication::exec();
    }
    return result;
}
