// ShapeBar and the bar layout for the built-in skin: the work of every skin change, every change
// in the Button Visible submenu and every OK of the options dialog (target: both together under
// 1 ms). Also their parts: the shape's region, the layout's arithmetic, the layout with and
// without a settings file.
//   <build>/bin/bar_bench [Google Benchmark options]
#include "barlayout.h"
#include "skinhelpers.h"
#include "tbarform.h"
#include "timage.h"
#include "tsettingsfile.h"
#include "tskinpackage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// Returns a fixed 200 wherever TBarForm asks for the engine's volume, so each iteration lays out
// the same state.
class TBenchBar final : public TBarForm {
protected:
    uint32_t EngineVolume() const override { return 200; }
};

// Set in main only after the skin has loaded and passed the width check, so every benchmark sees a
// ready bar.
TBenchBar* g_bar = nullptr;
QString g_settings;  // a settings file with the built-in skin's element (and another skin's)

// When off, it points at none.xml in the temporary program folder, a file never written, so the
// layout runs as with no settings file.
void useSettingsFile(bool on) { SettingsFileName = on ? g_settings : ProgramFolder + QStringLiteral("none.xml"); }

void BM_ShapeBarAndLayout(benchmark::State& state) {
    // Arg 0 runs without the settings file and 1 with g_settings. The switch happens before the
    // timed loop.
    useSettingsFile(state.range(0) != 0);
    for (auto _ : state) {
        g_bar->ShapeBar();
        g_bar->BarLayout();
    }
}
BENCHMARK(BM_ShapeBarAndLayout)->Arg(0)->Arg(1)->ArgName("settings_file")->Unit(benchmark::kMicrosecond);

void BM_ShapeBar(benchmark::State& state) {
    for (auto _ : state) g_bar->ShapeBar();
}
BENCHMARK(BM_ShapeBar)->Unit(benchmark::kMicrosecond);

void BM_ShapeRegion(benchmark::State& state) {
    // The picture is taken once outside the loop, so only ShapeRegion is timed.
    const QImage picture = g_bar->img->Picture();
    for (auto _ : state) benchmark::DoNotOptimize(ShapeRegion(picture));
}
BENCHMARK(BM_ShapeRegion)->Unit(benchmark::kMicrosecond);

void BM_BarLayout(benchmark::State& state) {
    useSettingsFile(state.range(0) != 0);
    for (auto _ : state) g_bar->BarLayout();
}
BENCHMARK(BM_BarLayout)->Arg(0)->Arg(1)->ArgName("settings_file")->Unit(benchmark::kMicrosecond);

void BM_ComputeBarLayout(benchmark::State& state) {
    TBarLayoutInput in;
    in.ButtonOrder = g_bar->ButtonOrder;
    in.ButtonCheck = g_bar->ButtonCheck;
    // Eight widths, one for each of the eight buttons in the orders written in main.
    in.Widths = {19, 19, 19, 19, 19, 19, 19, 77};
    for (auto _ : state) benchmark::DoNotOptimize(ComputeBarLayout(in));
}
BENCHMARK(BM_ComputeBarLayout)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform lets the benchmark run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // The trailing slash matters because file names are appended to ProgramFolder directly.
    ProgramFolder = dir.path() + QStringLiteral("/");
    const QString skins = SkinFolder(ProgramFolder);
    if (!QFile::copy(QStringLiteral(ORVELLO_BENCH_SKINS_DIR "default.skn"), skins + QStringLiteral("default.skn"))) {
        std::fprintf(stderr, "bar_bench: the built-in package is not in %s\n", ORVELLO_BENCH_SKINS_DIR);
        return 1;
    }
    g_settings = ProgramFolder + QStringLiteral("Orvello.xml");
    // The other skin's element is written first, so the lookup for default.skn must pass over it.
    WriteSkinSettings(g_settings, QStringLiteral("light.skn"), {{"button_check", QStringLiteral("y,y,n,y,y,y,y,y")}});
    WriteSkinSettings(g_settings, QStringLiteral("default.skn"),
                      {{"button_order", QStringLiteral("Visual,Play,Prev,Next,Stop,Mute,Open,List")},
                       {"button_check", QStringLiteral("y,y,y,y,y,y,y,y")},
                       {"progress_show", QStringLiteral("true")},
                       {"volumn_show", QStringLiteral("true")}});
    SettingsFileName = g_settings;

    TBenchBar bar;
    bar.LoadBarSkin(skins + QStringLiteral("default.skn"));
    // One layout and shape before the check gives the bar its width and shaped picture.
    bar.BarLayout();
    bar.ShapeBar();
    if (bar.BarWidth != 212 || bar.img->Picture().width() != 212) {
        std::fprintf(stderr, "bar_bench: the built-in skin did not load (bar width %d)\n", bar.BarWidth);
        return 1;
    }
    g_bar = &bar;

    // QApplication has already removed the Qt options it knows from argc and argv, so only
    // benchmark options are left to parse here.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
