// Stream addresses served by the shared loopback server on 127.0.0.1.
#include "audiotest.h"

#include "tloopbackserver.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace audiotest;

namespace {

using testsupport::TLoopbackServer;
using TConnection = TLoopbackServer::TConnection;

// ICY headers, `body` with a metadata block every `interval` bytes (the title changes at block
// 10, and again at block 20 when `titles` is 3), then the connection kept without sending.
// With `pauseMs` it pauses before each title change.
TLoopbackServer::THandler icyStream(std::string body, size_t interval, int titles = 2, int pauseMs = 0) {
    // The handler captures every argument by value so it can run on the server's own thread after
    // icyStream has returned. It builds the reply in one string and sends it at the end, or in
    // pieces when pauses are asked for.
    return [=](TConnection& c) {
        std::string out = testsupport::IcyHead(128, interval);
        // `at` walks the body in steps of `interval`, and `n` counts the audio chunks; substr
        // clamps, so the last chunk may be short. With an interval larger than the body there is
        // one chunk and one block carrying the first title, and the title never changes.
        for (size_t at = 0, n = 0; at < body.size(); at += interval, ++n) {
            out += body.substr(at, interval);
            // Every block except 0, 10 and (with three titles) 20 gets an empty string. Block 0
            // carries a title, so it is present as soon as the first chunk has been read.
            const std::string meta = n == 0                   ? "StreamTitle='First';"
                                     : n == 10                ? "StreamTitle='Second';"
                                     : n == 20 && titles >= 3 ? "StreamTitle='Third';"
                                                              : "";
            // Everything before the changed block goes out first and the pause follows. The new
            // title therefore reaches the client at least `pauseMs` later. Block 0 is excluded, so
            // the first title is never delayed.
            if (pauseMs > 0 && n > 0 && !meta.empty()) {
                // A failed send or pause ends the handler without sending the rest.
                if (!c.Send(out) || !c.Pause(pauseMs)) return;
                out.clear();
            }
            out += testsupport::IcyMetaBlock(meta);
        }
        // Hold keeps the socket open with nothing more to send, so the client sees a silent live
        // server rather than the end of a file.
        if (c.Send(out)) c.Hold();
    };
}

// An http file of known length: `head` bytes at once, the rest after `pauseMs`.
TLoopbackServer::THandler fileInTwoParts(std::string body, size_t head, int pauseMs) {
    // The header and the first `head` bytes go in a single send. The remainder is sent only if
    // that send and the pause both succeeded.
    return [=](TConnection& c) {
        if (c.Send(testsupport::HttpFileHead(body.size()) + body.substr(0, head)) && c.Pause(pauseMs))
            c.Send(body.substr(head));
    };
}

class Net : public TNoSound {};

// metaSync appends from a library thread while the test polls. Lock guards Seen, and Copy hands
// back a snapshot taken under the lock.
struct TTitles {
    std::mutex Lock;
    std::vector<std::string> Seen;
    std::vector<std::string> Copy() {
        std::lock_guard<std::mutex> lock(Lock);
        return Seen;
    }
};

// The user pointer must be a std::atomic<int>. Each firing adds one.
void countSync(uint32_t, uint32_t, uint32_t, void* user) { ++*static_cast<std::atomic<int>*>(user); }

// The tag is read inside the callback, so each entry shows the title current at that firing. A
// null tag is stored as "(none)", so a firing without a tag still counts.
void metaSync(uint32_t, uint32_t channel, uint32_t, void* user) {
    const char* meta = BASS_ChannelGetTags(channel, BASS_TAG_META);  // read from inside the sync
    auto* titles = static_cast<TTitles*>(user);
    std::lock_guard<std::mutex> lock(titles->Lock);
    titles->Seen.push_back(meta ? meta : "(none)");
}

}  // namespace

