/*
 * Runs a small HTTP or ICY server on an ephemeral loopback port, so network-stream tests get
 * scripted server behaviour. The constructor binds and starts one thread, which runs serve; serve
 * accepts one client at a time and passes it to answer. answer sends what the TKind calls for: a
 * whole file, a file that goes silent, a file in two parts with a pause, or a paced live stream
 * with title metadata. A live stream can also stall, carry random metadata or drop. The only state
 * shared between threads is the atomic m_stop flag, which every wait and send loop checks.
 */
#include "tloopbackserver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Port 0 lets the kernel pick a free port, which getsockname then reads back. The thread starts
// last, after m_listen and m_port are set.
TLoopbackServer::TLoopbackServer(TKind kind, std::string body, std::string title)
    : m_kind(kind), m_body(std::move(body)), m_title(std::move(title)) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    ::listen(m_listen, 8);
    m_thread = std::thread([this] { serve(); });
}

// m_stop must be set before join, because the serving loops end only when they see it. The
// listening socket is closed after the thread ends, so serve never polls a closed descriptor.
TLoopbackServer::~TLoopbackServer() {
    m_stop = true;
    m_thread.join();
    ::close(m_listen);
}

void TLoopbackServer::serve() {
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        // The 50 ms time-out lets the loop notice m_stop when no client connects.
        if (::poll(&p, 1, 50) <= 0) continue;
        const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // Clients are served one after another on this thread, so a second connection waits in the
        // listen backlog until answer returns.
        answer(client);
        ::close(client);
    }
}

namespace {
// Gives up when the client is gone or the server stops; a client that stops reading blocks
// each send only for the socket's 100 ms time-out.
bool sendAll(int fd, const std::string& data, const std::atomic<bool>& stop) {
    size_t at = 0;
    while (at < data.size()) {
        if (stop) return false;
        const ssize_t n = ::send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
        // Because answer sets SO_SNDTIMEO, a blocked send returns EAGAIN after 100 ms. The loop
        // then retries, checking stop first.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        if (n <= 0) return false;
        at += size_t(n);
    }
    return true;
}
}  // namespace

void TLoopbackServer::answer(int client) {
    char request[4096];
    pollfd p{client, POLLIN, 0};
    // The request is only awaited, for up to 2 s, and read once; its contents are never parsed.
    if (::poll(&p, 1, 2000) <= 0) return;
    if (::recv(client, request, sizeof request, 0) <= 0) return;
    timeval timeout{0, 100 * 1000};
    ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (m_kind == TKind::FileThenSilent || m_kind == TKind::LiveThenSilent) {
        // FileThenSilent announces twice the body's length, so the client waits for data that
        // never comes. The ICY header has no metaint, so the body is plain audio.
        const std::string head = m_kind == TKind::FileThenSilent
                                     ? "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " +
                                           std::to_string(2 * m_body.size()) + "\r\n\r\n"
                                     : "ICY 200 OK\r\nicy-br:128\r\ncontent-type:audio/mpeg\r\n\r\n";
        if (!sendAll(client, head + m_body, m_stop)) return;
        // Silent, until the client goes away.
        while (!m_stop) {
            pollfd q{client, POLLIN, 0};
            char c;
            // The socket reads as ready and recv returns 0 or fails only when the client has
            // closed. Any bytes the client sends are read and dropped.
            if (::poll(&q, 1, 10) > 0 && ::recv(client, &c, 1, 0) <= 0) return;
        }
        return;
    }
    if (m_kind == TKind::FileInTwoParts) {
        // For a 1001-byte body, 500 bytes go first, then about 1 s of pause that m_stop can cut
        // short, then the other 501.
        const size_t half = m_body.size() / 2;
        if (!sendAll(client, "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(m_body.size()) + "\r\n\r\n" +
                                 m_body.substr(0, half), m_stop))
            return;
        for (int i = 0; i < 100 && !m_stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        sendAll(client, m_body.substr(half), m_stop);
        return;
    }
    if (m_kind == TKind::File) {
        sendAll(client, "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " +
                            std::to_string(m_body.size()) + "\r\n\r\n" + m_body, m_stop);
        return;
    }
    // A live stream: the body again and again at about its real rate, a title every block.
    constexpr size_t kMetaInt = 8192;
    if (!sendAll(client, "ICY 200 OK\r\nicy-name:Loopback\r\nicy-br:128\r\nicy-metaint:" + std::to_string(kMetaInt) +
                             "\r\ncontent-type:audio/mpeg\r\n\r\n", m_stop))
        return;
    if (m_kind == TKind::Stall) {
        while (!m_stop) std::this_thread::sleep_for(std::chrono::milliseconds(10));  // headers only
        return;
    }
    std::string meta = "StreamTitle='" + m_title + "';";
    // The title is padded with NULs to a multiple of 16. For example, a title "Ab" gives 17
    // characters, padded to 32, with a length byte of 2.
    meta.resize((meta.size() + 15) / 16 * 16, '\0');
    std::string block = std::string(1, char(meta.size() / 16)) + meta;
    unsigned noise = 12345;
    size_t at = 0;
    const auto start = std::chrono::steady_clock::now();
    size_t sent = 0;
    while (!m_stop) {
        std::string chunk;
        while (chunk.size() < kMetaInt) {
            // at wraps around the body, so each chunk has exactly kMetaInt bytes, even when that
            // spans the body's end.
            const size_t take = std::min(kMetaInt - chunk.size(), m_body.size() - at);
            chunk.append(m_body, at, take);
            at = (at + take) % m_body.size();
        }
        if (m_kind == TKind::GarbageMeta) {
            // A length byte and a block of anything, including quotes, NULs and no terminator.
            block.assign(1 + 16 * 255, '\0');
            // The generator is seeded with a fixed value, so the bytes repeat from run to run.
            // block[0] becomes the length byte, giving 1 + 16·n bytes for n from 0 to 255.
            for (char& c : block) c = char((noise = noise * 1103515245u + 12345u) >> 16);
            block.resize(1 + 16 * size_t(uint8_t(block[0])));
        }
        if (!sendAll(client, chunk + block, m_stop)) return;
        sent += kMetaInt;
        // After two blocks, sent is 16384, so Drop ends the connection there.
        if (m_kind == TKind::Drop && sent >= 16000) return;  // a second of audio, then gone
        // 128 kbit/s: 16000 bytes a second; run up to 2 s ahead of real time.
        const auto due = start + std::chrono::milliseconds(sent * 1000 / 16000) - std::chrono::seconds(2);
        while (!m_stop && std::chrono::steady_clock::now() < due) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
