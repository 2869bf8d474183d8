/*
 * Builds and tears down the playback engine. It loads the audio library and its add-ons, checks
 * their versions, opens the output device and creates the stream readers and the visualisation.
 * Messages for the engine arrive as custom events on a hidden QObject, whose customEvent hands
 * them to HandleMessage or onVisReport; HandleMessage drops those whose serial no longer matches
 * the open stream. Error texts go through ShowEngineMessage, which loads a translation from the
 * program folder the first time it is needed. The destructor frees streams and the visualisation
 * before the buffers and libraries they depend on.
 */
#include "tdovuzavozi.h"

#include "tenginemessage.h"
#include "tmessagebox.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <mutex>
#include <new>

// ---------------------------------------------------------------------------------------------
// Messages shown by the engine

namespace {
std::mutex translationLock;  // guards the three values below; messages come from the UI thread
QString translationFolder;
bool translationLoaded = false;
TEngineTranslation translation;
}  // namespace

// Clearing the loaded flag makes the next message reload the translation from the new folder.
void SetEngineMessageFolder(const QString& programFolder) {
    std::lock_guard lock(translationLock);
    translationFolder = programFolder;
    translationLoaded = false;
}

// The loaded flag is cleared as well, so a message shown after release loads the translation
// again.
void ReleaseEngineMessages() {
    std::lock_guard lock(translationLock);
    translation = TEngineTranslation();
    translationLoaded = false;
}

void ShowEngineMessage(const QString& text) {
    QString shown, caption;
    {
        std::lock_guard lock(translationLock);
        if (!translationLoaded) {
            // The flag is set before loading, so a failed load is not retried until
            // SetEngineMessageFolder is called again.
            translationLoaded = true;
            // With no folder set, Translate is called on an unloaded translation.
            if (!translationFolder.isEmpty()) translation.LoadFromFolder(translationFolder);
        }
        shown = translation.Translate(text);
        caption = translation.Caption();
    }
    // The box is shown after the lock is released, so other calls to these functions are not held
    // up while it is open.
    ShowMessage(shown, caption, TMsgIcon::Error);
}

// ---------------------------------------------------------------------------------------------
// The hidden window

