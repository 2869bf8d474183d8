// The MPRIS service on a private session bus, driven by playerctl and dbus-send as a desktop
// drives it, over a player that records what it was asked.
#include "tmprisservice.h"

#include "testsupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Implements TMprisPlayer over plain public fields that each test sets directly. Every getter
// returns its field, and every command only appends a text to `calls`. A test therefore clears
// `calls`, drives the bus from outside, and compares the joined list with the one command it
// expects.
class TFakePlayer final : public TMprisPlayer {
public:
    TStatus status = TStatus::Stopped;
    TTrack track;
    qint64 position = 0;
    double volume = 0.5;
    bool canNext = true, canPrevious = true;
    // Holds the commands in the order they arrived, with their arguments formatted by
    // QString::arg. For example, SetPositionUs(47000000) records "SetPosition 47000000".
    QStringList calls;

    TStatus Status() const override { return status; }
    TTrack CurrentTrack() const override { return track; }
    qint64 PositionUs() const override { return position; }
    double Volume() const override { return volume; }
    bool CanGoNext() const override { return canNext; }
    bool CanGoPrevious() const override { return canPrevious; }
    // Seeking is offered only for a track whose Id is zero or more.
    bool CanSeek() const override { return track.Id >= 0; }
    void Play() override { calls << "Play"; }
    void Pause() override { calls << "Pause"; }
    void PlayPause() override { calls << "PlayPause"; }
    void Stop() override { calls << "Stop"; }
    void Next() override { calls << "Next"; }
    void Previous() override { calls << "Previous"; }
    void SetPositionUs(qint64 p) override { calls << QStringLiteral("SetPosition %1").arg(p); }
    void SetVolume(double v) override { calls << QStringLiteral("SetVolume %1").arg(v); }
    // Records the request, then reports failure for any URI ending in ".txt". This lets a test see
    // a refusal that comes from the player after it was asked.
    bool OpenUri(const QString& uri) override {
        calls << "Open " + uri;
        return !uri.endsWith(QLatin1String(".txt"));
    }
    void Raise() override { calls << "Raise"; }
    void Quit() override { calls << "Quit"; }
};

// Runs an outside client while this thread keeps serving the bus; its output and exit code.
struct TResult {
    // -1 with empty output is what run() returns when the client had to be killed.
    int code = -1;
    std::string out;
};
// Waits in a local event loop rather than with waitForFinished. This keeps this thread dispatching
// the D-Bus calls the client makes to the service in this same process; a blocking wait would
// leave them unanswered until the client gave up.
TResult run(const QString& program, const QStringList& args) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // The loop quits on whichever comes first: the process finishing or 10 s passing.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    process.start(program, args);
    // If start failed, the process is already NotRunning and the loop is not entered at all.
    if (process.state() != QProcess::NotRunning) loop.exec();
    // Still running here means the timer ended the loop, so the client is killed and the default
    // result returned.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(2000);
        return {};
    }
    // Standard output and error arrive merged (set above) and trimmed, so expectations need no
    // trailing newline.
    return {process.exitCode(), process.readAll().trimmed().toStdString()};
}

// Restricts playerctl to the player registered under the name this fixture gives the service.
TResult playerctl(const QStringList& args) { return run("playerctl", QStringList{"--player=orvello_test"} + args); }

class Mpris : public ::testing::Test {
protected:
    void SetUp() override {
        ORVELLO_REQUIRE_TOOL("playerctl");
        ORVELLO_REQUIRE_TOOL("dbus-send");
        // The session bus is the private one main() starts when dbus-daemon exists; otherwise it
        // is whatever DBUS_SESSION_BUS_ADDRESS already named.
        if (!QDBusConnection::sessionBus().isConnected()) ORVELLO_TOOL_UNAVAILABLE("no session bus");
        // m_player is declared before m_service, so it is constructed before the service that is
        // given it and destroyed after it.
        m_service = std::make_unique<TMprisService>(m_player, QStringLiteral("orvello_test"));
        ASSERT_TRUE(m_service->Start());
        // Set after Start; the tests expect these values in replies, so they are read per request.
        // Id 7 appears in the track id, and the length is 180 s in microseconds.
        m_player.track = {7, "Tone", "Generator", "Tests", "file:///music/tone.mp3", 180'000'000};
        m_player.status = TMprisPlayer::TStatus::Playing;
        // 42 s in microseconds. The relative seeks below count from it; for example, +5 s gives
        // 47000000.
        m_player.position = 42'000'000;
    }
    TFakePlayer m_player;
    std::unique_ptr<TMprisService> m_service;
};

