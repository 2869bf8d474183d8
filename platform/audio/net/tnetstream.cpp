// Threads and locks of a net stream:
// - The opening thread (any API caller) runs Open: resolving, connecting and reading headers,
//   bounded by one deadline. Name resolution runs on a helper thread so a slow resolver cannot
//   hold Open past the deadline (the helper is left to finish on its own).
// - The download thread (one per stream) reads the socket, removes ICY metadata blocks and
//   appends audio to m_data; it runs the meta and download-done callbacks, never under m_lock.
// - The reader (the decoder's thread) calls Read/Seek; any thread may call Abort and the
//   getters.
// m_lock guards m_data, m_base, m_readPos, the state flags, m_meta and the two callbacks.
// Everything else is set in Open before the download thread starts and is constant after.
// m_socket belongs to the download thread once it runs; the destructor shuts it down to wake
// the thread and closes it after joining.
#include "tnetstream.h"

#include "bass.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bassnet {
namespace {

using TClock = std::chrono::steady_clock;

constexpr size_t kMaxLine = 8192;          // one header line
constexpr size_t kMaxHeaderBytes = 65536;  // all header lines of one answer
constexpr int kMaxHeaderLines = 200;
constexpr int kMaxRedirects = 5;
constexpr int kMaxPlaylistDepth = 3;
constexpr size_t kMaxPlaylistBytes = 65536;
constexpr uint64_t kDefaultKbps = 128;
constexpr uint64_t kMinLiveBuffer = 16 * 1024;
constexpr uint64_t kMaxLiveBuffer = 16 * 1024 * 1024;
// A net file is held whole up to this size; past it the part already read is dropped as
// the download needs room, and seeking back reaches only what is still held.
constexpr uint64_t kMaxFileHeld = 256ull * 1024 * 1024;
constexpr size_t kInitialFileReserve = 1024 * 1024;
constexpr int kPollSliceMs = 100;

struct TFd {
    int Fd = -1;
    explicit TFd(int fd = -1) : Fd(fd) {}
    ~TFd() {
        if (Fd >= 0) ::close(Fd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int release() {
        int fd = Fd;
        Fd = -1;
        return fd;
    }
};

int msLeft(TClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

bool startsWithNoCase(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && lower(s.substr(0, prefix.size())) == lower(prefix);
}

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// Digits only, no overflow.
bool parseNumber(const std::string& text, uint64_t& value) {
    const std::string t = trim(text);
    if (t.empty() || t.size() > 19) return false;
    value = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

struct TUrl {
    std::string Host;  // without brackets
    std::string Port = "80";
    std::string HostHeader;
    std::string Path = "/";
};

bool parseUrl(const std::string& url, TUrl& out) {
    if (!startsWithNoCase(url, "http://")) return false;
    std::string rest = url.substr(7);
    const size_t hash = rest.find('#');
    if (hash != std::string::npos) rest.resize(hash);
    const size_t slash = rest.find_first_of("/?");
    std::string authority = rest.substr(0, slash);
    if (slash != std::string::npos) out.Path = rest.substr(slash);
    if (out.Path[0] == '?') out.Path = "/" + out.Path;
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority = authority.substr(at + 1);
    if (authority.empty()) return false;
    out.HostHeader = authority;
    std::string port;
    if (authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        out.Host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return false;
            port = authority.substr(close + 2);
        }
    } else {
        const size_t colon = authority.rfind(':');
        out.Host = authority.substr(0, colon);
        if (colon != std::string::npos) port = authority.substr(colon + 1);
    }
    if (out.Host.empty()) return false;
    for (char c : out.Path)
        if (static_cast<unsigned char>(c) <= ' ') return false;  // no header injection
    for (char c : out.Host)
        if (static_cast<unsigned char>(c) <= ' ') return false;
    if (!port.empty()) {
        uint64_t number = 0;
        if (!parseNumber(port, number) || number == 0 || number > 65535) return false;
        out.Port = std::to_string(number);
    }
    return true;
}

// A Location value against the address it came from.
std::string resolveLocation(const std::string& base, const std::string& location) {
    const std::string loc = trim(location);
    if (startsWithNoCase(loc, "http://") || loc.find("://") != std::string::npos) return loc;
    const size_t authorityEnd = base.find_first_of("/?#", 7);
    const std::string origin = base.substr(0, authorityEnd);
    if (loc.rfind("//", 0) == 0) return "http:" + loc;
    if (!loc.empty() && loc[0] == '/') return origin + loc;
    std::string path = authorityEnd == std::string::npos ? "/" : base.substr(authorityEnd);
    path = path.substr(0, path.find_first_of("?#"));
    return origin + path.substr(0, path.rfind('/') + 1) + loc;
}

// Resolves on a helper thread so the deadline holds even when the resolver hangs.
int resolve(const TUrl& url, TClock::time_point deadline, addrinfo** result) {
    struct TJob {
        std::mutex Lock;
        std::condition_variable Done;
        bool Finished = false;
        int Status = 0;
        addrinfo* Result = nullptr;
        ~TJob() {
            if (Result) freeaddrinfo(Result);
        }
    };
    auto job = std::make_shared<TJob>();
    std::thread([job, host = url.Host, port = url.Port] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int status = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
        std::lock_guard<std::mutex> guard(job->Lock);
        job->Status = status;
        job->Result = found;
        job->Finished = true;
        job->Done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(job->Lock);
    if (!job->Done.wait_until(lock, deadline, [&] { return job->Finished; })) return BASS_ERROR_TIMEOUT;
    if (job->Status != 0) return job->Status == EAI_AGAIN ? BASS_ERROR_NONET : BASS_ERROR_FILEOPEN;
    *result = job->Result;
    job->Result = nullptr;
    return 0;
}

int connectTo(const TUrl& url, TClock::time_point deadline, int* error) {
    addrinfo* list = nullptr;
    *error = resolve(url, deadline, &list);
    if (*error != 0) return -1;
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> owner(list, freeaddrinfo);
    *error = BASS_ERROR_FILEOPEN;
    for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
        TFd fd(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
        if (fd.Fd < 0) continue;
        int result = ::connect(fd.Fd, a->ai_addr, a->ai_addrlen);
        if (result != 0 && errno == EINPROGRESS) {
            pollfd p{fd.Fd, POLLOUT, 0};
            int ready;
            do ready = ::poll(&p, 1, msLeft(deadline));
            while (ready < 0 && errno == EINTR);
            if (ready == 0) {
                *error = BASS_ERROR_TIMEOUT;
                return -1;
            }
            int soError = 0;
            socklen_t length = sizeof soError;
            ::getsockopt(fd.Fd, SOL_SOCKET, SO_ERROR, &soError, &length);
            result = soError == 0 ? 0 : -1;
            errno = soError;
        }
        if (result == 0) {
            *error = 0;
            return fd.release();
        }
        if (errno == ENETUNREACH || errno == EHOSTUNREACH || errno == ENETDOWN) *error = BASS_ERROR_NONET;
        if (msLeft(deadline) == 0) {
            *error = BASS_ERROR_TIMEOUT;
            return -1;
        }
    }
    return -1;
}

bool sendAll(int fd, const std::string& data, TClock::time_point deadline) {
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, msLeft(deadline)) <= 0) return false;
            continue;
        }
        return false;
    }
    return true;
}

// Reads what is there, waiting until the deadline: >0 bytes, 0 closed, -1 error, -2 time-out.
ssize_t receive(int fd, uint8_t* buf, size_t size, TClock::time_point deadline) {
    for (;;) {
        const ssize_t n = ::recv(fd, buf, size, 0);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        const int wait = msLeft(deadline);
        if (wait == 0) return -2;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, wait);
        if (ready == 0) return -2;
        if (ready < 0 && errno != EINTR) return -1;
    }
}

