#pragma once
// Byte builders for reader fixtures, and ffmpeg-made audio files in a temporary folder.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>

namespace fixtures {

struct TBytes {
    std::string data;
    TBytes& raw(const std::string& s) {
        data += s;
        return *this;
    }
    TBytes& zeros(size_t n) {
        data.append(n, '\0');
        return *this;
    }
    TBytes& fill(size_t n, char c) {
        data.append(n, c);
        return *this;
    }
    TBytes& u8(unsigned v) {
        data += char(v & 0xFF);
        return *this;
    }
    TBytes& le16(unsigned v) { return u8(v).u8(v >> 8); }
    TBytes& le32(uint32_t v) { return le16(v & 0xFFFF).le16(v >> 16); }
    TBytes& le64(uint64_t v) { return le32(uint32_t(v)).le32(uint32_t(v >> 32)); }
    TBytes& be32(uint32_t v) { return u8(v >> 24).u8(v >> 16).u8(v >> 8).u8(v); }
    TBytes& syncsafe(uint32_t v) { return u8((v >> 21) & 0x7F).u8((v >> 14) & 0x7F).u8((v >> 7) & 0x7F).u8(v & 0x7F); }
    TBytes& utf16(const QString& s) {
        for (QChar c : s) le16(c.unicode());
        return *this;
    }
    size_t size() const { return data.size(); }
};

// An ID3v2 tag of the given version around already encoded frames.
std::string Id3v2Tag(int version, const std::string& frames, uint8_t flags = 0, uint32_t declaredSize = 0xFFFFFFFF);
// One frame: version 2 three-letter ids and 24-bit sizes, version 3 32-bit, version 4 sync-safe.
std::string Id3v2Frame(int version, const std::string& id, const std::string& body);
// A text frame body: the encoding byte followed by the encoded text.
std::string Latin1Text(const QString& s);
std::string Utf8Text(const QString& s);
std::string Utf16Text(const QString& s, bool bigEndian = false);  // encoding 1 with its byte-order mark

// A 128-byte ID3v1 tag.
std::string Id3v1Tag(const std::string& title, const std::string& artist, const std::string& album,
                     const std::string& year, const std::string& comment30, uint8_t genre);

// `count` MPEG-1 Layer III frames of 128 kbit/s at 44100 Hz (417 bytes), joint stereo.
std::string Mp3Frames(int count);

// Runs ffmpeg to make `file` from a sine; false (and the test should skip) when ffmpeg is missing.
bool Ffmpeg(const QStringList& arguments, const QString& file);

}  // namespace fixtures
