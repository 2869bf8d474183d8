/*
 * Reads an Ogg Vorbis source after stepping over a leading ID3v2 tag. It takes the identification
 * header from the first page, the comment header that starts on the second page, and the granule
 * position of the last page. TPacketReader lets the comment header be read across page boundaries
 * as one stream, and lets long fields be skipped without reading them. Duration and BitRate are
 * computed afterwards from Samples, SampleRate, the nominal bit rate and the byte count.
 */
#include "toggvorbis.h"

#include "readerutils.h"
#include "tid3v2.h"
#include <cmath>
#include <cstring>
#include <vector>

using namespace readers;

namespace {

// Reads one packet that may continue over several pages, hiding the page headers. Reading
// stops at the end of the packet or at anything that is not a proper page.
class TPacketReader {
public:
    TPacketReader(TByteSource& source, int64_t pageStart) : m_source(source), m_nextPage(pageStart) {}

    // The first segment table; false when there is no page.
    bool start() { return loadPage(); }

    bool read(void* buffer, int64_t count) { return transfer(static_cast<uint8_t*>(buffer), count); }
    bool skip(int64_t count) { return transfer(nullptr, count); }

private:
    bool loadPage() {
        uint8_t header[27];
        // A page header has "OggS" at 0 and the segment count at 26, followed by that many lacing
        // values; the page body starts right after them.
        if (!m_source.ReadExact(m_nextPage, header, 27) || std::memcmp(header, "OggS", 4) != 0) return false;
        m_segmentCount = header[26];
        if (!m_source.ReadExact(m_nextPage + 27, m_segments, m_segmentCount)) return false;
        m_position = m_nextPage + 27 + m_segmentCount;
        int64_t bodySize = 0;
        for (int i = 0; i < m_segmentCount; ++i) bodySize += m_segments[i];
        m_nextPage = m_position + bodySize;
        m_segment = 0;
        m_left = 0;
        return true;
    }

    // Makes m_left > 0, moving through segments and pages; false at the end of the packet.
    bool advance() {
        while (m_left == 0) {
            // A lacing value below 255 closes a packet, so once such a segment is used up the
            // packet is over.
            if (m_segment > 0 && m_lastLacing < 255) return false;  // the packet ended
            if (m_segment >= m_segmentCount) {
                if (!loadPage()) return false;
                continue;
            }
            m_lastLacing = m_segments[m_segment++];
            m_left = m_lastLacing;
            // A zero lacing value ends a packet whose length is a multiple of 255.
            if (m_left == 0 && m_lastLacing < 255) return false;
        }
        return true;
    }

    bool transfer(uint8_t* out, int64_t count) {
        while (count > 0) {
            if (!advance()) return false;
            // Copies at most what is left of the current segment, so a read that spans segments or
            // pages is done piece by piece. With a null out, only the positions move.
            const int64_t n = std::min(count, m_left);
            if (out) {
                if (!m_source.ReadExact(m_position, out, n)) return false;
                out += n;
            }
            m_position += n;
            m_left -= n;
            count -= n;
        }
        return true;
    }

    TByteSource& m_source;
    int64_t m_nextPage;
    int64_t m_position = 0;
    uint8_t m_segments[255] = {};
    int m_segmentCount = 0;
    int m_segment = 0;
    int64_t m_left = 0;
    int m_lastLacing = 0;
};

}  // namespace

void TOggVorbis::ResetData() { *this = TOggVorbis(); }

bool TOggVorbis::ReadFromFile(const QString& FileName) {
    ResetData();
    TFileSource file;
    if (!file.Open(FileName)) return false;
    return ReadFromSource(file);
}

bool TOggVorbis::ReadFromSource(TByteSource& source) {
    ResetData();
    FileSize = source.Size();
    {
        TID3v2 tag;
        if (!tag.ReadFromSource(source)) return false;
        ID3v2Size = tag.Size;
    }
    // First page: the identification header alone.
    uint8_t page[27 + 255];
    // Reads up to 282 bytes: the 27-byte page header and a full segment table.
    const int64_t got = source.ReadAt(ID3v2Size, page, sizeof page);
    if (got < 27 || std::memcmp(page, "OggS", 4) != 0) return false;
    const int segments = page[26];
    if (got < 27 + segments) return false;
    int64_t firstBody = 0;
    // The first page is taken to hold only the identification packet, so the second page starts
    // right after this body.
    for (int i = 0; i < segments; ++i) firstBody += page[27 + i];
    const int64_t packet = ID3v2Size + 27 + segments;
    uint8_t id[30];
    // The identification packet holds type 1, "vorbis" and a four-byte version, then channels at
    // 11 and sample rate at 12, then the maximum, nominal and minimum bit rates.
    if (!source.ReadExact(packet, id, 30) || id[0] != 1 || std::memcmp(id + 1, "vorbis", 6) != 0) return false;
    Channels = id[11];
    SampleRate = le32(id + 12);
    // The nominal bit rate is signed and given in bit/s. It is stored in kbit/s and truncated, so
    // -1 becomes 0.
    NominalBitRate = static_cast<int>(static_cast<int32_t>(le32(id + 20)) / 1000);

    if (!readComments(source, packet + firstBody)) return false;
    Samples = lastGranule(source);
    return true;
}

