// The bar's transport on the offscreen platform, against the engine on the no-sound device and a
// real playlist window: play, pause and resume, next and previous at both ends in each order,
// the end of a track (the next one, play-one stopping, tracks the engine refuses), twenty ends in
// a row, open files (cancelled, and into the temporary list), seeking by click and by the thumb,
// the volume bar, mute, stop, what each mode shows, and the playlist button.
#include "playlisttext.h"
#include "tanswers.h"
#include "tbartransport.h"
#include "testsupport.h"
#include "tfplaylist.h"
#include "timage.h"
#include "tlistgrid.h"
#include "tnosoundengine.h"
#include "tskinpackage.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

using testsupport::TAnswers;
using testsupport::WaitUntil;

namespace {

constexpr int kWait = 30000;  // ms for the engine to reach a state (real time, a loaded machine)

class TTestBar : public TBarTransport {
public:
    bool Covered = false;
    int SpectrumRepaints = 0;

protected:
    bool PlayListCovered() const override { return Covered; }
    void RepaintSpectrum() override {
        ++SpectrumRepaints;
        TBarTransport::RepaintSpectrum();
    }
};

QStringList names(const TMediaGroup& group) {
    QStringList out;
    for (const auto& item : group.Items()) out << item->Info.FileName;
    return out;
}

// Which of two siblings is stacked above the other (and so is the one seen and clicked).
bool inFront(QWidget* a, QWidget* b) {
    const QObjectList& order = a->parentWidget()->children();
    return order.indexOf(a) > order.indexOf(b);
}

class BarTransport : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::HaveAudioLibrary()) GTEST_SKIP() << "the audio library is not built";
        ProgramFolder = Dir.path() + "/";
        SettingsFileName = ProgramFolder + "Orvello.xml";
        CurrentSkinName = QStringLiteral("default.skn");
        QDir().mkpath(SkinFolder(ProgramFolder));
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(ORVELLO_SKINS_DIR) + "default.skn", SkinFolder(ProgramFolder) + "default.skn"));
        Engine = testsupport::MakeNoSoundEngine();
        ASSERT_TRUE(Engine->PlayerReady());
        Bar = std::make_unique<TTestBar>();
        Bar->Engine = Engine.get();
        Bar->LoadBarSkin(SkinFolder(ProgramFolder) + CurrentSkinName);
        Bar->BarLayout();
        Bar->ShapeBar();
        Bar->resize(Bar->BarWidth, Bar->height());
        Bar->DrawVolumeBar();
        Bar->CreatePlayListForm();
        Engine->OnPlayEnd = [this](TDOVUZavozi*) {
            ++Ends;
            Bar->PlayEnd();
        };
        Engine->OnModeChange = [this](TDOVUZavozi*, TPlayerMode from, TPlayerMode to) {
            if (to == plmPlaying) Started << Engine->StreamName();
            Bar->ModeChange(from, to);
        };
    }
    void TearDown() override {
        if (Engine) {
            Engine->OnPlayEnd = nullptr;
            Engine->OnModeChange = nullptr;
        }
        Bar.reset();
        Engine.reset();
    }
    QString wav(const QString& name, double seconds, double frequency = 440) {
        return testsupport::WriteWav(Dir.file(name), seconds, frequency);
    }
    TPlaylist& playlist() { return Bar->PlayListForm->Playlist(); }
    // A saved group "G" of these files, shown in the window.
    void group(const QStringList& files) {
        playlist().NewGroup("G");
        for (const QString& f : files) {
            TStreamInfo info;
            info.FileName = f;
            playlist().AppendItem(playlist().Group(1), info);
        }
        Bar->PlayListForm->Lists->SetRow(1);
    }
    bool playing(const QString& file) {
        return WaitUntil([&] { return Engine->StreamName() == file && Engine->Mode() == plmPlaying; }, kWait);
    }
    // The file of the group's track `i`, and that track played as the window starts one.
    QString file(int i) { return playlist().Group(1)->Item(i)->Info.FileName; }
    void playTrack(int i) {
        Bar->PlayListForm->List->SetRow(i);
        Bar->PlayListForm->ListDblClick();
        ASSERT_TRUE(playing(file(i)));
    }

    testsupport::TTempDir Dir;
    TAnswers Answers;
    std::unique_ptr<TDOVUZavozi> Engine;
    std::unique_ptr<TTestBar> Bar;
    QStringList Started;  // the stream of every change to playing
    int Ends = 0;
};

}  // namespace

