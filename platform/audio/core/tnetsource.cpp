// Stream addresses over the network reader (bass_net) and the FFmpeg decoder.
// Threads: the creating API caller (opening), the reader of the channel (mixing thread or a
// GetData caller, under the channel's DecodeLock), the download thread (META and DOWNLOAD syncs,
// run there as mixtime syncs), any API caller for tags and file positions. m_tagLock guards
// the tag strings handed out; the network reader has its own lock.
#include "tnetsource.h"

#include "tffmpegsource.h"
#include "tlibrary.h"
#include "tnetstream.h"
#include "ttags.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>

namespace basscore {

namespace {

constexpr uint64_t kDecodeAheadBytes = 16384;
constexpr uint64_t kMaxId3v2Bytes = 16u << 20;

// A copy of a tag list (strings ended by an empty one); empty for none.
std::string copyTagList(const char* list) {
    if (!list) return {};
    size_t length = 0;
    while (list[length] || list[length + 1]) ++length;
    return std::string(list, length + 2);
}

// The WMA mid-stream tags our decoder can tell: the stream's title, as a list.
std::string wmaMetaFrom(const std::string& wmaTags) {
    for (size_t at = 0; at < wmaTags.size() && wmaTags[at];) {
        const std::string entry(wmaTags.c_str() + at);
        if (entry.rfind("Title=", 0) == 0) return MakeTagList({entry});
        at += entry.size() + 1;
    }
    return {};
}

class TNetSource final : public TNetSourceBase {
public:
    std::shared_ptr<bassnet::TNetStream> Net;
    std::unique_ptr<TFfmpegSource> Decoder;
    // Tag lists the decoder found when opening (constant afterwards); empty when absent.
    std::string OggTags, WmaTags, WmaMeta;

    // A read while the server sends nothing returns what is there (often nothing) and the
    // channel counts as stalled, instead of waiting inside the decoder for the network.
    int Read(uint8_t* buf, int bytes) override {
        const int n = Decoder->Read(buf, bytes);
        m_held = Decoder->Held();
        return n;
    }
    bool Ended() const override { return Decoder->Ended(); }
    bool Seek(uint64_t bytePos, int* error) override {
        if (Net->IsLive()) {
            *error = BASS_ERROR_NOTFILE;
            return false;
        }
        if (!Net->DownloadDone()) {
            // Only the downloaded part can be reached.
            const uint64_t len = Decoder->Length();
            if (len == UINT64_MAX || len == 0
                || double(bytePos) / double(len) * double(Net->EndPosition()) > double(Net->DownloadedBytes())) {
                *error = BASS_ERROR_POSITION;
                return false;
            }
        }
        return Decoder->Seek(bytePos, error);
    }
    uint64_t Length() const override { return Net->IsLive() ? UINT64_MAX : Decoder->Length(); }
    bool Stalled() const override { return m_held || (Net->Stalled() && !Net->DownloadDone()); }
    void Abort() override { Net->Abort(); }

    const char* Tags(uint32_t type) override {
        std::lock_guard<std::mutex> lock(m_tagLock);
        std::vector<std::string> items;
        switch (type) {
        case BASS_TAG_HTTP:
            items = Net->HttpHeaders();
            if (items.empty()) return nullptr;
            return keep(MakeTagList(items));
        case BASS_TAG_ICY:
            items = Net->IcyHeaders();
            if (items.empty()) return nullptr;
            return keep(MakeTagList(items));
        case BASS_TAG_META: {
            const std::string meta = Net->CurrentMeta();
            if (meta.empty()) return nullptr;
            if (m_meta.empty() || m_meta.back() != meta) {
                m_meta.push_back(meta);
                // The text handed out stays valid at least until the next change.
                while (m_meta.size() > 4) m_meta.pop_front();
            }
            return m_meta.back().c_str();
        }
        case BASS_TAG_ID3:
            // The last 128 bytes of a file, once they have arrived.
            if (m_id3v1.empty() && !Net->IsLive() && Net->EndPosition() >= 128) {
                std::string block;
                if (Net->CopyBytes(Net->EndPosition() - 128, 128, block) && block.rfind("TAG", 0) == 0)
                    m_id3v1 = std::move(block);
            }
            return m_id3v1.empty() ? nullptr : m_id3v1.data();
        case BASS_TAG_ID3V2:
            // The whole block from its header at the start, once it has arrived.
            if (m_id3v2.empty()) {
                std::string header, block;
                if (Net->CopyBytes(0, 10, header)) {
                    const uint64_t size = Id3v2Size(reinterpret_cast<const uint8_t*>(header.data()), header.size());
                    if (size > 0 && size <= kMaxId3v2Bytes && Net->CopyBytes(0, size_t(size), block))
                        m_id3v2 = std::move(block);
                }
            }
            return m_id3v2.empty() ? nullptr : m_id3v2.data();
        case BASS_TAG_OGG:
            return OggTags.empty() ? nullptr : OggTags.c_str();
        case BASS_TAG_WMA:
            return WmaTags.empty() ? nullptr : WmaTags.c_str();
        case BASS_TAG_WMA_META:
            return WmaMeta.empty() ? nullptr : WmaMeta.c_str();
        default:
            return nullptr;
        }
    }

