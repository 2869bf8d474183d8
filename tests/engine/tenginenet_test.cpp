// The engine with stream addresses served from 127.0.0.1, on device 0: servers that go silent,
// what the readers cannot see of a stream address, tags of net files, net buffering.
#include "enginetest.h"
#include "tstreamserver.h"

#include <QFile>
#include <QThread>
#include <QTimer>

using namespace enginetest;

class TEngineNet : public TEngineTest {};

namespace {

// The bytes of an MP3 made by the ffmpeg tool, empty when it could not be made.
std::string mp3Bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

}  // namespace

TEST_F(TEngineNet, AServerThatGoesSilentHoldsUpNeitherCloseNorOpenNorExit) {
    const QString mp3 = Encoded("tone.mp3", "sine=frequency=440:duration=3", {"-ac", "2", "-b:a", "128k"});
    const std::string bytes = mp3Bytes(mp3);
    ASSERT_FALSE(bytes.empty());
    const QString local = Wav("local.wav", 3);
    // A small download buffer (16 KB): what opening leaves of the three seconds (opening reads
    // 32 KB) fills it enough for a live stream to start playing at once.
    Engine->Bass().BASS_SetConfig(BASS_CONFIG_NET_BUFFER, 1000);
    struct Case {
        const char* name;
        TStreamServer::TKind kind;
        const char* path;
    };
    const Case cases[] = {
        {"live stream", TStreamServer::TKind::LiveThenSilent, "/live"},
        {"net file", TStreamServer::TKind::FileThenSilent, "/music/a.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStreamServer server(c.kind, bytes);
        const QString url = QString::fromStdString(server.Url(c.path));
        // Plays what came, then waits for a server that sends no more.
        auto playUntilStalled = [&] {
            ASSERT_TRUE(Engine->Open(url)) << qPrintable(Messages.join("|"));
            Engine->Play();
            ASSERT_EQ(Engine->Mode(), plmPlaying) << qPrintable(Messages.join("|"));
            ASSERT_TRUE(WaitUntil(
                [&] { return Engine->Bass().BASS_ChannelIsActive(Engine->DecodeChannel()) == BASS_ACTIVE_STALLED; },
                8000));
            RunEvents(300);
            EXPECT_EQ(Engine->Mode(), plmPlaying) << "a stall is not the end";
        };
        QElapsedTimer clock;

        playUntilStalled();
        clock.start();
        Engine->Close();
        EXPECT_LT(clock.elapsed(), 4000) << "closing";
        EXPECT_EQ(Engine->Mode(), plmStandby);

        playUntilStalled();
        clock.restart();
        EXPECT_TRUE(Engine->Open(local));
        EXPECT_LT(clock.elapsed(), 5000) << "opening another stream";

        if (c.kind != TStreamServer::TKind::LiveThenSilent) continue;
        playUntilStalled();
        clock.restart();
        Engine.reset();
        EXPECT_LT(clock.elapsed(), 5000) << "destroying the engine";
        CreateEngine();
        Engine->Bass().BASS_SetConfig(BASS_CONFIG_NET_BUFFER, 1000);
    }
}

TEST_F(TEngineNet, MoreThanEightChannelsAreRefusedWhateverTheNameSays) {
    // Twenty channels of WAV, as a local ".mp3" (the MPEG reader finds no frame, so no count)
    // and as stream addresses (nothing is read before the library opens them).
    const std::string twenty = testsupport::WavBytes(testsupport::Sine16(440, 0.5, 44100, 20), 44100, 20);
    testsupport::WriteFile(Folder() + "/twenty.mp3", twenty);
    TStreamServer server(TStreamServer::TKind::File, twenty);
    const QString playing = Wav("playing.wav", 6);
    ASSERT_TRUE(Engine->Open(playing));
    Engine->Play();
    const QString names[] = {Folder() + "/twenty.mp3", QString::fromStdString(server.Url("/music/twenty.wav")),
                             QString::fromStdString(server.Url("/music/twenty.mp3"))};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        Messages.clear();
        EXPECT_FALSE(Engine->Open(name));
        EXPECT_EQ(Messages, QStringList{"Channel count exceeds. (Max Channels : 8)\n -> " + name});
        EXPECT_EQ(Engine->Mode(), plmPlaying) << "the stream that played goes on";
        EXPECT_EQ(Engine->StreamName(), playing);
    }
}

