#pragma once
// An APE tag at the end of a file (before an ID3v1 tag when there is one): found, its size and
// item count. Its items are not decoded; the other readers only skip it.
#include "tbytesource.h"
#include <QString>
#include <cstdint>

class TAPETag {
public:
    void ResetData();
    bool ReadFromFile(const QString& FileName);
    bool ReadFromSource(TByteSource& source);

    bool Exists = false;
    int Version = 0;   // 1000 or 2000
    int64_t Size = 0;  // the whole tag including header and footer
    uint32_t ItemCount = 0;
    int64_t Position = 0;  // where the tag starts
};
