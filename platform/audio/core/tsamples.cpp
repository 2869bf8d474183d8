// Sample format conversions. Pure functions; any thread.
#include "tcore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace basscore {

TSampleKind KindFromFlags(uint32_t flags) {
    if (flags & BASS_SAMPLE_FLOAT) return TSampleKind::F32;
    if (flags & BASS_SAMPLE_8BITS) return TSampleKind::U8;
    return TSampleKind::S16;
}

void ToFloat(const uint8_t* in, TSampleKind kind, size_t samples, float* out) {
    switch (kind) {
    case TSampleKind::U8:
        for (size_t i = 0; i < samples; ++i) out[i] = (float(in[i]) - 128.0f) * (1.0f / 128.0f);
        break;
    case TSampleKind::S16: {
        for (size_t i = 0; i < samples; ++i) {
            int16_t v;
            std::memcpy(&v, in + 2 * i, 2);
            out[i] = float(v) * (1.0f / 32768.0f);
        }
        break;
    }
    case TSampleKind::F32:
        std::memcpy(out, in, samples * sizeof(float));
        break;
    }
}

void FromFloat(const float* in, size_t samples, TSampleKind kind, uint8_t* out) {
    switch (kind) {
    case TSampleKind::U8:
        for (size_t i = 0; i < samples; ++i) {
            const float v = std::isfinite(in[i]) ? in[i] : 0.0f;
            out[i] = uint8_t(std::clamp(std::lrint(v * 128.0f) + 128, 0L, 255L));
        }
        break;
    case TSampleKind::S16:
        for (size_t i = 0; i < samples; ++i) {
            const float v = std::isfinite(in[i]) ? in[i] : 0.0f;
            const int16_t s = int16_t(std::clamp(std::lrint(v * 32768.0f), -32768L, 32767L));
            std::memcpy(out + 2 * i, &s, 2);
        }
        break;
    case TSampleKind::F32:
        std::memcpy(out, in, samples * sizeof(float));
        break;
    }
}

}  // namespace basscore