TEST_F(Net, IcyStreamDeliversMetadataThenStallsWhenTheServerStopsSending) {
    if (!Encode(file("r.mp3"), "-c:a libmp3lame -b:a 128k", 6.0)) ORVELLO_TOOL_UNAVAILABLE("ffmpeg tool missing");
    // With 2000-byte chunks the title changes after 10 chunks, that is 20000 bytes of audio.
    TLoopbackServer server(icyStream(testsupport::ReadFile(m_dir.file("r.mp3")), 2000));
    const uint32_t ch = BASS_StreamCreateURL(server.Url("/radio").c_str(), 0, 0, nullptr, nullptr);
    ASSERT_NE(ch, 0u) << BASS_ErrorGetCode();
    TTitles titles;
    BASS_ChannelSetSync(ch, BASS_SYNC_META, 0, metaSync, &titles);
    const char* icy = BASS_ChannelGetTags(ch, BASS_TAG_ICY);
    ASSERT_NE(icy, nullptr);
    EXPECT_STREQ(icy, "ICY 200 OK");
    // A live ICY stream has neither a length nor a WMA buffer position, and both queries are
    // expected to give UINT64_MAX.
    EXPECT_EQ(BASS_ChannelGetLength(ch, BASS_POS_BYTE), UINT64_MAX);
    EXPECT_EQ(BASS_StreamGetFilePosition(ch, BASS_FILEPOS_WMA_BUFFER), UINT64_MAX);
    ASSERT_TRUE(BASS_ChannelPlay(ch, 1));
    // Polls the current tag for up to 8 s until the second title has arrived.
    EXPECT_TRUE(WaitFor(
        [&] {
            const char* m = BASS_ChannelGetTags(ch, BASS_TAG_META);
            return m && std::string(m) == "StreamTitle='Second';";
        },
        8000));
    const char* meta = BASS_ChannelGetTags(ch, BASS_TAG_META);
    ASSERT_NE(meta, nullptr);
    EXPECT_STREQ(meta, "StreamTitle='Second';");
    // Once the body has played out, the server sends nothing more but keeps the connection open.
    // The channel must then report a stall, not a stop.
    EXPECT_TRUE(WaitFor([&] { return BASS_ChannelIsActive(ch) == BASS_ACTIVE_STALLED; }, 15000));
    const auto t0 = std::chrono::steady_clock::now();
    // The socket is still open and silent here, so a free that waited on it would exceed the 2 s
    // bound checked next.
    EXPECT_TRUE(BASS_StreamFree(ch));  // not hung on the silent server
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
}

TEST_F(Net, AddressNobodyListensOnFailsWithinTheTimeOut) {
    // The time-out is lowered to 2000 ms so the 2500 ms bound below leaves 500 ms of margin.
    BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 2000);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(BASS_StreamCreateURL("http://127.0.0.1:9/x.mp3", 0, 0, nullptr, nullptr), 0u);
    const int e = BASS_ErrorGetCode();
    // A refused connection may be reported in any of these three ways, so all three are accepted.
    EXPECT_TRUE(e == BASS_ERROR_FILEOPEN || e == BASS_ERROR_NONET || e == BASS_ERROR_TIMEOUT) << e;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2500));
    // Without the WMA add-on loaded, an mms address is refused as an unknown format.
    EXPECT_EQ(BASS_StreamCreateURL("mms://127.0.0.1/x", 0, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
    // Sets the time-out to 5000 ms so later tests in the same process see that value.
    BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 5000);
}

