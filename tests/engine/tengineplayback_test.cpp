// The engine playing for real on device 0 ("no sound", in real time): the output stage's
// numbers, the state machine of transport, volume and mute, the end of a stream, opening.
#include "enginetest.h"
#include "tstreamserver.h"
#include "tstreamtags.h"

#include <QFile>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <mutex>

using namespace enginetest;

namespace {

// Reads the global stream volume through BASS_GetConfig looked up in the loaded library;
// 0xFFFFFFFF when the name is not found, which no check below expects.
uint32_t globalStreamVolume(const TDOVUZavozi& engine) {
    using TGetConfig = uint32_t (*)(uint32_t);
    auto get = reinterpret_cast<TGetConfig>(dlsym(engine.Bass().Library.Handle(), "BASS_GetConfig"));
    return get ? get(BASS_CONFIG_GVOL_STREAM) : 0xFFFFFFFFu;
}

// Distance between two millisecond values, narrowed to int for the comparisons below.
int absDiff(int64_t a, int64_t b) { return int(a > b ? a - b : b - a); }

}  // namespace

// Chunk is a tenth of a second of bytes: 44100 Hz, 2 bytes, 2 channels make 176400 bytes/s, so
// 17640. The blocks of these cases equal bytes per sample frame times 1152, or times 576 at 22050
// Hz: 1152×4 = 4608, 576×1 = 576, 576×4 = 2304, 1152×2 = 2304.
TEST(OutputStageNumbers, ChunkAndBlockFollowTheFormat) {
    struct Case {
        uint32_t rate, bits, channels, chunk, block;
    };
    const Case cases[] = {
        {44100, 16, 2, 17640, 4608},
        {22050, 8, 1, 2205, 576},  // not doubled at 22050 Hz
        {22050, 16, 2, 8820, 2304},
        {48000, 16, 1, 9600, 2304},  // 0.1 s of audio
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TOutputStage::ChunkFor(c.rate, c.bits, c.channels), c.chunk) << c.rate << "/" << c.bits;
        EXPECT_EQ(TOutputStage::BlockFor(c.rate, c.bits, c.channels), c.block) << c.rate << "/" << c.bits;
    }
}

class TEnginePlayback : public TEngineTest {};

// A real decoding source through a standalone stage: the ring starts at 88200 bytes, and creating
// the output resizes it and sets chunk and block from the format.
TEST_F(TEnginePlayback, TheRingIsResizedAndPrebufferingEndsAtTwoChunks) {
    // Stereo, and more channels than a stream may have: the stage takes any count.
    struct Case {
        int channels;
        uint32_t chunk, ring, block;
    };
    // In both cases the resized ring holds three chunks, 3×17640 = 52920 and 3×176400 = 529200,
    // and the 20-channel block is 1152×40 = 46080.
    const Case cases[] = {
        {2, 17640, 52920, 4608},      // 88200 is above 4 chunks: three chunks
        {20, 176400, 529200, 46080},  // a block larger than the initial transfer buffer
    };
    const TBassApi& bass = Engine->Bass();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        const QByteArray path = Wav(QStringLiteral("tone%1.wav").arg(c.channels), 3, 44100, c.channels).toUtf8();
        // A decoding channel: nothing plays it, the stage pulls its samples.
        const uint32_t source = bass.BASS_StreamCreateFile(0, path.constData(), 0, 0, BASS_STREAM_DECODE);
        ASSERT_NE(source, 0u);
        TOutputStage stage;
        // The stage needs the engine's message window; before any output exists its ring has the
        // initial 88200 bytes.
        ASSERT_TRUE(stage.InitOutputStage(&bass, Engine->MessageWindow()));
        EXPECT_EQ(stage.RingSize(), 88200u);
        ASSERT_NE(stage.CreateOutput(source, 44100, false, 16, uint32_t(c.channels)), 0u);
        EXPECT_EQ(stage.Chunk(), c.chunk);
        EXPECT_EQ(stage.RingSize(), c.ring);
        EXPECT_EQ(stage.BlockSize(), c.block);
        EXPECT_TRUE(stage.Prebuffering());
        // One fill request; the feeder runs until prebuffering ends.
        stage.RequestFill();
        ASSERT_TRUE(WaitUntil([&] { return !stage.Prebuffering(); }, 3000));
        RunEvents(100);  // nothing plays: the feeder stops once prebuffering is over
        // The feeder writes whole blocks, so it stops less than one block past two chunks: for
        // stereo the count lands in [35280, 39888).
        EXPECT_GE(stage.BufferedBytes(), 2 * c.chunk);
        EXPECT_LT(stage.BufferedBytes(), 2 * c.chunk + c.block);
        // The stage's output goes before its source is freed.
        stage.FreeOutput();
        bass.BASS_StreamFree(source);
    }
}

