// Visualisation plug-ins: starting and quitting one, the driver's reports, the data thread's
// suspensions and resumptions, the host's copy of the engine's state and plug-ins' commands.
// Everything here runs on the UI thread; the driver and the data thread only post to it.
#include "tdovuzavozi.h"
#include "tenginemessage.h"
#include "tmessagebox.h"
#include "tvishost.h"
#include "visplugin.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <dlfcn.h>
#include <mutex>
#include <system_error>

namespace {
constexpr int kPreviousDriverTries = 100;
constexpr int kPreviousDriverWaitMs = 30;
constexpr int kResumeOnPlayMs = 600;
constexpr int kResumeOnWindowMs = 1000;
// How long the engine's end waits for a driver whose plug-in does not return from its calls.
constexpr int kDriverEndWaitMs = 5000;
// Texts are handed to plug-ins cut to this many characters.
constexpr int kMaxPluginText = 255;
}  // namespace

// The engine's hidden window as drivers see it; cleared under the lock when the engine ends.
struct TVisReportTarget {
    std::mutex Lock;
    QObject* Window = nullptr;
    void Post(const TVisReport& report) {
        std::lock_guard lock(Lock);
        if (Window) QCoreApplication::postEvent(Window, new TVisReportMessage(report));
    }
};

void TDOVUZavozi::createVisualisation() {
    m_visReportTarget = std::make_shared<TVisReportTarget>();
    m_visReportTarget->Window = MessageWindow();
    m_visShared = std::make_unique<TVisShared>();
    m_visData = std::make_unique<TVisDataThread>(m_bass, m_output, *m_visShared);
    m_visData->SetScale(m_visScale);
    m_visResumeTimer = new QTimer(this);
    m_visResumeTimer->setSingleShot(true);
    connect(m_visResumeTimer, &QTimer::timeout, this, [this] {
        if (m_visData && m_visDriver && !m_visQuitting && m_mode == plmPlaying) m_visData->Resume();
    });
}

void TDOVUZavozi::destroyVisualisation() {
    if (m_visData) m_visData->Suspend();
    if (m_visReportTarget) {
        std::lock_guard lock(m_visReportTarget->Lock);
        m_visReportTarget->Window = nullptr;
    }
    if (m_visDriver) {
        m_visDriver->Post(TVisDriver::kQuit);
        if (m_visDriver->WaitFinished(kDriverEndWaitMs)) {
            m_visDriver.reset();
        } else {
            // Plug-in code that never returns: its thread is left to the end of the process,
            // with what it uses (the driver and the shared record) never freed.
            m_visDriver->Detach();
            (void)m_visDriver.release();
            (void)m_visShared.release();
        }
    }
    TVisHost::Instance().Detach(MessageWindow());
    m_visData.reset();  // joins the data thread
    m_visShared.reset();
    delete m_visResumeTimer;
    m_visResumeTimer = nullptr;
    m_visWindow = 0;
}

TVisDataThread::TStream TDOVUZavozi::VisStream() const {
    TVisDataThread::TStream s;
    s.Kind = m_streamKind;
    s.DecodeChannel = m_decodeChannel;
    s.OutputChannel = m_outputChannel;
    s.SampleRate = m_channelInfo.freq;
    s.Channels = m_channelInfo.chans;
    s.EightBit = (m_channelInfo.flags & BASS_SAMPLE_8BITS) != 0;
    s.SingleChannel = m_singleChannel;
    return s;
}

void TDOVUZavozi::updateVisHost() {
    if (!m_visDriver) return;
    TVisHostState state;
    state.Mode = m_mode;
    state.Title = m_streamInfo.Title.left(kMaxPluginText);
    state.FileName = m_streamInfo.FileName.left(kMaxPluginText);
    state.SampleRate = m_streamInfo.SampleRate;
    state.BitRate = m_streamInfo.BitRate;
    state.Channels = m_streamInfo.Channels;
    state.Duration = uint32_t(m_streamInfo.Duration);
    state.PlayListFiles = m_playListFiles;
    state.PlayListTitles = m_playListTitles;
    state.PlayListIndex = m_playListIndex;
    state.PluginIniPath = PluginIniPath();
    TVisHost::Instance().SetState(state);
}

