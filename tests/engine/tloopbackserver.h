#pragma once
// A small HTTP server on 127.0.0.1 for the engine's stream tests: a net file (with
// Content-Length), or a live ICY stream of the same bytes repeated with a stream title; and
// the hostile kinds: a live stream that stalls after its headers, one that drops the
// connection after a second of audio, one whose metadata blocks are random bytes; a live
// stream and a net file (announcing twice its length) that send the body once and then keep
// the connection open without sending; a net file whose second half comes a second later.
#include <atomic>
#include <string>
#include <thread>

class TLoopbackServer {
public:
    enum class TKind { File, Live, Stall, Drop, GarbageMeta, LiveThenSilent, FileThenSilent, FileInTwoParts };
    TLoopbackServer(TKind kind, std::string body, std::string title = {});
    ~TLoopbackServer();
    int Port() const { return m_port; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    void serve();
    void answer(int client);

    TKind m_kind;
    std::string m_body, m_title;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
