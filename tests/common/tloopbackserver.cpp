/*
 * A loopback HTTP server for tests: the constructor binds a port the kernel picks and starts an
 * accepting thread, which starts one thread per connection running serve. serve reads the request
 * head, records it under m_lock for Requests, and hands a TConnection to the test's handler. The
 * shared m_stop flag ends every poll, send, pause and hold loop, so the destructor can join every
 * thread.
 */
#include "tloopbackserver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {
using namespace std::chrono_literals;
// How often Pause and Hold look at the stop flag.
constexpr int kSliceMs = 10;
}  // namespace

TLoopbackServer::TLoopbackServer(THandler handler) : m_handler(std::move(handler)) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0 from the zeroed address, so bind takes a free one, which getsockname reads
    // back into m_port.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    ::listen(m_listen, 16);
    // Started last, so the thread finds the listening socket and the port already set.
    m_accepter = std::thread([this] { acceptLoop(); });
}

TLoopbackServer::~TLoopbackServer() {
    // Stop first, then join the accepting thread so m_connections stops growing before its threads
    // are joined; the listening socket is closed only once nothing polls it.
    m_stop = true;
    m_accepter.join();
    for (auto& t : m_connections) t.join();
    ::close(m_listen);
}

std::string TLoopbackServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<std::string> TLoopbackServer::Requests() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

void TLoopbackServer::acceptLoop() {
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        // The 20 ms poll lets the loop see m_stop; a failed accept is skipped.
        if (::poll(&p, 1, 20) <= 0) continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        m_connections.emplace_back([this, fd] { serve(fd); });
    }
}

void TLoopbackServer::serve(int fd) {
    // The request head, byte by byte, so nothing after it is taken from the connection.
    std::string head;
    const auto until = std::chrono::steady_clock::now() + 2s;
    // Reading ends at the blank line, after 2 s, on stop or when the client closes; whatever was
    // read is recorded in every case.
    while (head.find("\r\n\r\n") == std::string::npos && !m_stop && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        char c;
        if (::recv(fd, &c, 1, 0) != 1) break;
        head += c;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_requests.push_back(head);
    }
    // Sends give up now and then to look at the stop flag.
    timeval timeout{0, 100 * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    TConnection connection(fd, std::move(head), m_stop);
    m_handler(connection);
    ::close(fd);
}

std::string TLoopbackServer::TConnection::Path() const {
    const size_t start = m_request.find(' ');
    if (start == std::string::npos) return {};
    const size_t end = m_request.find(' ', start + 1);
    // "GET /a.mp3 HTTP/1.0" gives start 3 and end 10, so 6 characters from 4: "/a.mp3". With no
    // second space the rest of the head is returned; with no space at all, an empty string.
    return m_request.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

bool TLoopbackServer::TConnection::Send(const std::string& data) {
    size_t at = 0;
    while (at < data.size()) {
        if (m_stop) return false;
        const ssize_t n = ::send(m_fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
        // The 100 ms send timeout comes back as EAGAIN, which loops back to the stop check;
        // MSG_NOSIGNAL turns a closed client into an error instead of SIGPIPE.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        if (n <= 0) return false;
        at += size_t(n);
    }
    return true;
}

bool TLoopbackServer::TConnection::Pause(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!m_stop && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
    // The 10 ms slices can overrun `ms` by up to one slice; a stop during the wait makes the
    // result false.
    return !m_stop;
}

void TLoopbackServer::TConnection::Hold() {
    while (!m_stop) {
        pollfd p{m_fd, POLLIN, 0};
        char c;
        // Whatever the client still sends is read and dropped; its close ends the wait.
        if (::poll(&p, 1, kSliceMs) > 0 && ::recv(m_fd, &c, 1, 0) <= 0) return;
    }
}

std::string HttpFileHead(uint64_t contentLength, const std::string& contentType) {
    return "HTTP/1.0 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Length: " + std::to_string(contentLength)
           + "\r\n\r\n";
}

std::string IcyHead(int bitRate, size_t metaInterval, const std::string& contentType) {
    std::string head = "ICY 200 OK\r\nicy-br:" + std::to_string(bitRate) + "\r\n";
    if (metaInterval) head += "icy-metaint:" + std::to_string(metaInterval) + "\r\n";
    return head + "content-type:" + contentType + "\r\n\r\n";
}

std::string IcyMetaBlock(const std::string& text) {
    std::string padded = text;
    // The text is padded to a multiple of 16, and the length byte counts 16-byte units: 20
    // characters become 32 bytes after a byte of 2, and empty text is the single byte 0.
    padded.resize((padded.size() + 15) / 16 * 16, '\0');
    return std::string(1, char(padded.size() / 16)) + padded;
}

}  // namespace testsupport