void TDOVUZavozi::visModeChanged(TPlayerMode newMode) {
    if (!m_visData) return;
    m_visData->SetMode(newMode);
    if (m_visShared && m_streamKind) m_visShared->SetPosition(Position());
    if (newMode != plmPlaying) {
        suspendVisData();
    } else {
        m_visData->SetStream(VisStream());
        // A plug-in that runs gets data again a little after playing starts.
        if (m_visDriver && !m_visQuitting) resumeVisDataAfter(kResumeOnPlayMs);
    }
    if (m_visDriver) {
        updateVisHost();  // the mode and the stream values, as the plug-in sees them
        TVisHost::Instance().SetMode(newMode);
    }
}

void TDOVUZavozi::suspendVisData() {
    if (m_visResumeTimer) m_visResumeTimer->stop();
    if (m_visData) m_visData->Suspend();
}

void TDOVUZavozi::resumeVisDataAfter(int ms) {
    if (!m_visData || !m_visResumeTimer) return;
    m_visData->ClearSkips();
    m_visResumeTimer->start(ms);
}

// ---------------------------------------------------------------------------------------------
// Running and quitting

void TDOVUZavozi::RunVisPlugin(const QString& path, uint16_t index) {
    if (!m_visData || !m_visData->HasTimer()) {
        ShowEngineMessage(QStringLiteral("Cannot run Winamp visualization plug-ins"));
        return;
    }
    if (!QFileInfo(path).isFile()) {
        ShowEngineMessage(QStringLiteral("Specified visualization plug-in does not exist"));
        return;
    }
    if (m_visStarting || m_visQuitting) return;
    if (m_visDriver) {
        // The open one (its window known or not) quits first; this one starts when its end is
        // reported.
        m_pendingVisPath = path;
        m_pendingVisIndex = index;
        QuitVisPlugin();
        return;
    }
    startVisDriver(path, index);
}

void TDOVUZavozi::startVisDriver(const QString& path, uint16_t index) {
    // A driver that ended but whose end is still on its way gets a little while.
    for (int i = 0; m_visDriver && i < kPreviousDriverTries; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!m_visDriver) break;
        QThread::msleep(kPreviousDriverWaitMs);
    }
    if (m_visDriver) {
        ShowMessage(QStringLiteral("Error : DriveThreadId non-zero"), QStringLiteral("Error"), TMsgIcon::Error);
        return;
    }
    TVisDriver::TStart start;
    start.Path = QFile::encodeName(path).toStdString();
    start.ModuleIndex = index;
    start.OwnerWindow = m_ownerWindow;
    start.SampleRate = int32_t(m_channelInfo.freq);
    start.Channels = int32_t(std::min<uint32_t>(m_channelInfo.chans, 2));
    start.Run = ++m_visRun;
    if (m_visDrawer.Library.Loaded()
        && (start.DrawerLibrary =
                dlopen(QFile::encodeName(m_programFolder + kVisDrawerLibrary).constData(), RTLD_NOW | RTLD_NOLOAD))
               != nullptr) {
        start.RunVisDrawer = m_visDrawer.RunVisDrawer;
        start.QuitVisDrawer = m_visDrawer.QuitVisDrawer;
        start.VisDrawerActive = m_visDrawer.VisDrawerActive;
    }
    start.Shared = m_visShared.get();
    TVisHost::Instance().Attach(MessageWindow(), m_visShared.get());
    m_visData->ClearSkips();
    try {
        m_visDriver = std::make_unique<TVisDriver>(
            start, [target = m_visReportTarget](const TVisReport& report) { target->Post(report); });
    } catch (const std::system_error&) {
        if (start.DrawerLibrary) dlclose(start.DrawerLibrary);
        ShowMessage(QStringLiteral("Error : Unable to create thread !"), QStringLiteral("Error!"), TMsgIcon::Error);
        return;
    }
    m_visData->SetDriver([queue = m_visDriver->Queue()](int subCode) { queue->Post(subCode); });
    m_visStarting = true;
    updateVisHost();
}

