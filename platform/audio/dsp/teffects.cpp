/*
 * Four audio effects (a peaking EQ, an echo, a reverb and a flanger) that work in place on
 * interleaved float buffers, built by type through TEffect::Create. Each one derives from
 * TEffectBase. Its Process resizes the effect's state through prepare when the channel count or
 * sample rate changes, recomputes coefficients through update after a parameter change, and then
 * calls run. SetParameters checks every field of a record against a copy of the current parameters
 * and stores the copy only if all of them are finite, then marks the effect dirty so the next
 * Process picks the change up. Reset clears the audio history without reallocating.
 */
#include "teffects.h"

#include "bass.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace bassdsp {
namespace {

// Clamps a finite value into its range; false for NaN and infinities.
bool clampInto(float value, float low, float high, float& into) {
    if (!std::isfinite(value)) return false;
    into = std::clamp(value, low, high);
    return true;
}

// Decibels to amplitude: 0 dB gives 1, -6 dB about 0.5 and -96 dB about 1.6e-5.
float dbToGain(float db) { return std::pow(10.0f, db / 20.0f); }

// What every effect keeps about the audio it was last given.
class TEffectBase : public TEffect {
public:
    // Bad arguments leave the buffer and the state untouched. A new channel count or rate
    // reallocates and clears history, then forces update, because the coefficients depend on the
    // rate.
    void Process(float* interleaved, int frames, int channels, int sampleRate) final {
        if (interleaved == nullptr || frames <= 0 || channels <= 0 || sampleRate <= 0) return;
        if (channels != m_channels || sampleRate != m_rate) {
            m_channels = channels;
            m_rate = sampleRate;
            prepare();  // the only place that allocates
            m_dirty = true;
        }
        if (m_dirty) {
            update();
            m_dirty = false;
        }
        // When run is reached, prepare and update have both run for the current m_channels and
        // m_rate.
        run(interleaved, frames);
    }

protected:
    virtual void prepare() = 0;  // size buffers for m_rate, m_channels; clear
    virtual void update() = 0;   // derive coefficients from the parameters
    virtual void run(float* interleaved, int frames) = 0;
    int m_channels = 0;
    int m_rate = 0;
    bool m_dirty = true;
};

// ---- Parametric EQ: one peaking band (RBJ biquad) ----

class TParamEq final : public TEffectBase {
public:
    // All or nothing: fields are checked into a copy of the current parameters, so a record with
    // any NaN or infinite field changes nothing. Finite values out of range are clamped; a centre
    // of 20 Hz, for example, becomes 80 Hz.
    bool SetParameters(const void* record) override {
        if (record == nullptr) return false;
        bass_fx_parameq p;
        std::memcpy(&p, record, sizeof p);
        bass_fx_parameq next = m_params;
        if (!clampInto(p.center, 80.0f, 16000.0f, next.center) || !clampInto(p.bandwidth, 1.0f, 36.0f, next.bandwidth)
            || !clampInto(p.gain, -15.0f, 15.0f, next.gain))
            return false;
        m_params = next;
        m_dirty = true;
        return true;
    }
    void GetParameters(void* record) const override { std::memcpy(record, &m_params, sizeof m_params); }
    // Clears the filter memory but keeps the coefficients. Before the first Process, m_state is
    // empty and this does nothing.
    void Reset() override { std::fill(m_state.begin(), m_state.end(), 0.0); }

private:
    void prepare() override { m_state.assign(static_cast<size_t>(m_channels) * 2, 0.0); }
    void update() override {
        // Keep the centre below Nyquist so a low sample rate still gives a stable filter.
        const double center = std::min<double>(m_params.center, 0.45 * m_rate);
        const double w0 = 2.0 * M_PI * center / m_rate;
        // Bandwidth is in semitones, so 12 is one octave.
        const double octaves = m_params.bandwidth / 12.0;
        const double alpha = std::sin(w0) * std::sinh(std::log(2.0) / 2.0 * octaves * w0 / std::sin(w0));
        // The gain at the centre is a² = 10^(gain/20). At 0 dB, a = 1, so b0 = 1 and b2 = a2, and
        // the filter passes audio unchanged.
        const double a = std::pow(10.0, m_params.gain / 40.0);
        const double a0 = 1.0 + alpha / a;
        m_b0 = (1.0 + alpha * a) / a0;
        m_b1 = -2.0 * std::cos(w0) / a0;
        m_b2 = (1.0 - alpha * a) / a0;
        // In this peaking filter the first feedforward and feedback coefficients are equal.
        m_a1 = m_b1;
        m_a2 = (1.0 - alpha / a) / a0;
    }
    void run(float* samples, int frames) override {
        for (int ch = 0; ch < m_channels; ++ch) {
            double z1 = m_state[2 * ch], z2 = m_state[2 * ch + 1];
            float* s = samples + ch;
            for (int i = 0; i < frames; ++i, s += m_channels) {
                const double x = *s;
                // Transposed direct form II: z1 and z2 carry the state from sample to sample and
                // from call to call.
                const double y = m_b0 * x + z1;
                z1 = m_b1 * x - m_a1 * y + z2;
                z2 = m_b2 * x - m_a2 * y;
                *s = static_cast<float>(y);
            }
            m_state[2 * ch] = z1;
            m_state[2 * ch + 1] = z2;
        }
    }

