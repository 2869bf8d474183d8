#include "tfmain.h"

#include "orvellohook.h"
#include "tbarmessagefilter.h"
#include "tmessagebox.h"
#include "tshellwindows.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QThread>
#include <QTime>
#include <QWindow>
#include <cstdlib>
#include <ctime>

QString ProgramFolder;
QString SettingsFileName;

namespace {
// The bar's design-time size, until a skin gives it its own.
constexpr int kDesignWidth = 240;
constexpr int kDesignHeight = 24;
// The built-in playlist window's size, used for placement before the window exists.
constexpr QSize kDesignPlayListSize(420, 199);

TScreenRect toScreenRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
}  // namespace

TFMain::TFMain() : QWidget(nullptr, Qt::FramelessWindowHint) {
    setWindowTitle(QStringLiteral("Orvello"));
    resize(kDesignWidth, kDesignHeight);
    FormCreate();
}

TFMain::~TFMain() { FormDestroy(); }

// ---------------------------------------------------------------------------------------------
// Start-up

void TFMain::FormCreate() {
    // 1. The skin package reader is created with the skin code.
    // 2. Where everything of the program lives.
    ProgramFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    SettingsFileName = ProgramFolder + QStringLiteral("Orvello.xml");
    // 3. The random play order draws from the process-wide generator.
    std::srand(unsigned(std::time(nullptr)));
    // 4.-6. Skins menu, the current skin, the spectrum's bitmaps.
    BuildSkinsMenu();
    LoadBarSkin(ProgramFolder + QStringLiteral("OrvelloSkins/default.skn"));
    PrepareSpectrumBitmaps();
    // 7. The engine, then the playback buffer length.
    Engine = new TDOVUZavozi(this, winId(), winId(), ProgramFolder);
    if (Engine->Bass().Library.Loaded()) Engine->Bass().BASS_SetConfig(BASS_CONFIG_BUFFER, 3000);
    // 8.-10. Layout, volume bar, playlist window.
    BarLayout();
    DrawVolumeBar();
    CreatePlayListForm();
    // 11. Without the audio library the bar stays up but can play nothing.
    if (Engine->BASSDLLVer().isEmpty()) {
        ShowMessage(QStringLiteral("BASS.DLL is not loaded."), QStringLiteral("Confirm"));
        m_degraded = true;
        return;
    }
    // 12. One notice per missing add-on.
    if (!Engine->BASSWMAReady()) ShowMessage(QStringLiteral("BASSWMA.DLL is not loaded."), QStringLiteral("Confirm"));
    if (!Engine->BASSCDReady()) ShowMessage(QStringLiteral("BASSCD.DLL is not loaded."), QStringLiteral("Confirm"));
    if (!Engine->BASSMIDIReady()) ShowMessage(QStringLiteral("BASSMIDI.DLL is not loaded."), QStringLiteral("Confirm"));
    // 13. The engine's events.
    Engine->OnNewFFTData = [this](TDOVUZavozi* s, const TBandOut& b) { EngineNewFFTData(s, b); };
    Engine->OnPlayEnd = [this](TDOVUZavozi* s) { EnginePlayEnd(s); };
    Engine->OnModeChange = [this](TDOVUZavozi* s, TPlayerMode o, TPlayerMode n) { EngineModeChange(s, o, n); };
    Engine->OnVisWindowShow = [this](TDOVUZavozi* s, const TVisPluginInfo& i) { EngineVisWindowShow(s, i); };
    // 14.-15. Spectrum peaks; the bar paints through Qt's back buffer anyway.
    ResetSpectrumPeaks();
    // 16. No taskbar entry of our own: the bar inside the taskbar shows the program.
    SetSkipTaskbar(winId(), true);
    // 17. The hook asks us to place ourselves (message 0x400) from now on.
    m_messageFilter = std::make_unique<TBarMessageFilter>(uint32_t(winId()), [this] {
        QMetaObject::invokeMethod(this, &TFMain::setPlayerpos, Qt::QueuedConnection);
    });
    qApp->installNativeEventFilter(m_messageFilter.get());
    m_hookStarted = HookStart(int32_t(winId()), 1, BarWidth, 32) != 0;
    // 18. The pixel font of the time display; a missing file is not reported.
    m_pixelFont = QFontDatabase::addApplicationFont(ProgramFolder + QStringLiteral("04B_21.TTF"));
    // 19. The window's shape from the skin.
    ShapeBar();
}

void TFMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TFMain::FormShow() { resize(BarWidth, height()); }

// ---------------------------------------------------------------------------------------------
// Steps filled by the skin, layout, playlist and spectrum code. Until then the bar is a plain
// strip of its design-time size.

void TFMain::BuildSkinsMenu() {}
void TFMain::LoadBarSkin(const QString&) { BarWidth = kDesignWidth; }
void TFMain::PrepareSpectrumBitmaps() {}
void TFMain::BarLayout() {}
void TFMain::DrawVolumeBar() {}
void TFMain::CreatePlayListForm() {}
void TFMain::ShapeBar() {}
void TFMain::ResetSpectrumPeaks() {}
QSize TFMain::PlayListSize() const { return PlayListForm ? PlayListForm->size() : kDesignPlayListSize; }

void TFMain::EngineNewFFTData(TDOVUZavozi*, const TBandOut&) {}
void TFMain::EnginePlayEnd(TDOVUZavozi*) {}
void TFMain::EngineModeChange(TDOVUZavozi*, TPlayerMode, TPlayerMode) {}
void TFMain::EngineVisWindowShow(TDOVUZavozi*, const TVisPluginInfo&) {}

void TFMain::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, QColor(0x3a, 0x3f, 0x47));
    shade.setColorAt(1, QColor(0x1d, 0x20, 0x25));
    p.fillRect(rect(), shade);
    p.setPen(QColor(0x5a, 0x61, 0x6c));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---------------------------------------------------------------------------------------------
// Placement on the taskbar

void TFMain::setPlayerpos() {
    if (m_closing) return;
    // 1. The taskbar becomes our parent.
    const unsigned long taskbar = FindTaskbarWindow();
    QRect taskbarRect;
    if (!taskbar || !GetScreenRect(taskbar, &taskbarRect)) {
        close();
        return;
    }
    TaskbarRect = toScreenRect(taskbarRect);
    if (taskbar != m_taskbarId) {
        leaveTaskbar();
        m_taskbarWindow = QWindow::fromWinId(WId(taskbar));
        m_taskbarId = taskbar;
        windowHandle()->setParent(m_taskbarWindow);
    }
    // 2. The notification area.
    const unsigned long notify = FindNotifyAreaWindow(taskbar);
    QRect notifyRect;
    if (!notify || !GetScreenRect(notify, &notifyRect)) {
        close();
        return;
    }
    const TScreenRect tray = toScreenRect(notifyRect);
    const QSize screen = ScreenSize();
    const QSize list = PlayListSize();
    const int taskbarWidth = TaskbarRect.Right - TaskbarRect.Left;
    const int taskbarHeight = TaskbarRect.Bottom - TaskbarRect.Top;
    // Positions are in the taskbar's own coordinates, since the bar is its child.
    QPoint at;
    if (taskbarWidth > taskbarHeight) {
        // 3. Horizontal: right of the notification area; the playlist above the taskbar,
        // right edges aligned.
        at = QPoint(tray.Right + 1 - TaskbarRect.Left, 0);
        PlayListPos = QPoint(TaskbarRect.Left + at.x() + BarWidth - list.width(),
                             screen.height() - list.height() - taskbarHeight);
    } else {
        // 4. Vertical: below the notification area.
        at = QPoint(0, tray.Bottom + 1 - TaskbarRect.Top);
        PlayListPos = QPoint(screen.width() - list.width() - taskbarWidth - 1, screen.height() - list.height());
    }
    move(at);
    show();
    raise();
    if (PlayListForm) PlayListForm->move(PlayListPos);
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
    if (PlayListForm) {
        // Fade the playlist window out in eleven steps: 250, 240, ... 150.
        for (int alpha = 250; alpha >= 150; alpha -= 10) {
            PlayListForm->setWindowOpacity(alpha / 255.0);
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        PlayListForm->close();
    }
    close();
}

void TFMain::closeEvent(QCloseEvent* event) {
    if (!m_closing) {
        m_closing = true;
        FormClose();
    }
    event->accept();
    QCoreApplication::quit();
}

void TFMain::FormClose() {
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
