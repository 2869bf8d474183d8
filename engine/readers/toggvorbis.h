#pragma once
// Ogg Vorbis: the identification and comment headers and the last page's granule position.
#include "tbytesource.h"
#include <QString>
#include <cstdint>

class TOggVorbis {
public:
    void ResetData();
    bool ReadFromFile(const QString& FileName);
    bool ReadFromSource(TByteSource& source);

    int64_t FileSize = 0;
    uint8_t Channels = 0;
    uint32_t SampleRate = 0;
    int NominalBitRate = 0;  // kbit/s
    int64_t Samples = 0;
    int64_t ID3v2Size = 0;
    QString Vendor;
    QString Title, Artist, Album, TrackString, Date, Genre, Comment, Performer, Description, Composer, Lyrics, URL,
        Copyright;
    QString Extras;  // other comments as NAME=value, separated by a zero character

    double Duration() const;  // seconds
    int BitRate() const;      // kbit/s
    int Track() const;
    QString Year() const { return Date; }
    bool Valid() const;

    // Only this much of each comment is read; the rest is stepped over.
    static constexpr uint32_t kMaxCommentRead = 5000;

private:
    bool readComments(TByteSource& source, int64_t pageStart);
    void storeComment(const QByteArray& comment);
    int64_t lastGranule(TByteSource& source) const;
};