TEST_F(Mpris, PlayerctlSeesTheStateAndTheTrack) {
    EXPECT_EQ(playerctl({"status"}).out, "Playing");
    const TResult meta = playerctl(
        {"metadata", "--format", "{{title}}|{{artist}}|{{album}}|{{mpris:length}}|{{xesam:url}}|{{mpris:trackid}}"});
    // The track id object path is built from the track's Id 7.
    EXPECT_EQ(meta.out, "Tone|Generator|Tests|180000000|file:///music/tone.mp3|'/org/orvello/track/7'");
    // playerctl runs the clock on from when it asked.
    EXPECT_NEAR(std::stod(playerctl({"position"}).out), 42.0, 0.5);
    // The 0.5 volume comes back printed with six decimals.
    EXPECT_EQ(playerctl({"volume"}).out, "0.500000");
    // No Notify call is made here, yet the new status shows, since status is read from the player
    // on the request.
    m_player.status = TMprisPlayer::TStatus::Paused;
    EXPECT_EQ(playerctl({"status"}).out, "Paused");
}

// Each request runs the player's own command, once.
TEST_F(Mpris, RequestsRunThePlayersCommands) {
    struct TCase {
        QStringList args;
        QString call;
    };
    // Relative positions count from 42 s. "5+" gives 47 s = 47000000 µs. "100-" would be −58 s and
    // is held at 0. "1000+" would be 1042 s, past the 180 s length, and becomes Next.
    const TCase cases[] = {
        {{"play-pause"}, "PlayPause"},
        {{"play"}, "Play"},
        {{"pause"}, "Pause"},
        {{"stop"}, "Stop"},
        {{"next"}, "Next"},
        {{"previous"}, "Previous"},
        {{"position", "10"}, "SetPosition 10000000"},
        {{"position", "5+"}, "SetPosition 47000000"},
        {{"position", "100-"}, "SetPosition 0"},  // before the start: the start
        {{"position", "1000+"}, "Next"},          // past the end: the next track
        {{"volume", "0.25"}, "SetVolume 0.25"},
        {{"open", "/music/b.ogg"}, "Open /music/b.ogg"},
        {{"open", "http://127.0.0.1:9/live"}, "Open http://127.0.0.1:9/live"},
    };
    for (const TCase& c : cases) {
        m_player.calls.clear();
        const TResult result = playerctl(c.args);
        // Every case, clamped or turned into Next, must still succeed for the client.
        EXPECT_EQ(result.code, 0) << c.args.join(' ').toStdString() << ": " << result.out;
        // The joined list must be exactly one command, so a request that reached the player twice,
        // or brought a second command, fails.
        EXPECT_EQ(m_player.calls.join(", ").toStdString(), c.call.toStdString()) << c.args.join(' ').toStdString();
    }
}

// Seek as the bus carries it: a step back past the start lands on the start, a step past the
// end goes to the next track.
TEST_F(Mpris, SeekStepsStayWithinTheTrack) {
    struct TCase {
        const char* offset;
        const char* call;
    };
    // Offsets are microseconds relative to 42 s. +5 s lands on 47 s, −100 s would be −58 s and
    // lands on 0, and +1000 s passes the 180 s end and becomes Next.
    const TCase cases[] = {
        {"int64:5000000", "SetPosition 47000000"}, {"int64:-100000000", "SetPosition 0"}, {"int64:1000000000", "Next"}};
    for (const TCase& c : cases) {
        m_player.calls.clear();
        // With --print-reply, dbus-send waits for the method's reply, so the service has handled
        // the call when run() returns.
        const TResult result =
            run("dbus-send", {"--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.orvello_test",
                              "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player.Seek", c.offset});
        EXPECT_EQ(result.code, 0) << result.out;
        EXPECT_EQ(m_player.calls.join(", ").toStdString(), c.call) << c.offset;
    }
}

