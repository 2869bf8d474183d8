/*
 * Carries out the bar's transport commands. The constructor connects the buttons, their menu
 * actions and the mouse signals of the progress bar, its thumb and the volume bar to the handlers.
 * A command asks the playlist window, which CreatePlayListForm builds on first need, for a file
 * name and hands it to Engine through OpenAndPlay; SetLengthText then refreshes TotalTimeText.
 * ModeChange keeps the play or pause button, Timer_step and the progress cursor in line with the
 * engine. PlayListForm is a QPointer and is checked again after calls that may handle events.
 */
#include "tbartransport.h"

#include "playlisttext.h"
#include "tdovuzavozi.h"
#include "tfplaylist.h"
#include "timage.h"
#include "tlistgrid.h"
#include "transportrules.h"
#include "windowcovered.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <unordered_set>

namespace {
// The fade length passed to SetMute.
constexpr int kMuteFadeMs = 500;
// A mute waits for the fade that runs (500 ms) to end before it starts its own; bounded in case
// the engine never reports the end.
constexpr qint64 kMuteWaitMs = 1500;
}  // namespace

TBarTransport::TBarTransport(QWidget* parent, Qt::WindowFlags flags) : TBarForm(parent, flags) {
    // Started only by ModeChange when the engine plays, or restarted by seekTo, so progress ticks
    // once a second while playing.
    Timer_step = new QTimer(this);
    Timer_step->setInterval(1000);
    connect(Timer_step, &QTimer::timeout, this, &TBarTransport::Timer_stepTimer);

    connect(btnPlay, &TImage::Click, this, &TBarTransport::btnPlayClick);
    connect(btnPause, &TImage::Click, this, &TBarTransport::btnPauseClick);
    connect(btnStop, &TImage::Click, this, &TBarTransport::btnStopClick);
    connect(btnPre, &TImage::Click, this, &TBarTransport::btnPrevClick);
    connect(btnNext, &TImage::Click, this, &TBarTransport::btnNextClick);
    connect(btnMute, &TImage::Click, this, &TBarTransport::btnMuteClick);
    connect(btnOpen, &TImage::Click, this, &TBarTransport::btnOpenClick);
    connect(btnList, &TImage::Click, this, &TBarTransport::btnListClick);

    // The menu items share the button handlers, so a menu command and a click behave the same.
    connect(PlayPause1, &QAction::triggered, this, &TBarTransport::btnPlayClick);
    connect(Pause1, &QAction::triggered, this, &TBarTransport::btnPauseClick);
    connect(Stop2, &QAction::triggered, this, &TBarTransport::btnStopClick);
    connect(PreviousTrack1, &QAction::triggered, this, &TBarTransport::btnPrevClick);
    connect(NextTrack1, &QAction::triggered, this, &TBarTransport::btnNextClick);
    connect(mnMute, &QAction::triggered, this, &TBarTransport::btnMuteClick);
    connect(open1, &QAction::triggered, this, &TBarTransport::btnOpenClick);

    connect(
        imgProgress, &TImage::MouseUp, this,
        [this](TImage*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int) { imgProgressMouseUp(button, x); });
    connect(
        btnthumb, &TImage::MouseDown, this,
        [this](TImage*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int) { btnStepMouseDown(button, x); });
    connect(btnthumb, &TImage::MouseMove, this,
            [this](TImage*, Qt::KeyboardModifiers, int x, int) { btnStepMouseMove(x); });
    connect(btnthumb, &TImage::MouseUp, this,
            [this](TImage*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int) { btnStepMouseUp(button, x); });
    connect(imgVol, &TImage::MouseUp, this,
            [this](TImage*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int) { imgVolMouseUp(button, x); });
    imgProgress->setCursor(Qt::PointingHandCursor);  // nothing is stopped yet
}

// The playlist window's position callback and OnTotalTimeText capture this, so the bar deletes the
// window itself, after taking the engine away from it.
TBarTransport::~TBarTransport() {
    Timer_step->stop();
    if (PlayListForm) {
        PlayListForm->SetEngine(nullptr);
        delete PlayListForm.data();
    }
}

