/*
 * Finds and decodes the 128-byte ID3v1 tag at the end of a source and, when it reads from a
 * source, the Lyrics3 v2 block just before that tag. ReadFromFile and ReadFromSource both reset
 * every field and then work through ReadFromSource. ReadFromSource reads the last 128 bytes, hands
 * them to decode, and then lets readLyrics3 look at the bytes that end where the tag starts.
 * ReadFromMemory decodes a tag block already in memory and never looks for Lyrics3.
 */
#include "tid3v1.h"

#include "readerutils.h"
#include <cstring>
#include <vector>

using namespace readers;

void TID3v1::ResetData() { *this = TID3v1(); }

bool TID3v1::ReadFromFile(const QString& FileName) {
    ResetData();
    TFileSource file;
    if (!file.Open(FileName)) return false;
    return ReadFromSource(file);
}

bool TID3v1::ReadFromSource(TByteSource& source) {
    ResetData();
    const int64_t size = source.Size();
    // A source shorter than a tag, or one whose last 128 bytes do not begin with "TAG", has no tag
    // but still answers true. Only a failed read answers false.
    if (size < 128) return true;
    uint8_t tag[128];
    if (!source.ReadExact(size - 128, tag, 128)) return false;
    if (std::memcmp(tag, "TAG", 3) != 0) return true;
    decode(tag);
    readLyrics3(source, size - 128);
    return true;
}

bool TID3v1::ReadFromMemory(const void* block, int64_t size) {
    ResetData();
    if (block == nullptr || size < 128) return false;
    const auto* tag = static_cast<const uint8_t*>(block);
    // Unlike ReadFromSource, a block without "TAG" answers false here.
    if (std::memcmp(tag, "TAG", 3) != 0) return false;
    decode(tag);
    return true;
}

void TID3v1::decode(const uint8_t* tag) {
    Exists = true;
    Title = fixedLatin1(tag + 3, 30);
    Artist = fixedLatin1(tag + 33, 30);
    Album = fixedLatin1(tag + 63, 30);
    Year = fixedLatin1(tag + 93, 4);
    // ID3v1.1 takes the last two comment bytes for a zero (or blank) marker and a track number.
    // The nonzero byte 126 after the marker is what tells it apart from a v1.0 comment that simply
    // ends there.
    if ((tag[125] == 0 && tag[126] != 0) || (tag[125] == ' ' && tag[126] != ' ')) {
        Version = 2;
        Track = tag[126];
        Comment = fixedLatin1(tag + 97, 28);
    } else {
        Version = 1;
        Comment = fixedLatin1(tag + 97, 30);
    }
    GenreID = tag[127];
    Genre = GenreName(GenreID);
}

// Layout: "LYRICSBEGIN", fields of a three-letter id, a five-digit size and the data, then a
// six-digit size of everything from "LYRICSBEGIN" up to the size field, and "LYRICS200".
void TID3v1::readLyrics3(TByteSource& source, int64_t tagStart) {
    // The 15-byte trailer is a six-digit block size followed by "LYRICS200". For example,
    // "000123LYRICS200" gives a 123-byte block that starts 138 bytes before the ID3v1 tag.
    if (tagStart < 15) return;
    uint8_t trailer[15];
    if (!source.ReadExact(tagStart - 15, trailer, 15) || std::memcmp(trailer + 6, "LYRICS200", 9) != 0) return;
    int64_t blockSize = 0;
    for (int i = 0; i < 6; ++i) {
        if (trailer[i] < '0' || trailer[i] > '9') return;
        blockSize = blockSize * 10 + (trailer[i] - '0');
    }
    const int64_t start = tagStart - 15 - blockSize;
    // The block must at least hold "LYRICSBEGIN" (11 bytes) and must not start before the source.
    if (blockSize < 11 || start < 0) return;
    std::vector<uint8_t> block(static_cast<size_t>(blockSize));
    if (!source.ReadExact(start, block.data(), blockSize) || std::memcmp(block.data(), "LYRICSBEGIN", 11) != 0) return;
    Lyrics3Exists = true;
    Lyrics3Size = blockSize + 15;
    size_t pos = 11;
    while (pos + 8 <= block.size()) {
        const uint8_t* field = block.data() + pos;
        int64_t length = 0;
        for (int i = 3; i < 8; ++i) {
            if (field[i] < '0' || field[i] > '9') return;
            length = length * 10 + (field[i] - '0');
        }
        // A non-digit in a size, or a field longer than what is left of the block, stops parsing;
        // fields already stored stay as they are.
        if (length > static_cast<int64_t>(block.size() - pos - 8)) return;
        const QString value = QString::fromLatin1(reinterpret_cast<const char*>(field + 8), length);
        const QByteArray id(reinterpret_cast<const char*>(field), 3);
        // Ids not listed here are stepped over by the position update below.
        if (id == "IND")
            Lyrics3Indications = value;
        else if (id == "LYR")
            Lyrics3Lyrics = value;
        else if (id == "INF")
            Lyrics3Information = value;
        else if (id == "AUT")
            Lyrics3Author = value;
        else if (id == "EAL")
            Lyrics3Album = value;
        else if (id == "EAR")
            Lyrics3Artist = value;
        else if (id == "ETT")
            Lyrics3Title = value;
        else if (id == "IMG")
            Lyrics3Images = value;
        pos += 8 + static_cast<size_t>(length);
    }
}
