#pragma once
// The audio engine: loads the audio library and its add-ons, owns the open stream, reports to
// its owner through events raised on the UI thread. Every operation runs on the UI thread;
// the library's threads only post TEngineMessage to the hidden window, and so do the
// visualisation data thread and the plug-in driver (TVisReportMessage).
#include "taacfile.h"
#include "tbassapi.h"
#include "tenginekinds.h"
#include "tenginetranslation.h"
#include "tmpegaudio.h"
#include "toggvorbis.h"
#include "toutputstage.h"
#include "tspectrumbands.h"
#include "tstreaminfo.h"
#include "tsynccontext.h"
#include "tvisdatathread.h"
#include "tvisdriver.h"
#include "twavfile.h"
#include "twmafile.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <array>
#include <functional>
#include <initializer_list>
#include <memory>

class TDOVUZavozi;
class TEngineWindow;
struct TVisReportTarget;

struct TVisPluginInfo {
    uint32_t ThreadId = 0;
    uint32_t Window = 0;
    uint32_t Param1 = 0;
    uint32_t Param2 = 0;
    uint32_t Param3 = 0;
};

using TNotifyEvent = std::function<void(TDOVUZavozi* Sender)>;
using TNotifyEvent2 = std::function<void(TDOVUZavozi* Sender, uint32_t GenParam)>;
using TNotifyModeChangeEvent = std::function<void(TDOVUZavozi* Sender, TPlayerMode OldMode, TPlayerMode NewMode)>;
using TNotifyNewFFTDataEvent = std::function<void(TDOVUZavozi* Sender, const TBandOut& BandOut)>;
using TNotifyNetEvent = std::function<void(TDOVUZavozi* Sender, const QString& Content)>;
using TNotifyVisEvent = std::function<void(TDOVUZavozi* Sender, const TVisPluginInfo& VisWindowAttr)>;
using TNotifyMIDIEvent = std::function<void(TDOVUZavozi* Sender, const char* TextP)>;

// Every message the engine shows goes through here: translated, caption "Error", error icon.
void ShowEngineMessage(const QString& text);
// The translation table is read once, on the first message, from this folder.
void SetEngineMessageFolder(const QString& programFolder);
// Forget the table (the engine's destruction releases it).
void ReleaseEngineMessages();

class TDOVUZavozi final : public QObject {
    Q_OBJECT
public:
    // The most channels a stream may have.
    static constexpr uint32_t kMaxChannels = 8;

    // owner: the bar form; ownerWindow/appWindow: native window IDs handed to the library and
    // plug-ins; programFolder: where the libraries are, with a trailing "/".
    TDOVUZavozi(QObject* owner, quintptr ownerWindow, quintptr appWindow, const QString& programFolder);
    ~TDOVUZavozi() override;

    // The output device BASS_Init opens: 1 (the sound server's default output) for the program;
    // tools and tests may choose 0 ("no sound", still in real time) before creating the engine.
    static void SetInitDevice(int device);

    // Published properties.
    QString Version() const { return m_version; }
    QString BASSDLLVer() const { return m_bassDllVer; }
    bool DX8EffectReady() const { return m_dx8EffectReady; }
    bool SingleChannel() const { return m_singleChannel; }
    void SetSingleChannel(bool value);
    bool PluginFirst = false;
    uint16_t VisScale() const { return m_visScale; }
    void SetVisScale(uint16_t value);

    TNotifyNewFFTDataEvent OnNewFFTData;
    TNotifyEvent2 OnPluginStartPlay;  // never raised: no input plug-in is ever loaded
    TNotifyEvent2 OnGetChannelInfo;   // likewise
    TNotifyNetEvent OnGetMeta;
    TNotifyEvent2 OnDownloaded;
    TNotifyEvent OnPlayEnd;
    TNotifyModeChangeEvent OnModeChange;
    TNotifyMIDIEvent OnGetLyric;
    TNotifyVisEvent OnVisWindowShow;
    TNotifyEvent2 OnPluginRequest;
    TNotifyEvent2 OnUpdatePlayList;
    TNotifyEvent2 OnMBWindowShow;
    TNotifyEvent2 OnGenWindowShow;