    uint64_t FilePosition(uint32_t mode, int* error) override {
        switch (mode) {
        case BASS_FILEPOS_CURRENT:
            return Net->ReadPosition();
        case BASS_FILEPOS_DOWNLOAD:
            return Net->DownloadedBytes();
        case BASS_FILEPOS_END:
            return Net->EndPosition();
        case BASS_FILEPOS_START:
            return 0;
        case BASS_FILEPOS_CONNECTED:
            return Net->DownloadDone() ? 0 : 1;
        default:
            break;
        }
        *error = BASS_ERROR_NOTAVAIL;
        return UINT64_MAX;
    }

private:
    std::atomic<bool> m_held{false};  // the last read stopped short for want of data
    std::string m_id3v1, m_id3v2;     // found once, then kept (m_tagLock)
    const char* keep(std::string block) {
        m_blocks.push_back(std::move(block));
        return m_blocks.back().c_str();
    }
    std::mutex m_tagLock;
    std::deque<std::string> m_blocks;
    std::deque<std::string> m_meta;
};

// An mms:// address (while the WMA add-on is loaded), read by FFmpeg's own mmsh/mmst protocols
// on the channel's reading thread. Tags are taken once when opening.
class TMmsSource final : public TNetSourceBase {
public:
    std::unique_ptr<TFfmpegSource> Decoder;
    std::string WmaTags;  // tag list of type 8, empty when absent
    std::string WmaMeta;  // of type 11

