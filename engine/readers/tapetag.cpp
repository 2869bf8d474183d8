#include "tapetag.h"

#include "readerutils.h"
#include <cstring>

using namespace readers;

void TAPETag::ResetData() { *this = TAPETag(); }

bool TAPETag::ReadFromFile(const QString& FileName) {
    ResetData();
    TFileSource file;
    if (!file.Open(FileName)) return false;
    return ReadFromSource(file);
}

bool TAPETag::ReadFromSource(TByteSource& source) {
    ResetData();
    const int64_t fileSize = source.Size();
    // The 32-byte footer ends the file or sits right before an ID3v1 tag.
    for (const int64_t end : {fileSize, fileSize - 128}) {
        if (end < 32) continue;
        uint8_t footer[32];
        if (!source.ReadExact(end - 32, footer, 32)) return false;
        if (std::memcmp(footer, "APETAGEX", 8) != 0) continue;
        const uint32_t tagSize = le32(footer + 12);  // items and footer
        const uint32_t flags = le32(footer + 20);
        const int64_t total = int64_t(tagSize) + ((flags & 0x80000000u) ? 32 : 0);
        if (tagSize < 32 || total > end) return true;  // a footer that lies about its size
        Exists = true;
        Version = static_cast<int>(le32(footer + 8));
        Size = total;
        ItemCount = le32(footer + 16);
        Position = end - total;
        return true;
    }
    return true;
}