QEvent::Type TEngineMessage::EventType() {
    // The static local registers the type once; every later call returns the same value, which the
    // sender and customEvent must share.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

QEvent::Type TVisReportMessage::EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

class TEngineWindow final : public QObject {
public:
    explicit TEngineWindow(TDOVUZavozi* engine) : m_engine(engine) {}

protected:
    void customEvent(QEvent* event) override {
        // Vis reports are checked first. Any event type other than these two is ignored.
        if (event->type() == TVisReportMessage::EventType()) {
            m_engine->onVisReport(static_cast<TVisReportMessage*>(event)->Report);
            return;
        }
        if (event->type() != TEngineMessage::EventType()) return;
        const auto* message = static_cast<TEngineMessage*>(event);
        m_engine->HandleMessage(message->Code, message->Param, message->Serial, message->Text);
    }

private:
    TDOVUZavozi* m_engine;
};

// ---------------------------------------------------------------------------------------------
// Creation and destruction

int TDOVUZavozi::s_initDevice = 1;

// create reads s_initDevice, so the device must be set before the engine is constructed to take
// effect.
void TDOVUZavozi::SetInitDevice(int device) { s_initDevice = device; }

namespace {
constexpr int kGenDrawers = 8;

QString versionText(uint32_t v) {
    return QStringLiteral("%1.%2.%3.%4").arg(v >> 24).arg((v >> 16) & 0xff).arg((v >> 8) & 0xff).arg(v & 0xff);
}
}  // namespace

TDOVUZavozi::TDOVUZavozi(QObject* owner, quintptr ownerWindow, quintptr appWindow, const QString& programFolder)
    : QObject(owner), m_programFolder(programFolder), m_ownerWindow(ownerWindow), m_appWindow(appWindow) {
    SetEngineMessageFolder(programFolder);
    // create returns early when the library is missing, has the wrong version or the device fails.
    // In those cases the readers are not yet made.
    create();
    // Reading stream information needs no library: the readers exist even when creation
    // ended early.
    if (!m_mpeg) createReaders();
}

void TDOVUZavozi::createReaders() {
    m_mpeg = std::make_unique<TMPEGaudio>();
    m_ogg = std::make_unique<TOggVorbis>();
    m_aac = std::make_unique<TAACfile>();
    m_wma = std::make_unique<TWMAfile>();
    m_wav = std::make_unique<TWAVfile>();
}

void TDOVUZavozi::freeReaders() {
    m_mpeg.reset();
    m_ogg.reset();
    m_aac.reset();
    m_wma.reset();
    m_wav.reset();
}

void TDOVUZavozi::create() {
    // Identity and state.
    m_version = QStringLiteral("2.10.0");
    m_streamKind = skNone;
    m_effectFlags = 0;
    m_mode = plmStandby;
    m_visScale = 512;

    // The hidden window and the spectrum timer.
    m_window = std::make_unique<TEngineWindow>(this);
    SpectrumTimer = new QTimer(this);
    // At 25 ms, spectrumTick runs 40 times a second while the timer is started.
    SpectrumTimer->setInterval(25);
    connect(SpectrumTimer, &QTimer::timeout, this, &TDOVUZavozi::spectrumTick);

    // The audio library.
    if (!m_bass.Load(m_programFolder + kBassLibrary)) {
        // Without the library the version text stays empty and every later step, add-ons and
        // readers included, is skipped.
        m_bassDllVer.clear();
        return;
    }

    // Only interface 2.4, revision 1 or later.
    const uint32_t version = m_bass.BASS_GetVersion();
    // The high word is the major.minor interface and the low word the revision. Example:
    // 0x02040001 passes when BASS_VERSION_WORD is 0x0204, but 0x02040000 fails.
    if ((version >> 16) != BASS_VERSION_WORD || (version & 0xffffu) < 1) {
        ShowEngineMessage(QStringLiteral("BASS version is not 2.4 !"));
        // Once the library is unloaded, the destructor skips its stop, free and plugin calls
        // because it tests Library.Loaded().
        m_bass.Library.Unload();  // a foreign library is never called again
        return;
    }

    // CD: free the old stream on a new track; net play lists; WMA: our file routines, pre-buffering.
    m_bass.BASS_SetConfig(BASS_CONFIG_CD_FREEOLD, 1);
    m_bass.BASS_SetConfig(BASS_CONFIG_NET_PLAYLIST, 1);
    m_bass.BASS_SetConfig(BASS_CONFIG_WMA_BASSFILE, 1);
    m_bass.BASS_SetConfig(BASS_CONFIG_WMA_PREBUF, 1);

    // The output device.
    if (!m_bass.BASS_Init(s_initDevice, 44100, 0, reinterpret_cast<void*>(m_appWindow), nullptr)) {
        // The library stays loaded after a failed init, so the destructor still calls BASS_Free on
        // it.
        ShowEngineMessage(
            QStringLiteral("Can't initialize device\r\n(error code: %1)").arg(m_bass.BASS_ErrorGetCode()));
        return;
    }

    // Ready; effects need a DirectSound-8-equivalent device.
    m_playerReady = true;
    // Only dsver is tested here, and it decides whether effects may be used.
    m_bass.BASS_GetInfo(&m_deviceInfo);
    if (m_deviceInfo.dsver < 8) {
        ShowMessage(
            QStringLiteral("DirectX Ver 8 or higher is not installed.\r\nSound effects except rotate are disabled."),
            QStringLiteral("Warning"), TMsgIcon::Warning);
        m_dx8EffectReady = false;
    } else {
        m_dx8EffectReady = true;
    }

    // Equaliser bands and effect levels.
    m_eqCenters = {80, 170, 310, 600, 1000, 3000, 6000, 10000, 12000, 14000};
    m_eqBandwidths = {4, 4, 4, 4, 5, 6, 5, 4, 3, 3};
    m_echoLevel = m_reverbLevel = m_flangerLevel = 16;

    // Volume.
    m_volume = 255;
    m_bass.BASS_SetConfig(BASS_CONFIG_GVOL_MUSIC, 9945);
    // 255 × 39 = 9945, the same level the music volume gets.
    m_bass.BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, m_volume * 39);

    // The version the bar and the About window show.
    m_bassDllVer = versionText(version);

    // The mini browser, and the output stage's buffer.
    if (m_miniBrowser.Load(m_programFolder + kMiniBrowserLibrary))
        m_miniBrowserRunning = m_miniBrowser.InitMiniBrowser(int32_t(m_ownerWindow), int32_t(m_appWindow)) != 0;
    // Without the output buffer the engine falls back to single channel mode, and SetSingleChannel
    // later refuses to leave it.
    m_pluginBufferReady = m_output.InitOutputStage(&m_bass, m_window.get());
    if (!m_pluginBufferReady) {
        m_requestedSingleChannel = true;
        ShowEngineMessage(QStringLiteral(
            "Failed to get buffer.\n - Cannot run Winamp input plug-ins.\n - Cannot support dual channel mode."));
    }

    // The WMA add-on, only when its file is there.
    const QString wmaPath = m_programFolder + kBassWmaLibrary;
    // m_wmaPlugin stays 0 when the file is absent or the plugin does not load.
    if (QFileInfo::exists(wmaPath)) m_wmaPlugin = m_bass.BASS_PluginLoad(wmaPath.toUtf8().constData(), 0);

    // The mixer add-on, only when its file is there and it is version 2.4.
    const QString mixPath = m_programFolder + kBassMixLibrary;
    if (QFileInfo::exists(mixPath) && m_mix.Load(mixPath)) {
        // A mixer with a different interface word is unloaded again, so it counts as absent
        // afterwards.
        if ((m_mix.BASS_Mixer_GetVersion() >> 16) != BASS_VERSION_WORD) {
            m_mix.Library.Unload();
            ShowEngineMessage(QStringLiteral("BASS Mixer version is not 2.4 !"));
        }
    }

    // The CD add-on and the drives it finds.
    if (m_cd.Load(m_programFolder + kBassCDLibrary)) {
        // Drives are probed from 0 up to 3, stopping at the first that returns no information.
        // Example: letter 3 with a product name gives "D: name".
        for (uint32_t drive = 0; drive < 4; ++drive) {
            bass_cd_info info{};
            if (!m_cd.BASS_CD_GetInfo(drive, &info)) break;
            m_cdDrives << QStringLiteral("%1: %2").arg(QChar(char('A' + info.letter)),
                                                       QString::fromUtf8(info.product ? info.product : ""));
        }
    }

    // The MIDI add-on, then the visualisation drawer.
    m_midi.Load(m_programFolder + kBassMidiLibrary);
    m_visDrawer.Load(m_programFolder + kVisDrawerLibrary);

    // The stream-information readers and the visualisation data thread.
    createReaders();
    // The visualisation is created after the readers, as the last step of a full start.
    createVisualisation();
}