void TDOVUZavozi::QuitVisPlugin() {
    if (!m_visData || !m_visData->HasTimer() || m_visQuitting) return;
    if (!m_visDriver) return;  // nothing runs: nothing would report an end
    suspendVisData();
    m_visQuitting = true;
    m_visDriver->Post(TVisDriver::kQuit);
}

void TDOVUZavozi::onVisReport(const TVisReport& report) {
    if (!m_visDriver || report.Run != m_visDriver->Run()) return;  // from an earlier run
    switch (report.SubCode) {
    case TVisReport::kWants:
        m_visData->SetWanted(report.SpectrumChannels, report.WaveformChannels, report.LatencyMs);
        m_visData->SetRenderInterval(report.DelayMs);
        break;
    case TVisReport::kWindow:
        if (!report.HasWindow) {
            onVisEnded(report.LoadFailed);
            break;
        }
        m_visStarting = false;
        m_visWindow = report.Window;
        // The plug-in shows the music now; the bar's spectrum rests until it ends.
        SpectrumTimer->stop();
        if (m_mode == plmPlaying && !m_visQuitting) {
            m_visData->SetStream(VisStream());
            resumeVisDataAfter(kResumeOnWindowMs);
        }
        if (OnVisWindowShow)
            OnVisWindowShow(this, TVisPluginInfo{report.ThreadId, report.Window, uint32_t(report.ModuleIndex),
                                                 uint32_t(report.SpectrumChannels), uint32_t(report.WaveformChannels)});
        break;
    case TVisReport::kWindowChanged:
        m_visWindow = report.Window;
        if (OnVisWindowShow)
            OnVisWindowShow(this, TVisPluginInfo{report.ThreadId, report.Window, uint32_t(report.ModuleIndex),
                                                 uint32_t(report.SpectrumChannels), uint32_t(report.WaveformChannels)});
        break;
    case TVisReport::kEnded:
        onVisEnded(false);
        break;
    default:
        break;
    }
}

void TDOVUZavozi::onVisEnded(bool loadFailed) {
    // The driver posts its end as its last act: it is finishing or finished.
    suspendVisData();
    m_visData->SetDriver({});
    if (m_visDriver->WaitFinished(kDriverEndWaitMs)) {
        m_visDriver.reset();
    } else {
        m_visDriver->Detach();
        (void)m_visDriver.release();
    }
    m_visStarting = false;
    m_visWindow = 0;
    if (loadFailed) ShowMessage(QStringLiteral("Failed loading vis module"), QStringLiteral("Error"), TMsgIcon::Error);
    if (OnVisWindowShow) OnVisWindowShow(this, TVisPluginInfo{});
    if (m_mode == plmPlaying) startSpectrumTimer();
    m_visQuitting = false;
    if (!m_pendingVisPath.isEmpty()) {
        const QString path = m_pendingVisPath;
        const auto index = uint16_t(m_pendingVisIndex);
        m_pendingVisPath.clear();
        m_pendingVisIndex = -1;
        RunVisPlugin(path, index);
    }
}

void TDOVUZavozi::onVisCommand(int code) {
    const bool playing = m_mode == plmPlaying;
    const bool several = m_playListFiles.size() > 1;
    int request = -1;
    switch (code) {
    case VIS_COMMAND_PREVIOUS:
        if (several) request = 4;
        break;
    case VIS_COMMAND_NEXT:
        if (several) request = 5;
        break;
    case VIS_COMMAND_PLAY:
        if (m_mode == plmStopped || m_mode == plmPaused) request = 6;
        break;
    case VIS_COMMAND_PAUSE:
        if (playing) request = 7;
        break;
    case VIS_COMMAND_STOP:
        if (playing) request = 8;
        break;
    case VIS_COMMAND_VOLUME_UP:
        request = 0;
        break;
    case VIS_COMMAND_VOLUME_DOWN:
        request = 1;
        break;
    case VIS_COMMAND_FORWARD:
    case 40148:
        if (playing) request = 2;
        break;
    case VIS_COMMAND_BACK:
    case 40144:
        if (playing) request = 3;
        break;
    default:
        break;
    }
    if (request >= 0 && OnPluginRequest) OnPluginRequest(this, uint32_t(request));
}