    bass_fx_parameq m_params{8000.0f, 12.0f, 0.0f};
    double m_b0 = 1, m_b1 = 0, m_b2 = 0, m_a1 = 0, m_a2 = 0;
    std::vector<double> m_state;  // z1, z2 per channel
};

// ---- Echo: a delay line per channel with feedback; pan delay crosses the feedback ----

class TEcho final : public TEffectBase {
public:
    bool SetParameters(const void* record) override {
        if (record == nullptr) return false;
        bass_fx_echo p;
        std::memcpy(&p, record, sizeof p);
        bass_fx_echo next = m_params;
        if (!clampInto(p.wet_dry, 0.0f, 100.0f, next.wet_dry) || !clampInto(p.feedback, 0.0f, 100.0f, next.feedback)
            || !clampInto(p.left_delay, 1.0f, 2000.0f, next.left_delay)
            || !clampInto(p.right_delay, 1.0f, 2000.0f, next.right_delay))
            return false;
        // Any non-zero pan_delay is stored as 1.
        next.pan_delay = p.pan_delay != 0 ? 1 : 0;
        m_params = next;
        m_dirty = true;
        return true;
    }
    void GetParameters(void* record) const override { std::memcpy(record, &m_params, sizeof m_params); }
    void Reset() override {
        std::fill(m_lines.begin(), m_lines.end(), 0.0f);
        m_write = 0;
    }

private:
    void prepare() override {
        // At 44100 Hz each line holds 88202 samples, so the 2000 ms maximum (88200 samples) fits.
        m_length = static_cast<size_t>(std::ceil(2.0 * m_rate)) + 2;  // the longest delay, 2 s
        m_lines.assign(m_length * m_channels, 0.0f);
        m_delays.assign(m_channels, 1);
        m_write = 0;
    }
    void update() override {
        for (int ch = 0; ch < m_channels; ++ch) {
            // Even channels use the left delay and odd channels the right one, so a 6-channel
            // stream alternates between them.
            const float ms = (ch % 2 == 0) ? m_params.left_delay : m_params.right_delay;
            // 500 ms at 44100 Hz is 22050 samples. The lower clamp of 1 keeps a line from reading
            // the slot it is about to write.
            const size_t d = static_cast<size_t>(std::lround(ms * m_rate / 1000.0));
            m_delays[ch] = std::clamp<size_t>(d, 1, m_length - 1);
        }
    }
    void run(float* samples, int frames) override {
        const float wet = m_params.wet_dry / 100.0f;
        const float feedback = m_params.feedback / 100.0f;
        // Crossing needs a second channel; a mono stream echoes only itself.
        const bool cross = m_params.pan_delay != 0 && m_channels >= 2;
        std::array<float, 64> heard{};
        const int channels = m_channels;
        for (int i = 0; i < frames; ++i) {
            float* frame = samples + static_cast<size_t>(i) * channels;
            // What each line returns now; a frame with more than 64 channels echoes its first 64.
            const int kept = std::min(channels, static_cast<int>(heard.size()));
            for (int ch = 0; ch < kept; ++ch) {
                // Reads m_delays[ch] samples behind the write position. Adding m_length first
                // keeps the unsigned subtraction from going below zero.
                const size_t read = (m_write + m_length - m_delays[ch]) % m_length;
                heard[ch] = m_lines[ch * m_length + read];
            }
            for (int ch = 0; ch < kept; ++ch) {
                // With pan delay each echo comes back on the other side of its stereo pair.
                int source = ch;
                // Channel 0 hears channel 1's line and channel 1 hears channel 0's. A final
                // unpaired even channel hears its own.
                if (cross) source = (ch % 2 == 0) ? (ch + 1 < kept ? ch + 1 : ch) : ch - 1;
                // The line stores the dry input plus feedback times what came back, so each repeat
                // is scaled by the feedback fraction; at 50 each echo is half the one before.
                m_lines[ch * m_length + m_write] = frame[ch] + feedback * heard[source];
                // The output crossfades dry and echo; wet_dry 50 gives half of each.
                frame[ch] = frame[ch] * (1.0f - wet) + heard[ch] * wet;
            }
            // One write index is shared by every channel and moves once per frame.
            m_write = (m_write + 1) % m_length;
        }
    }