// Zero without an engine, so the inherited drawing of volume and progress can run before Engine is
// set.
uint32_t TBarTransport::EngineVolume() const { return Engine ? Engine->Volume() : 0; }
uint32_t TBarTransport::EnginePlayLength() const { return Engine ? Engine->PlayLength() : 0; }
uint32_t TBarTransport::EnginePosition() const { return Engine ? Engine->Position() : 0; }

// Ignores the size and keeps the window where it is, or gives (0, 0) when there is no window.
QPoint TBarTransport::PlayListPosFor(const QSize&) const { return PlayListForm ? PlayListForm->pos() : QPoint(); }

// Checked only on the xcb platform. Elsewhere it is always false, and the playlist button simply
// toggles the window.
bool TBarTransport::PlayListCovered() const {
    return PlayListForm && QGuiApplication::platformName() == QLatin1String("xcb")
           && WindowCovered(PlayListForm->winId());
}

void TBarTransport::RepaintSpectrum() { pVis->update(); }

void TBarTransport::ShowPlayOrPause(bool playing) {
    TImage* front = playing ? btnPause : btnPlay;
    TImage* back = playing ? btnPlay : btnPause;
    const QObjectList& stack = children();
    // children() is in stacking order, and raise() moves a widget to its end. If front already
    // comes after back, it is already in front.
    if (stack.indexOf(front) > stack.indexOf(back)) return;
    front->raise();
    // It went behind with the frame of its last click (the pointer over it); it comes back at rest.
    front->Slice();
}

void TBarTransport::CreatePlayListForm() {
    if (PlayListForm) return;
    auto* list =
        new TFPlayList(ProgramFolder, &SkinArchive, [this](const QSize& size) { return PlayListPosFor(size); });
    list->SetEngine(Engine);
    // The playlist reports the length text of its current track into TotalTimeText.
    list->OnTotalTimeText = [this](const QString& text) { TotalTimeText = text; };
    PlayListForm = list;
}

// ---------------------------------------------------------------------------------------------
// Commands

bool TBarTransport::OpenAndPlay(const QString& fileName) {
    if (!Engine || !Engine->Open(fileName)) return false;
    Engine->Play();
    return true;
}

// Called only after OpenAndPlay succeeded, so Engine is not null here.
void TBarTransport::SetLengthText() { TotalTimeText = LengthText(Engine->PlayLength()); }

void TBarTransport::btnPlayClick() {
    // There are three cases. A paused engine resumes. A hidden or missing playlist window is
    // shown. Otherwise the next track of the playlist is played, from the group shown when a row
    // is selected.
    if (!Engine || !Engine->PlayerReady()) return;
    if (Engine->Mode() == plmPaused) {
        Engine->Pause(false);
        ShowPlayOrPause(true);
        return;
    }
    if (!PlayListForm || !PlayListForm->isVisible()) {
        btnListClick();  // shows the playlist window; nothing plays yet
        return;
    }
    TPlaylist& playlist = PlayListForm->Playlist();
    if (PlayListForm->List->Row() >= 0) playlist.MakeShownGroupPlaying();
    QString fileName;
    playlist.GetNextTrack(fileName);
    // An empty name means the playlist has nothing to play, and the engine is not touched.
    if (!fileName.isEmpty() && OpenAndPlay(fileName)) ShowPlayOrPause(true);
}

void TBarTransport::btnPauseClick() {
    // The button changes before the engine call, which may handle events while it waits.
    ShowPlayOrPause(false);
    if (Engine) Engine->Pause(true);
    RepaintSpectrum();
}

void TBarTransport::btnStopClick() {
    if (!Engine) return;
    Engine->Stop();
    RepaintSpectrum();
    Engine->SetPosition(0);
    // One tick by hand: the timer stops when the mode leaves playing, so this is what redraws the
    // progress at the rewound position.
    Timer_stepTimer();
}

