#include "tfmain.h"

#include "orvellohook.h"
#include "tbarmessagefilter.h"
#include "tfplaylist.h"
#include "tbarvisdisplay.h"
#include "tmessagebox.h"
#include "tsettingsfile.h"
#include "tshellwindows.h"
#include "tskinpackage.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QThread>
#include <QTime>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <ctime>

TFMain* FMain = nullptr;

namespace {
// The built-in playlist window's size, used for placement before the window exists.
constexpr QSize kDesignPlayListSize(420, 199);
// How long a bar that lost its taskbar waits for the next one before it closes.
constexpr int kReDockGraceMs = 10000;

TScreenRect toScreenRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
}  // namespace

TFMain::TFMain()
    : TBarTransport(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    FMain = this;
    setWindowTitle(QStringLiteral("Orvello"));
    // Beside a freedesktop panel the bar is a dock window of its own (no frame, on every
    // desktop, above other windows); inside a taskbar window the type does not matter.
    setAttribute(Qt::WA_X11NetWmWindowTypeDock);
    m_reDockTimer.setSingleShot(true);
    m_reDockTimer.setInterval(kReDockGraceMs);
    connect(&m_reDockTimer, &QTimer::timeout, this, &TFMain::reDockTimeout);
    connect(Close1, &QAction::triggered, this, &TFMain::Close1Click);
    VisDisplay = new TBarVisDisplay(
        pVis, [this] { return Engine; }, [this] { return TotalTimeText; });
    FormCreate();
}