// One answer's head, read line by line; bytes after the blank line stay in Rest.
struct TAnswer {
    std::vector<std::string> Lines;  // status line first, verbatim without the line end
    std::vector<uint8_t> Rest;
    bool Icy = false;
    int Status = 0;

    // The value of the first header of that name (any case), and whether it exists.
    bool header(const std::string& name, std::string& value) const {
        const std::string wanted = lower(name) + ":";
        for (size_t i = 1; i < Lines.size(); ++i)
            if (startsWithNoCase(Lines[i], wanted)) {
                value = trim(Lines[i].substr(wanted.size()));
                return true;
            }
        return false;
    }
};

// Reads and checks the status line and headers. 0 or a BASS error code.
int readAnswer(int fd, TClock::time_point deadline, TAnswer& answer) {
    std::vector<uint8_t> buffer;
    size_t scanned = 0, lineStart = 0, total = 0;
    uint8_t chunk[4096];
    for (;;) {
        // Take the complete lines now in the buffer.
        for (; scanned < buffer.size(); ++scanned) {
            if (buffer[scanned] != '\n') continue;
            size_t end = scanned;
            if (end > lineStart && buffer[end - 1] == '\r') --end;
            std::string line(buffer.begin() + lineStart, buffer.begin() + end);
            lineStart = scanned + 1;
            if (answer.Lines.empty()) {
                // "HTTP/1.x NNN reason" or "ICY NNN reason".
                const bool http = line.rfind("HTTP/", 0) == 0;
                answer.Icy = line.rfind("ICY ", 0) == 0;
                const size_t space = line.find(' ');
                if ((!http && !answer.Icy) || space == std::string::npos || line.size() < space + 4)
                    return BASS_ERROR_FILEFORM;
                uint64_t status = 0;
                if (!parseNumber(line.substr(space + 1, 3), status)
                    || (line.size() > space + 4 && line[space + 4] != ' '))
                    return BASS_ERROR_FILEFORM;
                answer.Status = static_cast<int>(status);
                answer.Lines.push_back(line);
                continue;
            }
            if (line.empty()) {
                answer.Rest.assign(buffer.begin() + lineStart, buffer.end());
                return 0;
            }
            for (char c : line)
                if (c == '\0') return BASS_ERROR_FILEFORM;
            if (answer.Lines.size() >= kMaxHeaderLines) return BASS_ERROR_FILEFORM;
            answer.Lines.push_back(line);
        }
        if (buffer.size() - lineStart > kMaxLine || total > kMaxHeaderBytes) return BASS_ERROR_FILEFORM;
        // A status line must show itself early: a server that answers with something else
        // (binary audio without a head, another protocol) is not read for long.
        if (answer.Lines.empty() && buffer.size() >= 5 && buffer[0] != 'H' && buffer[0] != 'I')
            return BASS_ERROR_FILEFORM;
        const ssize_t n = receive(fd, chunk, sizeof chunk, deadline);
        if (n == -2) return BASS_ERROR_TIMEOUT;
        if (n < 0) return BASS_ERROR_FILEOPEN;
        if (n == 0) return total == 0 ? BASS_ERROR_FILEOPEN : BASS_ERROR_FILEFORM;
        buffer.insert(buffer.end(), chunk, chunk + n);
        total += static_cast<size_t>(n);
    }
}