void TBarTransport::btnNextClick() {
    if (!PlayListForm) return;
    QString fileName;
    PlayListForm->Playlist().GetNextTrack(fileName);
    if (!fileName.isEmpty() && OpenAndPlay(fileName)) SetLengthText();
}

void TBarTransport::btnPrevClick() {
    if (!PlayListForm) return;
    QString fileName;
    PlayListForm->Playlist().GetPrevTrack(fileName);
    if (!fileName.isEmpty() && OpenAndPlay(fileName)) SetLengthText();
}

void TBarTransport::btnMuteClick() {
    // The wait loop below handles events, so a click can re-enter here. The re-entered call only
    // puts the menu check mark back to the button's state.
    if (m_muteBusy) {
        mnMute->setChecked(btnMute->Latched);  // the menu item flipped its own check mark
        return;
    }
    // The button and menu toggle at once, before any wait for the engine.
    const bool mute = !btnMute->Latched;
    btnMute->Latched = mute;
    btnMute->Slice();
    mnMute->setChecked(mute);
    if (!Engine) return;
    // The engine ignores a mute while a fade runs: a second click within the fade of the first
    // waits for it, so the button and the sound agree.
    m_muteBusy = true;
    // Polls every 10 ms or so and lets events through, giving up after 1500 ms. Engine is checked
    // on each pass because events handled in the loop may change it.
    QElapsedTimer waited;
    waited.start();
    while (Engine && Engine->Fading() && waited.elapsed() < kMuteWaitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    if (Engine) Engine->SetMute(mute, kMuteFadeMs);
    m_muteBusy = false;
}

void TBarTransport::btnOpenClick() {
    // Makes sure the window exists, so PlayListForm is not null below.
    CreatePlayListForm();
    if (PlayListForm->Adding()) return;  // the window is adding files already
    PlayListForm->SelectTemporaryList();
    TPlaylist& playlist = PlayListForm->Playlist();
    TMediaGroup* temporary = playlist.Group(0);
    const int before = temporary->Count();
    // The records already in the temporary list, by pointer, so the added ones can be told apart
    // from them.
    std::unordered_set<const TMediaInf*> old;
    old.reserve(size_t(before));
    for (const auto& item : temporary->Items()) old.insert(item.get());
    PlayListForm->AddFilesToList();
    // AddFilesToList may handle events. The window is checked again, and nothing plays if the
    // shown group changed or no file was added.
    if (!PlayListForm || playlist.ShownGroup() != temporary || temporary->Count() <= before) return;
    // The first file added: the new record that entered at position `before`, wherever the sort
    // has put it. It becomes the temporary list's current track.
    int row = -1;
    // With 3 records before the add, the first added file is the new record whose OpenIndex is 3,
    // found by search because sorting may have moved it.
    for (int i = 0; i < temporary->Count() && row < 0; ++i) {
        const TMediaInf* item = temporary->Item(i);
        if (item->OpenIndex == before && !old.count(item)) row = i;
    }
    if (row < 0 || !Engine) return;
    const QString fileName = temporary->Item(row)->Info.FileName;
    // The engine's current file and its own play list are dropped before the new file opens.
    Engine->Close();
    Engine->ClearPlayList();
    if (!OpenAndPlay(fileName)) return;
    SetLengthText();
    // OpenAndPlay may handle events, so the row is checked again to still hold the same file
    // before it is marked as playing.
    if (playlist.ShownGroup() == temporary && temporary->Item(row) && temporary->Item(row)->Info.FileName == fileName)
        playlist.PlayItem(row);
}

void TBarTransport::btnListClick() {
    CreatePlayListForm();
    CloseBalloon();
    // A covered window comes to the front instead of being hidden; otherwise the button toggles
    // visibility.
    if (PlayListForm->isVisible() && PlayListCovered()) {
        PlayListForm->raise();
        PlayListForm->activateWindow();
    } else {
        PlayListForm->setVisible(!PlayListForm->isVisible());
    }
}

// ---------------------------------------------------------------------------------------------
// Progress and volume

void TBarTransport::seekTo(Qt::MouseButton button, int x) {
    // Only a left click seeks, and only when the engine can seek. A position that SeekTarget
    // cannot give leaves everything as it was.
    if (button != Qt::LeftButton || !Engine || !Engine->CanSeek()) return;
    const uint32_t length = Engine->PlayLength();
    const std::optional<uint32_t> target = SeekTarget(length, x, imgProgress->width());
    if (!target) return;
    PaintProgress(*target, length);  // the fill and the thumb follow at once
    // The next tick comes a full second after the seek.
    const bool ticking = Timer_step->isActive();
    Timer_step->stop();
    Engine->SetPosition(*target);
    // The timer restarts only if it was running and the engine still plays after SetPosition.
    if (ticking && Engine && Engine->Mode() == plmPlaying) Timer_step->start();
}

void TBarTransport::imgProgressMouseUp(Qt::MouseButton button, int x) { seekTo(button, x); }

void TBarTransport::btnStepMouseDown(Qt::MouseButton button, int x) {
    if (button != Qt::LeftButton) return;
    ThumbDragging = true;
    // The offset inside the thumb, so a drag moves the thumb without a jump to the pointer.
    ThumbGrabX = x;
}

void TBarTransport::btnStepMouseMove(int x) {
    if (!ThumbDragging) return;
    const int left = DraggedThumbLeft(btnthumb->x(), x, ThumbGrabX, imgProgress->x(), imgProgress->width());
    placeSkinned(btnthumb, left, btnthumb->y());
}

void TBarTransport::btnStepMouseUp(Qt::MouseButton button, int) {
    if (!ThumbDragging) return;
    ThumbDragging = false;
    // A release with another button still ends the drag, but seekTo ignores it.
    seekTo(button, ThumbReleaseX(btnthumb->x(), imgProgress->x()));
}

void TBarTransport::imgVolMouseUp(Qt::MouseButton button, int x) {
    if (button != Qt::LeftButton || !Engine) return;
    // The volume comes from where the click falls across the bar's width, then the bar is redrawn.
    Engine->SetVolume(VolumeForClick(x, imgVol->width()));
    DrawVolumeBar();
}

// ---------------------------------------------------------------------------------------------
// The engine's events

void TBarTransport::PlayEnd() {
    // The thumb goes back to the start of the progress bar before the next track is tried.
    placeSkinned(btnthumb, ThumbLeftAt(imgProgress->x(), btnthumb->width()), btnthumb->y());
    RepaintSpectrum();
    playNextAfterEnd();
}

void TBarTransport::playNextAfterEnd() {
    if (!PlayListForm) return;
    TPlaylist& playlist = PlayListForm->Playlist();
    // A track the engine refuses (a file gone since the list was saved, an address that no longer
    // answers) is passed over, as far as once round the group; the engine has said why.
    const int attempts = std::max(1, playlist.PlayingGroup()->Count());
    // Stops if the playlist window goes away while the engine handles events.
    for (int i = 0; i < attempts && PlayListForm; ++i) {
        QString fileName;
        playlist.GetNextTrack(fileName);
        if (fileName.isEmpty()) return;  // nothing follows: the engine stays stopped
        if (OpenAndPlay(fileName)) {
            SetLengthText();
            return;
        }
        if (playlist.PlayOrder() == poPlayOne) return;  // the same track again would fail again
    }
}

void TBarTransport::ModeChange(TPlayerMode, TPlayerMode newMode) {
    const bool playing = newMode == plmPlaying;
    ShowPlayOrPause(playing);
    // Progress ticks only while the engine plays.
    if (playing)
        Timer_step->start();
    else
        Timer_step->stop();
    // When stopped, the progress bar shows the arrow, since nothing can be sought; otherwise it
    // shows the pointing hand.
    imgProgress->setCursor(newMode == plmStopped ? Qt::ArrowCursor : Qt::PointingHandCursor);
}
