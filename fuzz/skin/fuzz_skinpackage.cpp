// Package bytes to parsed sections and decoded bitmaps: both sections of skin.xml,
// playlist.xml and every member decoded as a bitmap.
#include "bmpdecode.h"
#include "tmessagebox.h"
#include "tskinpackage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetMessageHandler([](const TMessageRequest&) { return TMsgResult::Ok; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TZipReader zip;
    try {
        zip.OpenData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), "fuzz.skn");
    } catch (const ESkinError&) {
        return 0;
    }
    (void)ReadBarSkin(zip);
    (void)ReadPlaylistSkin(zip);
    for (size_t k = 0; k < zip.Members().size() && k < 64; ++k) {
        try {
            (void)DecodeBitmap(zip.ExtractAt(int(k)));
        } catch (const ESkinError&) {}
    }
    return 0;
}