// The whole (small) body of a playlist answer.
int readBody(int fd, TClock::time_point deadline, std::vector<uint8_t>& body, uint64_t contentLength) {
    uint8_t chunk[4096];
    while (body.size() < contentLength) {
        if (body.size() > kMaxPlaylistBytes) return BASS_ERROR_FILEFORM;
        const ssize_t n = receive(fd, chunk, sizeof chunk, deadline);
        if (n == -2) return BASS_ERROR_TIMEOUT;
        if (n < 0) return BASS_ERROR_FILEOPEN;
        if (n == 0) break;
        body.insert(body.end(), chunk, chunk + n);
    }
    if (body.size() > contentLength) body.resize(contentLength);
    return 0;
}

// The first http address of a .pls or .m3u text; empty when there is none.
std::string firstEntry(const std::string& text, bool pls) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = trim(text.substr(at, end - at));
        at = end + 1;
        if (pls) {
            if (!startsWithNoCase(line, "file")) continue;
            const size_t equals = line.find('=');
            if (equals == std::string::npos) continue;
            line = trim(line.substr(equals + 1));
        } else if (line.empty() || line[0] == '#') {
            continue;
        }
        if (startsWithNoCase(line, "http://")) return line;
    }
    return {};
}

bool isPlaylist(const std::string& contentType, const std::string& path, bool& pls) {
    const std::string type = lower(trim(contentType.substr(0, contentType.find(';'))));
    std::string file = lower(path.substr(0, path.find_first_of("?#")));
    auto endsWith = [&](const char* ext) {
        const size_t n = std::strlen(ext);
        return file.size() >= n && file.compare(file.size() - n, n, ext) == 0;
    };
    if (type == "audio/x-scpls" || type == "application/pls+xml" || endsWith(".pls")) {
        pls = true;
        return true;
    }
    if (type == "audio/x-mpegurl" || type == "audio/mpegurl" || type == "application/x-mpegurl"
        || type == "application/vnd.apple.mpegurl" || endsWith(".m3u") || endsWith(".m3u8")) {
        pls = false;
        return true;
    }
    return false;
}

}  // namespace

