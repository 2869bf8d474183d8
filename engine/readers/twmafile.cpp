/*
 * Reads stream properties and text tags from the header object of an ASF file. ReadFromSource
 * checks the leading GUID, then walks the child objects by their stated sizes. It takes the bit
 * rate, the audio stream format and the texts of the two description objects, which fill the
 * public fields through readContentDescription and readExtendedContent. It then judges the values
 * plausible or not and derives the duration and rounded bit rate from them.
 */
#include "twmafile.h"

#include "readerutils.h"
#include <cstring>
#include <vector>

using namespace readers;

namespace {

using TGuid = uint8_t[16];
constexpr TGuid kHeader = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                           0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr TGuid kFileProperties = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                   0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr TGuid kStreamProperties = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                     0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr TGuid kContentDescription = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                       0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr TGuid kExtendedContent = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                    0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
constexpr TGuid kAudioMedia = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                               0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};

bool same(const uint8_t* a, const TGuid& b) { return std::memcmp(a, b, 16) == 0; }

// UTF-16LE text of `bytes` bytes at `position`, at most `maxChars` characters, up to a zero.
QString readUtf16(TByteSource& source, int64_t position, int64_t bytes, int maxChars) {
    // An odd byte count loses its last byte. Example: 11 bytes and maxChars 250 give n = 5
    // characters.
    const int64_t n = std::min<int64_t>(bytes / 2, maxChars);
    if (n <= 0) return QString();
    std::vector<uint8_t> raw(static_cast<size_t>(n * 2));
    if (!source.ReadExact(position, raw.data(), n * 2)) return QString();
    QString text;
    text.reserve(static_cast<qsizetype>(n));
    for (int64_t i = 0; i < n; ++i) {
        const char16_t c = le16(&raw[static_cast<size_t>(i * 2)]);
        if (c == 0) break;
        text += QChar(c);
    }
    return text;
}

}  // namespace

void TWMAfile::ResetData() { *this = TWMAfile(); }

bool TWMAfile::ReadFromFile(const QString& FileName) {
    ResetData();
    TFileSource file;
    if (!file.Open(FileName)) return false;
    return ReadFromSource(file);
}

bool TWMAfile::ReadFromSource(TByteSource& source) {
    ResetData();
    FileSize = source.Size();
    uint8_t header[30];
    // A source shorter than 30 bytes, or one not opening with the header GUID, is the only case
    // returning false.
    if (!source.ReadExact(0, header, 30) || !same(header, kHeader)) return false;
    // The object count sits at offset 24 of the header object. The header's own size, at offset
    // 16, is capped at 2^62 so that it stays positive as an int64_t.
    const uint32_t count = le32(header + 24);
    // The objects lie within the header object and the file; each is at least 24 bytes long,
    // so the walk ends however large the count is.
    const int64_t headerEnd =
        std::min<int64_t>(FileSize, int64_t(std::min<uint64_t>(le64(header + 16), uint64_t(1) << 62)));
    // The child objects start right after the 30-byte header object.
    int64_t pos = 30;
    for (uint32_t i = 0; i < count && pos + 24 <= headerEnd; ++i) {
        uint8_t object[24];
        if (!source.ReadExact(pos, object, 24)) break;
        const uint64_t size64 = le64(object + 16);
        // A size below 24 would stop pos from advancing, and one past headerEnd would read outside
        // the header, so both end the walk with the values found so far.
        if (size64 < 24 || size64 > uint64_t(headerEnd - pos)) break;
        const int64_t end = pos + static_cast<int64_t>(size64);
        if (same(object, kFileProperties)) {
            uint8_t v[4];
            // The maximum bit rate is read from offset 100 of the object, so the object must be at
            // least 104 bytes long.
            if (end >= pos + 104 && source.ReadExact(pos + 100, v, 4)) MaxBitRate = le32(v);
        } else if (same(object, kStreamProperties)) {
            uint8_t v[90];
            // Only a stream whose type GUID at offset 24 is the audio one is taken. A later audio
            // stream object overwrites an earlier one's values.
            if (end >= pos + 90 && source.ReadExact(pos, v, 90) && same(v + 24, kAudioMedia)) {
                Channels = le16(v + 80);
                SampleRate = le32(v + 82);
                AvgBytesPerSec = le32(v + 86);
            }
        } else if (same(object, kContentDescription)) {
            readContentDescription(source, pos + 24, end);
        } else if (same(object, kExtendedContent)) {
            readExtendedContent(source, pos + 24, end);
        }
        pos = end;
    }

    // AvgBytesPerSec below 40000 means below 320 kbit/s. Example: 16000 bytes/s at 44100 Hz stereo
    // with MaxBitRate 128000 passes.
    Valid = MaxBitRate > 0 && MaxBitRate < 320000 && Channels >= 1 && Channels <= 6 && SampleRate >= 8000
            && SampleRate <= 96000 && AvgBytesPerSec > 0 && AvgBytesPerSec < 40000;
    if (Valid) {
        // The duration uses the whole file size, header included. Example: 4000000 bytes at 128000
        // bit/s give 250 seconds.
        Duration = double(FileSize) * 8 / MaxBitRate;
        // Example: 16000 bytes/s × 8 / 1000 = 128 kbit/s, truncated.
        BitRate = static_cast<int>(uint64_t(AvgBytesPerSec) * 8 / 1000);
        for (QString* text : {&Title, &Artist, &Album, &TrackString, &Year, &Genre, &Comment}) *text = text->trimmed();
        bool ok = false;
        const qlonglong n = TrackString.toLongLong(&ok);
        // Text such as "3/12" does not parse, so it gives track 0, as a negative number does.
        Track = ok && n >= 0 ? n : 0;
    }
    // An unrecognised or implausible file still returns true. Callers must check Valid.
    return true;
}