TFMain::~TFMain() {
    FormClose();
    FormDestroy();
    FMain = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Start-up

void TFMain::FormCreate() {
    // The skin package reader (SkinArchive) came with the form.
    // Where everything of the program lives.
    ProgramFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    SettingsFileName = SettingsFilePath(ProgramFolder);
    // The random play order draws from the process-wide generator.
    std::srand(unsigned(std::time(nullptr)));
    // Skins menu, the current skin, the spectrum's bitmaps.
    BuildSkinsMenu();
    LoadBarSkin(SkinFolder(ProgramFolder) + CurrentSkinName);
    PrepareSpectrumBitmaps();
    // The engine, then the playback buffer length.
    Engine = new TDOVUZavozi(this, winId(), winId(), ProgramFolder);
    if (Engine->Bass().Library.Loaded()) Engine->Bass().BASS_SetConfig(BASS_CONFIG_BUFFER, 3000);
    // Layout (a fixed skin keeps its own places), volume bar, playlist window.
    if (!FixedLayout) BarLayout();
    DrawVolumeBar();
    CreatePlayListForm();
    // Without the audio library the bar stays up but can play nothing.
    if (Engine->BASSDLLVer().isEmpty()) {
        ShowMessage(QStringLiteral("BASS.DLL is not loaded."), QStringLiteral("Confirm"));
        m_degraded = true;
        return;
    }
    // One notice per missing add-on.
    if (!Engine->BASSWMAReady()) ShowMessage(QStringLiteral("BASSWMA.DLL is not loaded."), QStringLiteral("Confirm"));
    if (!Engine->BASSCDReady()) ShowMessage(QStringLiteral("BASSCD.DLL is not loaded."), QStringLiteral("Confirm"));
    if (!Engine->BASSMIDIReady()) ShowMessage(QStringLiteral("BASSMIDI.DLL is not loaded."), QStringLiteral("Confirm"));
    // The engine's events.
    Engine->OnNewFFTData = [this](TDOVUZavozi* s, const TBandOut& b) { EngineNewFFTData(s, b); };
    Engine->OnPlayEnd = [this](TDOVUZavozi* s) { EnginePlayEnd(s); };
    Engine->OnModeChange = [this](TDOVUZavozi* s, TPlayerMode o, TPlayerMode n) { EngineModeChange(s, o, n); };
    Engine->OnVisWindowShow = [this](TDOVUZavozi* s, const TVisPluginInfo& i) { EngineVisWindowShow(s, i); };
    // Spectrum peaks; the bar paints through Qt's back buffer anyway.
    ResetSpectrumPeaks();
    // No taskbar entry of our own: the bar inside the taskbar shows the program.
    SetSkipTaskbar(winId(), true);
    // The hook asks us to place ourselves (message 0x400) from now on.
    m_messageFilter = std::make_unique<TBarMessageFilter>(
        uint32_t(winId()), [this] { QMetaObject::invokeMethod(this, &TFMain::setPlayerpos, Qt::QueuedConnection); },
        [this] { QMetaObject::invokeMethod(this, &TFMain::barWindowDestroyed, Qt::QueuedConnection); });
    qApp->installNativeEventFilter(m_messageFilter.get());
    m_hookStarted = HookStart(int32_t(winId()), 1, BarWidth, 32) != 0;
    // The pixel font of the time display; a missing file is not reported.
    m_pixelFont = QFontDatabase::addApplicationFont(ProgramFolder + QStringLiteral("04B_21.TTF"));
    // The window's shape from the skin.
    ShapeBar();
}

void TFMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TFMain::FormShow() { resize(BarWidth, height()); }

// ---------------------------------------------------------------------------------------------
// What the skinned form asks of the engine and the hook library.

void TFMain::HookChangeSize(int32_t width) {
    // Before HookStart the hook keeps no room yet; it takes BarWidth when it starts.
    if (m_hookStarted) ::HookChangeSize(width, 0);
}

void TFMain::ApplyPlaylistSkinHook() {
    // The new skin stacked play over pause: the mode decides again.
    ShowPlayOrPause(Engine && Engine->Mode() == plmPlaying);
    if (PlayListForm) PlayListForm->ApplyPlaylistSkin(SkinArchive);
}

QPoint TFMain::PlayListPosFor(const QSize& size) const { return m_playListRule ? m_playListRule(size) : PlayListPos; }

// ---------------------------------------------------------------------------------------------
// Steps filled by the spectrum code.

void TFMain::ResetSpectrumPeaks() { VisDisplay->ResetPeaks(); }
void TFMain::PrepareSpectrumBitmaps() { VisDisplay->Prepare(*this); }
QSize TFMain::PlayListSize() const { return PlayListForm ? PlayListForm->size() : kDesignPlayListSize; }

void TFMain::EngineNewFFTData(TDOVUZavozi*, const TBandOut& bands) { VisDisplay->NewFFTData(bands); }
void TFMain::EnginePlayEnd(TDOVUZavozi*) { PlayEnd(); }
void TFMain::EngineModeChange(TDOVUZavozi*, TPlayerMode oldMode, TPlayerMode newMode) { ModeChange(oldMode, newMode); }
void TFMain::EngineVisWindowShow(TDOVUZavozi*, const TVisPluginInfo& info) { VisDisplay->VisWindowShow(info); }

// ---------------------------------------------------------------------------------------------
// Placement on the taskbar

void TFMain::setPlayerpos() {
    if (m_closing) return;
    // The taskbar: a "Shell_TrayWnd" window holds the bar as its child; a freedesktop panel
    // gets the bar as a dock window of its own beside its notification area.
    const unsigned long taskbar = FindTaskbarWindow();
    QRect taskbarRect;
    if (!taskbar || !GetScreenRect(taskbar, &taskbarRect)) {
        taskbarMissing();
        return;
    }
    TaskbarRect = toScreenRect(taskbarRect);
    const bool placed = IsOurTaskbar(taskbar) ? placeInTaskbar(taskbar) : placeBesidePanel(taskbar);
    if (!placed) {
        taskbarMissing();
        return;
    }
    m_docked = true;
    m_everDocked = true;
    m_reDockTimer.stop();
    if (PlayListForm) PlayListForm->move(PlayListPos);
}

bool TFMain::placeInTaskbar(unsigned long taskbar) {
    const unsigned long notify = FindNotifyAreaWindow(taskbar);
    QRect notifyRect;
    if (!notify || !GetScreenRect(notify, &notifyRect)) return false;
    const TScreenRect tray = toScreenRect(notifyRect);
    const QSize screen = ScreenSize();
    const QSize list = PlayListSize();
    const int taskbarWidth = TaskbarRect.Right - TaskbarRect.Left;
    const int taskbarHeight = TaskbarRect.Bottom - TaskbarRect.Top;
    // Positions are in the taskbar's own coordinates, since the bar is its child.
    QPoint at;
    if (taskbarWidth > taskbarHeight) {
        // Horizontal: right of the notification area; the playlist above the taskbar, right
        // edges aligned.
        at = QPoint(tray.Right + 1 - TaskbarRect.Left, 0);
        const int barRight = TaskbarRect.Left + at.x() + BarWidth;
        m_playListRule = [barRight, screen, taskbarHeight](const QSize& size) {
            return QPoint(barRight - size.width(), screen.height() - size.height() - taskbarHeight);
        };
    } else {
        // Vertical: below the notification area.
        at = QPoint(0, tray.Bottom + 1 - TaskbarRect.Top);
        m_playListRule = [screen, taskbarWidth](const QSize& size) {
            return QPoint(screen.width() - size.width() - taskbarWidth - 1, screen.height() - size.height());
        };
    }
    PlayListPos = m_playListRule(list);
    SetStrut(winId(), 'b', 0, 0, 0);
    adoptHolder(taskbar);
    // Placed by the X server's coordinates, not Qt's: Qt knows nothing of where the foreign
    // parent sits, and a relative move through it would add the offset on every call.
    if (!ReparentWindow(winId(), taskbar, at.x(), at.y())) return false;
    if (!isVisible()) show();
    syncQtGeometry(at);
    return true;
}

bool TFMain::placeBesidePanel(unsigned long panel) {
    QRect notify;
    if (!GetPanelNotifyRect(panel, &notify)) return false;
    // A top-level of our own: a panel that restarts does not take the bar with it, and the
    // bar never covers the panel's own items.
    leaveTaskbar();
    const QRect p(TaskbarRect.Left, TaskbarRect.Top, TaskbarRect.Right - TaskbarRect.Left,
                  TaskbarRect.Bottom - TaskbarRect.Top);
    const QSize screen = ScreenSize();
    const QSize list = PlayListSize();
    const int w = BarWidth, h = height();
    QPoint at;
    char edge;
    if (p.width() > p.height()) {
        // Beside the tray end, on the desktop's side of the panel.
        const int x =
            std::clamp(notify.left() + notify.width() - w, p.left(), std::max(p.left(), p.left() + p.width() - w));
        const bool bottom = p.center().y() > screen.height() / 2;
        at = QPoint(x, bottom ? p.top() - h : p.top() + p.height());
        edge = bottom ? 'b' : 't';
        m_playListRule = [at, w, h, bottom](const QSize& size) {
            return QPoint(at.x() + w - size.width(), bottom ? at.y() - size.height() : at.y() + h);
        };
    } else {
        const int y =
            std::clamp(notify.top() + notify.height() - h, p.top(), std::max(p.top(), p.top() + p.height() - h));
        const bool right = p.center().x() > screen.width() / 2;
        at = QPoint(right ? p.left() - w : p.left() + p.width(), y);
        edge = right ? 'r' : 'l';
        m_playListRule = [at, w, h, right](const QSize& size) {
            return QPoint(right ? at.x() - size.width() : at.x() + w, at.y() + h - size.height());
        };
    }
    PlayListPos = m_playListRule(list);
    move(at);
    if (!isVisible()) {
        show();
        SetSkipTaskbar(winId(), true);  // Qt sets the window's states afresh on every mapping
    }
    raise();
    // Maximised windows keep off the panel and the bar together.
    if (edge == 'b')
        SetStrut(winId(), edge, screen.height() - at.y(), at.x(), at.x() + w - 1);
    else if (edge == 't')
        SetStrut(winId(), edge, at.y() + h, at.x(), at.x() + w - 1);
    else if (edge == 'r')
        SetStrut(winId(), edge, screen.width() - at.x(), at.y(), at.y() + h - 1);
    else
        SetStrut(winId(), edge, at.x() + w, at.y(), at.y() + h - 1);
    return true;
}

void TFMain::adoptHolder(unsigned long taskbar) {
    // Decided by the parent the X server reports: a taskbar that restarted may come back
    // under the same window ID, and the bar must move into the new window.
    if (m_taskbarWindow && m_taskbarId == taskbar && ParentWindowOf(winId()) == taskbar) return;
    QWindow* holder = QWindow::fromWinId(WId(taskbar));
    windowHandle()->setParent(holder);
    delete m_taskbarWindow;  // no longer our parent, so it does not take our window along
    m_taskbarWindow = holder;
    m_taskbarId = taskbar;
}

void TFMain::syncQtGeometry(const QPoint& at) {
    // Qt keeps its own idea of the position and sends it with every resize.
    if (windowHandle() && windowHandle()->position() != at) windowHandle()->setPosition(at);
}

void TFMain::taskbarMissing() {
    // At start the program cannot run without a taskbar. Once docked, a taskbar or panel that
    // restarts gets a short while to come back before the bar closes.
    if (!m_everDocked) {
        close();
        return;
    }
    m_docked = false;
    SetStrut(winId(), 'b', 0, 0, 0);
    hide();
    if (!m_reDockTimer.isActive()) m_reDockTimer.start();
}

void TFMain::reDockTimeout() {
    if (m_docked || m_closing) return;
    setPlayerpos();
    if (!m_docked) close();
}

void TFMain::barWindowDestroyed() {
    // The window that held the bar ended and the X server destroyed the bar's window with it.
    // Qt still holds the dead ID: make a new window and let the hook look for a taskbar again.
    if (m_closing) return;
    m_docked = false;
    if (m_hookStarted) HookEnd();
    m_hookStarted = false;
    if (windowHandle()) windowHandle()->setParent(nullptr);
    delete m_taskbarWindow;
    m_taskbarWindow = nullptr;
    m_taskbarId = 0;
    destroy(true, true);
    setAttribute(Qt::WA_WState_Visible, false);
    create();
    m_messageFilter->setWindow(uint32_t(winId()));
    SetSkipTaskbar(winId(), true);
    // The new window gets the shape again; the width stays the layout's.
    if (!m_degraded) {
        ShapeBar();
        resize(BarWidth, height());
    }
    if (!m_reDockTimer.isActive()) m_reDockTimer.start();
    m_hookStarted = HookStart(int32_t(winId()), 1, BarWidth, 32) != 0;
}

void TFMain::leaveTaskbar() {
    if (!m_taskbarWindow) return;
    // Back to the root window first, so that the foreign parent never takes our window with it.
    if (windowHandle()) windowHandle()->setParent(nullptr);
    delete m_taskbarWindow;
    m_taskbarWindow = nullptr;
    m_taskbarId = 0;
}

// ---------------------------------------------------------------------------------------------
// Shut-down

void TFMain::Close1Click() {
    if (m_closing || m_fading) return;
    m_fading = true;
    if (PlayListForm) {
        // Fade the playlist window out in eleven steps: 250, 240, ... 150.
        for (int alpha = 250; alpha >= 150; alpha -= 10) {
            PlayListForm->setWindowOpacity(alpha / 255.0);
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        PlayListForm->close();
    }
    m_fading = false;
    close();
}

void TFMain::closeEvent(QCloseEvent* event) {
    // Closing may be asked from inside a wait that processes events (a fade, buffering, a
    // message box): the engine and the rest are freed once the main loop has returned, never
    // under a wait that still runs.
    event->accept();
    if (m_closing) return;
    m_closing = true;
    m_reDockTimer.stop();
    if (PlayListForm) PlayListForm->CancelAdding();
    // exit() rather than quit(): it also ends the waits running now, before the main loop.
    QCoreApplication::exit(0);
}

void TFMain::FormClose() {
    if (m_formClosed) return;
    m_formClosed = true;
    Timer_step->stop();
    if (PlayListForm) PlayListForm->SetEngine(nullptr);
    delete Engine;
    Engine = nullptr;
    if (m_pixelFont >= 0) QFontDatabase::removeApplicationFont(m_pixelFont);
    m_pixelFont = -1;
}

void TFMain::FormDestroy() {
    if (m_messageFilter) qApp->removeNativeEventFilter(m_messageFilter.get());
    leaveTaskbar();
    if (m_hookStarted) HookEnd();
    m_hookStarted = false;
}