TEST_F(TEnginePlayback, VolumeAndMuteStates) {
    // 300 is clamped to 255, and the global volume is the volume times 39: 255 gives 9945.
    Engine->SetVolume(300);
    EXPECT_EQ(Engine->Volume(), 255u);
    EXPECT_EQ(globalStreamVolume(*Engine), 255u * 39);
    Engine->SetMute(true, 20);  // below 50 ms: at once
    EXPECT_TRUE(Engine->Muted());
    EXPECT_FALSE(Engine->Fading());
    EXPECT_EQ(globalStreamVolume(*Engine), 0u);
    Engine->SetVolume(100);  // stored, not heard while muted
    EXPECT_EQ(Engine->Volume(), 100u);
    EXPECT_EQ(globalStreamVolume(*Engine), 0u);
    Engine->SetMute(false, 0);
    // Unmuting brings back the stored volume: 100 × 39 = 3900.
    EXPECT_EQ(globalStreamVolume(*Engine), 3900u);
}

// A 5000 ms mute request still slides for about half a second, within the 450 and 900 ms bounds
// checked below, and the global volume ends at 0.
TEST_F(TEnginePlayback, MuteWithAFadeSlidesHalfASecondAndIgnoresASecondMute) {
    ASSERT_TRUE(Engine->Open(Wav("tone.wav", 5)));
    Engine->Play();
    ASSERT_EQ(Engine->Mode(), plmPlaying);
    QElapsedTimer slide;
    slide.start();
    Engine->SetMute(true, 5000);
    EXPECT_TRUE(Engine->Fading());
    Engine->SetMute(false, 0);  // ignored while the slide runs
    EXPECT_TRUE(Engine->Muted());
    ASSERT_TRUE(WaitUntil([&] { return !Engine->Fading(); }, 3000));
    EXPECT_GE(slide.elapsed(), 450);
    EXPECT_LE(slide.elapsed(), 900);
    EXPECT_EQ(globalStreamVolume(*Engine), 0u) << "a finished mute slide leaves the global volume at 0";
}

// Two pauses: before 500 ms resuming starts again at 0; later it resumes 500 ms back, so a pause
// at 1820 ms resumes near 1320 ms, within 60 ms.
TEST_F(TEnginePlayback, ResumeRewindsHalfASecondOrRestartsAtZero) {
    ASSERT_TRUE(Engine->Open(Wav("tone.wav", 6)));
    Engine->Play();
    Engine->SetMute(true, 0);  // no fades: the positions below are not moved by them
    RunEvents(200);
    Engine->Pause(true);
    ASSERT_EQ(Engine->Mode(), plmPaused);
    ASSERT_LT(Engine->Position(), 500u);
    Engine->Pause(false);
    EXPECT_EQ(Engine->Mode(), plmPlaying);
    EXPECT_LT(Engine->Position(), 60u) << "within the first 500 ms resuming restarts at 0";

    Engine->SetMute(true, 0);
    RunEvents(1800);
    Engine->Pause(true);
    const uint32_t paused = Engine->Position();
    ASSERT_GT(paused, 1000u);
    Engine->Pause(false);
    EXPECT_LT(absDiff(Engine->Position(), int64_t(paused) - 500), 60) << paused;
}

// Dual channel mode is the default here; after 2 s the reported position must be within 100 ms of
// the wall clock, though the ring holds audio decoded ahead.
TEST_F(TEnginePlayback, PositionFollowsWhatIsHeardInDualChannelMode) {
    ASSERT_TRUE(Engine->Open(Wav("tone.wav", 5)));
    ASSERT_FALSE(Engine->SingleChannel());
    QElapsedTimer clock;
    Engine->Play();
    clock.start();
    RunEvents(2000);
    EXPECT_LT(absDiff(Engine->Position(), clock.elapsed()), 100) << Engine->Position() << " vs " << clock.elapsed();
}