bool TOggVorbis::readComments(TByteSource& source, int64_t pageStart) {
    TPacketReader packet(source, pageStart);
    uint8_t head[7];
    if (!packet.start() || !packet.read(head, 7) || head[0] != 3 || std::memcmp(head + 1, "vorbis", 6) != 0)
        return false;
    uint8_t number[4];
    if (!packet.read(number, 4)) return false;
    const uint32_t vendorLength = le32(number);
    QByteArray text;
    // The vendor and comment texts are read up to kMaxCommentRead bytes, and the rest is skipped
    // rather than loaded.
    text.resize(std::min(vendorLength, kMaxCommentRead));
    if (!packet.read(text.data(), text.size()) || !packet.skip(vendorLength - text.size())) return false;
    Vendor = QString::fromUtf8(text);
    // A comment header that ends after the vendor still counts as read.
    if (!packet.read(number, 4)) return true;
    const uint32_t count = le32(number);
    // Each comment takes at least its four length bytes, so a false count ends at the packet's end.
    for (uint32_t i = 0; i < count; ++i) {
        // A truncated comment ends the list; what was stored so far remains, and true is still
        // answered.
        if (!packet.read(number, 4)) break;
        const uint32_t length = le32(number);
        text.resize(std::min(length, kMaxCommentRead));
        if (!packet.read(text.data(), text.size())) break;
        storeComment(text);
        if (!packet.skip(length - text.size())) break;
    }
    return true;
}

void TOggVorbis::storeComment(const QByteArray& comment) {
    const qsizetype eq = comment.indexOf('=');
    if (eq < 0) return;
    // Names are compared after upper-casing, so "title=Foo" sets Title to "Foo". A repeated name
    // replaces the earlier value.
    const QByteArray name = comment.left(eq).toUpper();
    const QString value = QString::fromUtf8(comment.mid(eq + 1)).trimmed();
    struct TField {
        const char* name;
        QString TOggVorbis::*field;
    };
    static const TField kFields[] = {{"TITLE", &TOggVorbis::Title},
                                     {"ARTIST", &TOggVorbis::Artist},
                                     {"ALBUM", &TOggVorbis::Album},
                                     {"TRACKNUMBER", &TOggVorbis::TrackString},
                                     {"DATE", &TOggVorbis::Date},
                                     {"GENRE", &TOggVorbis::Genre},
                                     {"COMMENT", &TOggVorbis::Comment},
                                     {"PERFORMER", &TOggVorbis::Performer},
                                     {"DESCRIPTION", &TOggVorbis::Description},
                                     {"COMPOSER", &TOggVorbis::Composer},
                                     {"LYRICS", &TOggVorbis::Lyrics},
                                     {"URL", &TOggVorbis::URL},
                                     {"COPYRIGHT", &TOggVorbis::Copyright}};
    for (const TField& f : kFields) {
        if (name == f.name) {
            this->*f.field = value;
            return;
        }
    }
    // Unknown names keep their original case and are joined with a NUL character, so "X=1" and
    // then "Y=2" give X=1, a NUL, then Y=2.
    if (!Extras.isEmpty()) Extras += QChar(0);
    Extras += QString::fromUtf8(comment.left(eq)) + u'=' + value;
}

// The granule position of the last page: "OggS" searched backwards from the end.
int64_t TOggVorbis::lastGranule(TByteSource& source) const {
    constexpr int64_t kStep = 4991, kRead = 5001;
    std::vector<uint8_t> data(kRead);
    for (int step = 1; step <= 50; ++step) {
        // Each window is 5001 bytes and starts 4991 bytes before the previous one, so windows
        // overlap by 10 bytes. At most 50 windows, about 250 KB from the end, are searched.
        const int64_t start = std::max<int64_t>(0, FileSize - step * kStep - (kRead - kStep));
        const int64_t got = source.ReadAt(start, data.data(), kRead);
        // Scanning backwards finds the last "OggS" first. A match needs 14 bytes to reach the
        // eight-byte granule position at offset 6.
        for (int64_t i = got - 14; i >= 0; --i) {
            if (std::memcmp(&data[i], "OggS", 4) == 0) return static_cast<int64_t>(le64(&data[i + 6]));
        }
        // Once a window reaches the start of the source, there is nothing earlier left to read.
        if (start == 0) break;
    }
    return 0;
}

double TOggVorbis::Duration() const {
    if (Samples > 0 && SampleRate > 0) return double(Samples) / SampleRate;
    // Without a sample count, the nominal bit rate gives an estimate: 1,000,000 bytes at 128
    // kbit/s with 2 channels give 1,000,000 / 128 / 2 / 125 × 2 = 62.5 s.
    if (NominalBitRate > 0 && Channels > 0) return double(FileSize - ID3v2Size) / NominalBitRate / Channels / 125 * 2;
    return 0;
}

int TOggVorbis::BitRate() const {
    const double duration = Duration();
    if (duration <= 0) return 0;
    // Averages over every byte after the ID3v2 tag and gives kbit/s, since 125 bytes/s make 1
    // kbit/s. For example, 4,000,000 bytes over 250 s give 128.
    const double rate = double(FileSize - ID3v2Size) / duration / 125;
    return rate < 2e9 ? static_cast<int>(std::lround(rate)) : 0;
}

int TOggVorbis::Track() const {
    const qsizetype slash = TrackString.indexOf(u'/');
    bool ok = false;
    const int n = (slash >= 0 ? TrackString.left(slash) : TrackString).trimmed().toInt(&ok);
    // "3/12" gives 3, and text that is not a non-negative number gives 0.
    return ok && n >= 0 ? n : 0;
}

bool TOggVorbis::Valid() const {
    // Only 1, 2 or 6 channels are accepted, and a duration must exceed 0.1 s.
    return (Channels == 1 || Channels == 2 || Channels == 6) && SampleRate >= 1 && Duration() > 0.1 && BitRate() != 0;
}