TNetStream::TNetStream() = default;

std::unique_ptr<TNetStream> TNetStream::Open(const std::string& url, const TNetOptions& options, int* error) {
    int ignored = 0;
    if (error == nullptr) error = &ignored;
    const int timeoutMs = options.TimeoutMs > 0 ? options.TimeoutMs : 5000;
    const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);

    std::string address = url;
    int redirects = 0, playlists = 0;
    for (;;) {
        TUrl parts;
        if (!parseUrl(address, parts)) {
            *error = BASS_ERROR_FILEOPEN;
            return nullptr;
        }
        TFd fd(connectTo(parts, deadline, error));
        if (fd.Fd < 0) return nullptr;

        const std::string request = "GET " + parts.Path + " HTTP/1.0\r\n"
                                    "Host: " + parts.HostHeader + "\r\n"
                                    "User-Agent: Orvello/2.10\r\n"
                                    "Accept: */*\r\n"
                                    "Icy-MetaData: 1\r\n"
                                    "Connection: close\r\n\r\n";
        if (!sendAll(fd.Fd, request, deadline)) {
            *error = msLeft(deadline) == 0 ? BASS_ERROR_TIMEOUT : BASS_ERROR_FILEOPEN;
            return nullptr;
        }
        TAnswer answer;
        *error = readAnswer(fd.Fd, deadline, answer);
        if (*error != 0) return nullptr;

        std::string value;
        if (answer.Status >= 300 && answer.Status < 400 && answer.header("Location", value)) {
            if (++redirects > kMaxRedirects || value.empty()) {
                *error = BASS_ERROR_FILEOPEN;
                return nullptr;
            }
            address = resolveLocation(address, value);
            continue;
        }
        if (answer.Status < 200 || answer.Status >= 300) {
            *error = BASS_ERROR_FILEOPEN;
            return nullptr;
        }

        std::string contentType;
        answer.header("Content-Type", contentType);
        uint64_t contentLength = 0;
        bool hasLength = false;
        if (answer.header("Content-Length", value)) hasLength = parseNumber(value, contentLength);

        bool pls = false;
        if (options.FollowPlaylists && isPlaylist(contentType, parts.Path, pls)) {
            if (++playlists > kMaxPlaylistDepth) {
                *error = BASS_ERROR_FILEFORM;
                return nullptr;
            }
            std::vector<uint8_t> body = answer.Rest;
            *error = readBody(fd.Fd, deadline, body, hasLength ? contentLength : kMaxPlaylistBytes + 1);
            if (*error != 0) return nullptr;
            const std::string entry = firstEntry(std::string(body.begin(), body.end()), pls);
            if (entry.empty()) {
                *error = BASS_ERROR_FILEFORM;
                return nullptr;
            }
            address = entry;
            continue;
        }

        std::unique_ptr<TNetStream> stream(new TNetStream());
        stream->m_timeoutMs = timeoutMs;
        stream->m_idleTimeoutMs = std::max(options.IdleTimeoutMs, 0);
        stream->m_contentType = contentType;
        if (answer.Icy)
            stream->m_icyHeaders = answer.Lines;
        else
            stream->m_httpHeaders = answer.Lines;
        stream->m_live = !hasLength;
        if (hasLength) {
            stream->m_contentLength = contentLength;
            stream->m_capacity = std::min(contentLength, kMaxFileHeld);
            stream->m_data.reserve(static_cast<size_t>(std::min<uint64_t>(stream->m_capacity, kInitialFileReserve)));
        } else {
            // Metadata blocks only in a live stream: a file's length counts every byte sent.
            uint64_t interval = 0;
            if (answer.header("icy-metaint", value) && parseNumber(value, interval)) stream->m_metaInterval = interval;
            uint64_t kbps = 0;
            if (!(answer.header("icy-br", value) && parseNumber(value.substr(0, value.find(',')), kbps)) || kbps == 0)
                kbps = kDefaultKbps;
            const int bufferMs = options.BufferMs > 0 ? options.BufferMs : 5000;
            const uint64_t bytes = std::min<uint64_t>(kbps, 10000) * 1000 / 8 * static_cast<uint64_t>(bufferMs) / 1000;
            stream->m_capacity = std::clamp(bytes, kMinLiveBuffer, kMaxLiveBuffer);
            stream->m_data.reserve(static_cast<size_t>(stream->m_capacity));
        }
        if (stream->m_live || contentLength > 0) {
            stream->m_pending = std::move(answer.Rest);
            stream->m_socket = fd.release();
            stream->m_thread = std::thread(&TNetStream::download, stream.get());
        } else {
            stream->m_done = true;  // an empty file is complete at once
        }
        *error = 0;
        return stream;
    }
}

