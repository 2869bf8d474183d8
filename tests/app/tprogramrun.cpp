// Qt before Xlib (through the header), whose macros clash with Qt's headers.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include "tprogramrun.h"

#include <X11/Xutil.h>
#include <cstdlib>

namespace apptest {

// The program folder and the runtime folder both live inside the run's own temporary directory, so
// nothing is shared between runs.
TProgramRun::TProgramRun(const std::vector<QString>& without, const char* bassReplacement) {
    m_folder = m_dir.path() + "/program";
    testsupport::MakeProgramFolder(m_folder, without);
    if (bassReplacement) {
        // The shipped library is removed first because QFile::copy does not overwrite an existing
        // file; a replacement named x comes from FAKE_LIBRARY_DIR as libx.so.
        QFile::remove(m_folder + "/libbass.so");
        QFile::copy(QStringLiteral(FAKE_LIBRARY_DIR) + "lib" + bassReplacement + ".so", m_folder + "/libbass.so");
    }
    // The runtime folder is where XDG_RUNTIME_DIR points during Start, and LockPath names a file
    // inside it.
    m_runtime = m_dir.path() + "/runtime";
    QDir().mkpath(m_runtime);
}

std::unique_ptr<xtest::TChild> TProgramRun::Start(const std::vector<std::string>& environment) {
    setenv("XDG_RUNTIME_DIR", qPrintable(m_runtime), 1);
    setenv("ORVELLO_MESSAGE_LOG", qPrintable(m_dir.path() + "/messages.txt"), 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    // The last argument 0 keeps a driver already set in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // a sound server is not needed to start
    std::vector<std::pair<std::string, std::string>> saved;
    for (const std::string& setting : environment) {
        const auto eq = setting.find('=');
        const std::string name = setting.substr(0, eq);
        const char* old = getenv(name.c_str());
        // A name that had no value is saved as "\x01", which marks it to be unset again rather
        // than restored.
        saved.push_back({name, old ? std::string(old) : std::string("\x01")});
        setenv(name.c_str(), setting.substr(eq + 1).c_str(), 1);
    }
    // The child is made while the extra settings are in place; the loop below puts the environment
    // back, so they hold for this run only.
    auto child = std::make_unique<xtest::TChild>(std::vector<std::string>{(m_folder + "/orvello").toStdString()});
    for (const auto& [name, value] : saved) {
        if (value == "\x01")
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str(), 1);
    }
    return child;
}

std::vector<TMessage> TProgramRun::Messages() const {
    std::vector<TMessage> out;
    QFile file(m_dir.path() + "/messages.txt");
    if (!file.open(QIODevice::ReadOnly)) return out;
    // Each non-empty line is read as one JSON object; a line that is not an object still yields an
    // entry, with an empty caption and text.
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty()) continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        out.push_back({o["caption"].toString(), o["text"].toString()});
    }
    return out;
}

// Checks the built program folder, not this run's copy, which may hold a replacement.
bool RealAudioLibrary() { return QFileInfo::exists(testsupport::BuiltProgramFolder() + "libbass.so"); }

Window ScreenRoot() { return DefaultRootWindow(xtest::Conn()); }

std::string WindowInstance(Window w) {
    XClassHint hint{};
    // A window without a class hint gives an empty instance, which never matches a wanted name.
    if (!XGetClassHint(xtest::Conn(), w, &hint)) return {};
    std::string result = hint.res_name ? hint.res_name : "";
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return result;
}

Window FindBar(Window root, Window* parentOut) {
    Window rootReturn, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(xtest::Conn(), root, &rootReturn, &parent, &children, &count)) return 0;
    Window found = 0;
    // The search goes depth first and stops at the first match; a matching window's own children
    // are not searched.
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (WindowInstance(children[i]) == "orvello" && XGetWindowAttributes(xtest::Conn(), children[i], &attributes)
            && attributes.map_state == IsViewable && attributes.width > 10) {
            found = children[i];
            // `parentOut` is written only on a match, so callers start it at 0.
            if (parentOut) *parentOut = root;
        } else {
            found = FindBar(children[i], parentOut);
        }
    }
    if (children) XFree(children);
    return found;
}

Window ChildOfClass(Window parent, const char* cls) {
    Window rootReturn, parentReturn, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(xtest::Conn(), parent, &rootReturn, &parentReturn, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i)
            if (WindowInstance(children[i]) == cls) found = children[i];
        if (children) XFree(children);
    }
    return found;
}

Window ParentOf(Window w) {
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(xtest::Conn(), w, &rootReturn, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    return parent;
}

QRect GeometryIn(Window w, Window relativeTo) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(xtest::Conn(), w, &a)) return {};
    int x = 0, y = 0;
    Window child;
    // Maps the window's origin into `relativeTo`'s coordinates; the size comes from the attributes
    // read above.
    XTranslateCoordinates(xtest::Conn(), w, relativeTo, 0, 0, &x, &y, &child);
    return QRect(x, y, a.width, a.height);
}

bool Viewable(Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(xtest::Conn(), w, &a) && a.map_state == IsViewable;
}

unsigned long WindowPixel(Window w, int x, int y) {
    // The value ~0ul is above any masked pixel (at most 0xffffff), so it never equals a real
    // colour.
    if (!Viewable(w)) return ~0ul;
    XImage* shot = XGetImage(xtest::Conn(), w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!shot) return ~0ul;
    // Keeps the low 24 bits as 0xRRGGBB.
    const unsigned long pixel = XGetPixel(shot, 0, 0) & 0xffffff;
    XDestroyImage(shot);
    return pixel;
}

unsigned long ScreenPixel(int x, int y) { return WindowPixel(ScreenRoot(), x, y); }

void SaveScreen(const QString& path) {
    Display* d = xtest::Conn();
    const int screen = DefaultScreen(d);
    const int w = DisplayWidth(d, screen), h = DisplayHeight(d, screen);
    XImage* shot = XGetImage(d, ScreenRoot(), 0, 0, w, h, AllPlanes, ZPixmap);
    if (!shot) return;
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, XGetPixel(shot, x, y) | 0xff000000u);
    XDestroyImage(shot);
    image.save(path);
}

}  // namespace apptest
