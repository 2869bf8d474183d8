/*
 * Checks TNetStream against a TLoopbackServer whose handler answers each connection. Opening a
 * stream over HTTP or ICY, keeping its headers, stripping ICY metadata and reporting each change
 * once from another thread, downloading a file and seeking only within what has arrived, sizing a
 * live buffer, read and idle time-outs, Abort, failed connections and malformed answers with their
 * BASS error codes, and redirects and playlists are all covered. Audio makes position-dependent
 * bytes so any byte that is dropped, doubled or reordered shows, ReadAll drains a stream, WaitFor
 * polls a condition, and IcyBody interleaves audio with metadata blocks.
 */
#include "tnetstream.h"

#include "tloopbackserver.h"

#include "bass.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using bassnet::TNetOptions;
using bassnet::TNetStream;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;
using testsupport::TLoopbackServer;
using TConnection = TLoopbackServer::TConnection;

namespace {

// Audio bytes with a recognisable pattern.
std::string Audio(size_t from, size_t count) {
    // Each byte is its absolute position mod 251, so a slice taken from any offset is still
    // recognisable; for example Audio(250000, 1) is the single byte 4, since 251 * 996 = 249996.
    std::string s(count, '\0');
    for (size_t i = 0; i < count; ++i) s[i] = char((from + i) % 251);
    return s;
}

// Reads until the end (0 with DownloadDone) or an error; gives up after `limit`.
std::string ReadAll(TNetStream& stream, int* last = nullptr, std::chrono::milliseconds limit = 10000ms) {
    // Read gives a positive count, 0 when nothing is available or at the end, and a negative value
    // on error, so a 0 keeps polling until DownloadDone. last receives the final Read result: 0 at
    // a clean end, -1 on error, or the last value seen if the limit ran out.
    std::string out;
    uint8_t buf[3000];
    const auto until = TClock::now() + limit;
    int n = 0;
    while (TClock::now() < until) {
        n = stream.Read(buf, sizeof buf);
        if (n > 0)
            out.append(reinterpret_cast<char*>(buf), size_t(n));
        else if (n < 0 || stream.DownloadDone())
            break;
    }
    if (last) *last = n;
    return out;
}

// Polls every 5 ms and returns false once the limit has passed without the condition holding.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms) {
    const auto until = TClock::now() + limit;
    while (!condition()) {
        if (TClock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// An ICY stream: meta interval 1000, blocks with the given texts after each kilobyte.
std::string IcyBody(const std::vector<std::string>& metas, size_t interval) {
    std::string body;
    size_t audio = 0;
    for (const std::string& m : metas) {
        body += Audio(audio, interval);
        audio += interval;
        // Rounds up: "StreamTitle='One';" has 18 characters, so 2 blocks, a length byte of 2 and
        // 32 bytes of text.
        const size_t blocks = (m.size() + 15) / 16;
        body += char(blocks);
        std::string padded = m;
        padded.resize(blocks * 16, '\0');
        body += padded;
    }
    // A final half interval means the stream does not end right at a metadata point.
    body += Audio(audio, interval / 2);
    return body;
}

}  // namespace

TEST(NetStream, IcyStreamHeadersVerbatimMetadataStrippedAndReportedOncePerChange) {
    const std::string head =
        "ICY 200 OK\r\nicy-name:Test Radio\r\nicy-br: 128\r\nicy-metaint:1000\r\n"
        "content-type:audio/mpeg\r\n\r\n";
    const std::vector<std::string> metas = {"StreamTitle='One';", "StreamTitle='One';", "",
                                            "StreamTitle='Two';StreamUrl='';", ""};
    const std::string body = IcyBody(metas, 1000);
    std::atomic<bool> ready{false};  // the body waits for the callback to be set
    TLoopbackServer server([&](TConnection& conn) {
        conn.Send(head);
        while (!ready && !conn.Stopping()) std::this_thread::sleep_for(5ms);
        // Dribble the body so blocks straddle reads.
        for (size_t at = 0; at < body.size(); at += 333) conn.Send(body.substr(at, 333));
    });
    int error = -1;
    auto stream = TNetStream::Open(server.Url("/live"), TNetOptions{}, &error);
    ASSERT_NE(stream, nullptr) << error;
    EXPECT_EQ(error, 0);
    std::atomic<int> changes{0};
    std::atomic<bool> onOtherThread{false};
    const auto opener = std::this_thread::get_id();
    // The callback is set only after Open returns; the server withholds the body until ready, so
    // no change can arrive before the callback exists.
    stream->SetMetaCallback([&] {
        ++changes;
        onOtherThread = std::this_thread::get_id() != opener;
    });
    ready = true;

    EXPECT_TRUE(stream->IsLive());
    EXPECT_EQ(stream->ContentType(), "audio/mpeg");
    EXPECT_EQ(stream->IcyHeaders(), (std::vector<std::string>{"ICY 200 OK", "icy-name:Test Radio", "icy-br: 128",
                                                              "icy-metaint:1000", "content-type:audio/mpeg"}));
    EXPECT_TRUE(stream->HttpHeaders().empty());
    // 128 kbit/s is 16000 bytes a second, so 80000 is five seconds' worth; for a live stream
    // EndPosition gives this buffer size.
    EXPECT_EQ(stream->EndPosition(), 128u * 1000 / 8 * 5);  // 5 s at 128 kbit/s

    int last = 99;
    const std::string audio = ReadAll(*stream, &last);
    // 0 from the last Read means a clean end, not an error.
    EXPECT_EQ(last, 0);
    EXPECT_TRUE(audio == Audio(0, 5500)) << "audio differs, " << audio.size() << " bytes";
    EXPECT_EQ(stream->CurrentMeta(), "StreamTitle='Two';StreamUrl='';");
    EXPECT_EQ(changes.load(), 2);  // "One" twice and the empty blocks are no change
    EXPECT_TRUE(onOtherThread);
    // Both positions count audio bytes only: 5 * 1000 + 500 = 5500, without the length bytes and
    // texts.
    EXPECT_EQ(stream->ReadPosition(), 5500u);
    EXPECT_EQ(stream->DownloadedBytes(), 5500u);
    ASSERT_EQ(server.Requests().size(), 1u);
    // The request must ask for metadata and begin with the GET line for the path.
    EXPECT_NE(server.Requests()[0].find("Icy-MetaData: 1\r\n"), std::string::npos);
    EXPECT_EQ(server.Requests()[0].rfind("GET /live HTTP/1.", 0), 0u);
}

TEST(NetStream, MetaCallbackFiresForEachChangeOnce) {
    // The server waits until the test has set its callback before the first title.
    std::atomic<bool> ready{false};
    // Interval 100 with five blocks gives 550 audio bytes. A repeat of the current title is no
    // change, but a return to an earlier one is, so A, A, B, B, A reports A, B, A.
    const std::string body = IcyBody(
        {"StreamTitle='A';", "StreamTitle='A';", "StreamTitle='B';", "StreamTitle='B';", "StreamTitle='A';"}, 100);
    TLoopbackServer server([&](TConnection& conn) {
        conn.Send("ICY 200 OK\r\nicy-metaint: 100\r\n\r\n");
        while (!ready && !conn.Stopping()) std::this_thread::sleep_for(5ms);
        conn.Send(body);
    });
    int error = -1;
    auto stream = TNetStream::Open(server.Url("/"), TNetOptions{}, &error);
    ASSERT_NE(stream, nullptr);
    std::mutex lock;
    std::vector<std::string> seen;
    // The callback reads CurrentMeta, so the new text must already be in place when it fires; the
    // lock is needed because the callback runs on another thread.
    stream->SetMetaCallback([&] {
        std::lock_guard<std::mutex> guard(lock);
        seen.push_back(stream->CurrentMeta());
    });
    ready = true;
    const std::string audio = ReadAll(*stream);
    EXPECT_TRUE(audio == Audio(0, 550));
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(seen, (std::vector<std::string>{"StreamTitle='A';", "StreamTitle='B';", "StreamTitle='A';"}));
}

// Content-Length alone has to end this file, because the server keeps the connection open.
TEST(NetStream, NetFileDownloadsCompletelyAndSeeks) {
    const size_t size = 300000;
    const std::string head =
        "HTTP/1.1 200 OK\r\nServer: test\r\nContent-Length: 300000\r\n"
        "Content-Type:  audio/mpeg\r\n\r\n";
    TLoopbackServer server([&](TConnection& conn) {
        conn.Send(head + Audio(0, size));
        conn.Hold();  // a keep-alive server: the length alone ends the file
    });
    int error = -1;
    auto stream = TNetStream::Open(server.Url("/song.mp3"), TNetOptions{}, &error);
    ASSERT_NE(stream, nullptr) << error;
    std::atomic<int> done{0};
    stream->SetDownloadDoneCallback([&] { ++done; });
    EXPECT_FALSE(stream->IsLive());
    EXPECT_EQ(stream->ContentType(), "audio/mpeg");
    // Header lines are kept verbatim, with the double space after Content-Type:, while
    // ContentType() gives the trimmed value.
    EXPECT_EQ(stream->HttpHeaders(), (std::vector<std::string>{"HTTP/1.1 200 OK", "Server: test",
                                                               "Content-Length: 300000", "Content-Type:  audio/mpeg"}));
    EXPECT_TRUE(stream->IcyHeaders().empty());
    EXPECT_EQ(stream->EndPosition(), size);
    ASSERT_TRUE(WaitFor([&] { return stream->DownloadDone(); }));
    EXPECT_EQ(stream->DownloadedBytes(), stream->EndPosition());
    // The download may finish before the callback is set, so 0 calls are allowed, but never more
    // than one.
    EXPECT_LE(done.load(), 1);

    uint8_t buf[1000];
    // Reading 1000 bytes after seeking to 250000 leaves the read position at 251000.
    ASSERT_TRUE(stream->Seek(250000));
    ASSERT_EQ(stream->Read(buf, sizeof buf), 1000);
    EXPECT_TRUE(std::string(reinterpret_cast<char*>(buf), 1000) == Audio(250000, 1000));
    EXPECT_EQ(stream->ReadPosition(), 251000u);
    ASSERT_TRUE(stream->Seek(0));
    EXPECT_TRUE(ReadAll(*stream) == Audio(0, size));
    // Seeking past the end fails, but seeking exactly to the end works and then reads 0.
    EXPECT_FALSE(stream->Seek(size + 1));
    ASSERT_TRUE(stream->Seek(size));
    EXPECT_EQ(stream->Read(buf, sizeof buf), 0);
}

TEST(NetStream, SeekReachesOnlyTheDownloadedPartAndACutFileIsAnError) {
    // The server sends 4000 of the promised 10000 bytes, waits 300 ms and closes.
    TLoopbackServer server([&](TConnection& conn) {
        conn.Send("HTTP/1.0 200 OK\r\nContent-Length: 10000\r\n\r\n" + Audio(0, 4000));
        std::this_thread::sleep_for(300ms);
        // closes with 6000 bytes missing
    });
    int error = -1;
    auto stream = TNetStream::Open(server.Url("/cut.mp3"), TNetOptions{}, &error);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(WaitFor([&] { return stream->DownloadedBytes() == 4000; }));
    // 9000 lies beyond the 4000 bytes downloaded and is refused, while 3000 is within them.
    EXPECT_FALSE(stream->Seek(9000));
    EXPECT_TRUE(stream->Seek(3000));
    int last = 0;
    // The 1000 bytes from 3000 to 3999 come back, and then -1 because the file was cut short, so
    // DownloadDone stays false.
    EXPECT_TRUE(ReadAll(*stream, &last) == Audio(3000, 1000));
    EXPECT_EQ(last, -1);
    EXPECT_FALSE(stream->DownloadDone());
}

// 4294967296 is 2^32, which needs more than 32 bits; Open must still succeed and report it as the
// end while only 1000 bytes arrive.
TEST(NetStream, AHugeContentLengthIsNotAllocatedUpFront) {
    TLoopbackServer server([&](TConnection& conn) {
        conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\n" + Audio(0, 1000));
        conn.Hold();
    });
    int error = -1;
    auto stream = TNetStream::Open(server.Url("/big.mp3"), TNetOptions{}, &error);
    ASSERT_NE(stream, nullptr) << error;
    EXPECT_FALSE(stream->IsLive());
    EXPECT_EQ(stream->EndPosition(), 4294967296ull);
    ASSERT_TRUE(WaitFor([&] { return stream->DownloadedBytes() == 1000; }));
    uint8_t buf[2000];
    EXPECT_EQ(stream->Read(buf, sizeof buf), 1000);
    EXPECT_FALSE(stream->DownloadDone());
}

TEST(NetStream, LiveBufferFillsToItsSizeAndDeliversTheStreamInOrder) {
    // 64 kbit/s for 1 s: an 8000-byte buffer (raised to the 16 KiB minimum).
    const size_t total = 400000;
    // The server pushes 400000 bytes in 4096-byte pieces, far more than the buffer holds.
    TLoopbackServer server([&](TConnection& conn) {
        conn.Send("HTTP/1.0 200 OK\r\nicy-br:64\r\nContent-Type: audio/aacp\r\n\r\n");
        for (size_t at = 0; at < total; at += 4096) conn.Send(Audio(at, std::min<size_t>(4096, total - at)));
    });
    TNetOptions options;
    options.BufferMs = 1000;
    int error = -1;
    auto stream = TNetStream::Open(server.Url("/radio"), options, &error);
    ASSERT_NE(stream, nullptr);
    // This HTTP answer has no Content-Length and is reported live.
    EXPECT_TRUE(stream->IsLive());
    EXPECT_EQ(stream->HttpHeaders()[1], "icy-br:64");
    const uint64_t end = stream->EndPosition();
    // 16384 is the 16 KiB minimum the 8000-byte request was raised to.
    EXPECT_EQ(end, 16384u);
    // Nobody reads: the buffer fills past the 75 % the player waits for, and no further.
    ASSERT_TRUE(WaitFor([&] { return stream->DownloadedBytes() - stream->ReadPosition() > end * 3 / 4; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_LE(stream->DownloadedBytes() - stream->ReadPosition(), end);
    // A live stream cannot seek.
    EXPECT_FALSE(stream->Seek(0));
    EXPECT_TRUE(ReadAll(*stream) == Audio(0, total));
    EXPECT_TRUE(stream->DownloadDone());
}

TEST(NetStream, AStalledServerMakesReadReturnWithinTheTimeOut) {
    TLoopbackServer server([&](TConnection& conn) {
        conn.Send("ICY 200 OK\r\n\r\n" + Audio(0, 1000));
        conn.Hold();
    });
    TNetOptions options;
    options.TimeoutMs = 400;
    int error = -1;
    auto stream = TNetStream::Open(server.Url("/"), options, &error);
    ASSERT_NE(stream, nullptr);
    uint8_t buf[4096];
    int got = 0;
    // Takes the 1000 bytes the server sent, each Read having to give data.
    while (got < 1000) {
        const int n = stream->Read(buf, sizeof buf);
        ASSERT_GT(n, 0);
        got += n;
    }
    EXPECT_FALSE(stream->Stalled());
    const auto start = TClock::now();
    // Nothing more comes, so Read blocks for about the 400 ms time-out and then returns 0; the 350
    // ms to 1500 ms bounds leave room for scheduling.
    EXPECT_EQ(stream->Read(buf, sizeof buf), 0);
    const auto waited = TClock::now() - start;
    EXPECT_GE(waited, 350ms);
    EXPECT_LT(waited, 1500ms);
    EXPECT_TRUE(stream->Stalled());
    // A stall is not the end of the download.
    EXPECT_FALSE(stream->DownloadDone());

    // Abort releases a blocked reader at once.
    options.TimeoutMs = 5000;
    // A second stream on the same server with a 5000 ms time-out: without Abort its next Read
    // would block for seconds.
    auto patient = TNetStream::Open(server.Url("/"), options, &error);
    ASSERT_NE(patient, nullptr);
    while (patient->DownloadedBytes() < 1000) std::this_thread::sleep_for(5ms);
    patient->Seek(0);  // not a file: refused, nothing moves
    got = 0;
    while (got < 1000) got += std::max(0, patient->Read(buf, sizeof buf));
    std::thread aborter([&] {
        std::this_thread::sleep_for(100ms);
        patient->Abort();
    });
    const auto blocked = TClock::now();
    // Abort arrives after 100 ms, so a -1 in well under the 5000 ms time-out shows the reader was
    // released at once; later reads keep returning -1.
    EXPECT_EQ(patient->Read(buf, sizeof buf), -1);
    EXPECT_LT(TClock::now() - blocked, 1500ms);
    aborter.join();
    EXPECT_EQ(patient->Read(buf, sizeof buf), -1);
}

// Each case sends 1000 bytes and then falls silent. Reads stall after 300 ms and return 0 while
// ReadAll keeps polling, until 600 ms of silence ends the connection: a live stream then ends
// cleanly with 0 and DownloadDone, while a file missing 1000 of its 2000 bytes ends with -1 and
// DownloadDone stays false.
TEST(NetStream, AConnectionSilentForTheIdleTimeOutEndsALiveStreamAndCutsAFile) {
    struct Case {
        const char* name;
        const char* head;
        int last;
    };
    const Case cases[] = {
        {"live stream: the end", "ICY 200 OK\r\n\r\n", 0},
        {"net file: cut short", "HTTP/1.0 200 OK\r\nContent-Length: 2000\r\n\r\n", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLoopbackServer server([&](TConnection& conn) {
            conn.Send(c.head + Audio(0, 1000));
            conn.Hold();
        });
        TNetOptions options;
        options.TimeoutMs = 300;
        options.IdleTimeoutMs = 600;
        int error = -1;
        auto stream = TNetStream::Open(server.Url("/a.mp3"), options, &error);
        ASSERT_NE(stream, nullptr) << error;
        int last = 99;
        const auto start = TClock::now();
        EXPECT_EQ(ReadAll(*stream, &last, 5000ms), Audio(0, 1000));
        EXPECT_EQ(last, c.last);
        EXPECT_LT(TClock::now() - start, 3000ms);
        EXPECT_EQ(stream->DownloadDone(), c.last == 0);
        // With the connection over, CanRead must not make a reader wait even for 1 MiB.
        EXPECT_TRUE(stream->CanRead(1 << 20)) << "nothing more will come";
    }
}

TEST(NetStream, UnreachableAndSilentServersFailWithinTheTimeOut) {
    // A port nobody listens on.
    int port;
    {
        // Binding to port 0 lets the system pick a free port, which getsockname reports; the
        // socket is closed without listening, so connecting to that port is refused.
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t length = sizeof a;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
        port = ntohs(a.sin_port);
        ::close(s);
    }
    TNetOptions options;
    options.TimeoutMs = 500;
    int error = -1;
    auto start = TClock::now();
    EXPECT_EQ(TNetStream::Open("http://127.0.0.1:" + std::to_string(port) + "/", options, &error), nullptr);
    // Either code is accepted for a refused connection.
    EXPECT_TRUE(error == BASS_ERROR_FILEOPEN || error == BASS_ERROR_NONET) << error;
    EXPECT_LT(TClock::now() - start, 1500ms);

    // A server that accepts and says nothing.
    TLoopbackServer silent([](TConnection& conn) { conn.Hold(); });
    start = TClock::now();
    EXPECT_EQ(TNetStream::Open(silent.Url("/"), options, &error), nullptr);
    EXPECT_EQ(error, BASS_ERROR_TIMEOUT);
    EXPECT_LT(TClock::now() - start, 1500ms);

    // A server that dribbles an endless header line slower than the time-out allows.
    TLoopbackServer dribbler([](TConnection& conn) {
        conn.Send("HTTP/1.0 200 OK\r\nX-Slow: ");
        while (!conn.Stopping()) {
            conn.Send("a");
            conn.Pause(20);
        }
    });
    start = TClock::now();
    EXPECT_EQ(TNetStream::Open(dribbler.Url("/"), options, &error), nullptr);
    EXPECT_EQ(error, BASS_ERROR_TIMEOUT);
    EXPECT_LT(TClock::now() - start, 1500ms);

    // Addresses we do not speak.
    for (const char* url : {"ftp://127.0.0.1/a.mp3", "http://", "http://127.0.0.1:99999/", "http://:80/",
                            "http://127.0.0.1/a b", "mms://127.0.0.1/x"}) {
        EXPECT_EQ(TNetStream::Open(url, options, &error), nullptr) << url;
        EXPECT_EQ(error, BASS_ERROR_FILEOPEN) << url;
    }
}

TEST(NetStream, HostileAnswersAreRefused) {
    struct Case {
        const char* name;
        std::string answer;
        int error;
    };
    // Malformed answers give BASS_ERROR_FILEFORM; well-formed refusals, a closed connection or a
    // redirect with nowhere to go give BASS_ERROR_FILEOPEN.
    const Case cases[] = {
        {"garbage status line", "garbage\r\n\r\n", BASS_ERROR_FILEFORM},
        {"binary junk", std::string("\xff\xfb\x90\x00\x01\x02\x03\x04", 8) + std::string(5000, 'x'),
         BASS_ERROR_FILEFORM},
        {"status without a number", "HTTP/1.1 abc OK\r\n\r\n", BASS_ERROR_FILEFORM},
        {"status too long a number", "HTTP/1.1 2000 OK\r\n\r\n", BASS_ERROR_FILEFORM},
        {"absurdly long header line", "HTTP/1.1 200 OK\r\nX-Long: " + std::string(200000, 'a') + "\r\n\r\n",
         BASS_ERROR_FILEFORM},
        {"endless headers",
         [] {
             std::string s = "HTTP/1.1 200 OK\r\n";
             for (int i = 0; i < 5000; ++i) s += "X-" + std::to_string(i) + ": y\r\n";
             return s + "\r\n";
         }(),
         BASS_ERROR_FILEFORM},
        {"NUL inside a header", std::string("HTTP/1.1 200 OK\r\nX: a\0b\r\n\r\n", 26), BASS_ERROR_FILEFORM},
        {"closed without a word", "", BASS_ERROR_FILEOPEN},
        {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", BASS_ERROR_FILEOPEN},
        {"icy refusal", "ICY 401 Service Unavailable\r\n\r\n", BASS_ERROR_FILEOPEN},
        {"redirect without a place", "HTTP/1.1 302 Found\r\n\r\n", BASS_ERROR_FILEOPEN},
        {"playlist without entries",
         "HTTP/1.0 200 OK\r\nContent-Type: audio/x-scpls\r\n\r\n[playlist]\r\nNumberOfEntries=0\r\n",
         BASS_ERROR_FILEFORM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLoopbackServer server([&](TConnection& conn) { conn.Send(c.answer); });
        TNetOptions options;
        options.TimeoutMs = 2000;
        int error = -1;
        const auto start = TClock::now();
        EXPECT_EQ(TNetStream::Open(server.Url("/x"), options, &error), nullptr);
        EXPECT_EQ(error, c.error);
        // The time-out is 2000 ms but the refusal must come within 1500 ms, so none of these may
        // be decided by waiting out the time-out.
        EXPECT_LT(TClock::now() - start, 1500ms);
    }
}

TEST(NetStream, HugeMetaIntervalsAndLongMetadataBlocks) {
    // Intervals too large to reach (or to parse) pass the audio through untouched.
    for (const char* interval : {"4294967296", "99999999999999999999999", "-5", "12abc"}) {
        SCOPED_TRACE(interval);
        TLoopbackServer server([&](TConnection& conn) {
            conn.Send(std::string("ICY 200 OK\r\nicy-metaint:") + interval + "\r\n\r\n" + Audio(0, 20000));
        });
        int error = -1;
        auto stream = TNetStream::Open(server.Url("/"), TNetOptions{}, &error);
        ASSERT_NE(stream, nullptr);
        EXPECT_TRUE(ReadAll(*stream) == Audio(0, 20000));
        EXPECT_EQ(stream->CurrentMeta(), "");
    }
    // The longest block a length byte allows (255 x 16 bytes, no terminator), then a block cut
    // off by the end of the stream.
    const std::string longest(255 * 16, 'T');
    TLoopbackServer server([&](TConnection& conn) {
        // After 100 audio bytes, a length byte of 255 announces 4080 bytes of text; a length byte
        // of 200 then announces 3200 bytes, but only a partial title follows before the end.
        conn.Send("ICY 200 OK\r\nicy-metaint:100\r\n\r\n" + Audio(0, 100) + char(255) + longest + Audio(100, 100)
                  + char(200) + "StreamTitle='cut");
    });
    int error = -1;
    auto stream = TNetStream::Open(server.Url("/"), TNetOptions{}, &error);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(ReadAll(*stream) == Audio(0, 200));
    // The cut block is dropped, so the 4080-byte text, which has no NUL, remains the metadata and
    // only the 200 audio bytes come out.
    EXPECT_EQ(stream->CurrentMeta(), longest);
}

TEST(NetStream, RandomBytesAfterAnHttpHeadWithMetadataAreSurvived) {
    // An HTTP (not ICY) answer may carry icy-metaint too; junk in its blocks must not hurt.
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::string junk(50000, '\0');
        for (char& c : junk) {
            // A linear congruential step whose top byte becomes each junk byte; the fixed seeds
            // make the junk repeat between runs.
            seed = seed * 1664525u + 1013904223u;
            c = char(seed >> 24);
        }
        TLoopbackServer server(
            [&](TConnection& conn) { conn.Send("HTTP/1.0 200 OK\r\nicy-metaint: 10\r\n\r\n" + junk); });
        int error = -1;
        auto stream = TNetStream::Open(server.Url("/"), TNetOptions{}, &error);
        ASSERT_NE(stream, nullptr);
        // icy-metaint is honoured on an HTTP answer, but IcyHeaders stays empty because the status
        // line is not ICY.
        EXPECT_TRUE(stream->IcyHeaders().empty());
        int last = 99;
        const std::string audio = ReadAll(*stream, &last);
        // The stream must end cleanly with some audio, and less than was sent, since blocks were
        // removed.
        EXPECT_EQ(last, 0);
        EXPECT_LT(audio.size(), junk.size());  // blocks were taken out
        EXPECT_GT(audio.size(), 0u);
    }
}

TEST(NetStream, FollowsRedirectsAndPlaylists) {
    std::string base;
    TLoopbackServer server([&](TConnection& conn) {
        auto is = [&](const char* path) { return conn.Request().rfind(std::string("GET ") + path + " ", 0) == 0; };
        // /a redirects with a relative Location to /b, and /b with a lowercase location header and
        // an absolute address to /file.mp3; /loop redirects to itself.
        if (is("/a"))
            conn.Send("HTTP/1.1 302 Found\r\nLocation: b\r\n\r\n");
        else if (is("/b"))
            conn.Send("HTTP/1.1 301 Moved\r\nlocation: " + base + "/file.mp3\r\n\r\n");
        else if (is("/file.mp3"))
            conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n" + Audio(0, 500));
        else if (is("/loop"))
            conn.Send("HTTP/1.1 307 Again\r\nLocation: /loop\r\n\r\n");
        else if (is("/list.pls"))
            conn.Send(
                "HTTP/1.0 200 OK\r\nContent-Type: audio/x-scpls\r\n\r\n[playlist]\r\nNumberOfEntries=2\r\n"
                "File1="
                + base + "/radio\r\nTitle1=Radio\r\nFile2=" + base + "/other\r\n");
        else if (is("/list.m3u"))
            conn.Send("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n#EXTM3U\n#EXTINF:-1,Radio\n\n" + base
                      + "/radio\n");
        else if (is("/nested"))
            conn.Send("HTTP/1.0 200 OK\r\nContent-Type: audio/x-mpegurl\r\nContent-Length: "
                      + std::to_string(base.size() + 10) + "\r\n\r\n" + base + "/list.pls\n");
        else if (is("/radio"))
            conn.Send("ICY 200 OK\r\nicy-name: R\r\n\r\n" + Audio(0, 300));
        else
            conn.Send("HTTP/1.0 404 Not Found\r\n\r\n");
    });
    // The handler captures base by reference and reads it only when a request arrives, which is
    // after this assignment.
    base = server.Url("");
    int error = -1;

    auto file = TNetStream::Open(server.Url("/a"), TNetOptions{}, &error);
    ASSERT_NE(file, nullptr) << error;
    EXPECT_EQ(file->EndPosition(), 500u);
    EXPECT_TRUE(ReadAll(*file) == Audio(0, 500));

    for (const char* list : {"/list.pls", "/list.m3u", "/nested"}) {
        SCOPED_TRACE(list);
        auto radio = TNetStream::Open(server.Url(list), TNetOptions{}, &error);
        ASSERT_NE(radio, nullptr) << error;
        // Every list route ends at /radio, so the ICY headers and 300 bytes come from there.
        EXPECT_EQ(radio->IcyHeaders(), (std::vector<std::string>{"ICY 200 OK", "icy-name: R"}));
        EXPECT_TRUE(ReadAll(*radio) == Audio(0, 300));
    }

    // Not following: the playlist itself is the stream.
    TNetOptions plain;
    // With FollowPlaylists off, the playlist text itself is the stream body.
    plain.FollowPlaylists = false;
    auto list = TNetStream::Open(server.Url("/list.pls"), plain, &error);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ContentType(), "audio/x-scpls");
    EXPECT_EQ(ReadAll(*list).rfind("[playlist]", 0), 0u);

    const auto start = TClock::now();
    // The self-redirect must end in BASS_ERROR_FILEOPEN within 2 s, so the number of redirects
    // followed is limited.
    EXPECT_EQ(TNetStream::Open(server.Url("/loop"), TNetOptions{}, &error), nullptr);
    EXPECT_EQ(error, BASS_ERROR_FILEOPEN);
    EXPECT_LT(TClock::now() - start, 2000ms);
}
