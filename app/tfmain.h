#pragma once
// The player bar: a borderless strip that lives inside the taskbar. It creates and owns the
// engine and the skin reader, creates the playlist window, and places itself whenever the hook
// library asks (message 0x400). Its skin, shape, menus and layout come from TBarForm, its
// transport commands from TBarTransport.
#include "tbartransport.h"
#include "tdovuzavozi.h"

#include <QPointer>
#include <QRect>
#include <QTimer>
#include <functional>
#include <memory>

class QWindow;
class TBarMessageFilter;
class TBarVisDisplay;

class TFMain;
extern TFMain* FMain;  // the bar, from the start of its creation to its end

// A rectangle as the shell reports it: right and bottom are exclusive.
struct TScreenRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class TFMain final : public TBarTransport {
    Q_OBJECT
public:
    TFMain();
    ~TFMain() override;

    // Message 0x400: find the taskbar, become its child and move into the free room.
    void setPlayerpos();

    // The spectrum and time display in pVis.
    TBarVisDisplay* VisDisplay = nullptr;
    TScreenRect TaskbarRect;
    // Where the playlist window goes, computed by every placement, applied when it exists.
    QPoint PlayListPos;
    bool Degraded() const { return m_degraded; }
    bool Closing() const { return m_closing; }

public slots:
    void Close1Click();  // "Exit Orvello"

protected:
    void showEvent(QShowEvent* event) override;
    void HookChangeSize(int32_t width) override;
    QPoint PlayListPosFor(const QSize& size) const override;
    void ApplyPlaylistSkinHook() override;
    void PrepareSpectrumBitmaps() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormDestroy();

    // Steps filled by the spectrum code.
    void ResetSpectrumPeaks();
    QSize PlayListSize() const;

    // Engine events.
    void EngineNewFFTData(TDOVUZavozi* sender, const TBandOut& bands);
    void EnginePlayEnd(TDOVUZavozi* sender);
    void EngineModeChange(TDOVUZavozi* sender, TPlayerMode oldMode, TPlayerMode newMode);
    void EngineVisWindowShow(TDOVUZavozi* sender, const TVisPluginInfo& info);

    bool placeInTaskbar(unsigned long taskbar);
    bool placeBesidePanel(unsigned long panel);
    void adoptHolder(unsigned long taskbar);
    void syncQtGeometry(const QPoint& at);
    void taskbarMissing();
    void reDockTimeout();
    void barWindowDestroyed();
    void leaveTaskbar();

    // The playlist window's place for a size, by the last placement of the bar.
    std::function<QPoint(const QSize&)> m_playListRule;
    std::unique_ptr<TBarMessageFilter> m_messageFilter;
    QWindow* m_taskbarWindow = nullptr;  // the foreign taskbar window we are a child of
    unsigned long m_taskbarId = 0;
    bool m_degraded = false;
    bool m_hookStarted = false;
    bool m_closing = false;
    bool m_fading = false;
    bool m_formClosed = false;
    bool m_docked = false;      // in or beside a taskbar now
    bool m_everDocked = false;  // once docked, losing the taskbar is waited out
    QTimer m_reDockTimer;
    int m_pixelFont = -1;
};