    // Engine state read by the application.
    TPlayerMode Mode() const { return m_mode; }
    bool PlayerReady() const { return m_playerReady; }
    bool BASSWMAReady() const { return m_wmaPlugin != 0; }
    bool BASSCDReady() const { return m_cd.Library.Loaded(); }
    bool BASSMIDIReady() const { return m_midi.Library.Loaded(); }
    bool BASSMixReady() const { return m_mix.Library.Loaded(); }
    uint32_t Volume() const { return m_volume; }
    bool Muted() const { return m_muted; }
    const QString& StreamName() const { return m_streamName; }
    const TStreamInfo& StreamInfo() const { return m_streamInfo; }
    uint8_t StreamKind() const { return m_streamKind; }  // a TStreamKind
    uint32_t DecodeChannel() const { return m_decodeChannel; }
    uint32_t OutputChannel() const { return m_outputChannel; }
    const bass_info& DeviceInfo() const { return m_deviceInfo; }
    bool PluginBufferReady() const { return m_pluginBufferReady; }
    const QStringList& CDDrives() const { return m_cdDrives; }
    uint8_t EffectFlags() const { return m_effectFlags; }
    const TBandOut& Bands() const { return m_bands; }
    const QString& DecoderName() const { return m_decoderName; }
    bool NetFile() const { return m_netFile; }
    bool NetRadio() const { return m_netRadio; }
    bool DownloadDone() const { return m_downloadDone; }
    bool Fading() const { return m_fading; }
    // The five stream-information readers exist (from creation until destruction frees them).
    bool ReadersCreated() const { return m_mpeg != nullptr; }

    // The audio library as the engine loaded it (null tables when not loaded); the application
    // sets the playback buffer length through it at start-up.
    const TBassApi& Bass() const { return m_bass; }

    // Opening (file path, or a URL beginning "http://" or "mms://").
    bool Open(const QString& name);
    bool GetStreamInfo(const QString& FileName, TStreamInfo& Info, uint8_t& SupportedBy);
    QString GetNativeFileExts() const;
    QString GetPluginFileExts() const { return {}; }  // no input plug-in is ever loaded
    QString GetAddOnFileExts() const { return {}; }   // no add-on announces extensions

    // Playback.
    void Play();
    void Pause(bool pause);
    void Stop();
    void Close();
    uint32_t PlayLength() const;
    uint32_t Position() const;
    void SetPosition(uint32_t ms);
    bool CanSeek() const;
    void SetVolume(uint32_t value);
    void SetMute(bool mute, uint32_t fadeMs);
    // Sound effects: TEffectFlag bits.
    void SetEffectFlags(uint8_t flags);
    const TOutputStage& OutputStage() const { return m_output; }

    // The play list kept for plug-ins.
    void ClearPlayList();

    // Visualisation plug-ins: one runs at a time, on the driver thread, in a window of its own.
    // RunVisPlugin starts the module `index` of the vis_*.so at `path` (or, while a plug-in
    // window is open, quits that one and starts this one when it has ended); QuitVisPlugin
    // stops the running one. OnVisWindowShow tells when its window opened, changed or closed.
    void RunVisPlugin(const QString& path, uint16_t index);
    void QuitVisPlugin();
    bool VisPluginRunning() const { return m_visDriver != nullptr; }
    // The running plug-in's window (0: none open).
    uint32_t VisWindow() const { return m_visWindow; }
    bool SpectrumTimerActive() const { return SpectrumTimer && SpectrumTimer->isActive(); }
    // What the visualisation data thread samples: the playing stream as the engine has it.
    TVisDataThread::TStream VisStream() const;

    // Winamp host queries (WM_USER with the request code); 0 for codes not answered.
    intptr_t HostQuery(intptr_t wParam, int request);
    QString PluginIniPath() const { return m_programFolder + QStringLiteral("Plugins/plugin.ini"); }

    // Every change of the player mode goes through here.
    void SetMode(TPlayerMode newMode);

    // The hidden window's message handler (called on the UI thread).
    void HandleMessage(int code, intptr_t param, uint32_t serial = 0, const QString& text = {});
    QObject* MessageWindow() const;

private:
    friend class TEngineWindow;  // hands the driver's reports to onVisReport
    void create();
    void createReaders();
    void freeReaders();
    void freeOutputBuffer();
    void clearNetState();

    // Opening.
    bool openUrl(const QString& url, TStreamInfo& info, uint32_t flags, bool wasPlaying);
    uint32_t setSync(uint32_t channel, uint32_t type, int code, intptr_t param = 0);
    void resumeAfterFailedOpen(bool wasPlaying);
    static void showChannelCountMessage(const QString& name);
    // False (with the new channel freed and the message shown) for more than kMaxChannels.
    bool channelCountAccepted(uint32_t channel, uint8_t kind, const QString& name, bool wasPlaying);
    bool isModuleExt(const QString& upperExt) const;
    bool isMidiExt(const QString& upperExt) const;
    // The ID3 tags of a fully downloaded MPEG net file: ID3v1, else ID3v2.
    void readNetFileTags(const QString& url, uint32_t channel, TStreamInfo& info);

    // Playback.
    // Frees the output stream and the decoding channel, and what their syncs refer to.
    void freeStream();
    bool fadeOut();
    bool fadeOutKeeping(uint32_t serial, std::initializer_list<TPlayerMode> modes, bool* faded);
    void restoreVolume();
    void waitNetBuffering(bool* ok);
    void playFromReady();
    void restartStream();
    void applyEffects();
    void clearBands() { m_bands.fill(0); }
    void startSpectrumTimer();
    // One tick of SpectrumTimer: the bands from the output channel's FFT.
    void spectrumTick();

