#pragma once
// The network reader of our audio library: one "http://" stream (an HTTP net file or an
// HTTP/ICY live stream), downloaded by a thread of its own and read by the decoder.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bassnet {

struct TNetOptions {
    int TimeoutMs = 5000;         // connecting and reading headers; also the most one Read waits
    int BufferMs = 5000;          // a live stream's download buffer, in time at its bit rate
    int IdleTimeoutMs = 0;        // a connection that sends nothing for this long is over (0: never)
    bool FollowPlaylists = true;  // open the first entry of a .pls/.m3u answer instead
};

class TNetStream {
public:
    // Connects, follows redirects (and .pls/.m3u when FollowPlaylists), reads the HTTP/ICY
    // headers; returns nullptr with *error = a BASS error code (FILEOPEN 2, NONET 32,
    // TIMEOUT 40, FILEFORM 41) never later than TimeoutMs. On success a download thread runs.
    static std::unique_ptr<TNetStream> Open(const std::string& url, const TNetOptions& options, int* error);
    ~TNetStream();  // stops the download thread, closes the socket
    TNetStream(const TNetStream&) = delete;
    TNetStream& operator=(const TNetStream&) = delete;

    // For the decoder: waits until data, the end or Abort, never longer than TimeoutMs.
    // Returns the bytes copied (up to size); 0 at the end, or when the time-out passed with no
    // data (then Stalled() is true and DownloadDone() false); -1 after an error (a net file
    // cut short) or Abort. Metadata blocks never reach the reader.
    int Read(uint8_t* buf, int size);
    // Net files only: moves the read position within the part still held (false otherwise).
    bool Seek(uint64_t pos);
    // Makes a blocked Read return -1 at once, and every later one too.
    void Abort();
    // True when at least `bytes` are waiting to be read, or when no more will come (the end,
    // an error or Abort): a Read of that much would not wait for the network.
    bool CanRead(uint64_t bytes) const;
    // Copies `size` bytes at `pos` of the stream while they are still held; false otherwise.
    bool CopyBytes(uint64_t pos, size_t size, std::string& out) const;

    bool IsLive() const;  // no Content-Length
    std::string ContentType() const;
    std::vector<std::string> HttpHeaders() const;          // status line, then header lines, verbatim
    std::vector<std::string> IcyHeaders() const;           // "ICY 200 OK", then its header lines; empty if not ICY
    std::string CurrentMeta() const;                       // "StreamTitle='...';..." or empty
    void SetMetaCallback(std::function<void()> callback);  // download thread, per change
    void SetDownloadDoneCallback(std::function<void()> callback);  // download thread, once
    uint64_t ReadPosition() const;                                 // audio bytes handed to Read (or the Seek target)
    uint64_t DownloadedBytes() const;                              // audio bytes received
    uint64_t EndPosition() const;  // Content-Length, or the buffer size of a live stream
    bool Stalled() const;          // the reader found no data and is waiting for more
    bool DownloadDone() const;     // the whole file (or the live stream's end) arrived

private:
    struct THead;
    TNetStream();
    void download();
    bool append(const uint8_t* data, size_t size);
    void takeMeta(const std::string& block);
    void finish(bool complete);

    int m_socket = -1;
    int m_timeoutMs = 5000;
    int m_idleTimeoutMs = 0;
    bool m_live = true;
    uint64_t m_contentLength = 0;
    uint64_t m_capacity = 0;      // most audio bytes held at once
    uint64_t m_metaInterval = 0;  // 0: no metadata blocks
    std::string m_contentType;
    std::vector<std::string> m_httpHeaders, m_icyHeaders;
    std::vector<uint8_t> m_pending;  // bytes that came with the headers

    mutable std::mutex m_lock;
    std::condition_variable m_dataArrived;  // reader waits on it
    std::condition_variable m_spaceFreed;   // download thread waits on it
    std::vector<uint8_t> m_data;            // audio bytes [m_base, m_base + m_data.size())
    uint64_t m_base = 0;
    uint64_t m_readPos = 0;
    bool m_stalled = false;
    bool m_done = false;
    bool m_failed = false;
    bool m_aborted = false;
    bool m_stop = false;
    std::string m_meta;
    std::function<void()> m_onMeta, m_onDone;

    std::thread m_thread;
};

}  // namespace bassnet