TEST_F(BarTransport, PlayShowsAHiddenListFirstThenPlaysFromTheShownGroupAndResumesAPause) {
    group({wav("a.wav", 2), wav("b.wav", 2)});
    Bar->PlayListForm->hide();
    Bar->btnPlayClick();
    EXPECT_TRUE(Bar->PlayListForm->isVisible());
    EXPECT_EQ(Engine->Mode(), plmStandby) << "play with the list hidden starts nothing";

    // The shown group becomes the playing one; the first track plays, the pause button in front.
    Bar->btnPlayClick();
    ASSERT_TRUE(playing(file(0)));
    EXPECT_EQ(playlist().PlayingGroup(), playlist().Group(1));
    EXPECT_EQ(playlist().PlayingIndex(), 0);
    EXPECT_TRUE(inFront(Bar->btnPause, Bar->btnPlay));
    EXPECT_TRUE(Bar->TotalTimeText.isEmpty()) << "play leaves the length text as it was";

    ASSERT_TRUE(WaitUntil([&] { return Engine->Position() > 700; }, kWait));
    Bar->btnPauseClick();
    EXPECT_EQ(Engine->Mode(), plmPaused);
    EXPECT_TRUE(inFront(Bar->btnPlay, Bar->btnPause));
    const uint32_t pausedAt = Engine->Position();
    // Play after a pause resumes the same track, a little before where it stopped.
    Bar->btnPlayClick();
    EXPECT_EQ(Engine->Mode(), plmPlaying);
    EXPECT_EQ(Engine->StreamName(), file(0));
    EXPECT_GE(Engine->Position() + 600, pausedAt);
    EXPECT_TRUE(inFront(Bar->btnPause, Bar->btnPlay));
    EXPECT_EQ(playlist().PlayingIndex(), 0);
}