TEST_F(TEnginePlayback, TheEndIsReportedAfterTheTailInBothModes) {
    for (const bool single : {false, true}) {
        SCOPED_TRACE(single ? "single channel" : "dual channel");
        // In each mode the events go 1->3 on Play, then 3->2 into the stopped mode checked below,
        // then the end.
        Engine->SetSingleChannel(single);
        ASSERT_TRUE(Engine->Open(Wav("short.wav", 1.0)));
        Events.clear();
        QElapsedTimer clock;
        Engine->Play();
        clock.start();
        ASSERT_TRUE(WaitUntil([&] { return Events.contains("end"); }, 5000));
        // 950 ms for a one-second file: the end is not reported while its tail is still to be
        // heard.
        EXPECT_GE(clock.elapsed(), 950) << "the tail is heard before the end is reported";
        EXPECT_EQ(Events, QStringList({"mode 1->3", "mode 3->2", "end"}));
        EXPECT_EQ(Engine->Mode(), plmStopped);
        // Nothing is left in the ring after the end.
        EXPECT_EQ(Engine->OutputStage().BufferedBytes(), 0u);
        // Playing from stopped starts again at 0, and the end comes once more.
        Events.clear();
        Engine->Play();
        EXPECT_EQ(Engine->Mode(), plmPlaying);
        ASSERT_TRUE(WaitUntil([&] { return Events.contains("end"); }, 5000));
        Engine->Close();
    }
}

// Opening a missing file while playing: the engine pauses (3->4), fails, resumes (4->3), keeps the
// playing stream's name and shows one message.
TEST_F(TEnginePlayback, OpeningWhilePlayingPausesAndResumesWhenTheNewOneFails) {
    ASSERT_TRUE(Engine->Open(Wav("tone.wav", 6)));
    Engine->Play();
    Events.clear();
    EXPECT_FALSE(Engine->Open(Folder() + "/missing.wav"));
    EXPECT_EQ(Engine->Mode(), plmPlaying);
    EXPECT_EQ(Events, QStringList({"mode 3->4", "mode 4->3"}));
    EXPECT_EQ(Engine->StreamName(), Folder() + "/tone.wav");
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages[0], "Invalid or unsupported stream file.\n -> " + Folder() + "/missing.wav");
}

