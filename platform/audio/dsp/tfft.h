#pragma once
// Spectrum magnitudes for BASS_ChannelGetData's FFT requests.

namespace bassdsp {

// Magnitudes of a Hann-windowed real FFT of n frames (n = 256..32768, a power of two) of
// interleaved float samples (-1..1) with `channels` channels: the most recent n of the
// frameCount frames given, zero-padded after them when frameCount < n. With `individual` one
// FFT per channel is written, interleaved (bin 0 of every channel, then bin 1, ...); otherwise
// the channels are averaged into one signal first. Writes n/2 floats (times channels when
// individual). A full-scale sine centred on bin k gives about 1.0 in bin k; a full-scale DC
// offset gives 1.0 in bin 0. Invalid n or channels write nothing.
// Thread-safe: plans are made once per size and shared.
void FFTMagnitudes(const float* frames, int frameCount, int channels, int n, bool individual, float* out);

}  // namespace bassdsp
