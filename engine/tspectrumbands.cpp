/*
 * Turns FFT magnitudes into the bar's 25 band levels and into the 576-byte spectrum and waveform
 * rows for plug-ins, each a stateless pass over caller buffers. UpdateBands feeds each band's
 * loudest bin through BandValue and lets a band fall by 2 per call against the levels the caller
 * keeps.
 */
#include "tspectrumbands.h"

#include <algorithm>
#include <cmath>

uint16_t BandValue(int band, float peak) {
    // nearbyint rounds halves to even in the default rounding mode.
    const double value = std::nearbyint((band * 0.15 + 1.0) * double(peak) * 80.0);
    // Zero, negative and NaN values all fail this test, so the casts below only see positive
    // numbers.
    if (!(value > 0)) return 0;  // also NaN
    return value >= 65535.0 ? uint16_t(65535) : uint16_t(value);
}

void UpdateBands(const float* fft, size_t count, TBandOut& bands) {
    int first = 1;
    for (size_t i = 0; i < bands.size(); ++i) {
        float peak = 0;
        // Bins stop at count, so a short FFT leaves the upper bands at peak 0. Bands 0, 1 and 2
        // each take one bin, and band 3 takes bins 4 to 6.
        for (int bin = first; bin <= kBandBounds[i] && size_t(bin) < count; ++bin) peak = std::max(peak, fft[bin]);
        first = kBandBounds[i] + 1;
        const uint16_t value = BandValue(int(i), peak);
        uint16_t& stored = bands[i];
        if (stored <= value) {
            stored = value;
        } else {
            // Example: stored 10 with a new value of 3 gives 8. Stored 1 gives 0 rather than
            // wrapping below zero.
            stored = stored < 2 ? 0 : uint16_t(stored - 2);
            if (value > stored) stored = value;
        }
    }
}

void SpectrumRow(const float* fft, size_t stride, uint16_t scale, uint8_t* row) {
    for (int k = 0; k < kVisDataLength; ++k) {
        // Bin 0 (DC) is skipped: byte k takes bin k+1 of this channel, at index (k+1) × stride.
        const double v = double(scale) * double(fft[size_t(k + 1) * stride]);
        row[k] = !(v > 0) ? 0 : v >= 255.0 ? 255 : uint8_t(v);
    }
}

void WaveformRow(const void* samples, bool eightBit, uint32_t channels, uint32_t channel, uint8_t* row) {
    if (eightBit) {
        const auto* s = static_cast<const uint8_t*>(samples);
        // Subtracting 128 moves unsigned samples to signed: 128 (silence) gives 0, and 0 gives
        // 0x80 (−128).
        for (int k = 0; k < kVisDataLength; ++k) row[k] = uint8_t(int(s[size_t(k) * channels + channel]) - 128);
        return;
    }
    const auto* s = static_cast<const int16_t*>(samples);
    // The cast to uint16_t before the shift keeps the high byte of negative samples, so −256
    // (0xFF00) gives 0xFF.
    for (int k = 0; k < kVisDataLength; ++k) row[k] = uint8_t(uint16_t(s[size_t(k) * channels + channel]) >> 8);
}
