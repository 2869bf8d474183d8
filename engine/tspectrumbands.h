#pragma once
// The 25 spectrum bands the bar paints, and the byte rows handed to visualisation plug-ins,
// computed from the audio library's FFT magnitudes. Pure functions: no engine state, no threads.
#include <array>
#include <cstddef>
#include <cstdint>

using TBandOut = std::array<uint16_t, 25>;

// Inclusive upper FFT bin of each band: band 0 is bin 1, band i covers (kBandBounds[i-1], kBandBounds[i]].
inline constexpr std::array<int, 25> kBandBounds = {1,  2,  3,  6,  12, 18, 24,  30,  36,  42,  48,  54, 60,
                                                    66, 72, 78, 84, 90, 96, 102, 108, 120, 132, 156, 180};

// The new value of band i for its loudest bin: round((i x 0.15 + 1) x peak x 80), halves to even,
// limited to 16 bits. A full-scale peak (1.0) gives 80 in band 0 and 368 in band 24.
uint16_t BandValue(int band, float peak);

// One tick of the bar's spectrum: `fft` holds `count` magnitudes of the 512-sample FFT (bin 0 is
// DC). A band rises at once to a louder value and otherwise falls by 2 per tick (never below 0,
// never below its new value).
void UpdateBands(const float* fft, size_t count, TBandOut& bands);

// Plug-in rows: 576 bytes from bins 1..576 of a 2048-sample FFT, each trunc(scale x magnitude)
// capped at 255. `stride` steps between the bins of one channel (2 for interleaved stereo data).
inline constexpr int kVisDataLength = 576;
void SpectrumRow(const float* fft, size_t stride, uint16_t scale, uint8_t* row);

// Waveform row: the high byte of 576 samples of channel `channel` of interleaved 16-bit data with
// `channels` channels (a signed 8-bit value kept in an unsigned byte). 8-bit data (unsigned, 128
// = silence) gives its samples moved to signed.
void WaveformRow(const void* samples, bool eightBit, uint32_t channels, uint32_t channel, uint8_t* row);
