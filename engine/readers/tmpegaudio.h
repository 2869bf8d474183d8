#pragma once
// MPEG audio (Layers I-III, MPEG 1, 2 and 2.5): the first valid frame, a Xing or VBRI header,
// the encoder id, and with them bit rate and duration; the file's ID3v1, ID3v2 and APE tags.
#include "tapetag.h"
#include "tbytesource.h"
#include "tid3v1.h"
#include "tid3v2.h"
#include <QString>
#include <cstdint>

struct TMPEGFrame {
    bool Found = false;
    int64_t Position = 0;        // absolute
    int Size = 0;                // bytes
    uint8_t VersionID = 0;       // 3 MPEG 1, 2 MPEG 2, 0 MPEG 2.5
    uint8_t LayerID = 0;         // 3 Layer I, 2 Layer II, 1 Layer III
    bool ProtectionBit = false;  // CRC present
    uint8_t BitRateID = 0;
    uint8_t SampleRateID = 0;
    bool PaddingBit = false;
    bool PrivateBit = false;
    uint8_t ModeID = 0;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    uint8_t ModeExtensionID = 0;
    bool CopyrightBit = false;
    bool OriginalBit = false;
    uint8_t EmphasisID = 0;
};

struct TVBRData {
    bool Found = false;
    QString ID;  // "Xing" or "VBRI"
    uint32_t Frames = 0;
    uint32_t Bytes = 0;
    uint32_t Scale = 0;
};

class TMPEGaudio {
public:
    void ResetData();
    bool ReadFromFile(const QString& FileName);
    bool ReadFromSource(TByteSource& source);

    int64_t FileSize = 0;
    TMPEGFrame Frame;
    TVBRData VBR;
    QString EncoderID;  // "LAME3.10" (the first four characters after "LAME") or "GOGO"
    int64_t AudioStart = 0;
    int64_t AudioEnd = 0;
    TID3v1 ID3v1;
    TID3v2 ID3v2;
    TAPETag APEtag;

    int BitRate() const;          // kbit/s
    int SampleRate() const;       // Hz
    double Duration() const;      // seconds
    QString Version() const;      // "MPEG 1", "MPEG 2", "MPEG 2.5"
    QString Layer() const;        // "Layer I", "Layer II", "Layer III"
    QString ChannelMode() const;  // "Stereo", "Joint Stereo", "Dual Channel", "Mono"
    bool Valid() const;

    // Header validity and frame size of four bytes; exposed for the tests.
    static bool IsFrameHeader(const uint8_t* header);
    static TMPEGFrame DecodeHeader(const uint8_t* header);
    static int FrameSize(const TMPEGFrame& frame);

private:
    int coefficient() const;
    int paddingSize() const;
};