// Five 16-bit byte lengths (title, author, copyright, description, rating), then the texts.
void TWMAfile::readContentDescription(TByteSource& source, int64_t data, int64_t end) {
    uint8_t lengths[10];
    // The five lengths take 10 bytes. A shorter object leaves the texts unchanged.
    if (data + 10 > end || !source.ReadExact(data, lengths, 10)) return;
    int64_t pos = data + 10;
    for (int i = 0; i < 5; ++i) {
        const int64_t length = le16(lengths + 2 * i);
        // A length reaching past the object stops the walk, keeping the texts already read.
        if (pos + length > end) return;
        if (i == 0)
            Title = readUtf16(source, pos, length, kMaxTextChars);
        else if (i == 1)
            Artist = readUtf16(source, pos, length, kMaxTextChars);
        else if (i == 3)
            Comment = readUtf16(source, pos, length, kMaxTextChars);
        pos += length;
    }
}

// A count, then per descriptor: name length, name, value type, value length, value.
void TWMAfile::readExtendedContent(TByteSource& source, int64_t data, int64_t end) {
    uint8_t v[2];
    if (data + 2 > end || !source.ReadExact(data, v, 2)) return;
    // The descriptor count is 16-bit, so the loop runs at most 65535 times and stops early at the
    // object's end.
    const int count = le16(v);
    int64_t pos = data + 2;
    for (int i = 0; i < count; ++i) {
        if (pos + 2 > end || !source.ReadExact(pos, v, 2)) return;
        const int64_t nameLength = le16(v);
        pos += 2;
        // The name must leave room for the 2-byte type and 2-byte length that follow it.
        if (pos + nameLength + 4 > end) return;
        // The name is upper-cased, so tag names match whatever their case.
        const QString name = readUtf16(source, pos, nameLength, 1024).trimmed().toUpper();
        pos += nameLength;
        uint8_t typeAndLength[4];
        if (!source.ReadExact(pos, typeAndLength, 4)) return;
        const int type = le16(typeAndLength);
        const int64_t valueLength = le16(typeAndLength + 2);
        pos += 4;
        if (pos + valueLength > end) return;
        // Only values of type 0 are read as text. Other types are stepped over by their length.
        if (type == 0) {
            QString* target = nullptr;
            if (name == u"WM/TITLE")
                target = &Title;
            else if (name == u"WM/AUTHOR")
                target = &Artist;
            else if (name == u"WM/ALBUMTITLE")
                target = &Album;
            else if (name == u"WM/TRACK")
                target = &TrackString;
            else if (name == u"WM/YEAR")
                target = &Year;
            else if (name == u"WM/GENRE")
                target = &Genre;
            else if (name == u"WM/DESCRIPTION")
                target = &Comment;
            // Whichever object comes later in the header overwrites Title, Artist or Comment set
            // by the other, and a repeated name keeps its last value.
            if (target) *target = readUtf16(source, pos, valueLength, 32767);
        }
        pos += valueLength;
    }
}
