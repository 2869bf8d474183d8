// Composing one frame of the bar's spectrum display in the built-in skin (target: under 20 us
// for mode 0, 25 bands), and the other modes and the preparation for comparison. The band
// values change every frame (a table of 64 frames of a moving spectrum), so peaks rise, hold
// and fall as they do while music plays.
//   <build>/bin/spectrum_bench [Google Benchmark options]
#include "tbarform.h"
#include "tbarspectrum.h"
#include "timage.h"
#include "tskinpackage.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

TBarSpectrum::TSkin g_skin;
std::vector<TBandOut> g_frames;

void makeFrames() {
    g_frames.resize(64);
    for (size_t f = 0; f < g_frames.size(); ++f)
        for (size_t i = 0; i < 25; ++i)
            g_frames[f][i] = uint16_t(8 + 8 * std::sin(double(f) * 0.35 + double(i) * 0.7) + (f * 7 + i * 3) % 5);
}

void BM_SpectrumFrame(benchmark::State& state) {
    TBarSpectrum s;
    s.Prepare(g_skin);
    s.VisMode = int32_t(state.range(0));
    s.BarColumnWidth = s.VisMode == 1 ? 1 : 2;
    const QString time = QStringLiteral("03:27");
    size_t f = 0;
    for (auto _ : state) {
        s.PaintFrame(g_frames[f], time);
        f = (f + 1) % g_frames.size();
        benchmark::DoNotOptimize(s.SpectrumFrame.constBits());
    }
}
BENCHMARK(BM_SpectrumFrame)->Arg(0)->Arg(1)->Arg(2)->ArgName("mode")->Unit(benchmark::kMicrosecond);

void BM_Prepare(benchmark::State& state) {
    TBarSpectrum s;
    for (auto _ : state) benchmark::DoNotOptimize(s.Prepare(g_skin));
}
BENCHMARK(BM_Prepare)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    ProgramFolder = dir.path() + QStringLiteral("/");
    const QString skins = SkinFolder(ProgramFolder);
    if (!QFile::copy(QStringLiteral(ORVELLO_BENCH_SKINS_DIR "default.skn"), skins + QStringLiteral("default.skn"))) {
        std::fprintf(stderr, "spectrum_bench: the built-in package is not in %s\n", ORVELLO_BENCH_SKINS_DIR);
        return 1;
    }
    SettingsFileName = ProgramFolder + QStringLiteral("none.xml");
    TBarForm bar;
    bar.LoadBarSkin(skins + QStringLiteral("default.skn"));
    bar.BarLayout();
    g_skin.Background = bar.img->Picture();
    g_skin.VisRect = bar.pVis->geometry();
    g_skin.SpectrumHeight = bar.SpectrumHeight;
    g_skin.Top = bar.SpectrumTopColor;
    g_skin.Mid = bar.SpectrumMidColor;
    g_skin.Btm = bar.SpectrumBtmColor;
    g_skin.Peak = bar.SpectrumPeakColor;
    g_skin.Digits = bar.imgnumber->Picture();
    g_skin.GlyphWidth = bar.imgnumber->Tag;
    if (g_skin.VisRect.width() != 77 || g_skin.SpectrumHeight != 16 || g_skin.GlyphWidth != 9) {
        std::fprintf(stderr, "spectrum_bench: the built-in skin did not load (visual %dx%d)\n", g_skin.VisRect.width(),
                     g_skin.SpectrumHeight);
        return 1;
    }
    makeFrames();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
