// Writing the saved playlist file: streamed through a buffer, replaced atomically.
#include "tplaylistfile.h"

#include <QSaveFile>
#include <charconv>
#include <cstring>
#include <functional>
#include <string_view>

namespace {

// U+FFFD, written for every character that XML 1.0 cannot hold.
constexpr char kReplacement[] = "\xEF\xBF\xBD";

// UTF-8, one element per line indented by tabs, attribute values escaped as a DOM writer
// escapes them (&amp; &lt; &quot;, and tab, line feed and carriage return as character
// references so that they survive a reload). The document is well-formed XML 1.0 for any
// reader: the characters it cannot hold (the other control characters, U+FFFE, U+FFFF and lone
// surrogates) are written as U+FFFD.

class TWriter {
public:
    using TSink = std::function<bool(const char*, size_t)>;
    explicit TWriter(TSink sink) : m_sink(std::move(sink)), m_buf(new char[kCapacity]) {}

    void raw(std::string_view s) {
        char* o = room(s.size());
        std::memcpy(o, s.data(), s.size());
        m_len += s.size();
    }
    void indent(int depth) {
        char* o = room(static_cast<size_t>(depth));
        std::memset(o, '\t', static_cast<size_t>(depth));
        m_len += static_cast<size_t>(depth);
    }
    void number(uint64_t v) {
        char* o = room(24);
        m_len = static_cast<size_t>(std::to_chars(o, o + 24, v).ptr - m_buf.get());
    }
    void numberAttr(std::string_view name, uint64_t v) {
        raw(name);
        number(v);
        raw("\"");
    }
    void textAttr(std::string_view name, const QString& v) {
        raw(name);
        text(v);
        raw("\"");
    }
    void text(const QString& s);
    bool flush(bool force);

private:
    static constexpr size_t kCapacity = 1 << 20;
    // Room for n more bytes; a text too long for the buffer gets a buffer of its own size.
    // After a failed write the buffer is emptied whenever it would overflow (flush drops what
    // it holds), so the rest of the document runs through it without growing it.
    char* room(size_t n) {
        if (m_len + n > m_cap) {
            flush(true);
            if (n > m_cap) {
                m_buf.reset(new char[n]);
                m_cap = n;
            }
        }
        return m_buf.get() + m_len;
    }

    TSink m_sink;
    std::unique_ptr<char[]> m_buf;
    size_t m_len = 0;
    size_t m_cap = kCapacity;
    bool m_ok = true;
};

void TWriter::text(const QString& s) {
    const auto* p = reinterpret_cast<const char16_t*>(s.utf16());
    const size_t n = static_cast<size_t>(s.size());
    char* const begin = room(n * 6);  // the longest expansion of one code unit
    char* o = begin;
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x80) {
            if (c >= 0x20) {
                if (c == '&') {
                    std::memcpy(o, "&amp;", 5);
                    o += 5;
                } else if (c == '<') {
                    std::memcpy(o, "&lt;", 4);
                    o += 4;
                } else if (c == '"') {
                    std::memcpy(o, "&quot;", 6);
                    o += 6;
                } else
                    *o++ = static_cast<char>(c);
            } else if (c == '\t' || c == '\n' || c == '\r') {  // kept through a reload
                *o++ = '&';
                *o++ = '#';
                *o++ = static_cast<char>('0' + c / 10);
                *o++ = static_cast<char>('0' + c % 10);
                *o++ = ';';
            } else {  // no XML 1.0 text holds the others, not even as a reference
                std::memcpy(o, kReplacement, 3);
                o += 3;
            }
        } else if (c < 0x800) {
            *o++ = static_cast<char>(0xC0 | (c >> 6));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            const uint32_t cp = 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(p[i + 1]) - 0xDC00);
            ++i;
            *o++ = static_cast<char>(0xF0 | (cp >> 18));
            *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            // A lone surrogate, and U+FFFE and U+FFFF, which XML 1.0 does not allow.
            const char16_t u = ((c >= 0xD800 && c <= 0xDFFF) || c >= 0xFFFE) ? char16_t(0xFFFD) : c;
            *o++ = static_cast<char>(0xE0 | (u >> 12));
            *o++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    m_len += static_cast<size_t>(o - begin);
}

bool TWriter::flush(bool force) {
    if (!m_ok) {  // once a write failed, further output is discarded
        m_len = 0;
        return false;
    }
    if (force || m_len >= kCapacity / 2) {
        if (m_len > 0) m_ok = m_sink(m_buf.get(), m_len);
        m_len = 0;
    }
    return m_ok;
}

bool writeDocument(TWriter& w, std::span<const std::unique_ptr<TMediaGroup>> groups, std::span<const QString> names) {
    const size_t count = std::min(groups.size(), names.size());
    w.raw("<?xml version=\"1.0\"?>\n<playlist");
    w.numberAttr(" count=\"", count);
    if (count == 0) {
        w.raw(" />\n");
        return w.flush(true);
    }
    w.raw(">\n");
    for (size_t g = 0; g < count; ++g) {
        const TMediaGroup& group = *groups[g];
        w.indent(1);
        w.raw("<group");
        w.number(g + 1);
        w.textAttr(" caption=\"", names[g]);
        w.numberAttr(" count=\"", static_cast<uint64_t>(group.Count()));
        if (group.IsEmpty()) {
            w.raw(" />\n");
            continue;
        }
        w.raw(">\n");
        int i = 0;
        for (const auto& item : group.Items()) {
            const TStreamInfo& info = item->Info;
            w.indent(2);
            w.raw("<item");
            w.number(static_cast<uint64_t>(i++));
            w.textAttr(" filename=\"", info.FileName);
            w.numberAttr(" filesize=\"", static_cast<uint32_t>(info.FileSize));
            w.numberAttr(" samplerate=\"", static_cast<uint32_t>(info.SampleRate));
            w.numberAttr(" bitrate=\"", static_cast<uint32_t>(info.BitRate));
            w.numberAttr(" bitspersample=\"", info.BitsPerSample);
            w.numberAttr(" duration=\"", static_cast<uint32_t>(info.Duration));
            w.textAttr(" title=\"", info.Title);
            w.textAttr(" artist=\"", info.Artist);
            w.textAttr(" album=\"", info.Album);
            w.textAttr(" year=\"", info.Year);
            w.textAttr(" genre=\"", info.Genre);
            w.numberAttr(" track=\"", info.Track);
            w.textAttr(" comment=\"", info.Comment);
            w.numberAttr(" channels=\"", info.Channels);
            w.numberAttr(" format=\"", info.Format);
            w.numberAttr(" genreid=\"", info.GenreID);
            w.raw(" />\n");
            if (!w.flush(false)) return false;
        }
        w.indent(1);
        w.raw("</group");
        w.number(g + 1);
        w.raw(">\n");
    }
    w.raw("</playlist>\n");
    return w.flush(true);
}

}  // namespace

std::string TPlaylistFile::WriteBytes(std::span<const std::unique_ptr<TMediaGroup>> groups,
                                      std::span<const QString> names) {
    std::string out;
    TWriter w([&out](const char* p, size_t n) {
        out.append(p, n);
        return true;
    });
    writeDocument(w, groups, names);
    return out;
}

bool TPlaylistFile::WriteFile(const QString& path, std::span<const std::unique_ptr<TMediaGroup>> groups,
                              std::span<const QString> names, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    TWriter w(
        [&file](const char* p, size_t n) { return file.write(p, static_cast<qint64>(n)) == static_cast<qint64>(n); });
    if (!writeDocument(w, groups, names)) {
        if (error) *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}
