/*
 * Reads an ID3v2 tag from a byte source frame by frame, without loading the tag whole.
 * ReadFromSource parses the header, steps over an extended header and walks the frame headers.
 * Each frame whose id appears in the id tables has its data read (at most kMaxFrameRead bytes),
 * has unsynchronisation removed if needed, and is handed to handleFrame, which keeps one decoded
 * text per TFrame slot in m_frames. After the walk, finish turns those slots into the public
 * fields, applying fallbacks and parsing track and genre. ReadFromFile and ReadFromMemory wrap
 * ReadFromSource with a file source or a memory source.
 */
#include "tid3v2.h"

#include "readerutils.h"
#include <QStringDecoder>
#include <cstring>
#include <vector>

using namespace readers;

namespace {

// Frame ids of versions 3/4 and of version 2, in the order of TID3v2::TFrame.
constexpr const char* kIds4[TID3v2::kFrameCount] = {"TIT2", "TPE1", "TALB", "TRCK", "TYER", "TCON",
                                                    "COMM", "TCOM", "TENC", "TCOP", "TLAN", "WXXX",
                                                    "TDRC", "TOPE", "TIT1", "TOAL", "TSIZ", "USLT"};
// Version 2.2 uses three-letter ids. The position in each table must match the TFrame order,
// because frameIndex answers that position as the slot.
constexpr const char* kIds2[TID3v2::kFrameCount] = {"TT2", "TP1", "TAL", "TRK", "TYE", "TCO", "COM", "TCM", "TEN",
                                                    "TCR", "TLA", "WXX", "TOR", "TOA", "TT1", "TOT", "TSI", "ULT"};

// A single frame larger than this is read only in part; text beyond it is of no use here.
constexpr size_t kMaxFrameRead = 256 * 1024;

int frameIndex(const uint8_t* id, int idLength) {
    const auto& ids = idLength == 3 ? kIds2 : kIds4;
    for (int i = 0; i < TID3v2::kFrameCount; ++i)
        if (std::memcmp(ids[i], id, static_cast<size_t>(idLength)) == 0) return i;
    return -1;
}

bool validIdChar(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool wideEncoding(uint8_t encoding) { return encoding == 1 || encoding == 2; }

// Length of the text before its terminator (a zero byte, or an aligned zero pair for UTF-16).
size_t textLength(uint8_t encoding, const uint8_t* p, size_t n) {
    if (wideEncoding(encoding)) {
        size_t i = 0;
        while (i + 1 < n && !(p[i] == 0 && p[i + 1] == 0)) i += 2;
        return std::min(i, n);
    }
    const void* zero = std::memchr(p, 0, n);
    return zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - p) : n;
}

// Decodes one text of a frame and answers how many bytes it used, terminator included.
size_t decodeText(uint8_t encoding, const uint8_t* p, size_t n, QString& out) {
    const size_t length = textLength(encoding, p, n);
    // The terminator counts as used only when it lies inside the n bytes; text that runs to the
    // end uses exactly n.
    const size_t used = std::min(n, length + (wideEncoding(encoding) ? 2 : 1));
    if (encoding == 1 || encoding == 2) {
        bool bigEndian = encoding == 2;
        size_t start = 0;
        // Encoding 1 is UTF-16 with an optional byte-order mark, and little-endian is assumed
        // without one; encoding 2 is big-endian with no mark. For example, FF FE 41 00 00 00 gives
        // length 4, start 2, one character "A" and 6 bytes used.
        if (encoding == 1 && length >= 2) {
            if (p[0] == 0xFF && p[1] == 0xFE)
                start = 2;
            else if (p[0] == 0xFE && p[1] == 0xFF)
                start = 2, bigEndian = true;
        }
        // An odd trailing byte is dropped by the division.
        const size_t chars = (length - start) / 2;
        out.resize(static_cast<qsizetype>(chars));
        for (size_t i = 0; i < chars; ++i) {
            const uint8_t* c = p + start + 2 * i;
            out[static_cast<qsizetype>(i)] = QChar(bigEndian ? char16_t(c[0] << 8 | c[1]) : char16_t(c[1] << 8 | c[0]));
        }
    } else if (encoding == 3) {
        out = QString::fromUtf8(reinterpret_cast<const char*>(p), static_cast<qsizetype>(length));
    } else {
        out = QString::fromLatin1(reinterpret_cast<const char*>(p), static_cast<qsizetype>(length));
    }
    return used;
}

// Removes the unsynchronisation scheme: every 0xFF 0x00 pair loses its 0x00.
void removeUnsync(std::vector<uint8_t>& data) {
    size_t out = 0;
    for (size_t i = 0; i < data.size(); ++i) {
        data[out++] = data[i];
        // The 0xFF is kept and the 0x00 after it is skipped, so FF 00 E0 becomes FF E0. Writing in
        // place works because out never passes i.
        if (data[i] == 0xFF && i + 1 < data.size() && data[i + 1] == 0) ++i;
    }
    data.resize(out);
}

}  // namespace

