#pragma once
// Stream information and tags of one file or stream. The engine holds the one of the open
// stream, the readers fill it for any file, the playlist stores every field.
#include <QString>
#include <cstdint>

struct TStreamInfo {
    QString FileName;             // file path or URL
    int32_t FileSize = 0;         // bytes
    int32_t SampleRate = 0;       // Hz
    int32_t BitRate = 0;          // kbit/s
    uint16_t BitsPerSample = 16;  // 8, 16 or 32; 16 when not determined
    int32_t Duration = 0;         // milliseconds
    uint16_t Channels = 0;        // 1..8
    uint32_t Format = 0;          // the audio library's channel-type code
    QString Title;
    QString Artist;
    QString Album;
    QString Year;
    QString Genre;
    uint8_t GenreID = 0;  // ID3v1 genre number
    uint8_t Track = 0;
    QString Comment;

    bool operator==(const TStreamInfo&) const = default;
};

// The engine's player mode, one byte.
enum TPlayerMode : uint8_t { plmStandby = 0, plmReady = 1, plmStopped = 2, plmPlaying = 3, plmPaused = 4 };
