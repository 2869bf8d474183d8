#pragma once
// The bar's transport: play, pause, stop, previous, next, mute, open files and the playlist
// button (the buttons and their menu items), the progress bar with its timer, seeking by a
// click and by dragging the thumb, the volume bar, and what the bar does when the engine ends a
// track or changes its mode. The bar keeps no track list: it asks the playlist window for the
// track and hands it to the engine.
//
// It sits between the skinned form (TBarForm) and the docked bar (TFMain), so that it can be
// built and driven without a taskbar: tests give it an engine on the no-sound device and a
// playlist window. Everything runs on the UI thread; engine calls may handle events while they
// wait, so a mode change can arrive in the middle of a command.
#include "tbarform.h"
#include "tstreaminfo.h"

#include <QPointer>
#include <QString>
#include <QTimer>

class TDOVUZavozi;
class TFPlayList;

class TBarTransport : public TBarForm {
    Q_OBJECT
public:
    explicit TBarTransport(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~TBarTransport() override;  // the playlist window goes with the bar (it saves the playlist)

    TDOVUZavozi* Engine = nullptr;  // set by the owner before any command
    QPointer<TFPlayList> PlayListForm;
    // The current track's length as the time display shows it; empty at start.
    QString TotalTimeText;
    QTimer* Timer_step = nullptr;  // the progress tick, 1000 ms, on only while the engine plays
    int32_t ThumbGrabX = 0;        // where in the thumb it was grabbed

    // Creates the playlist window (once) with the program folder, the open skin package and the
    // placement of PlayListPosFor, and gives it the engine.
    void CreatePlayListForm();

    // Commands of the buttons and their menu items.
    void btnPlayClick();
    void btnPauseClick();
    void btnStopClick();
    void btnPrevClick();
    void btnNextClick();
    void btnMuteClick();
    void btnOpenClick();
    void btnListClick();
    // Mouse handlers of the progress bar, its thumb and the volume bar (x in the control).
    void imgProgressMouseUp(Qt::MouseButton button, int x);
    void btnStepMouseDown(Qt::MouseButton button, int x);
    void btnStepMouseMove(int x);
    void btnStepMouseUp(Qt::MouseButton button, int x);
    void imgVolMouseUp(Qt::MouseButton button, int x);

    // The engine's events.
    void PlayEnd();
    void ModeChange(TPlayerMode oldMode, TPlayerMode newMode);

protected:
    uint32_t EngineVolume() const override;
    uint32_t EnginePlayLength() const override;
    uint32_t EnginePosition() const override;
    // Where the playlist window goes for a size; by default where it is.
    virtual QPoint PlayListPosFor(const QSize& size) const;
    // True when the playlist window is shown but another window covers it.
    virtual bool PlayListCovered() const;
    // The track balloon, when one is shown, closes before the playlist button acts.
    virtual void CloseBalloon() {}
    // The spectrum and time display after a change of what plays.
    virtual void RepaintSpectrum();
    // The play or the pause button in front, as the engine's mode asks.
    void ShowPlayOrPause(bool playing);

private:
    // Opens and plays `fileName`; false when the engine could not open it (it has said why).
    bool OpenAndPlay(const QString& fileName);
    // The length text of the track that plays now.
    void SetLengthText();
    // At the end of a track: the next one, passing over tracks the engine refuses, at most once
    // round the group.
    void playNextAfterEnd();
    // Seeks to a click at x on the progress bar.
    void seekTo(Qt::MouseButton button, int x);

    bool m_muteBusy = false;  // a mute waits for the engine's fade to end
};
