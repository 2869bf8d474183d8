#pragma once
// WMA: an ASF file read by its header objects (file and stream properties, content and
// extended content descriptions).
#include "tbytesource.h"
#include <QString>
#include <cstdint>

class TWMAfile {
public:
    void ResetData();
    bool ReadFromFile(const QString& FileName);
    bool ReadFromSource(TByteSource& source);

    bool Valid = false;
    int64_t FileSize = 0;
    uint16_t Channels = 0;
    uint32_t SampleRate = 0;
    double Duration = 0;  // seconds
    int BitRate = 0;      // kbit/s
    QString Title, Artist, Album;
    int64_t Track = 0;
    QString TrackString, Year, Genre, Comment;

    uint32_t MaxBitRate = 0;      // bit/s, from the file properties
    uint32_t AvgBytesPerSec = 0;  // of the audio stream

    // Texts of the content description longer than this many characters are cut.
    static constexpr int kMaxTextChars = 250;

private:
    void readContentDescription(TByteSource& source, int64_t data, int64_t end);
    void readExtendedContent(TByteSource& source, int64_t data, int64_t end);
};