TDOVUZavozi::~TDOVUZavozi() {
    // The timer goes first so that no spectrumTick runs during teardown. Deleting the child also
    // takes it off this object's child list.
    delete SpectrumTimer;
    SpectrumTimer = nullptr;

    // Stop the stream. In dual channel mode the output stream goes, and with it the decoding
    // channel, which ends a read the feeder may be waiting in.
    if (m_bass.Library.Loaded() && m_streamKind) {
        // In single channel mode only the stop is issued here.
        if (m_outputChannel) m_bass.BASS_ChannelStop(m_outputChannel);
        if (!m_singleChannel) freeStream();
    }

    // The browser's gen drawers 0 to 7 are each told to quit after the browser itself.
    if (m_miniBrowserRunning) {
        m_miniBrowser.QuitMiniBrowser();
        for (int i = 0; i < kGenDrawers; ++i) m_miniBrowser.QuitGenDrawer(i);
        m_miniBrowserRunning = false;
    }

    // The plug-in stops first, then what fed it.
    destroyVisualisation();
    // The output buffer and the readers are freed only after the visualisation that reads from
    // them.
    freeOutputBuffer();
    freeReaders();

    if (m_bass.Library.Loaded()) {
        // Passing 0 frees every plugin, including the WMA one.
        m_bass.BASS_PluginFree(0);
        m_wmaPlugin = 0;
        m_bass.BASS_Free();
        m_bass.Library.Unload();
    }
    // The add-on and drawer libraries are unloaded whether or not they were loaded, after the main
    // library.
    m_cd.Library.Unload();
    m_midi.Library.Unload();
    m_mix.Library.Unload();
    m_miniBrowser.Library.Unload();
    m_visDrawer.Library.Unload();
    ReleaseEngineMessages();
    // The hidden window is destroyed last, so events already delivered to it reach a live engine.
    m_window.reset();
}

