#include "tfft.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

namespace bassdsp {
namespace {

constexpr int kMinSize = 256;
constexpr int kMaxSize = 32768;

struct TAvFree {
    void operator()(void* p) const { av_free(p); }
};

// One real-FFT plan with its window and work buffers. The transform context keeps scratch
// space of its own, so a plan is used by one caller at a time (its mutex).
struct TFFTPlan {
    std::mutex Lock;
    AVTXContext* Context = nullptr;
    av_tx_fn Transform = nullptr;
    int Size = 0;
    std::unique_ptr<float[]> Window;
    float WindowSum = 0;
    std::unique_ptr<float, TAvFree> In;   // Size floats
    std::unique_ptr<float, TAvFree> Out;  // Size/2 + 1 complex values
    ~TFFTPlan() { av_tx_uninit(&Context); }
};

// Plans by size, made on first use and kept for the life of the process.
TFFTPlan* planFor(int n) {
    static std::mutex mapLock;
    static std::map<int, std::unique_ptr<TFFTPlan>> plans;
    std::lock_guard<std::mutex> guard(mapLock);
    auto found = plans.find(n);
    if (found != plans.end()) return found->second.get();

    auto plan = std::make_unique<TFFTPlan>();
    plan->Size = n;
    const float scale = 1.0f;
    if (av_tx_init(&plan->Context, &plan->Transform, AV_TX_FLOAT_RDFT, 0, n, &scale, 0) < 0) return nullptr;
    plan->In.reset(static_cast<float*>(av_malloc(sizeof(float) * n)));
    plan->Out.reset(static_cast<float*>(av_malloc(sizeof(float) * (n + 2))));
    if (!plan->In || !plan->Out) return nullptr;
    plan->Window.reset(new float[n]);
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        // Periodic Hann: a sine centred on a bin leaks into its two neighbours only.
        const double w = 0.5 * (1.0 - std::cos(2.0 * M_PI * i / n));
        plan->Window[i] = static_cast<float>(w);
        sum += w;
    }
    plan->WindowSum = static_cast<float>(sum);
    TFFTPlan* result = plan.get();
    plans.emplace(n, std::move(plan));
    return result;
}

// Windows the prepared input, transforms it and writes n/2 magnitudes every `stride` floats.
void transformInto(TFFTPlan& plan, float* out, int stride) {
    const int n = plan.Size;
    float* in = plan.In.get();
    for (int i = 0; i < n; ++i) in[i] *= plan.Window[i];
    float* spectrum = plan.Out.get();
    plan.Transform(plan.Context, spectrum, in, sizeof(float));
    // A sine of amplitude A centred on bin k has |X[k]| = A * sum(w) / 2; DC has |X[0]| = A * sum(w).
    const float acScale = 2.0f / plan.WindowSum;
    const float dcScale = 1.0f / plan.WindowSum;
    for (int k = 0; k < n / 2; ++k) {
        const float re = spectrum[2 * k];
        const float im = spectrum[2 * k + 1];
        out[static_cast<size_t>(k) * stride] = std::sqrt(re * re + im * im) * (k == 0 ? dcScale : acScale);
    }
}

}  // namespace

void FFTMagnitudes(const float* frames, int frameCount, int channels, int n, bool individual, float* out) {
    if (out == nullptr || channels <= 0 || n < kMinSize || n > kMaxSize || (n & (n - 1)) != 0) return;
    if (frames == nullptr || frameCount < 0) frameCount = 0;
    TFFTPlan* plan = planFor(n);
    if (plan == nullptr) {
        std::memset(out, 0, sizeof(float) * (n / 2) * (individual ? channels : 1));
        return;
    }

    // The most recent n frames when there are more; otherwise all of them, zeros after.
    const int used = frameCount < n ? frameCount : n;
    const float* first = frames + static_cast<size_t>(frameCount - used) * channels;

    std::lock_guard<std::mutex> guard(plan->Lock);
    float* in = plan->In.get();
    if (individual) {
        for (int ch = 0; ch < channels; ++ch) {
            for (int i = 0; i < used; ++i) in[i] = first[static_cast<size_t>(i) * channels + ch];
            std::memset(in + used, 0, sizeof(float) * (n - used));
            transformInto(*plan, out + ch, channels);
        }
    } else {
        const float share = 1.0f / channels;
        for (int i = 0; i < used; ++i) {
            float sum = 0;
            for (int ch = 0; ch < channels; ++ch) sum += first[static_cast<size_t>(i) * channels + ch];
            in[i] = sum * share;
        }
        std::memset(in + used, 0, sizeof(float) * (n - used));
        transformInto(*plan, out, 1);
    }
}

}  // namespace bassdsp
