#pragma once
// The program started for real on the test's private display, from a program folder of the
// test's own; message boxes recorded through ORVELLO_MESSAGE_LOG. And the X11 odds and ends the
// end-to-end tests share to find the bar and look at it.
#include "testsupport.h"

#include <QRect>
#include <QString>
#include <memory>
#include <string>
#include <vector>

// Xlib after Qt: its macros (Status, Bool) clash with Qt's headers.
#include "xserverfixture.h"

namespace apptest {

struct TMessage {
    QString caption, text;
};

// One program run: its folder, runtime folder, message record and process.
class TProgramRun {
public:
    explicit TProgramRun(const std::vector<QString>& without = {}, const char* bassReplacement = nullptr);
    // Starts the program; `environment` adds NAME=VALUE settings for this run only.
    std::unique_ptr<xtest::TChild> Start(const std::vector<std::string>& environment = {});
    std::vector<TMessage> Messages() const;
    const QString& Folder() const { return m_folder; }
    QString LockPath() const { return m_runtime + "/orvelloplayer.lock"; }

private:
    testsupport::TTempDir m_dir;
    QString m_folder, m_runtime;
};

bool RealAudioLibrary();

Window ScreenRoot();
std::string WindowInstance(Window w);
// The bar's window: a viewable window of instance "orvello" anywhere below `root`; its parent
// into `parentOut`.
Window FindBar(Window root, Window* parentOut = nullptr);
Window ChildOfClass(Window parent, const char* cls);
Window ParentOf(Window w);
// The window's rectangle relative to `relativeTo` (the root for screen coordinates).
QRect GeometryIn(Window w, Window relativeTo);
bool Viewable(Window w);
// One pixel of the screen, as 0xRRGGBB.
unsigned long ScreenPixel(int x, int y);
// One pixel of a window's own contents; ~0 when the window cannot be read (not viewable).
unsigned long WindowPixel(Window w, int x, int y);
// Saves the screen as a PNG (for a person to look at when a test fails).
void SaveScreen(const QString& path);

}  // namespace apptest