TEST_F(Net, MetaSyncFiresOnEveryTitleChangeAfterItIsSet) {
    if (!Encode(file("r.mp3"), "-c:a libmp3lame -b:a 128k", 6.0)) ORVELLO_TOOL_UNAVAILABLE("ffmpeg tool missing");
    // The server pauses before each change, so both changes come after the sync is set.
    TLoopbackServer server(icyStream(testsupport::ReadFile(m_dir.file("r.mp3")), 2000, 3, 400));
    const uint32_t ch = BASS_StreamCreateURL(server.Url("/radio").c_str(), 0, 0, nullptr, nullptr);
    ASSERT_NE(ch, 0u) << BASS_ErrorGetCode();
    // Block 0 follows the first chunk, so the first title is already known when
    // BASS_StreamCreateURL returns.
    const char* first = BASS_ChannelGetTags(ch, BASS_TAG_META);  // received while opening
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "StreamTitle='First';");
    TTitles titles;
    // The sync is set after the first title has arrived, so only the two later changes should
    // reach it.
    ASSERT_NE(BASS_ChannelSetSync(ch, BASS_SYNC_META, 0, metaSync, &titles), 0u);
    ASSERT_TRUE(BASS_ChannelPlay(ch, 1));
    EXPECT_TRUE(WaitFor([&] { return titles.Copy().size() >= 2; }, 8000));
    // Exactly these two entries are expected: nothing for the first title, and no repeats.
    EXPECT_EQ(titles.Copy(), (std::vector<std::string>{"StreamTitle='Second';", "StreamTitle='Third';"}));
    EXPECT_TRUE(BASS_StreamFree(ch));
}

TEST_F(Net, DownloadSyncFiresOnceWhenTheNetFileIsComplete) {
    // Large enough that opening does not read on to the tags at its end.
    if (!Encode(file("r.mp3"), "-c:a libmp3lame -b:a 128k", 20.0)) ORVELLO_TOOL_UNAVAILABLE("ffmpeg tool missing");
    const std::string body = testsupport::ReadFile(m_dir.file("r.mp3"));
    // At 128 kbit/s (16000 bytes per second) the 20 s file is about 320000 bytes. Only the first
    // 65536 bytes are sent at once; the rest follows one second later.
    TLoopbackServer server(fileInTwoParts(body, 65536, 1000));
    // A decoding channel is not pulled by playback, so downloading alone moves the file position.
    const uint32_t ch = BASS_StreamCreateURL(server.Url("/file.mp3").c_str(), 0, BASS_STREAM_DECODE, nullptr, nullptr);
    ASSERT_NE(ch, 0u) << BASS_ErrorGetCode();
    std::atomic<int> done{0};
    ASSERT_NE(BASS_ChannelSetSync(ch, BASS_SYNC_DOWNLOAD, 0, countSync, &done), 0u);
    // Before the second part arrives, less than the whole file has been downloaded and the sync
    // has not fired.
    EXPECT_LT(BASS_StreamGetFilePosition(ch, BASS_FILEPOS_DOWNLOAD), uint64_t(body.size()));
    EXPECT_EQ(done, 0);
    ASSERT_TRUE(WaitFor([&] { return done > 0; }, 5000));
    EXPECT_EQ(BASS_StreamGetFilePosition(ch, BASS_FILEPOS_DOWNLOAD), uint64_t(body.size()));
    // Once the download is complete, the downloaded position and the end position are the same.
    EXPECT_EQ(BASS_StreamGetFilePosition(ch, BASS_FILEPOS_DOWNLOAD), BASS_StreamGetFilePosition(ch, BASS_FILEPOS_END));
    // Reading the whole file and rewinding fire nothing more.
    std::vector<uint8_t> buf(65536);
    // Reads until the error value 0xFFFFFFFF marks the end.
    while (BASS_ChannelGetData(ch, buf.data(), uint32_t(buf.size())) != 0xFFFFFFFFu) {}
    EXPECT_TRUE(BASS_ChannelSetPosition(ch, 0, BASS_POS_BYTE));
    // Gives a late or repeated firing 200 ms to show up before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(BASS_StreamFree(ch));
}