TEST_F(BarTransport, NextAndPreviousAtBothEndsInEachOrder) {
    group({wav("a.wav", 1.2), wav("b.wav", 2.5), wav("c.wav", 3.7)});
    playlist().SetRandom([](int n) { return n - 2; });  // "random": the middle track of three
    struct TCase {
        const char* name;
        TPlayOrder order;
        bool recycle;
        int current;  // -1: nothing played yet
        bool next;
        int expected;  // -1: no track
        const char* length;
    };
    const TCase cases[] = {
        {"in order, next after the last", poInOrder, false, 2, true, 0, "00:01"},
        {"in order, previous before the first", poInOrder, false, 0, false, 2, "00:03"},
        {"in order, next with none current", poInOrder, false, -1, true, 0, "00:01"},
        {"in order, previous with none current", poInOrder, false, -1, false, 2, "00:03"},
        {"in order, next", poInOrder, false, 0, true, 1, "00:02"},
        {"random, next", poRandom, false, 2, true, 1, "00:02"},
        {"random, previous", poRandom, false, 0, false, 1, "00:02"},
        {"play one again, next", poPlayOne, true, 2, true, 2, "00:03"},
        {"play one again, previous", poPlayOne, true, 0, false, 0, "00:01"},
        {"play one, next", poPlayOne, false, 1, true, -1, ""},
        {"play one, previous", poPlayOne, false, 1, false, -1, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        playlist().SetPlayOrder(poInOrder);
        Engine->Close();
        if (c.current >= 0) {
            playTrack(c.current);
        } else {
            playlist().ClearShownGroup();  // no current track: the group afresh
            for (const char* n : {"a.wav", "b.wav", "c.wav"}) {
                TStreamInfo info;
                info.FileName = Dir.file(n);
                playlist().AppendItem(playlist().Group(1), info);
            }
            playlist().MakeShownGroupPlaying();
        }
        playlist().SetPlayOrder(c.order);
        playlist().SetRecyclePlay(c.recycle);
        const QString before = Engine->StreamName();
        Bar->TotalTimeText.clear();
        if (c.next)
            Bar->btnNextClick();
        else
            Bar->btnPrevClick();
        EXPECT_EQ(playlist().PlayingIndex(), c.expected);
        if (c.expected >= 0) {
            EXPECT_EQ(Engine->StreamName(), file(c.expected));
            EXPECT_EQ(Engine->Mode(), plmPlaying);
        } else {
            EXPECT_EQ(Engine->StreamName(), before) << "no track: what plays goes on";
        }
        EXPECT_EQ(Bar->TotalTimeText, QString::fromLatin1(c.length));
    }
}

TEST_F(BarTransport, TheEndOfATrackStartsTheNextAndPlayOneStopsWithoutRecycle) {
    group({wav("a.wav", 0.4, 440), wav("b.wav", 0.4, 660)});
    playTrack(0);
    // The next one follows by itself; the thumb went back to the start in between.
    ASSERT_TRUE(playing(file(1)));
    EXPECT_EQ(playlist().PlayingIndex(), 1);
    EXPECT_EQ(Bar->TotalTimeText, "00:00");
    EXPECT_GE(Bar->SpectrumRepaints, 1);

    // Play one, repeated: the same track again.
    playlist().SetPlayOrder(poPlayOne);
    playlist().SetRecyclePlay(true);
    const int ends = Ends;
    ASSERT_TRUE(WaitUntil([&] { return Ends > ends && Engine->Mode() == plmPlaying; }, kWait));
    EXPECT_EQ(Engine->StreamName(), file(1));
    EXPECT_EQ(playlist().PlayingIndex(), 1);

    // Play one without repeat: the track ends, playback stops, the mark goes.
    playlist().SetRecyclePlay(false);
    ASSERT_TRUE(WaitUntil([&] { return Engine->Mode() == plmStopped; }, kWait));
    testsupport::WaitUntil([] { return false; }, 300);  // nothing starts afterwards
    EXPECT_EQ(Engine->Mode(), plmStopped);
    EXPECT_EQ(playlist().PlayingIndex(), -1);
    EXPECT_TRUE(inFront(Bar->btnPlay, Bar->btnPause));
    EXPECT_FALSE(Bar->Timer_step->isActive());
    EXPECT_EQ(Bar->btnthumb->x(), Bar->imgProgress->x() - Bar->btnthumb->width() / 2);
    EXPECT_TRUE(Answers.Messages.empty());
}

TEST_F(BarTransport, TwentyTrackEndsInARow) {
    QStringList files;
    for (int i = 0; i < 20; ++i)
        files << wav(QStringLiteral("t%1.wav").arg(i, 2, 10, QLatin1Char('0')), 0.25, 300 + 20 * i);
    group(files);
    playTrack(0);
    // Each end starts the next; after the twentieth the first comes again.
    ASSERT_TRUE(WaitUntil([&] { return Ends >= 20 && Engine->Mode() == plmPlaying; }, 20 * kWait / 10))
        << "stalled after " << Ends << " ends";
    QStringList expected = files;
    expected << files[0];
    EXPECT_EQ(Started.mid(0, 21), expected);
    EXPECT_TRUE(Answers.Messages.empty());
}

TEST_F(BarTransport, AtTheEndOfATrackTracksTheEngineRefusesArePassedOver) {
    testsupport::WriteFile(Dir.file("words.mp3"), "these are words, not sound");
    group({wav("a.wav", 0.3), Dir.file("words.mp3"), Dir.file("gone.wav"), wav("b.wav", 5)});
    playTrack(0);
    ASSERT_TRUE(playing(file(3)));
    EXPECT_EQ(playlist().PlayingIndex(), 3);
    // The engine said why for each, once.
    ASSERT_EQ(Answers.Messages.size(), 2u);
    EXPECT_TRUE(Answers.Messages[0].Text.startsWith("Invalid or unsupported stream file."))
        << Answers.Messages[0].Text.toStdString();
    EXPECT_TRUE(Answers.Messages[0].Text.endsWith("words.mp3"));
    EXPECT_TRUE(Answers.Messages[1].Text.endsWith("gone.wav"));

    // A group of nothing playable after the track: once round, then the engine stays stopped.
    Answers.Messages.clear();
    playlist().Group(1)->Remove(3);
    playlist().Group(1)->Remove(0);
    playlist().AppendItem(playlist().Group(1), [&] {
        TStreamInfo info;
        info.FileName = wav("c.wav", 0.3);
        return info;
    }());
    playTrack(2);
    QFile::remove(file(2));  // gone by the time the round comes back to it
    ASSERT_TRUE(WaitUntil([&] { return Engine->Mode() == plmStopped && Answers.Messages.size() >= 3; }, kWait));
    testsupport::WaitUntil([] { return false; }, 300);
    EXPECT_EQ(Answers.Messages.size(), 3u);
    EXPECT_EQ(Engine->Mode(), plmStopped);
}

TEST_F(BarTransport, OpenFilesThenCancelDoesNotInterruptPlayback) {
    group({wav("a.wav", 5)});
    playTrack(0);
    Answers.Files.reset();  // the dialog is cancelled
    Bar->btnOpenClick();
    EXPECT_EQ(Answers.Asked.size(), 1);
    EXPECT_EQ(Engine->Mode(), plmPlaying);
    EXPECT_EQ(Engine->StreamName(), file(0));
    EXPECT_EQ(playlist().ShownGroup(), playlist().Group(0)) << "the temporary list is shown";
    EXPECT_EQ(playlist().PlayingGroup(), playlist().Group(1));
}

TEST_F(BarTransport, OpenFilesAddsToTheTemporaryListAndPlaysTheFirstFileAdded) {
    group({wav("a.wav", 5)});
    const QString m = wav("m.wav", 1);
    TStreamInfo old;
    old.FileName = m;
    playlist().AppendItem(playlist().Group(0), old);
    ASSERT_TRUE(playlist().SavePlaylist());
    playTrack(0);
    // In the dialog's order b, then c: sorted by name the first file added comes first, before
    // the one that entered where the list ended.
    const QString c = wav("c.wav", 2.2), b = wav("b.wav", 1.1);
    Answers.Files = QStringList{b, c};
    Bar->btnOpenClick();
    EXPECT_EQ(names(*playlist().Group(0)), (QStringList{b, c, m}));
    EXPECT_EQ(Engine->StreamName(), b);  // at once: the open waits for nothing to end
    EXPECT_EQ(Engine->Mode(), plmPlaying);
    EXPECT_EQ(Bar->TotalTimeText, "00:01");
    EXPECT_EQ(playlist().PlayingGroup(), playlist().Group(0));
    EXPECT_EQ(playlist().PlayingIndex(), 0);
    EXPECT_FALSE(playlist().Modified()) << "the temporary list is never saved";
    // What follows comes from the temporary list.
    Bar->btnNextClick();
    EXPECT_EQ(Engine->StreamName(), c);
}

TEST_F(BarTransport, SeekByClickAndByDraggingTheThumb) {
    group({wav("a.wav", 10)});
    playTrack(0);
    const int width = Bar->imgProgress->width();
    const int barLeft = Bar->imgProgress->x(), half = Bar->btnthumb->width() / 2;
    ASSERT_GT(width, 100);
    ASSERT_TRUE(WaitUntil([&] { return Engine->Position() > 1500; }, kWait));

    // The very left seeks to 0; the thumb is there at once.
    QElapsedTimer clock;
    clock.start();
    Bar->imgProgressMouseUp(Qt::LeftButton, 0);
    const qint64 took = clock.elapsed();
    EXPECT_EQ(Bar->btnthumb->x(), barLeft - half);
    EXPECT_LE(Engine->Position(), uint32_t(took + 500));

    // The middle seeks to half the length; the right button does nothing.
    Bar->imgProgressMouseUp(Qt::RightButton, width / 2);
    EXPECT_LE(Engine->Position(), uint32_t(clock.elapsed() + 500));
    clock.restart();
    Bar->imgProgressMouseUp(Qt::LeftButton, width / 2);
    const uint32_t middle = uint32_t(10000.0 * (width / 2) / width);
    EXPECT_EQ(Bar->btnthumb->x(), barLeft + width / 2 - half);
    EXPECT_GE(Engine->Position() + 100, middle);
    EXPECT_LE(Engine->Position(), middle + uint32_t(clock.elapsed() + 500));
    EXPECT_TRUE(Bar->Timer_step->isActive());

    // Dragging the thumb: it follows the pointer, the tick leaves it alone, the release seeks.
    Bar->btnStepMouseDown(Qt::LeftButton, 3);
    const int grabbedAt = Bar->btnthumb->x();
    Bar->btnStepMouseMove(3 - 60);
    EXPECT_EQ(Bar->btnthumb->x(), grabbedAt - 60);
    Bar->Timer_stepTimer();
    EXPECT_EQ(Bar->btnthumb->x(), grabbedAt - 60);
    Bar->btnStepMouseMove(3 - 1000);  // not off the bar's left end
    EXPECT_EQ(Bar->btnthumb->x(), barLeft);
    Bar->btnStepMouseMove(3 + width / 4);
    clock.restart();
    Bar->btnStepMouseUp(Qt::LeftButton, 3);
    EXPECT_FALSE(Bar->ThumbDragging);
    const uint32_t quarter = uint32_t(10000.0 * (width / 4) / width);
    EXPECT_GE(Engine->Position() + 100, quarter);
    EXPECT_LE(Engine->Position(), quarter + uint32_t(clock.elapsed() + 500));
}

TEST_F(BarTransport, VolumeBarClicks) {
    const int width = Bar->imgVol->width();
    const QImage fill = Bar->imgvolFill->Picture();
    ASSERT_GT(width, 10);
    auto shownAt = [&](int x) { return Bar->imgVol->Picture().pixel(x, Bar->imgVol->height() / 2); };
    const QRgb filled = shownAt(0);  // the engine starts at 255: filled from end to end
    Bar->imgVolMouseUp(Qt::LeftButton, 0);
    EXPECT_EQ(Engine->Volume(), 0u);
    EXPECT_NE(shownAt(0), filled) << "the fill is gone";
    Bar->imgVolMouseUp(Qt::RightButton, width - 1);
    EXPECT_EQ(Engine->Volume(), 0u);
    Bar->imgVolMouseUp(Qt::LeftButton, width - 1);
    EXPECT_EQ(Engine->Volume(), uint32_t((width - 1) * 255 / width));  // the highest a click reaches
    EXPECT_EQ(shownAt(0), filled);
}

TEST_F(BarTransport, MuteTwiceReturnsToTheFirstState) {
    group({wav("a.wav", 10)});
    playTrack(0);
    ASSERT_TRUE(WaitUntil([&] { return !Engine->Fading(); }, kWait));
    Bar->btnMuteClick();
    EXPECT_TRUE(Bar->btnMute->Latched);
    EXPECT_TRUE(Bar->mnMute->isChecked());
    EXPECT_TRUE(Engine->Muted());
    // The second within the first one's fade, from the menu item.
    Bar->mnMute->trigger();
    EXPECT_FALSE(Bar->btnMute->Latched);
    EXPECT_FALSE(Bar->mnMute->isChecked());
    EXPECT_FALSE(Engine->Muted()) << "the sound follows the button";
}

TEST_F(BarTransport, StopRewindsAndEachModeShowsItsButtonTimerAndCursor) {
    group({wav("a.wav", 10)});
    playTrack(0);
    auto state = [&](const char* step, QWidget* front, bool ticking, Qt::CursorShape cursor) {
        SCOPED_TRACE(step);
        EXPECT_TRUE(inFront(front, front == Bar->btnPlay ? Bar->btnPause : Bar->btnPlay));
        EXPECT_EQ(Bar->Timer_step->isActive(), ticking);
        EXPECT_EQ(Bar->imgProgress->cursor().shape(), cursor);
    };
    state("playing", Bar->btnPause, true, Qt::PointingHandCursor);
    ASSERT_TRUE(WaitUntil([&] { return Engine->Position() > 1000; }, kWait));
    Bar->btnPauseClick();
    state("paused", Bar->btnPlay, false, Qt::PointingHandCursor);
    Bar->btnPlayClick();
    state("resumed", Bar->btnPause, true, Qt::PointingHandCursor);
    Bar->btnStopClick();
    state("stopped", Bar->btnPlay, false, Qt::ArrowCursor);
    EXPECT_EQ(Engine->Position(), 0u) << "stop rewinds";
    EXPECT_EQ(Bar->btnthumb->x(), Bar->imgProgress->x() - Bar->btnthumb->width() / 2);
    Engine->Close();
    state("closed", Bar->btnPlay, false, Qt::PointingHandCursor);
    // Pause with nothing playing still puts the play button in front and changes nothing.
    Bar->btnPauseClick();
    EXPECT_EQ(Engine->Mode(), plmStandby);
}

TEST_F(BarTransport, ThePlaylistButtonTogglesTheWindowAndRaisesItWhenCovered) {
    Bar->PlayListForm->hide();
    Bar->btnListClick();
    EXPECT_TRUE(Bar->PlayListForm->isVisible());
    Bar->Covered = true;
    Bar->btnListClick();
    EXPECT_TRUE(Bar->PlayListForm->isVisible()) << "a covered window comes to the front";
    Bar->Covered = false;
    Bar->btnListClick();
    EXPECT_FALSE(Bar->PlayListForm->isVisible());
}