    int Read(uint8_t* buf, int bytes) override { return Decoder->Read(buf, bytes); }
    bool Ended() const override { return Decoder->Ended(); }
    bool Seek(uint64_t /*bytePos*/, int* error) override {
        *error = BASS_ERROR_NOTFILE;
        return false;
    }
    uint64_t Length() const override { return UINT64_MAX; }
    const char* Tags(uint32_t type) override {
        if (type == BASS_TAG_WMA && !WmaTags.empty()) return WmaTags.c_str();
        if (type == BASS_TAG_WMA_META && !WmaMeta.empty()) return WmaMeta.c_str();
        return nullptr;
    }
    uint64_t FilePosition(uint32_t mode, int* error) override {
        // Buffering is FFmpeg's: once opened, the stream counts as fully buffered.
        if (mode == BASS_FILEPOS_WMA_BUFFER) return 100;
        *error = BASS_ERROR_NOTAVAIL;
        return UINT64_MAX;
    }
};

std::unique_ptr<TNetSourceBase> openMms(const std::string& address, uint32_t flags, TNetSourceInfo* info, int* error) {
    // mms:// means "whichever works": http-based mmsh first, then mmst, within one time-out.
    const int timeoutMs = int(std::clamp<uint32_t>(Config(BASS_CONFIG_NET_TIMEOUT), 1, 600000));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::string rest = address.substr(address.find("://"));
    std::unique_ptr<TFfmpegSource> decoder;
    for (const char* scheme : {"mmsh", "mmst"}) {
        decoder = TFfmpegSource::OpenUrl(scheme + rest, flags & ~BASS_STREAM_PRESCAN, deadline, timeoutMs, error);
        if (decoder || *error == BASS_ERROR_TIMEOUT) break;
    }
    if (!decoder) return nullptr;
    auto src = std::make_unique<TMmsSource>();
    info->Format = decoder->Format();
    info->CType = decoder->CType();
    info->Plugin = decoder->Plugin();
    src->WmaTags = copyTagList(decoder->Tags(BASS_TAG_WMA));
    src->WmaMeta = wmaMetaFrom(src->WmaTags);
    src->Decoder = std::move(decoder);
    return src;
}

}  // namespace

std::unique_ptr<TNetSourceBase> OpenNetSource(const char* url, uint32_t /*offset*/, uint32_t flags,
                                              bass_download_cb* /*proc*/, void* /*user*/, TNetSourceInfo* info,
                                              int* error) {
    const std::string address(url);
    uint32_t plugin = 0;
    if (address.rfind("mms", 0) == 0) {
        // mms:// only with the WMA add-on.
        if (!PluginOpensScheme(address, &plugin) || address.find("://") == std::string::npos) {
            *error = BASS_ERROR_FILEFORM;
            return nullptr;
        }
        return openMms(address, flags, info, error);
    }
    if (address.rfind("http://", 0) != 0) {
        *error = BASS_ERROR_FILEOPEN;
        return nullptr;
    }
    bassnet::TNetOptions options;
    options.TimeoutMs = int(std::min<uint32_t>(Config(BASS_CONFIG_NET_TIMEOUT), 600000));
    options.BufferMs = int(Config(BASS_CONFIG_NET_BUFFER));
    options.FollowPlaylists = Config(BASS_CONFIG_NET_PLAYLIST) >= 1;
    options.IdleTimeoutMs = int(std::min<uint32_t>(Config(BASS_CONFIG_NET_READTIMEOUT), 600000));
    std::shared_ptr<bassnet::TNetStream> net(bassnet::TNetStream::Open(address, options, error));
    if (!net) return nullptr;
    auto reader = std::make_unique<TByteReader>();
    bassnet::TNetStream* raw = net.get();
    // While the stream is being opened a stall may last only until the network time-out, so
    // that opening a server that sends its headers and then nothing fails in time. Once the
    // channel exists the decoder enters this only with enough bytes waiting (its read gate);
    // a stall inside a larger read lasts until data comes, the connection's idle time-out ends
    // it or the freed channel aborts it.
    using TClock = std::chrono::steady_clock;
    auto openDeadline = std::make_shared<std::atomic<int64_t>>(
        (TClock::now() + std::chrono::milliseconds(options.TimeoutMs)).time_since_epoch().count());
    reader->Read = [raw, openDeadline](uint8_t* buf, int size) {
        for (;;) {
            const int n = raw->Read(buf, size);
            if (n != 0 || raw->DownloadDone() || !raw->Stalled()) return n;
            const int64_t deadline = openDeadline->load();
            if (deadline != 0 && TClock::now().time_since_epoch().count() > deadline) return -1;
        }
    };
    if (!net->IsLive()) {
        reader->Seek = [raw](uint64_t pos) { return raw->Seek(pos); };
        reader->Size = net->EndPosition();
    }
    auto decoder = TFfmpegSource::OpenReader(std::move(reader), flags & ~BASS_STREAM_PRESCAN, error);
    if (!decoder) {
        if (openDeadline->load() != 0 && raw->Stalled())
            *error = BASS_ERROR_TIMEOUT;
        else if (*error == BASS_ERROR_FILEOPEN)
            *error = BASS_ERROR_FILEFORM;
        return nullptr;
    }
    openDeadline->store(0);
    // Enough undecoded bytes for the largest usual packet (MPEG frames, Ogg pages), or a
    // quarter of a small file or live buffer.
    const uint64_t ahead = std::min<uint64_t>(kDecodeAheadBytes, std::max<uint64_t>(net->EndPosition() / 4, 1));
    decoder->SetReadGate(
        [raw, ahead](uint64_t inDecoder) { return inDecoder >= ahead || raw->CanRead(ahead - inDecoder); });
    auto src = std::make_unique<TNetSource>();
    // The decoder's own tag lists, taken now: later reads change its state under the channel's
    // lock, which tag requests do not take.
    src->OggTags = copyTagList(decoder->Tags(BASS_TAG_OGG));
    src->WmaTags = copyTagList(decoder->Tags(BASS_TAG_WMA));
    src->WmaMeta = wmaMetaFrom(src->WmaTags);
    info->Format = decoder->Format();
    info->CType = decoder->CType();
    info->Plugin = decoder->Plugin();
    src->Net = std::move(net);
    src->Decoder = std::move(decoder);
    return src;
}

void AttachNetSource(const TChannelPtr& ch) {
    auto* src = dynamic_cast<TNetSource*>(ch->Source.get());  // mms sources have no syncs of their own
    if (!src) return;
    std::weak_ptr<TChannel> weak = ch;
    auto fire = [weak](uint32_t type) {
        TChannelPtr c = weak.lock();
        if (!c) return;
        std::vector<TSyncCall> calls;
        {
            std::lock_guard<std::mutex> lock(c->Lock);
            c->CollectSyncs(type, 0, calls);
        }
        RunSyncCalls(calls);
    };
    src->Net->SetMetaCallback([fire] { fire(BASS_SYNC_META); });
    src->Net->SetDownloadDoneCallback([fire] { fire(BASS_SYNC_DOWNLOAD); });
}

TNetSourceBase* AsNetSource(TSource* source) { return dynamic_cast<TNetSourceBase*>(source); }

}  // namespace basscore