TNetStream::~TNetStream() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
        m_aborted = true;
    }
    m_spaceFreed.notify_all();
    m_dataArrived.notify_all();
    if (m_socket >= 0) ::shutdown(m_socket, SHUT_RDWR);
    // The last owner can be the download thread itself, when a callback it runs held the
    // stream's channel last: it is leaving anyway (m_stop), so let it go.
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
    if (m_socket >= 0) ::close(m_socket);
}

// Appends audio bytes, waiting for the reader to make room. False when told to stop.
bool TNetStream::append(const uint8_t* data, size_t size) {
    {
        std::unique_lock<std::mutex> lock(m_lock);
        while (size > 0) {
            if (m_stop) return false;
            if (!m_live && m_base + m_data.size() >= m_contentLength) return true;  // surplus
            uint64_t room = m_capacity - m_data.size();
            if (room == 0) {
                // Drop what the reader has consumed, in large steps so a big file is not moved
                // for every chunk; otherwise wait for the reader.
                const uint64_t consumed = m_readPos - m_base;
                if (consumed > 0 && (consumed >= m_capacity / 4 || consumed == m_data.size())) {
                    m_data.erase(m_data.begin(), m_data.begin() + static_cast<ptrdiff_t>(consumed));
                    m_base += consumed;
                    continue;
                }
                m_spaceFreed.wait_for(lock, std::chrono::milliseconds(kPollSliceMs));
                continue;
            }
            size_t take = static_cast<size_t>(std::min<uint64_t>(room, size));
            if (!m_live)
                take = static_cast<size_t>(std::min<uint64_t>(take, m_contentLength - (m_base + m_data.size())));
            m_data.insert(m_data.end(), data, data + take);
            data += take;
            size -= take;
            m_dataArrived.notify_all();
        }
    }
    return true;
}

void TNetStream::takeMeta(const std::string& block) {
    // The text ends at the first NUL of its 16-byte padding.
    const std::string text = block.substr(0, block.find('\0'));
    if (text.empty()) return;
    std::function<void()> callback;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (text == m_meta) return;
        m_meta = text;
        callback = m_onMeta;
    }
    if (callback) callback();
}

void TNetStream::finish(bool complete) {
    std::function<void()> callback;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_stop) return;
        if (complete) {
            m_done = true;
            callback = m_onDone;
        } else {
            m_failed = true;
        }
    }
    m_dataArrived.notify_all();
    if (callback) callback();
}

void TNetStream::download() {
    uint64_t untilMeta = m_metaInterval;  // audio bytes before the next length byte
    size_t metaLeft = 0;                  // metadata bytes still to come
    bool inMeta = false;
    std::string meta;
    uint8_t chunk[16384];
    std::vector<uint8_t> first = std::move(m_pending);
    size_t firstAt = 0;
    // The idle time counts only while waiting for the server, not while the buffer is full.
    auto lastData = TClock::now();

    for (;;) {
        const uint8_t* bytes;
        size_t count;
        if (firstAt < first.size()) {
            bytes = first.data() + firstAt;
            count = first.size() - firstAt;
            firstAt = first.size();
        } else {
            {
                std::lock_guard<std::mutex> guard(m_lock);
                if (m_stop) return;
                if (!m_live && m_base + m_data.size() >= m_contentLength) break;
            }
            pollfd p{m_socket, POLLIN, 0};
            const int ready = ::poll(&p, 1, kPollSliceMs);
            if (ready == 0 && m_idleTimeoutMs > 0
                && TClock::now() - lastData >= std::chrono::milliseconds(m_idleTimeoutMs)) {
                // The server keeps the connection but sends nothing (a lost network, a hung
                // server): a live stream ends here, a file is cut short.
                finish(m_live);
                return;
            }
            if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
            const ssize_t n = ready < 0 ? -1 : ::recv(m_socket, chunk, sizeof chunk, 0);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
            if (n <= 0) {
                // The server closed (or the connection broke): a live stream simply ends, a
                // file is complete only with every byte it announced.
                bool complete;
                {
                    std::lock_guard<std::mutex> guard(m_lock);
                    complete = m_live || m_base + m_data.size() >= m_contentLength;
                }
                finish(complete);
                return;
            }
            bytes = chunk;
            count = static_cast<size_t>(n);
            lastData = TClock::now();
        }

        // Split audio from metadata: after every m_metaInterval audio bytes comes a length
        // byte (x 16) and that many bytes of text.
        while (count > 0) {
            if (inMeta) {
                const size_t take = std::min(metaLeft, count);
                meta.append(reinterpret_cast<const char*>(bytes), take);
                bytes += take;
                count -= take;
                metaLeft -= take;
                if (metaLeft == 0) {
                    inMeta = false;
                    takeMeta(meta);
                    untilMeta = m_metaInterval;
                }
                continue;
            }
            if (m_metaInterval == 0 || untilMeta > 0) {
                const size_t take =
                    m_metaInterval == 0 ? count : static_cast<size_t>(std::min<uint64_t>(untilMeta, count));
                if (!append(bytes, take)) return;
                lastData = TClock::now();
                bytes += take;
                count -= take;
                if (m_metaInterval != 0) untilMeta -= take;
                continue;
            }
            metaLeft = static_cast<size_t>(*bytes) * 16;
            ++bytes;
            --count;
            meta.clear();
            if (metaLeft == 0)
                untilMeta = m_metaInterval;
            else
                inMeta = true;
        }
    }
    finish(true);
}

