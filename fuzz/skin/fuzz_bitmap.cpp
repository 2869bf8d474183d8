// BMP decoding over arbitrary bytes: every depth, bit fields and run-length data must either
// give a picture of the size the header states or throw EBitmapError, never crash or hang.
#include "bmpdecode.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const TBitmap b = DecodeBitmap(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        if (b.Image.isNull() || b.Image.width() > kMaxBitmapSide || b.Image.height() > kMaxBitmapSide) {
            std::fprintf(stderr, "bitmap fuzz: a decoded picture of a size the limits refuse\n");
            std::abort();
        }
    } catch (const EBitmapError&) {}
    return 0;
}
