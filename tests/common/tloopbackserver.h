#pragma once
// A small HTTP/ICY server on 127.0.0.1 for the stream tests: each connection's request head is
// read, then the connection goes to a handler of the test's own on a thread of its own. No
// Qt: the network reader's tests use it too.
//
// Threads: the accepting thread and one thread per connection; the destructor stops them all
// (a handler sees Stopping() and every wait of its connection ends) and joins them.
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class TLoopbackServer {
public:
    // One accepted connection, on its handler's thread.
    class TConnection {
    public:
        TConnection(int fd, std::string request, const std::atomic<bool>& stop)
            : m_fd(fd), m_request(std::move(request)), m_stop(stop) {}
        const std::string& Request() const { return m_request; }
        // The path of the request line ("/a.mp3").
        std::string Path() const;
        // Sends all of `data`; false once the client is gone or the server stops. A client that
        // stops reading holds it up only until then.
        bool Send(const std::string& data);
        // Waits `ms`; false (at once) when the server stops.
        bool Pause(int ms);
        // Sends nothing more, keeping the connection until the client closes it or the server
        // stops: a server gone silent.
        void Hold();
        bool Stopping() const { return m_stop; }

    private:
        int m_fd;
        std::string m_request;
        const std::atomic<bool>& m_stop;
    };
    using THandler = std::function<void(TConnection&)>;

    explicit TLoopbackServer(THandler handler);
    ~TLoopbackServer();
    TLoopbackServer(const TLoopbackServer&) = delete;
    TLoopbackServer& operator=(const TLoopbackServer&) = delete;

    int Port() const { return m_port; }
    std::string Url(const std::string& path) const;
    // The request heads received so far.
    std::vector<std::string> Requests() const;

private:
    void acceptLoop();
    void serve(int fd);

    THandler m_handler;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_accepter;
    std::list<std::thread> m_connections;  // the accepting thread adds, the destructor joins after it
    mutable std::mutex m_lock;             // guards m_requests
    std::vector<std::string> m_requests;
};

// The head of an HTTP answer with a length ("HTTP/1.0 200 OK", Content-Type, Content-Length).
std::string HttpFileHead(uint64_t contentLength, const std::string& contentType = "audio/mpeg");
// The head of an ICY live stream: "ICY 200 OK", then "icy-br:", "icy-metaint:" when not 0, and
// the content type.
std::string IcyHead(int bitRate, size_t metaInterval, const std::string& contentType = "audio/mpeg");
// One ICY metadata block: a length byte (x 16) and the text padded with NULs.
std::string IcyMetaBlock(const std::string& text);

}  // namespace testsupport