void TID3v2::ResetData() { *this = TID3v2(); }

bool TID3v2::ReadFromFile(const QString& FileName) {
    ResetData();
    TFileSource file;
    if (!file.Open(FileName)) return false;
    return ReadFromSource(file);
}

bool TID3v2::ReadFromMemory(const void* block, int64_t size) {
    ResetData();
    if (block == nullptr || size < 10) return false;
    TMemorySource source(block, static_cast<size_t>(size));
    // A block without an "ID3" header answers false here, while ReadFromSource answers true for
    // it.
    return ReadFromSource(source) && Exists;
}

bool TID3v2::ReadFromSource(TByteSource& source, int64_t position) {
    ResetData();
    uint8_t header[10];
    const int64_t got = source.ReadAt(position, header, 10);
    // Fewer than 10 bytes, whether from a short source or a read error (for which ReadAt answers
    // 0), reads as no tag and answers true.
    if (got < 10) return got >= 0;
    // Only major versions 2, 3 and 4 are parsed; any other header counts as no tag.
    if (std::memcmp(header, "ID3", 3) != 0 || header[3] < 2 || header[3] > 4) return true;
    Exists = true;
    VersionID = header[3];
    const uint8_t flags = header[5];
    const int64_t bodySize = syncSafe32(header + 6);
    // The body size is sync-safe (7 bits per byte), and flag 0x10 adds a 10-byte footer. For
    // example, a body of 1000 with a footer gives a Size of 1020, which the MPEG reader takes as
    // the audio start.
    Size = bodySize + 10 + ((flags & 0x10) ? 10 : 0);

    // Frames lie between the header and the end of the tag body, and never past the file's end.
    const int64_t tagEnd = std::min(position + 10 + bodySize, source.Size());
    int64_t pos = position + 10;
    if ((flags & 0x40) && VersionID >= 3) {  // extended header
        uint8_t ext[4];
        if (!source.ReadExact(pos, ext, 4)) return true;
        // Version 2.3 stores the extended header size without its own four size bytes, hence the +
        // 4. Version 2.4 stores a sync-safe size that already includes them.
        pos += VersionID == 3 ? int64_t(be32(ext)) + 4 : int64_t(syncSafe32(ext));
    }
    // Whole-tag unsynchronisation applies to 2.2 and 2.3; in 2.4 it is flagged per frame, below.
    const bool tagUnsync = (flags & 0x80) && VersionID < 4;
    const int idLength = VersionID == 2 ? 3 : 4;
    const int headerLength = VersionID == 2 ? 6 : 10;

    std::vector<uint8_t> data;
    while (pos + headerLength <= tagEnd) {
        uint8_t fh[10];
        if (!source.ReadExact(pos, fh, headerLength)) break;
        if (fh[0] == 0) break;  // padding
        bool idOk = true;
        for (int i = 0; i < idLength; ++i) idOk = idOk && validIdChar(fh[i]);
        if (!idOk) break;
        int64_t frameSize;
        if (VersionID == 2)
            frameSize = be24(fh + 3);
        else if (VersionID == 3)
            frameSize = be32(fh + 4);
        else if ((fh[4] | fh[5] | fh[6] | fh[7]) & 0x80)
            frameSize = be32(fh + 4);  // written without sync-safe sizes
        else
            frameSize = syncSafe32(fh + 4);
        const int64_t dataStart = pos + headerLength;
        // A frame larger than what is left of the tag ends the walk instead of reading past the
        // tag.
        if (frameSize > tagEnd - dataStart) break;  // a frame that runs past the tag
        // pos moves past the frame before any continue below, so unknown, empty, compressed or
        // encrypted frames are stepped over without reading their data.
        pos = dataStart + frameSize;

        const int frame = frameIndex(fh, idLength);
        if (frame < 0 || frameSize == 0) continue;
        const uint8_t frameFlags = VersionID == 2 ? 0 : fh[9];
        int64_t skip = 0;
        bool unsync = tagUnsync;
        if (VersionID == 3) {
            // In 2.3, 0x80 means compression and 0x40 encryption; in 2.4 these are 0x08 and 0x04.
            // Grouping puts one byte before the data, and the 2.4 data length indicator puts four.
            if (frameFlags & 0xC0) continue;   // compressed or encrypted
            if (frameFlags & 0x20) skip += 1;  // group id
        } else if (VersionID == 4) {
            if (frameFlags & 0x0C) continue;
            if (frameFlags & 0x40) skip += 1;
            if (frameFlags & 0x01) skip += 4;  // data length indicator
            unsync = unsync || (frameFlags & 0x02);
        }
        if (skip >= frameSize) continue;
        // Frames larger than kMaxFrameRead are cut to that size, and unsynchronisation is then
        // removed from the cut part only.
        const int64_t readSize = std::min<int64_t>(frameSize - skip, kMaxFrameRead);
        data.resize(static_cast<size_t>(readSize));
        if (!source.ReadExact(dataStart + skip, data.data(), readSize)) break;
        if (unsync) removeUnsync(data);
        handleFrame(frame, data.data(), data.size());
    }
    finish();
    return true;
}

