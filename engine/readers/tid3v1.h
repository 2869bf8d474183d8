#pragma once
// The ID3v1 tag in the last 128 bytes of a file (version 1.0, or 1.1 with a track byte), and a
// Lyrics3 version 2 block in front of it.
#include "tbytesource.h"
#include <QString>
#include <cstdint>

class TID3v1 {
public:
    void ResetData();
    // Answers false when the file cannot be opened; a file without a tag reads fine.
    bool ReadFromFile(const QString& FileName);
    bool ReadFromSource(TByteSource& source);
    // Decodes a 128-byte tag block held in memory (for example one downloaded with a net file).
    bool ReadFromMemory(const void* block, int64_t size);

    bool Exists = false;
    uint8_t Version = 0;  // 1 = ID3v1.0, 2 = ID3v1.1
    QString Title, Artist, Album, Year, Comment;
    uint8_t Track = 0;
    uint8_t GenreID = 0;
    QString Genre;
    int Size() const { return Exists ? 128 : 0; }

    // Lyrics3 v2 block (its contents stay with the reader).
    bool Lyrics3Exists = false;
    int64_t Lyrics3Size = 0;  // from "LYRICSBEGIN" up to and including "LYRICS200"
    QString Lyrics3Indications, Lyrics3Lyrics, Lyrics3Information, Lyrics3Author, Lyrics3Album, Lyrics3Artist,
        Lyrics3Title, Lyrics3Images;

private:
    void decode(const uint8_t* tag);
    void readLyrics3(TByteSource& source, int64_t tagStart);
};