TEST_F(TEngineNet, TitlesThatArriveAfterCloseAreDropped) {
    const QString mp3 = Encoded("tone.mp3", "sine=frequency=440:duration=3", {"-ac", "2", "-b:a", "128k"});
    const std::string bytes = mp3Bytes(mp3);
    ASSERT_FALSE(bytes.empty());
    // A new title with every block of metadata; the first blocks come at once.
    TStreamServer server(TStreamServer::TKind::GarbageMeta, bytes);
    int metas = 0;
    Engine->OnGetMeta = [&](TDOVUZavozi*, const QString&) { ++metas; };
    ASSERT_TRUE(Engine->Open(QString::fromStdString(server.Url("/live"))));
    QThread::msleep(1000);  // titles are posted meanwhile, not yet handled
    Engine->Close();
    RunEvents(300);
    EXPECT_EQ(metas, 0);
    EXPECT_TRUE(Engine->StreamInfo().Title.isEmpty());
}

TEST_F(TEngineNet, ClosingWhilePlayWaitsForBufferingShowsNoError) {
    const QString mp3 = Encoded("tone.mp3", "sine=frequency=440:duration=3", {"-ac", "2", "-b:a", "128k"});
    const std::string bytes = mp3Bytes(mp3);
    ASSERT_FALSE(bytes.empty());
    TStreamServer server(TStreamServer::TKind::Live, bytes, "x");  // fills the buffer in real time
    ASSERT_TRUE(Engine->Open(QString::fromStdString(server.Url("/live"))));
    QTimer::singleShot(200, [&] { Engine->Close(); });
    Engine->Play();
    EXPECT_TRUE(Messages.isEmpty()) << qPrintable(Messages.join("|"));
    EXPECT_EQ(Engine->Mode(), plmStandby);
    EXPECT_EQ(Engine->OutputChannel(), 0u);
}