void TDOVUZavozi::freeOutputBuffer() {
    m_output.FreeOutput();
    m_pluginBufferReady = false;
}

// ---------------------------------------------------------------------------------------------
// Properties

void TDOVUZavozi::SetSingleChannel(bool value) {
    // Only a request for dual channel mode is refused without a buffer; a request for single
    // channel mode is always stored.
    if (!value && !m_pluginBufferReady) {
        ShowEngineMessage(QStringLiteral("Cannot support dual channel mode. (Failed to get buffer)"));
        return;
    }
    m_requestedSingleChannel = value;
}

void TDOVUZavozi::SetVisScale(uint16_t value) {
    // Values outside 256 to 1024 are ignored without a message. Example: 2048 leaves the scale
    // unchanged.
    if (value < 256 || value > 1024) return;
    m_visScale = value;
    if (m_visData) m_visData->SetScale(value);
}

void TDOVUZavozi::ClearPlayList() {
    m_playListFiles.clear();
    m_playListTitles.clear();
    m_playListLengths.clear();
    // -1 means no current entry, and HostQuery 125 then returns -1.
    m_playListIndex = -1;
    updateVisHost();
}

// ---------------------------------------------------------------------------------------------
// Mode changes and messages

void TDOVUZavozi::SetMode(TPlayerMode newMode) {
    const TPlayerMode oldMode = m_mode;
    m_mode = newMode;
    // Standby clears the stream information and the current playlist entry's title. The bounds
    // test keeps an index of -1 or a stale index from being used.
    if (newMode == plmStandby) {
        m_streamName.clear();
        m_streamInfo.FileName.clear();
        m_streamInfo.Title.clear();
        m_streamInfo.FileSize = 0;
        m_streamInfo.Duration = 0;
        m_streamInfo.Channels = 0;
        m_streamInfo.SampleRate = 0;
        m_streamInfo.BitRate = 0;
        if (m_playListIndex >= 0 && m_playListIndex < m_playListTitles.size())
            m_playListTitles[m_playListIndex].clear();
    }
    // m_mode already holds the new mode when the visualisation and the OnModeChange callback see
    // it.
    visModeChanged(newMode);
    if (newMode == plmPlaying) startSpectrumTimer();
    if (OnModeChange) OnModeChange(this, oldMode, newMode);
}

QObject* TDOVUZavozi::MessageWindow() const { return m_window.get(); }

void TDOVUZavozi::HandleMessage(int code, intptr_t param, uint32_t serial, const QString& text) {
    // Messages about a stream that has since been closed or replaced are dropped.
    if (serial != 0 && serial != m_serial) return;
    // A serial of 0 is delivered whatever stream is open.
    switch (code) {
    case kMsgEndSync:
        onEndOfStream();
        break;
    case kMsgNewFFTData:
        if (OnNewFFTData) OnNewFFTData(this, m_bands);
        break;
    case kMsgMetaSync:
        onMeta(text);
        break;
    case kMsgDownloadSync:
        onDownloaded();
        break;
    case kMsgDecodeChannelLost:
        ShowEngineMessage(
            QStringLiteral("Decoding Channel is unavailable by any reasons.\nOpened stream is beging closed."));
        // The stream is closed only after the user has dismissed the message.
        Close();
        break;
    case kMsgSlideSync:
        onSlideEnd(param);
        break;
    case kMsgVisCommand:
        onVisCommand(int(param));
        break;
    default:
        break;
    }
}

intptr_t TDOVUZavozi::HostQuery(intptr_t wParam, int request) {
    switch (request) {
    case 0:
        return 0x5010;  // host version 5.10
    case 125:
        // Returns -1 for an empty playlist, otherwise the current index, which may itself be -1.
        return m_playListFiles.isEmpty() ? -1 : m_playListIndex;
    case 211:
        // An index outside the playlist answers 0 instead of a pointer.
        if (wParam < 0 || wParam >= m_playListFiles.size()) return 0;
        // The returned pointer points into m_queryAnswer. It stays valid only until the next query
        // of 211 or 334 overwrites it.
        m_queryAnswer = m_playListFiles[wParam].toLocal8Bit();
        return reinterpret_cast<intptr_t>(m_queryAnswer.constData());
    case 334:
        m_queryAnswer = PluginIniPath().toLocal8Bit();
        return reinterpret_cast<intptr_t>(m_queryAnswer.constData());
    default:
        return 0;
    }
}
