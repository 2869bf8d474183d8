#pragma once
// WAV: the canonical 44-byte RIFF/WAVE header of PCM data.
#include "tbytesource.h"
#include <QString>
#include <cstdint>

class TWAVfile {
public:
    void ResetData();
    bool ReadFromFile(const QString& FileName);
    bool ReadFromSource(TByteSource& source);

    bool Valid = false;
    uint16_t FormatTag = 0;
    uint8_t Channels = 0;
    uint32_t SampleRate = 0;
    uint8_t BitsPerSample = 0;
    int64_t FileSize = 0;  // as the RIFF header states it: its chunk size + 8

    double Duration() const;  // seconds
};