TEST_F(TEngineNet, TagsOfNetFilesAndWmaStreams) {
    auto tagged = [&](const QString& name, QStringList codec, const QString& prefix, int seconds = 2) {
        const QString sine = QStringLiteral("sine=frequency=440:duration=%1").arg(seconds);
        codec << "-metadata"
              << "title=" + prefix + " Title"
              << "-metadata"
              << "artist=" + prefix + " Artist"
              << "-metadata"
              << "album=" + prefix + " Album"
              << "-metadata"
              << "genre=Jazz";
        return mp3Bytes(Encoded(name, sine, codec));
    };
    const QStringList mp3 = {"-ac", "2", "-b:a", "128k", "-id3v2_version", "3"};
    const QStringList wma = {"-ac", "2", "-c:a", "wmav2", "-b:a", "64k"};
    struct Case {
        const char* name;
        std::string bytes;
        TStreamServer::TKind kind;
        const char* path;
        const char* title;
        bool afterDownload;  // ID3 blocks are read once the whole file is here
    };
    const Case cases[] = {
        // ID3 tags are read when the download is complete: here a second after opening.
        {"MP3 with ID3v1 and ID3v2", tagged("v1.mp3", mp3 + QStringList{"-write_id3v1", "1"}, "V1", 6),
         TStreamServer::TKind::FileInTwoParts, "/music/v1.mp3", "V1 Title", true},
        {"MP3 with ID3v2 only", tagged("v2.mp3", mp3, "V2", 6), TStreamServer::TKind::FileInTwoParts, "/music/v2.mp3",
         "V2 Title", true},
        {"Ogg Vorbis comments", tagged("c.ogg", {"-ac", "2", "-c:a", "libvorbis"}, "Ogg"), TStreamServer::TKind::File,
         "/music/c.ogg", "Ogg Title", false},
        {"WMA net file", tagged("w.wma", wma, "Wma"), TStreamServer::TKind::File, "/music/w.wma", "Wma Title", false},
        {"WMA live stream", tagged("l.wma", wma, "Wma"), TStreamServer::TKind::LiveThenSilent, "/live", "Wma Title",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        TStreamServer server(c.kind, c.bytes);
        uint32_t downloaded = 0;
        Engine->OnDownloaded = [&](TDOVUZavozi*, uint32_t duration) { downloaded = duration; };
        ASSERT_TRUE(Engine->Open(QString::fromStdString(server.Url(c.path)))) << qPrintable(Messages.join("|"));
        if (c.afterDownload) {
            ASSERT_TRUE(WaitUntil([&] { return downloaded > 0; }, 5000));
        }
        const TStreamInfo& info = Engine->StreamInfo();
        EXPECT_EQ(info.Title, c.title);
        if (c.kind == TStreamServer::TKind::LiveThenSilent) {
            EXPECT_EQ(Engine->StreamKind(), skWMA);
            EXPECT_TRUE(Engine->NetRadio());
            EXPECT_GT(info.BitRate, 0);
        } else {
            // The walk of Ogg comments ends at the title, which the encoder writes first.
            const QString prefix = QString::fromUtf8(c.title).section(' ', 0, 0);
            if (prefix != "Ogg") {
                EXPECT_EQ(info.Artist, prefix + " Artist");
            }
            if (Engine->StreamKind() == skWMA) {
                EXPECT_EQ(info.FileSize, int32_t(c.bytes.size()));
                EXPECT_GT(info.BitRate, 0);
            } else if (prefix != "Ogg") {
                EXPECT_EQ(info.Album, prefix + " Album");
            }
        }
        Engine->Close();
    }
}

TEST_F(TEngineNet, ResumingAStreamThatCannotBeRepositionedGoesOnWhereItPaused) {
    const std::string wma =
        mp3Bytes(Encoded("w.wma", "sine=frequency=440:duration=4", {"-ac", "2", "-c:a", "wmav2", "-b:a", "64k"}));
    const std::string mp3 = mp3Bytes(Encoded("m.mp3", "sine=frequency=440:duration=4", {"-ac", "2", "-b:a", "128k"}));
    ASSERT_FALSE(wma.empty() || mp3.empty());
    struct Case {
        const char* name;
        std::string bytes;
        TStreamServer::TKind kind;
        const char* path;
    };
    const Case cases[] = {
        {"WMA net file", wma, TStreamServer::TKind::File, "/music/w.wma"},
        {"net file not fully downloaded", mp3, TStreamServer::TKind::FileThenSilent, "/music/m.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStreamServer server(c.kind, c.bytes);
        ASSERT_TRUE(Engine->Open(QString::fromStdString(server.Url(c.path))));
        ASSERT_FALSE(Engine->CanSeek());
        Engine->Play();
        Engine->SetMute(true, 0);  // no fades: they would move the position
        RunEvents(1500);
        Engine->Pause(true);
        const int64_t paused = Engine->Position();
        ASSERT_GT(paused, 1000);
        Engine->Pause(false);
        EXPECT_EQ(Engine->Mode(), plmPlaying);
        EXPECT_LT(std::abs(int64_t(Engine->Position()) - paused), 150) << paused;
        Engine->Close();
        Engine->SetMute(false, 0);
    }
}

TEST_F(TEngineNet, ASecondPlayWhileBufferingStartsNoSecondOutput) {
    const std::string mp3 = mp3Bytes(Encoded("m.mp3", "sine=frequency=440:duration=3", {"-ac", "2", "-b:a", "128k"}));
    ASSERT_FALSE(mp3.empty());
    TStreamServer server(TStreamServer::TKind::Live, mp3, "x");  // fills the buffer in real time
    ASSERT_TRUE(Engine->Open(QString::fromStdString(server.Url("/live"))));
    uint32_t nested = 0;
    QTimer::singleShot(200, [&] {
        Engine->Play();  // while the first Play waits for the buffer
        nested = Engine->OutputChannel();
    });
    Events.clear();
    Engine->Play();
    ASSERT_EQ(Engine->Mode(), plmPlaying);
    const uint32_t output = Engine->OutputChannel();
    bass_channel_info info{};
    EXPECT_FALSE(nested != 0 && nested != output && Engine->Bass().BASS_ChannelGetInfo(nested, &info))
        << "an output stream that nobody frees drains the ring too";
    EXPECT_EQ(Events, QStringList{"mode 1->3"});
}
