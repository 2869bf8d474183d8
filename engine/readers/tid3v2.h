#pragma once
// The ID3v2 tag (versions 2.2, 2.3 and 2.4) at the start of a file. Only the frames that give
// results are read; pictures and other large frames are stepped over, not loaded.
#include "tbytesource.h"
#include <QString>
#include <cstdint>

class TID3v2 {
public:
    void ResetData();
    bool ReadFromFile(const QString& FileName);
    // Reads the tag that starts at `position` of the source. A source without a tag reads fine;
    // false only on a read error.
    bool ReadFromSource(TByteSource& source, int64_t position = 0);
    // Decodes a tag block held in memory (for example one downloaded with a net file).
    bool ReadFromMemory(const void* block, int64_t size);

    bool Exists = false;
    uint8_t VersionID = 0;  // 2..4
    int64_t Size = 0;       // the whole tag in bytes, header (and footer) included; 0 without a tag
    QString Title, Artist, Album;
    int64_t Track = 0;
    QString TrackString, Year, Genre, Comment, Composer, Encoder, Copyright, Language, Link, OriginalArtist, Lyrics,
        FileSizeText;

    enum TFrame {
        fTitle,
        fArtist,
        fAlbum,
        fTrack,
        fYear,
        fGenre,
        fComment,
        fComposer,
        fEncoder,
        fCopyright,
        fLanguage,
        fLink,
        fDate,
        fOriginalArtist,
        fContentGroup,
        fOriginalAlbum,
        fFileSize,
        fLyrics,
        kFrameCount
    };

private:
    void handleFrame(int frame, const uint8_t* data, size_t size);
    void finish();

    QString m_frames[kFrameCount];
    bool m_commentHasDescription = false;
};