void TID3v2::handleFrame(int frame, const uint8_t* data, size_t size) {
    if (size < 1) return;
    const uint8_t encoding = data[0];
    QString text;
    // The description matters only for choosing which comment to keep; a frame shorter than the
    // four-byte prefix is ignored.
    if (frame == fComment || frame == fLyrics) {
        // Encoding, a three-letter language, a short description, then the text.
        if (size < 4) return;
        QString description;
        const size_t used = decodeText(encoding, data + 4, size - 4, description);
        decodeText(encoding, data + 4 + used, size - 4 - used, text);
        if (frame == fComment) {
            // The first comment wins, unless it carries a description and a plain one follows.
            const bool hasDescription = !description.trimmed().isEmpty();
            // For example, a described comment is stored first; a later plain one replaces it and
            // clears m_commentHasDescription, and after that nothing replaces it. A plain first
            // comment is never replaced.
            if (!m_frames[frame].isNull() && (hasDescription || !m_commentHasDescription)) return;
            m_commentHasDescription = hasDescription;
        } else if (!m_frames[frame].isNull()) {
            return;
        }
    } else if (frame == fLink) {
        // Encoding, a description, then the address in Latin-1.
        if (!m_frames[frame].isNull()) return;
        QString description;
        const size_t used = decodeText(encoding, data + 1, size - 1, description);
        // The address is always decoded as Latin-1 (encoding 0), whatever the encoding byte says.
        decodeText(0, data + 1 + used, size - 1 - used, text);
    } else {
        if (!m_frames[frame].isNull()) return;
        decodeText(encoding, data + 1, size - 1, text);
    }
    text = text.trimmed();
    // An empty frame still stores "" rather than a null string, so it counts as present and later
    // frames of the same kind are ignored.
    if (text.isNull()) text = QStringLiteral("");
    m_frames[frame] = text;
}

void TID3v2::finish() {
    auto frame = [this](int i) { return m_frames[i].isNull() ? QString() : m_frames[i]; };
    // A missing or empty title, artist or album falls back to the content group, original artist
    // or original album slot.
    Title = frame(fTitle).isEmpty() ? frame(fContentGroup) : frame(fTitle);
    Artist = frame(fArtist).isEmpty() ? frame(fOriginalArtist) : frame(fArtist);
    Album = frame(fAlbum).isEmpty() ? frame(fOriginalAlbum) : frame(fAlbum);
    TrackString = frame(fTrack);
    const qsizetype slash = TrackString.indexOf(u'/');
    const QString trackNumber = slash >= 0 ? TrackString.left(slash) : TrackString;
    bool ok = false;
    const qlonglong track = trackNumber.trimmed().toLongLong(&ok);
    // Track takes the number before a slash, so "5/12" gives 5, and anything that is not a
    // non-negative number gives 0. TrackString keeps the full text.
    Track = ok && track >= 0 ? track : 0;
    // Without a year frame, the first four characters of the date slot are used, so "2004-05-01"
    // gives "2004". In 2.2 that slot is filled by TOR.
    Year = frame(fYear).isEmpty() ? frame(fDate).left(4) : frame(fYear);
    Genre = frame(fGenre);
    const qsizetype close = Genre.lastIndexOf(u')');
    if (close >= 0) {
        // "(17)Rock" keeps the refinement "Rock"; "(17)" alone stands for genre 17.
        const QString refinement = Genre.mid(close + 1).trimmed();
        // A numeric reference is looked up only when nothing follows the last ')' and the text
        // starts with '('. An out-of-range or non-numeric id leaves Genre empty, and text without
        // ')' stays as it is.
        if (refinement.isEmpty() && Genre.startsWith(u'(')) {
            const qsizetype end = Genre.indexOf(u')');
            bool isNumber = false;
            const int id = Genre.mid(1, end - 1).toInt(&isNumber);
            Genre = isNumber && id >= 0 && id < kGenreCount ? GenreName(id) : QString();
        } else {
            Genre = refinement;
        }
    }
    Comment = frame(fComment);
    Composer = frame(fComposer);
    Encoder = frame(fEncoder);
    Copyright = frame(fCopyright);
    Language = frame(fLanguage);
    Link = frame(fLink);
    OriginalArtist = frame(fOriginalArtist);
    Lyrics = frame(fLyrics);
    FileSizeText = frame(fFileSize);
}
