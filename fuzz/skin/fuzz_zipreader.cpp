// Zip reader over arbitrary bytes: opening, listing and extracting every member must either
// succeed or throw EZipError, never crash, hang or allocate without bound.
#include "tzipreader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TZipReader zip;
    try {
        zip.OpenData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), "fuzz.skn");
    } catch (const ESkinError&) {
        return 0;
    }
    for (size_t k = 0; k < zip.Members().size(); ++k) {
        try {
            const QByteArray out = zip.ExtractAt(int(k));
            (void)zip.Find(zip.Members()[k].Name);
        } catch (const ESkinError&) {}
    }
    return 0;
}
