/*
 * Reads an AAC file's stream figures through a TByteSource. The APE, ID3v1 and ID3v2 tags are read
 * first. The four bytes after the ID3v2 tag then choose the ADIF reader (the text "ADIF") or the
 * ADTS reader (a 0xFF byte). Both readers fill the public fields, ResetData clears all of them
 * before each read, and Valid holds only when the header type, channels, sample rate and bit rate
 * are all set.
 */
#include "taacfile.h"

#include <cmath>
#include <cstring>

namespace {

// Bits of a byte block, most significant bit first; bits past the end read as 0.
uint32_t bits(const uint8_t* data, int64_t size, int64_t offset, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        const int64_t bit = offset + i;
        const int64_t byte = bit >> 3;
        // For example, offset 12 falls in byte 1 at bit 4 counted from the top, so that byte is
        // shifted right by 7 - 4 = 3.
        const uint32_t b = byte < size ? (data[byte] >> (7 - (bit & 7))) & 1 : 0;
        value = value << 1 | b;
    }
    return value;
}

}  // namespace

void TAACfile::ResetData() { *this = TAACfile(); }

int TAACfile::SampleRateOf(int index) {
    static const int kRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                   16000, 12000, 11025, 8000,  0,     0,     0,     0};
    return index >= 0 && index < 16 ? kRates[index] : 0;
}

bool TAACfile::ReadFromFile(const QString& FileName) {
    ResetData();
    TFileSource file;
    if (!file.Open(FileName)) return false;
    return ReadFromSource(file);
}

bool TAACfile::ReadFromSource(TByteSource& source) {
    ResetData();
    FileSize = source.Size();
    // A failing tag read resets every field, so the caller never sees partial figures.
    if (!APEtag.ReadFromSource(source) || !ID3v1.ReadFromSource(source) || !ID3v2.ReadFromSource(source)) {
        ResetData();
        return false;
    }
    const int64_t start = ID3v2.Size;
    uint8_t head[4];
    // When the file is too short for a header this still returns true, but HeaderTypeID stays 0
    // and so Valid is false.
    if (!source.ReadExact(start, head, 4)) return true;
    if (std::memcmp(head, "ADIF", 4) == 0)
        readADIF(source, start);
    else if (head[0] == 0xFF)
        readADTS(source, start);
    return true;
}

void TAACfile::readADIF(TByteSource& source, int64_t start) {
    HeaderTypeID = 1;
    uint8_t data[64] = {};
    const int64_t size = source.ReadAt(start, data, sizeof data);
    // "ADIF", the copyright-id flag and its 72-bit id, original/copy and home flags.
    int64_t pos = bits(data, size, 32, 1) ? 107 : 35;
    BitRateTypeID = bits(data, size, pos, 1) ? 2 : 1;
    pos += 1;
    BitRate = bits(data, size, pos, 23);
    pos += 23;
    // Program config count (4), buffer fullness (20, constant rate only), element tag (4).
    pos += BitRateTypeID == 1 ? 28 : 8;
    MPEGVersionID = 2;
    ProfileID = static_cast<uint8_t>(bits(data, size, pos, 2) + 1);
    SampleRate = SampleRateOf(static_cast<int>(bits(data, size, pos + 2, 4)));
    // Channels is the sum of the four element counts (4, 4, 4 and 2 bits) that follow the profile
    // and the rate index.
    Channels = static_cast<uint8_t>(bits(data, size, pos + 6, 4) + bits(data, size, pos + 10, 4)
                                    + bits(data, size, pos + 14, 4) + bits(data, size, pos + 18, 2));
}

void TAACfile::readADTS(TByteSource& source, int64_t start) {
    HeaderTypeID = 2;
    int64_t totalBytes = 0;
    int64_t pos = start;
    uint8_t h[7];
    while (pos < FileSize && source.ReadExact(pos, h, 7)) {
        if (bits(h, 7, 0, 12) != 0xFFF) break;
        if (Frames == 0) {
            MPEGVersionID = bits(h, 7, 12, 1) ? 1 : 2;
            ProfileID = static_cast<uint8_t>(bits(h, 7, 16, 2) + 1);
            SampleRate = SampleRateOf(static_cast<int>(bits(h, 7, 18, 4)));
            Channels = static_cast<uint8_t>(bits(h, 7, 23, 3));
        }
        // The frame length sits at bit 30 in both versions (the old MPEG-4 emphasis field is gone).
        const uint32_t frameLength = bits(h, 7, 30, 13);
        const bool variable = bits(h, 7, 43, 11) == 0x7FF;
        if (frameLength < 7) break;  // a zero-length frame would never move on
        if (Frames == 0) BitRateTypeID = variable ? 2 : 1;
        totalBytes += frameLength;
        ++Frames;
        pos += frameLength;
        // A constant-rate stream stops after its first frame and takes that frame's size as
        // typical, while a variable one walks every frame to the end of the file.
        if (BitRateTypeID == 1) break;
    }
    if (Frames > 0 && SampleRate > 0)
        BitRate = std::llround(SampleRate * (double(totalBytes) * 8 / 1024 / double(Frames)));
}

double TAACfile::Duration() const {
    if (BitRate <= 0) return 0;
    // This counts every byte after the ID3v2 tag, trailing tags included: 4,000,000 bytes at
    // 128000 bit/s give 250 s.
    return double(FileSize - ID3v2.Size) * 8 / double(BitRate);
}

QString TAACfile::ChannelName() const {
    static const char* const kNames[7] = {"Unknown", "Mono", "Stereo", "3Ch", "4Ch", "5Ch", "5.1Ch"};
    // A count of 7 or more falls back to "Unknown", as does 0.
    return QString::fromLatin1(kNames[Channels < 7 ? Channels : 0]);
}

bool TAACfile::Valid() const { return HeaderTypeID != 0 && Channels != 0 && SampleRate != 0 && BitRate != 0; }