TEST_F(Net, MmsAddressWithTheWmaAddOnFailsWithinTheTimeOut) {
    const uint32_t plugin = BASS_PluginLoad((ProgramDir() + "libbasswma.so").c_str(), 0);
    ASSERT_NE(plugin, 0u) << BASS_ErrorGetCode();
    // The time-out is 1500 ms here, which is what the 2500 ms bound on the silent server below
    // relies on.
    BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 1500);
    // Nobody listens: refused at once.
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(BASS_StreamCreateURL("mms://127.0.0.1:9/x", 0, 0, nullptr, nullptr), 0u);
    int e = BASS_ErrorGetCode();
    EXPECT_TRUE(e == BASS_ERROR_FILEOPEN || e == BASS_ERROR_NONET || e == BASS_ERROR_TIMEOUT) << e;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2000));
    // A server that accepts and never answers: the time-out ends the attempt.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    // sin_port is in network byte order, hence ntohs before it goes into the address text.
    const std::string silent = "mms://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/live";
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(BASS_StreamCreateURL(silent.c_str(), 0, 0, nullptr, nullptr), 0u);
    e = BASS_ErrorGetCode();
    // Either the time-out or an open failure is accepted, and either way the call must return
    // within 1500 ms plus 1000 ms of margin.
    EXPECT_TRUE(e == BASS_ERROR_TIMEOUT || e == BASS_ERROR_FILEOPEN) << e;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2500));
    ::close(listener);
    // The time-out is set back to 5000 ms before the add-on is unloaded.
    BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 5000);
    EXPECT_TRUE(BASS_PluginFree(plugin));
}

TEST_F(Net, ASilentServerStallsADecodingChannelUntilItsIdleTimeOutEndsIt) {
    if (!Encode(file("r.mp3"), "-c:a libmp3lame -b:a 128k", 3.0)) ORVELLO_TOOL_UNAVAILABLE("ffmpeg tool missing");
    // The 1500 ms read time-out is what is expected to end the stream once the server goes quiet.
    BASS_SetConfig(BASS_CONFIG_NET_READTIMEOUT, 1500);
    // The server sends three seconds of audio and then nothing, keeping the connection.
    TLoopbackServer server(icyStream(testsupport::ReadFile(m_dir.file("r.mp3")), 100000));
    const uint32_t ch = BASS_StreamCreateURL(server.Url("/radio").c_str(), 0, BASS_STREAM_DECODE, nullptr, nullptr);
    ASSERT_NE(ch, 0u) << BASS_ErrorGetCode();
    // Should a read wait for the server after all, freeing the channel ends it.
    std::atomic<bool> finished{false};
    // The watchdog waits at most 200 × 50 ms = 10 s, then frees the channel so that a read blocked
    // on the server returns and the loop can end.
    std::thread watchdog([&] {
        for (int i = 0; i < 200 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!finished) BASS_StreamFree(ch);
    });
    std::vector<uint8_t> buf(4608);
    uint64_t got = 0;
    bool sawStall = false;
    auto longest = std::chrono::steady_clock::duration::zero();
    const auto start = std::chrono::steady_clock::now();
    uint32_t n = 0;
    // The loop runs for at most 8 s and keeps the longest single read, which is checked against 1
    // s below.
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(8)) {
        const auto t0 = std::chrono::steady_clock::now();
        n = BASS_ChannelGetData(ch, buf.data(), uint32_t(buf.size()));
        longest = std::max(longest, std::chrono::steady_clock::now() - t0);
        if (n == 0xFFFFFFFFu) break;
        got += n;
        // A short read while the channel reports a stall shows that reads return what they have
        // instead of waiting.
        if (n < buf.size() && BASS_ChannelIsActive(ch) == BASS_ACTIVE_STALLED) sawStall = true;
        // Sleeps after an empty read so the loop does not spin while the channel is stalled.
        if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Set before the join so the watchdog leaves its wait early and never frees a channel that is
    // still in use.
    finished = true;
    watchdog.join();
    EXPECT_TRUE(sawStall) << "a read without data returns what there is, as a stall";
    EXPECT_LT(longest, std::chrono::seconds(1)) << "no read waits for the server";
    EXPECT_EQ(n, 0xFFFFFFFFu) << "the idle time-out ends the stream";
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ENDED);
    // 44100 × 4 × 28 / 10 = 493920 bytes, which is 2.8 s of 16-bit stereo. Nearly all of the 3 s
    // must have been decoded before the time-out.
    EXPECT_GT(got, 44100u * 4 * 28 / 10);
    EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_STOPPED);
    BASS_StreamFree(ch);
    // The read time-out is set to 10000 ms for later tests.
    BASS_SetConfig(BASS_CONFIG_NET_READTIMEOUT, 10000);
}
