// Files handed from a second start to the first over the local socket: what arrives, and that
// stalled, oversized or garbage clients neither block the first instance nor get through.
#include "tinstancechannel.h"

#include "testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Runs `work` on a thread of its own while this thread serves the channel; waits at most 20 s.
bool whileServing(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    worker.join();  // the work's own waits are bounded
    QCoreApplication::processEvents();
    return done;
}

class Channel : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = m_dir.file("orvelloplayer.socket");
        ASSERT_TRUE(m_channel.Listen(m_path));
    }
    testsupport::TTempDir m_dir;
    QString m_path;
    TInstanceChannel m_channel;
};

TEST_F(Channel, TheFirstInstanceReceivesWhatTheSecondSends) {
    QSignalSpy received(&m_channel, &TInstanceChannel::Received);
    const QStringList items{"/music/a.mp3", "/music/with space/b.ogg", "http://127.0.0.1:8000/live",
                            QString::fromUtf8("/música/ç.flac")};
    bool sent = false;
    ASSERT_TRUE(whileServing([&] { sent = TInstanceChannel::Send(m_path, items); }));
    EXPECT_TRUE(sent);
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received[0][0].toStringList(), items);

    // Many long names in one go.
    QStringList many;
    for (int i = 0; i < 5000; ++i) many << QStringLiteral("/music/%1/%2.mp3").arg(QString(200, QChar('x'))).arg(i);
    ASSERT_TRUE(whileServing([&] { sent = TInstanceChannel::Send(m_path, many); }));
    EXPECT_TRUE(sent);
    ASSERT_EQ(received.count(), 2);
    EXPECT_EQ(received[1][0].toStringList().size(), 5000);
}

TEST_F(Channel, StalledAndGarbageClientsDoNotBlockOrGetThrough) {
    QSignalSpy received(&m_channel, &TInstanceChannel::Received);
    // A client that announces a large message and then says nothing, and one that sends noise.
    QLocalSocket stalled, noisy;
    stalled.connectToServer(m_path);
    noisy.connectToServer(m_path);
    ASSERT_TRUE(stalled.waitForConnected(2000) && noisy.waitForConnected(2000));
    QByteArray header;
    {
        QDataStream out(&header, QIODevice::WriteOnly);
        out << quint32(0x4f52564c) << quint32(1) << qint64(1 << 20);
    }
    stalled.write(header);
    stalled.flush();
    noisy.write(QByteArray(4096, '\x7f'));
    noisy.flush();
    // Meanwhile a real second start gets through.
    bool sent = false;
    ASSERT_TRUE(whileServing([&] { sent = TInstanceChannel::Send(m_path, {"/music/c.mp3"}); }));
    EXPECT_TRUE(sent);
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received[0][0].toStringList(), QStringList{"/music/c.mp3"});
    // The noisy client was dropped.
    EXPECT_TRUE(noisy.state() == QLocalSocket::UnconnectedState || noisy.waitForDisconnected(2000));
    // Too many names are refused by the sender itself.
    QStringList tooMany;
    for (int i = 0; i <= TInstanceChannel::kMaxItems; ++i) tooMany << "/a";
    EXPECT_FALSE(TInstanceChannel::Send(m_path, tooMany, 1000));
    EXPECT_EQ(received.count(), 1);
}

TEST(ChannelStart, NobodyListeningOrAStaleSocketFile) {
    testsupport::TTempDir dir;
    const QString path = dir.file("orvelloplayer.socket");
    EXPECT_FALSE(TInstanceChannel::Send(path, {"/music/a.mp3"}, 1000));
    // What a crashed first instance left behind is replaced.
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    TInstanceChannel channel;
    EXPECT_TRUE(channel.Listen(path));
    EXPECT_FALSE(TInstanceChannel::Send(path, {}, 1000)) << "nothing to hand over";
}

TEST(ChannelStart, ArgumentsAreMadeAbsolute) {
    struct TCase {
        const char* argument;
        const char* item;
    };
    const TCase cases[] = {
        {"a.mp3", "/home/u/a.mp3"},
        {"../b/./c.ogg", "/home/b/c.ogg"},
        {"/abs/d.flac", "/abs/d.flac"},
        {"file:///music/e%20f.mp3", "/music/e f.mp3"},
        {"http://127.0.0.1:8000/live", "http://127.0.0.1:8000/live"},
        {"mms://host/stream", "mms://host/stream"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TInstanceChannel::Normalise({c.argument}, "/home/u").value(0).toStdString(), c.item) << c.argument;
    EXPECT_TRUE(TInstanceChannel::Normalise({""}, "/home/u").isEmpty());
}

}  // namespace
