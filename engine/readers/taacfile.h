#pragma once
// AAC in an ADIF or ADTS stream, with its ID3v1, ID3v2 and APE tags.
#include "tapetag.h"
#include "tbytesource.h"
#include "tid3v1.h"
#include "tid3v2.h"
#include <QString>
#include <cstdint>

class TAACfile {
public:
    void ResetData();
    bool ReadFromFile(const QString& FileName);
    bool ReadFromSource(TByteSource& source);

    int64_t FileSize = 0;
    uint8_t HeaderTypeID = 0;   // 0 none, 1 ADIF, 2 ADTS
    uint8_t MPEGVersionID = 0;  // 1 MPEG-2, 2 MPEG-4
    uint8_t ProfileID = 0;      // 1 Main, 2 LC, 3 SSR, 4 LTP
    uint8_t Channels = 0;
    int SampleRate = 0;
    int64_t BitRate = 0;        // bit/s
    uint8_t BitRateTypeID = 0;  // 1 CBR, 2 VBR
    int64_t Frames = 0;
    TID3v1 ID3v1;
    TID3v2 ID3v2;
    TAPETag APEtag;

    double Duration() const;      // seconds
    QString ChannelName() const;  // "Unknown", "Mono", "Stereo", "3Ch", "4Ch", "5Ch", "5.1Ch"
    bool Valid() const;

    static int SampleRateOf(int index);

private:
    void readADIF(TByteSource& source, int64_t start);
    void readADTS(TByteSource& source, int64_t start);
};
