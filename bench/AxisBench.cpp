// Costs of the curve machinery on the analysis thread: band mapping (each band summed on its own),
// the log-axis spline and the error-phase restore.

#include "dsp/DisplayGrid.h"
#include "dsp/FirstOrderFilter.h"
#include "dsp/FreqAxis.h"
#include "dsp/Phase.h"
#include "dsp/RateConfig.h"
#include "dsp/Spline.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace kel;

DataArray FallingSpectrum(size_t len) {
    DataArray s(len);
    for (size_t i = 0; i < len; ++i) s[i] = std::pow(10.0, -16.0 * std::sqrt(i / double(len - 1)));
    return s;
}

// Display grid 1/24 octave up to 20 kHz with 1/3-octave bands; range(0) = spectrum length.
void BM_SpectrumToDisplayAxis(benchmark::State& state) {
    PublishSampleRate(48000);
    MakeOctaveBands(20000, 2, 1.0 / 24);
    DesignFirstOrderFilter(1.0 / 3);
    const DataArray s = FallingSpectrum(static_cast<size_t>(state.range(0)));
    DataArray out(CurrentGrid()->OctaveFreqs->size());
    for (auto _ : state) {
        // One snapshot of the grid and the rate per mapping, as a pass takes them.
        SpectrumToDisplayAxis(s, out, AxisMapContextOf(*CurrentGrid(), *CurrentRate()));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SpectrumToDisplayAxis)->Arg(16385)->Arg(131073)->Unit(benchmark::kMicrosecond);

// The worst case for per-band sums: the linear live axis with 1/3-octave bands.
void BM_SpectrumToLinearAxis(benchmark::State& state) {
    PublishSampleRate(48000);
    DesignFirstOrderFilter(1.0 / 3);
    DataArray axis;
    MakeFreqAxis(axis, 0, 0, 0, *CurrentRate());
    const DataArray s = FallingSpectrum(16385);
    DataArray out(axis.size());
    for (auto _ : state) {
        SpectrumToAxisWF(s, out, axis, AxisMapContextOf(*CurrentGrid(), *CurrentRate()));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SpectrumToLinearAxis)->Unit(benchmark::kMillisecond);

// An 800-point curve onto the 131073-point linear axis of the long transform.
void BM_SplineOnLogAxis(benchmark::State& state) {
    DataArray f(800), v(800);
    for (int i = 0; i < 800; ++i) {
        f[i] = 10 * std::pow(2000.0, i / 799.0);
        v[i] = std::sin(i * 0.05);
    }
    DataArray axis(131073);
    for (size_t i = 0; i < axis.size(); ++i) axis[i] = i * 1.46484375;
    DataArray out;
    for (auto _ : state) {
        SplineOnLogAxis(f, v, axis, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SplineOnLogAxis)->Unit(benchmark::kMillisecond);

void BM_RestoreErrorPhase(benchmark::State& state) {
    PublishSampleRate(static_cast<int>(state.range(0)));
    DataArray f, e, phase;
    for (double x = 20; x <= 20000; x *= std::pow(2.0, 1.0 / 48)) {
        f.push_back(x);
        e.push_back(3 * std::sin(std::log(x)));
    }
    for (auto _ : state) {
        RestoreErrorPhase(f, e, phase, 0, 0, 6, 12, *CurrentRate());
        benchmark::DoNotOptimize(phase.data());
    }
    PublishSampleRate(48000);
}
BENCHMARK(BM_RestoreErrorPhase)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
