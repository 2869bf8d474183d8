/*
 * Parses the tag text the audio library returns for net streams into entry lists, titles and bit
 * rates. SplitTagList turns the raw block into entries, which MetaTitle and HeaderBitRate then
 * scan, using ExtractStreamTitle and LeadingNumber for the values. Each function returns empty or
 * 0 when the text it looks for is absent.
 */
#include "tstreamtags.h"

#include <cstring>

QList<QByteArray> SplitTagList(const char* list, int limit) {
    QList<QByteArray> out;
    if (!list) return out;
    int at = 0;
    while (at < limit) {
        // The search is bounded by the bytes left before limit, so an entry with no terminator
        // inside limit ends the list.
        const void* end = std::memchr(list + at, 0, size_t(limit - at));
        if (!end) break;
        const int length = int(static_cast<const char*>(end) - (list + at));
        // An empty string marks the end of the list.
        if (length == 0) break;
        out << QByteArray(list + at, length);
        at += length + 1;
    }
    return out;
}

QString ExtractStreamTitle(const QByteArray& meta) {
    static const QByteArray key("StreamTitle=");
    const qsizetype found = meta.indexOf(key);
    if (found < 0) return {};
    // Example: for "StreamTitle='Song';" the key ends at 12, so start is 13, past the quote. The
    // semicolon is at 18, so end is 17, which drops the closing quote and gives "Song".
    const qsizetype start = found + key.size() + 1;  // skip the opening quote
    if (start > meta.size()) return {};
    const qsizetype semicolon = meta.indexOf(';', start);
    const qsizetype end = semicolon < 0 ? meta.size() : semicolon - 1;  // drop the closing quote
    if (end <= start) return {};
    return QString::fromUtf8(meta.mid(start, end - start));
}

QString MetaTitle(const QList<QByteArray>& entries) {
    for (const QByteArray& e : entries)
        if (e.contains("StreamTitle=")) return ExtractStreamTitle(e);
    for (const QByteArray& e : entries)
        if (e.toUpper().contains("TITLE=")) return QString::fromUtf8(e.mid(6));
    return {};
}

int LeadingNumber(const QByteArray& text) {
    const QByteArray t = text.trimmed();
    long long value = 0;
    int i = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9' && value < 100000000) value = value * 10 + (t[i++] - '0');
    return int(value);
}

int HeaderBitRate(const QList<QByteArray>& entries) {
    for (const QByteArray& e : entries) {
        if (e.contains("icy-br:")) return LeadingNumber(e.mid(7));
        if (e.contains("ice-bitrate:")) return LeadingNumber(e.mid(12));
    }
    return 0;
}

QString TitleFromUrl(const QString& url) {
    const qsizetype length = url.size();
    if (length < 12) return {};
    for (qsizetype i = length - 6; i >= 5; --i) {
        if (url[i] == QLatin1Char('/')) return url.mid(i + 1, length - (i + 1) - 4);
    }
    return {};
}

QString FileExtension(const QString& name) {
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a directory or host name, so there is no extension.
    if (dot < 0 || dot < slash) return {};
    return name.mid(dot);
}