    // Visualisation plug-ins (tdovuzavozi_vis.cpp).
    void createVisualisation();
    void destroyVisualisation();
    void startVisDriver(const QString& path, uint16_t index);
    void onVisReport(const TVisReport& report);
    void onVisEnded(bool loadFailed);
    void onVisCommand(int code);
    // The data thread is resumed `ms` after now (cancelled by a suspension meanwhile).
    void resumeVisDataAfter(int ms);
    void suspendVisData();
    // The plug-in's copy of the stream, play list and mode.
    void updateVisHost();
    void visModeChanged(TPlayerMode newMode);
    void onEndOfStream();
    void onSlideEnd(intptr_t target);
    void onMeta(const QString& title);
    void onDownloaded();
    static void rotateDsp(uint32_t dsp, uint32_t channel, void* buffer, uint32_t length, void* user);

    static int s_initDevice;

    QString m_programFolder;
    quintptr m_ownerWindow = 0;
    quintptr m_appWindow = 0;
    std::unique_ptr<TEngineWindow> m_window;
    QTimer* SpectrumTimer = nullptr;

    TBassApi m_bass;
    TBassCDApi m_cd;
    TBassMidiApi m_midi;
    TBassMixApi m_mix;
    TMiniBrowserApi m_miniBrowser;
    TVisDrawerApi m_visDrawer;
    uint32_t m_wmaPlugin = 0;
    bool m_miniBrowserRunning = false;

    QString m_version;
    QString m_bassDllVer;
    bool m_dx8EffectReady = false;
    bool m_singleChannel = false;
    bool m_requestedSingleChannel = false;
    uint16_t m_visScale = 512;

    TPlayerMode m_mode = plmStandby;
    bool m_playerReady = false;
    uint32_t m_volume = 255;
    bool m_muted = false;
    QString m_streamName;
    TStreamInfo m_streamInfo;
    uint8_t m_streamKind = skNone;
    uint32_t m_decodeChannel = 0;
    uint32_t m_outputChannel = 0;
    bass_info m_deviceInfo{};
    bool m_pluginBufferReady = false;
    QStringList m_cdDrives;
    uint8_t m_effectFlags = 0;
    TBandOut m_bands{};
    QString m_decoderName;
    bool m_netFile = false;
    bool m_netRadio = false;
    bool m_downloadDone = false;
    bool m_fading = false;
    bool m_startingPlay = false;  // playFromReady runs (it may wait for net buffering)
    uint8_t m_supportedBy = sbNone;
    bass_channel_info m_channelInfo{};
    QByteArray m_netHeaders;  // the stored net header of the open stream
    uint32_t m_serial = 0;    // counts opened streams; stale messages are dropped
    uint32_t m_slideSync = 0;
    std::vector<std::unique_ptr<TSyncContext>> m_syncContexts;  // live until the stream is freed
    std::array<uint32_t, 10> m_eqHandles{};
    uint32_t m_echoHandle = 0, m_reverbHandle = 0, m_flangerHandle = 0, m_rotateHandle = 0;
    double m_rotatePhase = 0;
    TOutputStage m_output;
    // Created at the end of creation and freed by the destruction before the library goes.
    std::unique_ptr<TMPEGaudio> m_mpeg;
    std::unique_ptr<TOggVorbis> m_ogg;
    std::unique_ptr<TAACfile> m_aac;
    std::unique_ptr<TWMAfile> m_wma;
    std::unique_ptr<TWAVfile> m_wav;

    // Equaliser and effect levels set at creation.
    std::array<float, 10> m_eqCenters{};
    std::array<float, 10> m_eqBandwidths{};
    int m_echoLevel = 0, m_reverbLevel = 0, m_flangerLevel = 0;

    // The engine's play list for plug-ins: file names, titles, durations; current index.
    QStringList m_playListFiles;
    QStringList m_playListTitles;
    QStringList m_playListLengths;
    int m_playListIndex = -1;
    QByteArray m_queryAnswer;  // keeps text answers of HostQuery alive until the next query

    // Visualisation: the shared record, the data thread, the running driver.
    std::unique_ptr<TVisShared> m_visShared;
    std::unique_ptr<TVisDataThread> m_visData;
    std::unique_ptr<TVisDriver> m_visDriver;
    // Where drivers' reports go: cleared at the end, so a driver left behind posts nowhere.
    std::shared_ptr<TVisReportTarget> m_visReportTarget;
    uint32_t m_visRun = 0;       // counts driver runs; reports of older runs are dropped
    uint32_t m_visWindow = 0;    // the running plug-in's window, 0 while none is open
    bool m_visStarting = false;  // a driver runs and has not reported its window yet
    bool m_visQuitting = false;  // a quit was asked and its end not reported yet
    QString m_pendingVisPath;    // started when the running plug-in has ended
    int m_pendingVisIndex = -1;
    QTimer* m_visResumeTimer = nullptr;
};