// Malformed or unfitting calls are refused as MPRIS says, never passed on.
TEST_F(Mpris, UnfittingCallsAreIgnoredOrRefused) {
    const QString dest = "--dest=org.mpris.MediaPlayer2.orvello_test";
    auto send = [&](const QStringList& args) {
        return run("dbus-send", QStringList{"--session", "--print-reply", dest, "/org/mpris/MediaPlayer2"} + args);
    };
    struct TCase {
        const char* name;
        QStringList args;
        bool ok;
    };
    // The first three are accepted without an error yet ignored: a SetPosition for track 8 while 7
    // is current, a negative position, and one past the end. The last three must come back as
    // errors.
    const TCase cases[] = {
        {"another track",
         {"org.mpris.MediaPlayer2.Player.SetPosition", "objpath:/org/orvello/track/8", "int64:1000"},
         true},
        {"negative position",
         {"org.mpris.MediaPlayer2.Player.SetPosition", "objpath:/org/orvello/track/7", "int64:-5"},
         true},
        {"past the end",
         {"org.mpris.MediaPlayer2.Player.SetPosition", "objpath:/org/orvello/track/7", "int64:9223372036854775807"},
         true},
        {"unknown scheme", {"org.mpris.MediaPlayer2.Player.OpenUri", "string:gopher://example/x"}, false},
        {"not a uri", {"org.mpris.MediaPlayer2.Player.OpenUri", "string:"}, false},
        {"wrong argument type", {"org.mpris.MediaPlayer2.Player.Seek", "string:ten"}, false},
    };
    for (const TCase& c : cases) {
        m_player.calls.clear();
        const TResult result = send(c.args);
        // `ok` is compared with the client's exit code. In every case, accepted or refused, the
        // player must have received nothing.
        EXPECT_EQ(result.code == 0, c.ok) << c.name << ": " << result.out;
        EXPECT_TRUE(m_player.calls.isEmpty()) << c.name << ": " << m_player.calls.join(", ").toStdString();
    }
    // A file the player cannot open is refused after it was asked.
    const TResult refused = send({"org.mpris.MediaPlayer2.Player.OpenUri", "string:file:///music/notes.txt"});
    // Fails because the player's OpenUri returned false for the ".txt" file.
    EXPECT_NE(refused.code, 0);
    // The player receives the file URI as a plain path, not as the URI.
    EXPECT_EQ(m_player.calls.join(", ").toStdString(), "Open /music/notes.txt");
    // Without a track there is nothing to seek in.
    m_player.track = {};
    m_player.calls.clear();
    // Only the absence of any command is checked, not this client's result.
    playerctl({"position", "3"});
    EXPECT_TRUE(m_player.calls.isEmpty());
    EXPECT_EQ(playerctl({"metadata", "mpris:trackid"}).out, "'/org/mpris/MediaPlayer2/TrackList/NoTrack'");
}

// A listener on the bus (dbus-monitor) hears PropertiesChanged with the new values, and Seeked.
TEST_F(Mpris, ChangesAreAnnounced) {
    QProcess monitor;
    monitor.setProcessChannelMode(QProcess::MergedChannels);
    // The match rule limits output to signals on the MPRIS object path.
    monitor.start("dbus-monitor", {"--session", "type='signal',path='/org/mpris/MediaPlayer2'"});
    ASSERT_TRUE(monitor.waitForStarted(5000));
    QElapsedTimer started;
    started.start();
    while (started.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    // Each field is changed before its Notify call so that the announced values are the new ones.
    m_player.track = {8, "Second", "Generator", "Tests", "file:///music/second.mp3", 60'000'000};
    m_service->NotifyTrack();
    m_player.status = TMprisPlayer::TStatus::Paused;
    m_service->NotifyStatus();
    m_player.volume = 0.75;
    m_service->NotifyVolume();
    m_player.position = 5'000'000;
    m_service->NotifySeeked();

    QString seen;
    QElapsedTimer waited;
    waited.start();
    // NotifySeeked is the last call, so output is collected until "Seeked" shows or 5 s pass.
    while (waited.elapsed() < 5000 && !seen.contains("Seeked")) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // Processing events each round lets the service's signals go out while the monitor's
        // output is read in 50 ms slices.
        monitor.waitForReadyRead(50);
        seen += QString::fromUtf8(monitor.readAll());
    }
    monitor.kill();
    monitor.waitForFinished(2000);
    EXPECT_TRUE(seen.contains("PropertiesChanged")) << seen.toStdString();
    EXPECT_TRUE(seen.contains("string \"Second\"")) << "the new title";
    EXPECT_TRUE(seen.contains("/org/orvello/track/8")) << "the new track id";
    EXPECT_TRUE(seen.contains("string \"Paused\"")) << "the new status";
    EXPECT_TRUE(seen.contains("double 0.75")) << "the new volume";
    EXPECT_TRUE(seen.contains("member=Seeked")) << "the jump";
    EXPECT_TRUE(seen.contains("int64 5000000")) << "the position after the jump";
}

}  // namespace

// A session bus of the test's own, so nothing of the desktop's is touched.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QProcess bus;
    if (!QStandardPaths::findExecutable("dbus-daemon").isEmpty()) {
        // --print-address=1 writes the new bus address to standard output, whose first line
        // becomes this process's session bus address.
        bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (bus.waitForStarted(5000) && bus.waitForReadyRead(5000))
            qputenv("DBUS_SESSION_BUS_ADDRESS", bus.readLine().trimmed());
    }
    // The tests run only while `app` exists; its scope ends before the daemon is stopped.
    int result;
    {
        QCoreApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    // Asks the daemon to end, and kills it if it is still running after 3 s.
    bus.terminate();
    if (!bus.waitForFinished(3000)) bus.kill();
    return result;
}
