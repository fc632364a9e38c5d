// Recomputing every overlay after a reference curve changes: 41 slots of 800 points each, against the
// display frame of 16 ms ("frame_share" is the part of one frame a recomputation takes). The curve files
// are held in memory, so the figure is the maths alone, not the disk.

#include "curves/AddedCurveStore.h"
#include "curves/CurveMaths.h"
#include "curves/EqDesign.h"
#include "dsp/FirstOrderFilter.h"
#include "dsp/RateConfig.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <map>
#include <memory>
#include <numbers>
#include <string>

namespace {

using namespace kel;

CurvePoints Curve(int n, double tilt, double ripple) {
    CurvePoints c;
    for (int i = 0; i < n; ++i) {
        const double f = 10.0 * std::pow(2000.0, static_cast<double>(i) / (n - 1));
        c.Freq.push_back(f);
        c.Mag.push_back(tilt * std::log2(f / 1000.0) + ripple * std::sin(i * 0.37));
        c.Phase.push_back(std::remainder(-360.0 * f * 0.0003 + 20.0 * std::sin(i * 0.11), 360.0));
    }
    return c;
}

// References: 0 none, 1 normalise, 2 normalise + filter + sum. Smoothing: the width of every slot.
void BM_RecalcAllOverlays(benchmark::State& state) {
    const int refs = static_cast<int>(state.range(0));
    const double smoothing = state.range(1) == 0 ? 0.0 : 1.0 / static_cast<double>(state.range(1));
    MakeERBAxis(*CurrentRate());
    auto files = std::make_shared<std::map<std::string, CurvePoints>>();
    std::array<std::int32_t, 10> palette{};
    AddedCurveStore store(palette, [] {});
    store.Loader = [files](const std::string& p, std::string&) -> std::optional<CurvePoints> {
        auto it = files->find(p);
        if (it == files->end()) return std::nullopt;
        return it->second;
    };
    for (int i = 0; i < AddedCurveSlots; ++i) {
        const std::string path = "/m/c" + std::to_string(i) + ".frd";
        (*files)[path] = Curve(800, 0.1 * i, 1.0);
        const int s = store.AddCurve(path, (*files)[path], 0);
        store.AddedCurves[s].AddedOffset = 0.5 * i;
        store.AddedCurves[s].AddedDelay = 0.0001 * i;
        store.AddedCurves[s].AddedSmoothing = smoothing;
    }
    (*files)["/m/ref.frd"] = Curve(800, -0.5, 0.3);
    (*files)["/m/ref2.frd"] = Curve(400, 0.2, 0.1);
    if (refs >= 1) store.Normalize2 = {true, "/m/ref.frd", ""};
    if (refs >= 2) {
        store.Filter2 = {true, "/m/ref2.frd", ""};
        store.Sum2 = {true, "/m/ref2.frd", ""};
    }
    store.RecalcAddedCurves(-1); // the reference grid is built once per run

    bool flip = false;
    for (auto _ : state) {
        // A new reference curve: the same file read again with another level.
        flip = !flip;
        for (double& m : (*files)["/m/ref.frd"].Mag) m += flip ? 0.1 : -0.1;
        store.RecalcAddedCurves(-1);
        benchmark::DoNotOptimize(store.AddedCurves[40].AddedSeries.Y.data());
    }
    state.counters["frame_share"] = benchmark::Counter(0.016, benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
}
BENCHMARK(BM_RecalcAllOverlays)
    ->ArgNames({"refs", "smooth_1_over"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({2, 6})
    ->Unit(benchmark::kMillisecond);

// One tick of the equalizer's section search (6 Auto sections, the 250-point grid, with the redraw of the
// equalized average of 800 points after an accepted point), against the 250 ms tick it runs in
// ("tick_share"). The average is flat with a planted +6 dB peak (Q 2) at 200 Hz; "ticks_to_10pct" is how
// many ticks from "Reset Auto Values and Opt" bring the error under a tenth of its start.
double PlantedPeakDB(double f) {
    const double A = std::pow(10.0, 6.0 / 40.0), w0 = 2 * std::numbers::pi * 200.0 / 48000.0;
    const double alpha = std::sin(w0) / 4.0, c = std::cos(w0);
    const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * f / 48000.0);
    const auto h = (1 + alpha * A - 2 * c * z1 + (1 - alpha * A) * z1 * z1) /
                   (1 + alpha / A - 2 * c * z1 + (1 - alpha / A) * z1 * z1);
    return 85.0 + 20 * std::log10(std::abs(h));
}

void StartPlanted(EqDesigner& eq) {
    DataArray f, db;
    for (int i = 0; i < 800; ++i) {
        f.push_back(10.0 * std::pow(2200.0, i / 799.0));
        db.push_back(PlantedPeakDB(f.back()));
    }
    eq.SetAverage(f, db);
    eq.SetAllModes(EqMode::Auto);
    eq.PrepareEqData();
    eq.Start(true);
}

void BM_EqOptimizerTick(benchmark::State& state) {
    EqDesigner probe;
    StartPlanted(probe);
    const double start = probe.EqBestError;
    int ticks = 0;
    while (probe.EqOptimizing && probe.EqBestError >= 0.1 * start && ticks < 1000) {
        probe.OptimizerStep();
        ++ticks;
    }

    EqDesigner eq;
    StartPlanted(eq);
    for (auto _ : state) {
        if (!eq.EqOptimizing) eq.Start(true);
        if (eq.OptimizerStep()) benchmark::DoNotOptimize(eq.EqualizedCurve().Y.data());
    }
    state.counters["tick_share"] =
        benchmark::Counter(0.25, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["ticks_to_10pct"] = ticks;
    state.counters["start_error"] = start;
}
BENCHMARK(BM_EqOptimizerTick)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