int TNetStream::Read(uint8_t* buf, int size) {
    if (buf == nullptr || size < 0) return -1;
    std::unique_lock<std::mutex> lock(m_lock);
    const auto deadline = TClock::now() + std::chrono::milliseconds(m_timeoutMs);
    for (;;) {
        if (m_aborted) return -1;
        const uint64_t available = m_base + m_data.size() - m_readPos;
        if (available > 0 && size > 0) {
            const size_t take = static_cast<size_t>(std::min<uint64_t>(available, static_cast<uint64_t>(size)));
            std::memcpy(buf, m_data.data() + (m_readPos - m_base), take);
            m_readPos += take;
            m_stalled = false;
            lock.unlock();
            m_spaceFreed.notify_all();
            return static_cast<int>(take);
        }
        if (size == 0) return 0;
        if (m_failed) return -1;
        if (m_done) return 0;
        m_stalled = true;
        if (m_dataArrived.wait_until(lock, deadline) == std::cv_status::timeout) {
            if (m_aborted) return -1;
            if (m_base + m_data.size() == m_readPos && !m_done && !m_failed) return 0;
        }
    }
}

bool TNetStream::Seek(uint64_t pos) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_live || pos < m_base || pos > m_base + m_data.size()) return false;
    m_readPos = pos;
    m_stalled = false;
    return true;
}

void TNetStream::Abort() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_aborted = true;
    }
    m_dataArrived.notify_all();
}

bool TNetStream::CanRead(uint64_t bytes) const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_base + m_data.size() - m_readPos >= bytes || m_done || m_failed || m_aborted;
}

bool TNetStream::CopyBytes(uint64_t pos, size_t size, std::string& out) const {
    std::lock_guard<std::mutex> guard(m_lock);
    if (pos < m_base || pos + size > m_base + m_data.size()) return false;
    out.assign(reinterpret_cast<const char*>(m_data.data() + (pos - m_base)), size);
    return true;
}

bool TNetStream::IsLive() const { return m_live; }
std::string TNetStream::ContentType() const { return m_contentType; }
std::vector<std::string> TNetStream::HttpHeaders() const { return m_httpHeaders; }
std::vector<std::string> TNetStream::IcyHeaders() const { return m_icyHeaders; }

std::string TNetStream::CurrentMeta() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_meta;
}

void TNetStream::SetMetaCallback(std::function<void()> callback) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_onMeta = std::move(callback);
}

void TNetStream::SetDownloadDoneCallback(std::function<void()> callback) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_onDone = std::move(callback);
}

uint64_t TNetStream::ReadPosition() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_readPos;
}

uint64_t TNetStream::DownloadedBytes() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_base + m_data.size();
}

uint64_t TNetStream::EndPosition() const { return m_live ? m_capacity : m_contentLength; }

bool TNetStream::Stalled() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_stalled && !m_done && !m_failed;
}

bool TNetStream::DownloadDone() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_done;
}

}  // namespace bassnet