    bass_fx_echo m_params{50.0f, 50.0f, 500.0f, 500.0f, 0};
    size_t m_length = 0;  // samples per line
    size_t m_write = 0;
    std::vector<float> m_lines;    // one line per channel, back to back
    std::vector<size_t> m_delays;  // samples, per channel
};

// ---- Reverb: Schroeder/Freeverb network (8 damped combs, 4 all-passes per channel) ----

class TReverb final : public TEffectBase {
public:
    // Gains are in dB from -96 to 0. reverb_time is in milliseconds, and hf_ratio must lie
    // strictly between 0 and 1.
    bool SetParameters(const void* record) override {
        if (record == nullptr) return false;
        bass_fx_reverb p;
        std::memcpy(&p, record, sizeof p);
        bass_fx_reverb next = m_params;
        if (!clampInto(p.in_gain, -96.0f, 0.0f, next.in_gain) || !clampInto(p.reverb_mix, -96.0f, 0.0f, next.reverb_mix)
            || !clampInto(p.reverb_time, 0.001f, 3000.0f, next.reverb_time)
            || !clampInto(p.hf_ratio, 0.001f, 0.999f, next.hf_ratio))
            return false;
        m_params = next;
        m_dirty = true;
        return true;
    }
    void GetParameters(void* record) const override { std::memcpy(record, &m_params, sizeof m_params); }
    void Reset() override {
        std::fill(m_memory.begin(), m_memory.end(), 0.0f);
        for (TChannel& c : m_state) {
            for (TComb& comb : c.Combs) comb.Index = 0, comb.Low = 0;
            for (TAllPass& pass : c.Passes) pass.Index = 0;
        }
    }

private:
    // Line lengths in samples at 44100 Hz; prepare scales them to the actual rate.
    static constexpr std::array<int, 8> kCombTuning{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static constexpr std::array<int, 4> kPassTuning{556, 441, 341, 225};
    // Lines of odd channels are 23 samples longer, so the two sides of a pair differ.
    static constexpr int kStereoSpread = 23;
    static constexpr float kInputScale = 0.015f;
    static constexpr float kOutputScale = 3.0f;

    struct TComb {
        size_t Offset = 0, Length = 1, Index = 0;
        float Feedback = 0, Damp = 0, Low = 0;
    };
    struct TAllPass {
        size_t Offset = 0, Length = 1, Index = 0;
    };
    struct TChannel {
        std::array<TComb, 8> Combs;
        std::array<TAllPass, 4> Passes;
    };

    void prepare() override {
        // At 48000 Hz, for example, the 1116-sample comb becomes 1215 samples.
        const double scale = m_rate / 44100.0;
        m_state.assign(m_channels, TChannel{});
        size_t total = 0;
        for (int ch = 0; ch < m_channels; ++ch) {
            const int spread = (ch % 2) * kStereoSpread;
            for (size_t i = 0; i < kCombTuning.size(); ++i) {
                TComb& comb = m_state[ch].Combs[i];
                comb.Length = std::max<size_t>(1, std::lround((kCombTuning[i] + spread) * scale));
                // All lines are packed one after another into m_memory; Offset is where each line
                // starts.
                comb.Offset = total;
                total += comb.Length;
            }
            for (size_t i = 0; i < kPassTuning.size(); ++i) {
                TAllPass& pass = m_state[ch].Passes[i];
                pass.Length = std::max<size_t>(1, std::lround((kPassTuning[i] + spread) * scale));
                pass.Offset = total;
                total += pass.Length;
            }
        }
        m_memory.assign(total, 0.0f);
    }
    void update() override {
        // Each comb loses 60 dB over the reverb time at low frequencies and over
        // time x HF ratio at Nyquist; the one-pole low-pass in its loop makes the difference.
        const double seconds = m_params.reverb_time / 1000.0;
        for (TChannel& c : m_state) {
            for (TComb& comb : c.Combs) {
                const double loop = static_cast<double>(comb.Length) / m_rate;
                // The gain per pass that loses 60 dB over the reverb time is 10^(-3·loop/T). A
                // 1116-sample comb at 44100 Hz loops every 25.3 ms, so with T = 1 s it keeps about
                // 0.84 per pass.
                const double low = std::pow(10.0, -3.0 * loop / seconds);
                const double high = std::pow(10.0, -3.0 * loop / (seconds * m_params.hf_ratio));
                const double ratio = high / low;
                comb.Feedback = static_cast<float>(low);
                // The loop low-pass has gain 1 at DC and (1−Damp)/(1+Damp) at Nyquist. This Damp
                // makes that ratio equal high/low, so the loop's gain at Nyquist comes out as
                // high.
                comb.Damp = static_cast<float>((1.0 - ratio) / (1.0 + ratio));
            }
        }
        // The reverb is added on top of the unchanged dry signal, so reverb_mix sets only the
        // level of the reverb.
        m_inGain = dbToGain(m_params.in_gain) * kInputScale;
        m_wetGain = dbToGain(m_params.reverb_mix) * kOutputScale;
    }
    void run(float* samples, int frames) override {
        float* memory = m_memory.data();
        for (int ch = 0; ch < m_channels; ++ch) {
            TChannel& c = m_state[ch];
            float* s = samples + ch;
            for (int i = 0; i < frames; ++i, s += m_channels) {
                const float input = *s * m_inGain;
                float sum = 0;
                for (TComb& comb : c.Combs) {
                    float* line = memory + comb.Offset;
                    const float out = line[comb.Index];
                    // A one-pole low-pass inside the comb's feedback loop.
                    comb.Low = out * (1.0f - comb.Damp) + comb.Low * comb.Damp;
                    if (std::fabs(comb.Low) < 1e-25f) comb.Low = 0;  // no denormals in the tail
                    line[comb.Index] = input + comb.Low * comb.Feedback;
                    if (++comb.Index == comb.Length) comb.Index = 0;
                    sum += out;
                }
                for (TAllPass& pass : c.Passes) {
                    float* line = memory + pass.Offset;
                    const float held = line[pass.Index];
                    // Each all-pass stores its input plus half of the held sample and outputs the
                    // held sample minus its input.
                    float stored = sum + held * 0.5f;
                    if (std::fabs(stored) < 1e-25f) stored = 0;
                    line[pass.Index] = stored;
                    if (++pass.Index == pass.Length) pass.Index = 0;
                    sum = held - sum;
                }
                *s += sum * m_wetGain;
            }
        }
    }

    bass_fx_reverb m_params{0.0f, 0.0f, 1000.0f, 0.001f};
    float m_inGain = 0, m_wetGain = 0;
    std::vector<TChannel> m_state;
    std::vector<float> m_memory;  // every comb and all-pass line of every channel
};

// ---- Flanger: a short delay swept by a low-frequency oscillator, with feedback ----

class TFlanger final : public TEffectBase {
public:
    bool SetParameters(const void* record) override {
        if (record == nullptr) return false;
        bass_fx_flanger p;
        std::memcpy(&p, record, sizeof p);
        bass_fx_flanger next = m_params;
        if (!clampInto(p.wet_dry, 0.0f, 100.0f, next.wet_dry) || !clampInto(p.depth, 0.0f, 100.0f, next.depth)
            || !clampInto(p.feedback, -99.0f, 99.0f, next.feedback)
            || !clampInto(p.frequency, 0.0f, 10.0f, next.frequency) || !clampInto(p.delay, 0.0f, 4.0f, next.delay))
            return false;
        // Waveform 0 is a triangle and 1 a sine; larger values become 1. Phase is clamped to 0..4.
        next.waveform = std::min<uint32_t>(p.waveform, 1);
        next.phase = std::min<uint32_t>(p.phase, 4);
        m_params = next;
        m_dirty = true;
        return true;
    }
    void GetParameters(void* record) const override { std::memcpy(record, &m_params, sizeof m_params); }
    void Reset() override {
        std::fill(m_lines.begin(), m_lines.end(), 0.0f);
        m_write = 0;
        m_lfo = 0;
    }

private:
    void prepare() override {
        // The sweep reaches twice the longest base delay (4 ms) at full depth.
        m_length = static_cast<size_t>(std::ceil(0.0085 * m_rate)) + 4;
        m_lines.assign(m_length * m_channels, 0.0f);
        m_write = 0;
        m_lfo = 0;
    }
    // run derives everything from the parameters each call, so there is nothing to precompute.
    void update() override {}
    // -1..1 at `cycle` (any real number) for the chosen waveform.
    float oscillator(double cycle) const {
        // The triangle is 0 at t = 0, 1 at 0.25, -1 at 0.75 and back to 0 at 1.
        const double t = cycle - std::floor(cycle);
        if (m_params.waveform == 1) return static_cast<float>(std::sin(2.0 * M_PI * t));
        if (t < 0.25) return static_cast<float>(4.0 * t);
        if (t < 0.75) return static_cast<float>(2.0 - 4.0 * t);
        return static_cast<float>(4.0 * t - 4.0);
    }
    void run(float* samples, int frames) override {
        const float wet = m_params.wet_dry / 100.0f;
        const float feedback = m_params.feedback / 100.0f;
        const double base = m_params.delay * m_rate / 1000.0;
        const double depth = m_params.depth / 100.0;
        const double step = m_params.frequency / m_rate;
        // The odd channel of each pair runs ahead by the phase, in quarter cycles around 0.
        const double offset = (static_cast<int>(m_params.phase) - 2) * 0.25;
        const double longest = static_cast<double>(m_length) - 2.0;
        for (int i = 0; i < frames; ++i) {
            float* frame = samples + static_cast<size_t>(i) * m_channels;
            for (int ch = 0; ch < m_channels; ++ch) {
                // With phase 2 both sides sweep together; with 0 or 4 the odd channel is half a
                // cycle away.
                const double lfo = oscillator(m_lfo + (ch % 2 == 1 ? offset : 0.0));
                // 2 ms at 44100 Hz is 88.2 samples, and full depth swings it over 0..176.4. The
                // clamp keeps at least one sample and stays inside the line.
                const double delay = std::clamp(base * (1.0 + depth * lfo), 1.0, longest);
                double readAt = static_cast<double>(m_write) - delay;
                if (readAt < 0) readAt += static_cast<double>(m_length);
                // A fractional delay: the integer part picks a sample and the fraction blends it
                // linearly with the next one.
                const size_t first = static_cast<size_t>(readAt);
                const size_t second = (first + 1) % m_length;
                const float fraction = static_cast<float>(readAt - first);
                const float* line = m_lines.data() + ch * m_length;
                const float heard = line[first] + (line[second] - line[first]) * fraction;
                // Feedback may be negative (down to -99), which inverts the signal on each pass
                // through the line.
                m_lines[ch * m_length + m_write] = frame[ch] + feedback * heard;
                frame[ch] = frame[ch] * (1.0f - wet) + heard * wet;
            }
            m_write = (m_write + 1) % m_length;
            // The step is frequency/rate, so 0.25 Hz at 44100 Hz advances about 5.7e-6 cycles per
            // frame. m_lfo wraps into 0..1 and keeps its place between calls.
            m_lfo += step;
            if (m_lfo >= 1.0) m_lfo -= 1.0;
        }
    }

    bass_fx_flanger m_params{50.0f, 100.0f, -50.0f, 0.25f, 1, 2.0f, 2};
    size_t m_length = 0;
    size_t m_write = 0;
    double m_lfo = 0;            // cycles, 0..1
    std::vector<float> m_lines;  // one line per channel, back to back
};

}  // namespace

TEffect::~TEffect() = default;

// Each call returns a new effect with default parameters and no buffers until its first Process.
// Unknown types give nullptr.
std::unique_ptr<TEffect> TEffect::Create(uint32_t type) {
    switch (type) {
    case BASS_FX_DX8_ECHO:
        return std::make_unique<TEcho>();
    case BASS_FX_DX8_FLANGER:
        return std::make_unique<TFlanger>();
    case BASS_FX_DX8_PARAMEQ:
        return std::make_unique<TParamEq>();
    case BASS_FX_DX8_REVERB:
        return std::make_unique<TReverb>();
    default:
        return nullptr;
    }
}

}  // namespace bassdsp
