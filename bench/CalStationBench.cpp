// The calibration station's two costs that a technician waits for: the finished file (minimum phase over
// the block at 96 kHz) against its budget of 200 ms, and the shape check of every live update against
// its budget of 2 ms ("budget_share" is the part of the budget one run takes).

#include "dsp/RateConfig.h"
#include "engine/devices/CalStation.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace kel;

DataArray Axis24() {
    DataArray f;
    for (double x = 5.0; x <= 40000.0; x *= std::pow(2.0, 1.0 / 24.0)) f.push_back(x);
    return f;
}

void BudgetShare(benchmark::State& state, double seconds) {
    state.counters["budget_share"] = benchmark::Counter(
        seconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FinishedFileMinimumPhase(benchmark::State& state) {
    const RateConfig rc = MakeRateConfig(96000);
    const DataArray f = Axis24();
    DataArray db(f.size());
    for (std::size_t i = 0; i < f.size(); ++i) db[i] = 2.0 / (1.0 + std::pow(10000.0 / f[i], 2.0));
    DataArray phase;
    for (auto _ : state) {
        CombinedMinimumPhase(f, db, rc, phase);
        benchmark::DoNotOptimize(phase.data());
    }
    BudgetShare(state, 0.2);
}
BENCHMARK(BM_FinishedFileMinimumPhase)->Unit(benchmark::kMillisecond);

void BM_ShapeCheck(benchmark::State& state) {
    const DataArray f = Axis24();
    const DataArray ref(f.size(), 70.0), cal(f.size(), 0.0);
    DataArray live(f.size()), up, lo;
    for (std::size_t i = 0; i < f.size(); ++i) live[i] = 70.0 + 0.5 * std::sin(0.1 * static_cast<double>(i));
    ShapeLimitsOn(f, up, lo);
    for (auto _ : state) {
        ShapeResult r = CheckUutShape(true, 2, f, live, f, ref, cal, up, lo);
        benchmark::DoNotOptimize(r.UUT.data());
    }
    BudgetShare(state, 0.002);
}
BENCHMARK(BM_ShapeCheck)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
