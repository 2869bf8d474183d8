/*
 * Reads the duration-related fields of a WAV file from its fixed 44-byte header, taking each value
 * from a fixed offset rather than walking the RIFF chunks.
 */
#include "twavfile.h"

#include "readerutils.h"
#include <cstring>

using namespace readers;

void TWAVfile::ResetData() { *this = TWAVfile(); }

bool TWAVfile::ReadFromFile(const QString& FileName) {
    ResetData();
    TFileSource file;
    if (!file.Open(FileName)) return false;
    return ReadFromSource(file);
}

bool TWAVfile::ReadFromSource(TByteSource& source) {
    ResetData();
    uint8_t h[44];
    // A source shorter than 44 bytes counts as a failed read; a header that is not PCM WAV still
    // returns true with Valid left false.
    if (!source.ReadExact(0, h, 44)) return false;
    if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0 || std::memcmp(h + 12, "fmt ", 4) != 0)
        return true;
    FormatTag = le16(h + 20);
    if (FormatTag != 1 && FormatTag != 2) return true;
    Valid = true;
    Channels = h[22];
    // The full 32-bit rate: 88200 and 96000 Hz do not fit 16 bits.
    SampleRate = le32(h + 24);
    BitsPerSample = h[34];
    FileSize = int64_t(le32(h + 4)) + 8;
    return true;
}

double TWAVfile::Duration() const {
    if (!Valid || SampleRate == 0 || BitsPerSample == 0 || Channels == 0 || FileSize <= 44) return 0;
    // Example: 176444 bytes of 16-bit stereo at 44100 Hz give 176400 × 8 / 44100 / 16 / 2 = 1
    // second.
    return double(FileSize - 44) * 8 / SampleRate / BitsPerSample / Channels;
}