TEST_F(TEnginePlayback, OpeningRecognisesTypesByExtension) {
    // Copies of one WAV under other names: the extension decides, not the content, and .WAV
    // matches in upper case.
    const QString wav = Wav("song.wav", 1);
    QFile::copy(wav, Folder() + "/SONG2.WAV");
    QFile::copy(wav, Folder() + "/song.mpega");
    QFile::copy(wav, Folder() + "/song.mid");
    testsupport::WriteFile(Folder() + "/nine.wav",
                           testsupport::WavBytes(testsupport::Sine16(440, 0.2, 44100, 9), 44100, 9));
    struct Case {
        QString name;
        bool opens;
        QString message;
    };
    const QString invalid = QStringLiteral("Invalid or unsupported stream file.\n -> ");
    // A name in double quotes opens with the quotes removed; .mpega and .mid are refused although
    // their bytes are the same WAV; a missing file gets the same message; nine channels exceed the
    // eight allowed.
    const Case cases[] = {
        {Folder() + "/SONG2.WAV", true, {}},
        {"\"" + Folder() + "/song.wav\"", true, {}},
        {Folder() + "/song.mpega", false, invalid + Folder() + "/song.mpega"},  // five letters
        {Folder() + "/song.mid", false, invalid + Folder() + "/song.mid"},      // no sound font
        {Folder() + "/nothing.ogg", false, invalid + Folder() + "/nothing.ogg"},
        {Folder() + "/nine.wav", false, "Channel count exceeds. (Max Channels : 8)\n -> " + Folder() + "/nine.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        Messages.clear();
        EXPECT_EQ(Engine->Open(c.name), c.opens);
        EXPECT_EQ(Messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        if (c.opens) {
            EXPECT_EQ(Engine->Mode(), plmReady);
            EXPECT_FALSE(Engine->StreamName().contains('"'));
            EXPECT_EQ(Engine->DecoderName(), "bass.dll");
        }
    }
    // The native extension list does not depend on what was opened.
    EXPECT_EQ(Engine->GetNativeFileExts(),
              "*.wav;*.mp3;*.mp1;*.mp2;*.ogg;*.aiff;*.mo3;*.it;*.xm;*.s3m;*.mtm;*.mod;*.umx;*.cda;*.wma;*.asf;");
}

TEST_F(TEnginePlayback, SoundEffectsSwitchOnAndOffWhilePlaying) {
    ASSERT_TRUE(Engine->Open(Wav("tone.wav", 3)));
    Engine->Play();
    // Each set of flags, including none, is applied while playing and read back unchanged.
    const uint8_t all = efFlanger | efEqualizer | efEcho | efReverb | efRotate;
    for (const uint8_t flags :
         {all, uint8_t(efEqualizer | efRotate), uint8_t(0), uint8_t(efFlanger | efEcho | efReverb)}) {
        Engine->SetEffectFlags(flags);
        EXPECT_EQ(Engine->EffectFlags(), flags);
        RunEvents(150);
        EXPECT_EQ(Engine->Mode(), plmPlaying);
    }
    Engine->Close();  // the effects go with the stream
    EXPECT_EQ(Engine->Mode(), plmStandby);
}

// A local file's title is its file name with extension; MP3 bit rate and duration come from the
// file, the duration within 100 ms.
TEST_F(TEnginePlayback, StreamInfoOfEncodedFiles) {
    const QString mp3 = Encoded("tone.mp3", "sine=frequency=440:duration=3", {"-ac", "2", "-b:a", "128k"});
    const QString flac = Encoded("tone.flac", "sine=frequency=440:duration=2", {});
    ASSERT_FALSE(mp3.isEmpty());
    TStreamInfo info;
    uint8_t supportedBy = 0;
    ASSERT_TRUE(Engine->GetStreamInfo(mp3, info, supportedBy));
    EXPECT_EQ(info.Format, BASS_CTYPE_STREAM_MP3);
    EXPECT_EQ(info.BitRate, 128);
    EXPECT_NEAR(info.Duration, 3000, 100);
    EXPECT_EQ(info.Title, "tone.mp3");
    EXPECT_EQ(supportedBy, sbLibrary);
    // FLAC comes in through "any other extension": the library opens it.
    ASSERT_TRUE(Engine->GetStreamInfo(flac, info, supportedBy));
    EXPECT_EQ(info.Format, BASS_CTYPE_STREAM_FLAC);
    EXPECT_EQ(info.Duration, 2000);
    EXPECT_GT(info.BitRate, 0);
    // The open stream's own information is answered from the engine.
    ASSERT_TRUE(Engine->Open(mp3));
    TStreamInfo open;
    ASSERT_TRUE(Engine->GetStreamInfo(mp3, open, supportedBy));
    EXPECT_EQ(open.FileName, mp3);
    EXPECT_NEAR(double(Engine->PlayLength()), 3000.0, 100.0) << "the open stream's length in ms";
}

TEST_F(TEnginePlayback, NetFilesAndLiveStreams) {
    const QString mp3 = Encoded("tone.mp3", "sine=frequency=440:duration=3", {"-ac", "2", "-b:a", "128k"});
    ASSERT_FALSE(mp3.isEmpty());
    QFile file(mp3);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string bytes = file.readAll().toStdString();

    // A net file: title from the address's last segment without extension, size from the server;
    // seeking becomes possible once the download is complete.
    TStreamServer netFile(TStreamServer::TKind::File, bytes);
    ASSERT_TRUE(Engine->Open(QString::fromStdString(netFile.Url("/music/a.mp3"))));
    EXPECT_TRUE(Engine->NetFile());
    EXPECT_FALSE(Engine->NetRadio());
    EXPECT_EQ(Engine->StreamInfo().Title, "a");
    EXPECT_EQ(Engine->StreamInfo().FileSize, int32_t(bytes.size()));
    ASSERT_TRUE(WaitUntil([&] { return Engine->DownloadDone(); }, 5000));
    EXPECT_TRUE(Engine->CanSeek());
    Engine->Close();

    // A live stream whose metadata names "Night Drive": no seeking, bit rate 128, and the title
    // arrives while it plays, through OnGetMeta or straight into StreamInfo.
    TStreamServer live(TStreamServer::TKind::Live, bytes, "Night Drive");
    QStringList metas;
    Engine->OnGetMeta = [&](TDOVUZavozi*, const QString& title) { metas << title; };
    ASSERT_TRUE(Engine->Open(QString::fromStdString(live.Url("/stream"))));
    EXPECT_TRUE(Engine->NetRadio());
    EXPECT_FALSE(Engine->CanSeek());
    EXPECT_EQ(Engine->StreamInfo().BitRate, 128);
    Engine->Play();
    EXPECT_EQ(Engine->Mode(), plmPlaying);
    ASSERT_TRUE(WaitUntil([&] { return !metas.isEmpty() || Engine->StreamInfo().Title == "Night Drive"; }, 5000));
    EXPECT_EQ(Engine->StreamInfo().Title, "Night Drive");
    RunEvents(500);
    EXPECT_GT(Engine->Position(), 0u);
    Engine->Close();
    EXPECT_EQ(Engine->Mode(), plmStandby);
}

TEST(StreamTags, TitlesAndBitRatesFromNetText) {
    struct Case {
        const char* meta;
        const char* title;
    };
    const Case titles[] = {
        {"StreamTitle='x';", "x"}, {"StreamTitle='Artist - Song';StreamUrl='http://a';", "Artist - Song"},
        {"StreamTitle='';", ""},   {"StreamTitle='no end", "no end"},
        {"nothing here", ""},
    };
    // A title missing its closing quote runs to the end; text with no StreamTitle gives an empty
    // title.
    for (const Case& c : titles) EXPECT_EQ(ExtractStreamTitle(c.meta), QString::fromUtf8(c.title)) << c.meta;

    // The last path segment without its extension.
    EXPECT_EQ(TitleFromUrl("http://host/music/a.mp3"), "a");
    EXPECT_EQ(TitleFromUrl("http://h/a.mp3"), "a");
    EXPECT_EQ(TitleFromUrl("http://a.mp3"), "a");     // the "//" of the scheme is within reach
    EXPECT_EQ(TitleFromUrl("mms:abcdefgh.wma"), "");  // no "/" at all
    EXPECT_EQ(TitleFromUrl("http://x"), "");          // shorter than 12 characters

    // The bit rate comes from icy-br or ice-bitrate, a space after the colon allowed; 0 when
    // neither header is there.
    EXPECT_EQ(HeaderBitRate({"ICY 200 OK", "icy-name:x", "icy-br:128"}), 128);
    EXPECT_EQ(HeaderBitRate({"HTTP/1.0 200 OK", "ice-bitrate: 96"}), 96);
    EXPECT_EQ(HeaderBitRate({"HTTP/1.0 200 OK"}), 0);

    // Only a dot in the last path segment counts, and its case is kept.
    EXPECT_EQ(FileExtension("http://host/stream"), "");
    EXPECT_EQ(FileExtension("/a.b/c"), "");
    EXPECT_EQ(FileExtension("/x/song.MP3"), ".MP3");

    // sizeof includes the final NUL; the empty entry after "B=2" ends the list, so the bytes after
    // it are not read as tags.
    const char list[] = "A=1\0B=2\0\0garbage";
    EXPECT_EQ(SplitTagList(list, sizeof list), QList<QByteArray>({"A=1", "B=2"}));
    const char unterminated[] = {'A', '=', '1'};
    // Without any terminating NUL not even the first entry is taken.
    EXPECT_TRUE(SplitTagList(unterminated, sizeof unterminated).isEmpty());
}

// Played to its end, position equals length; a second Play would have to go back to 0, which this
// stream cannot, so it is refused with a message and stays stopped.
TEST_F(TEnginePlayback, PlayingAgainAStreamThatCannotBeRepositionedIsRefused) {
    // A WMA net file can never seek: at its end, playing again cannot start over.
    const QString wma =
        Encoded("short.wma", "sine=frequency=440:duration=1", {"-ac", "2", "-c:a", "wmav2", "-b:a", "64k"});
    ASSERT_FALSE(wma.isEmpty());
    QFile file(wma);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TStreamServer server(TStreamServer::TKind::File, file.readAll().toStdString());
    ASSERT_TRUE(Engine->Open(QString::fromStdString(server.Url("/music/short.wma"))));
    EXPECT_EQ(Engine->StreamKind(), skWMA);
    EXPECT_FALSE(Engine->CanSeek());
    Engine->Play();
    ASSERT_TRUE(WaitUntil([&] { return Events.contains("end"); }, 8000));
    EXPECT_EQ(Engine->Position(), Engine->PlayLength()) << "at the end";
    Messages.clear();
    Engine->Play();
    EXPECT_EQ(Messages, QStringList{"Playback reposition of opened stream is not allowed."});
    EXPECT_EQ(Engine->Mode(), plmStopped);
}

TEST_F(TEnginePlayback, AWmaFileWithoutTheWmaAddOnIsKnownButDoesNotOpen) {
    const QString wma =
        Encoded("song.wma", "sine=frequency=440:duration=1", {"-ac", "2", "-c:a", "wmav2", "-b:a", "64k"});
    ASSERT_FALSE(wma.isEmpty());
    testsupport::TTempDir folder;
    // A second engine on a folder without the WMA add-on, on device 0 like the fixture's.
    testsupport::MakeProgramFolder(folder.path(), {"libbasswma.so"});
    TDOVUZavozi::SetInitDevice(0);
    TDOVUZavozi engine(nullptr, 0, 0, folder.path() + "/");
    TDOVUZavozi::SetInitDevice(1);
    ASSERT_FALSE(engine.BASSWMAReady());
    TStreamInfo info;
    uint8_t supportedBy = 0;
    // Without the add-on the format is still recognised as WMA, but sbNone says nothing can play
    // it, and Open fails with the general message.
    EXPECT_TRUE(engine.GetStreamInfo(wma, info, supportedBy));
    EXPECT_EQ(supportedBy, sbNone);
    EXPECT_EQ(info.Format, BASS_CTYPE_STREAM_WMA);
    Messages.clear();
    EXPECT_FALSE(engine.Open(wma));
    EXPECT_EQ(Messages, QStringList{"Invalid or unsupported stream file.\n -> " + wma});
    // With the add-on the same file opens as a WMA stream.
    EXPECT_TRUE(Engine->Open(wma));
    EXPECT_EQ(Engine->StreamKind(), skWMA);
    EXPECT_EQ(Engine->DecoderName(), "basswma.dll");
}

TEST_F(TEnginePlayback, HostileStreamServersNeverHangTheEngine) {
    const QString mp3 = Encoded("tone.mp3", "sine=frequency=440:duration=3", {"-ac", "2", "-b:a", "128k"});
    ASSERT_FALSE(mp3.isEmpty());
    QFile file(mp3);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string bytes = file.readAll().toStdString();
    // The UI thread's longest pause: a timer that should tick every 10 ms.
    QElapsedTimer sinceTick;
    // A 10 ms timer records the longest gap between its ticks: how long the UI thread was kept
    // from processing events.
    qint64 longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    struct Case {
        const char* name;
        TStreamServer::TKind kind;
    };
    // Servers that stall, drop the connection or send garbage metadata; opening may fail, but must
    // return within 7 s.
    const Case cases[] = {
        {"stalls after its headers", TStreamServer::TKind::Stall},
        {"drops the connection", TStreamServer::TKind::Drop},
        {"sends garbage metadata", TStreamServer::TKind::GarbageMeta},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStreamServer server(c.kind, bytes, "x");
        QElapsedTimer clock;
        clock.start();
        const bool opened = Engine->Open(QString::fromStdString(server.Url("/live")));
        EXPECT_LT(clock.elapsed(), 7000) << "opening is bounded by the network time-out";
        if (opened) {
            sinceTick.start();
            longestGap = 0;
            ticker.start(10);
            Engine->Play();  // buffering waits keep the UI thread working
            RunEvents(2500);
            ticker.stop();
            EXPECT_LT(longestGap, 1000) << "the UI thread was held up";
            clock.restart();
            Engine->Close();
            EXPECT_LT(clock.elapsed(), 3000) << "closing a hostile stream";
        }
        // Whether or not it opened, the engine ends in standby.
        EXPECT_EQ(Engine->Mode(), plmStandby);
    }
}

// A CD track through the engine, on a disc image the CD add-on lists as a drive: the drive list,
// the track's stream information and playing it to its end.
class TEngineCd : public TEnginePlayback {
protected:
    // Writes a two-track disc image: 2 s at 440 Hz, then 1 s at 880 Hz, 16-bit stereo; Sine16
    // gives 16-bit samples, hence size()*2 bytes, and track 02 begins at 00:02:00, two seconds in.
    void SetUp() override {
        const auto track1 = testsupport::Sine16(440, 2.0, 44100, 2);
        const auto track2 = testsupport::Sine16(880, 1.0, 44100, 2);
        std::string bin(reinterpret_cast<const char*>(track1.data()), track1.size() * 2);
        bin.append(reinterpret_cast<const char*>(track2.data()), track2.size() * 2);
        testsupport::WriteFile(m_disc.file("disc.bin"), bin);
        testsupport::WriteFile(m_disc.file("disc.cue"),
                               "FILE \"disc.bin\" BINARY\n"
                               "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                               "  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n");
        // Set before the base SetUp so the engine created there finds the image; unset only after
        // the base TearDown has destroyed the engine.
        qputenv("ORVELLO_CD_IMAGES", m_disc.file("disc.cue").toUtf8());
        TEnginePlayback::SetUp();
    }
    void TearDown() override {
        TEnginePlayback::TearDown();
        qunsetenv("ORVELLO_CD_IMAGES");
    }
    testsupport::TTempDir m_disc;
};

TEST_F(TEngineCd, ACdTrackHasItsStreamInfoAndPlaysToItsEnd) {
    ASSERT_TRUE(Engine->BASSCDReady());
    ASSERT_FALSE(Engine->CDDrives().isEmpty());
    const QString drive = Engine->CDDrives().last();  // the image comes after any real drive
    // A track is named by drive letter and number, as a Windows CD path.
    const QString track = drive.left(1) + ":\\Track02.cda";
    TStreamInfo info;
    uint8_t supportedBy = 0;
    ASSERT_TRUE(Engine->GetStreamInfo(track, info, supportedBy));
    EXPECT_EQ(supportedBy, sbLibrary);
    // Track 02 is one second: 75 sectors of 2352 bytes, 176400 bytes, 1000 ms; its Track field is
    // 1, counting from 0.
    EXPECT_EQ(info.FileSize, 75 * 2352);
    EXPECT_EQ(info.Duration, 1000);
    EXPECT_EQ(info.Track, 1);
    EXPECT_EQ(info.Format, BASS_CTYPE_STREAM_CD);

    ASSERT_TRUE(Engine->Open(track)) << qPrintable(Messages.join("|"));
    EXPECT_EQ(Engine->StreamKind(), skCDTrack);
    EXPECT_EQ(Engine->DecoderName(), "basscd.dll");
    Events.clear();
    QElapsedTimer clock;
    Engine->Play();
    clock.start();
    ASSERT_TRUE(WaitUntil([&] { return Events.contains("end"); }, 5000));
    EXPECT_GE(clock.elapsed(), 950);
    EXPECT_TRUE(Messages.isEmpty()) << qPrintable(Messages.join("|"));
}

namespace {

// A decoding user stream whose reads block until released: a source whose read is stuck.
struct TStuckSource {
    std::mutex Lock;
    std::condition_variable Released;
    bool Free = false;
    std::atomic<bool> Reading{false};
    // Marks that a read began, then blocks until Release or 30 s, and hands back silence for the
    // whole request.
    static uint32_t proc(uint32_t, void* buffer, uint32_t length, void* user) {
        auto* self = static_cast<TStuckSource*>(user);
        self->Reading = true;
        std::unique_lock lock(self->Lock);
        self->Released.wait_for(lock, std::chrono::seconds(30), [self] { return self->Free; });
        std::memset(buffer, 0, length);
        return length;
    }
    // Free is set under the lock before the notify, so a reader cannot miss it between checking
    // and waiting.
    void Release() {
        {
            std::lock_guard lock(Lock);
            Free = true;
        }
        Released.notify_all();
    }
};

}  // namespace

// With the source's read blocked, Reposition must give up within kMaxWaitMs plus 2 s without
// calling the seek, and FreeOutput must finish within 3 s.
TEST_F(TEnginePlayback, AStuckReadIsNeitherSoughtIntoNorJoinedBeforeItsSourceGoes) {
    const TBassApi& bass = Engine->Bass();
    TStuckSource stuck;
    // A 44100 Hz stereo user stream whose every read goes through proc.
    const uint32_t source = bass.BASS_StreamCreate(44100, 2, BASS_STREAM_DECODE, &TStuckSource::proc, &stuck);
    ASSERT_NE(source, 0u);
    TOutputStage stage;
    ASSERT_TRUE(stage.InitOutputStage(&bass, Engine->MessageWindow()));
    ASSERT_NE(stage.CreateOutput(source, 44100, false, 16, 2), 0u);
    stage.RequestFill();
    ASSERT_TRUE(WaitUntil([&] { return stuck.Reading.load(); }, 3000));

    bool sought = false;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(stage.Reposition([&] { sought = true; }));
    EXPECT_LT(clock.elapsed(), TOutputStage::kMaxWaitMs + 2000);
    EXPECT_FALSE(sought) << "a seek would wait for the stuck read";

    clock.restart();
    // The callback releases the read and frees the source while FreeOutput waits; the read only
    // returns after Release.
    stage.FreeOutput([&] {
        stuck.Release();
        bass.BASS_StreamFree(source);
    });
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(stage.OutputStream(), 0u);
}

TEST_F(TEnginePlayback, AFadeInterruptedByCloseLeavesTheNextStreamAlone) {
    const QString first = Wav("first.wav", 6);
    const QString next = Wav("next.wav", 6, 44100, 2, 880);
    struct Operation {
        const char* name;
        std::function<void()> run;
    };
    // Each operation starts a fade; the timer below closes the stream 100 ms later while that fade
    // waits, and may open and play the next one.
    const Operation operations[] = {
        {"pause", [&] { Engine->Pause(true); }},
        {"stop", [&] { Engine->Stop(); }},
        {"seek", [&] { Engine->SetPosition(3000); }},
    };
    for (const Operation& op : operations) {
        for (const bool playNext : {false, true}) {
            SCOPED_TRACE(std::string(op.name) + (playNext ? ", the next stream plays" : ", closed"));
            ASSERT_TRUE(Engine->Open(first));
            Engine->Play();
            RunEvents(200);
            // Handled while the fade waits.
            QTimer::singleShot(100, [&] {
                Engine->Close();
                if (playNext && Engine->Open(next)) Engine->Play();
            });
            Events.clear();
            Messages.clear();
            op.run();
            RunEvents(100);
            if (playNext) {
                // After Close (3->0) the next stream opens and plays; it must not be moved to the
                // 3000 ms seek target of the old one.
                EXPECT_EQ(Events, QStringList({"mode 3->0", "mode 0->1", "mode 1->3"}));
                EXPECT_EQ(Engine->StreamName(), next);
                EXPECT_LT(Engine->Position(), 1500u) << "the next stream was not moved to the old one's position";
            } else {
                EXPECT_EQ(Events, QStringList({"mode 3->0"}));
            }
            // No interrupted fade leaves the engine muted.
            EXPECT_FALSE(Engine->Muted());
            EXPECT_TRUE(Messages.isEmpty()) << qPrintable(Messages.join("|"));
            Engine->Close();
        }
    }
}

// A 0.4 s stream ends inside the 500 ms fade of pause or stop: the events are those of a natural
// end, and the mode stays stopped.
TEST_F(TEnginePlayback, AStreamThatEndsDuringAFadeStaysStopped) {
    for (const bool pause : {true, false}) {
        SCOPED_TRACE(pause ? "pause" : "stop");
        ASSERT_TRUE(Engine->Open(Wav("short.wav", 0.4)));
        Events.clear();
        Engine->Play();
        if (pause)
            Engine->Pause(true);  // the end comes within its 500 ms fade
        else
            Engine->Stop();
        EXPECT_EQ(Events, QStringList({"mode 1->3", "mode 3->2", "end"}));
        EXPECT_EQ(Engine->Mode(), plmStopped);
        EXPECT_FALSE(Engine->Muted());
    }
}

TEST_F(TEnginePlayback, StreamsOfVeryLowSampleRatesPlayToTheirEnd) {
    // At these rates three tenths of a second are no more than one fill block.
    struct Case {
        int rate, channels;
    };
    // 1000 Hz mono and 1920 Hz stereo, each one second of a 100 Hz tone; both must still reach the
    // end with the usual events.
    const Case cases[] = {{1000, 1}, {1920, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        ASSERT_TRUE(Engine->Open(Wav(QStringLiteral("low%1.wav").arg(c.rate), 1.0, c.rate, c.channels, 100)));
        Events.clear();
        Engine->Play();
        EXPECT_TRUE(WaitUntil([&] { return Events.contains("end"); }, 6000));
        EXPECT_EQ(Events, QStringList({"mode 1->3", "mode 3->2", "end"}));
        Engine->Close();
    }
}
