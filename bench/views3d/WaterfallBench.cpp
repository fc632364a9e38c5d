// The waterfall pictures: the decay (B1) and energy-storage (B2) computations against the duration of
// the capture whose pass runs them (the live measurement keeps up while the fraction stays well below
// 1), and the renderer (B5), computing and drawing a picture on an offscreen image, in milliseconds.

#include "BenchSupport.h"
#include "engine/analysis/WaterfallLink.h"
#include "views3d/Csd.h"
#include "views3d/EnergyStorage.h"
#include "views3d/Unit3D.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <numbers>

namespace {

using namespace kel;

WaterfallSettings Settings(int rate, double windowMs, double timeSpan, double smoothing) {
    WaterfallSettings s;
    s.Rate = std::make_shared<const RateConfig>(MakeRateConfig(rate));
    s.WindowRight = windowMs;
    s.TimeSpan = timeSpan;
    s.CSDSmoothing = smoothing;
    return s;
}

// CPU time of this thread: the computations run on one thread, and a machine busy with other work
// must not inflate their share of the capture.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double CaptureSeconds(const WaterfallSettings& s) {
    return static_cast<double>(s.Rate->BlockLength) / s.Rate->SampleRate;
}

// B1. Arguments: rate, window end (ms), depth range (µs), smoothing as 1/n octave.
void BM_Csd(benchmark::State& state) {
    const WaterfallSettings s =
        Settings(static_cast<int>(state.range(0)), static_cast<double>(state.range(1)), state.range(2) * 1e-6,
                 1.0 / static_cast<double>(state.range(3)));
    const DataArray ir = bench::SyntheticResponse(*s.Rate, 11);
    int slices = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        const WaterfallResultPtr r = computeCsd(ir, s);
        seconds += ThreadSeconds() - t0;
        slices = r ? r->SliceCount : -1;
        benchmark::DoNotOptimize(r.get());
    }
    state.counters["slices"] = slices;
    state.counters["fraction_of_capture"] =
        seconds / static_cast<double>(state.iterations()) / CaptureSeconds(s);
}
BENCHMARK(BM_Csd)
    ->Args({48000, 4, 5000, 6}) // the defaults
    ->Args({96000, 4, 5000, 6})
    ->Args({48000, 75, 50000, 3})
    ->Args({96000, 75, 5000, 96})
    ->Args({96000, 250, 500000, 96}) // the largest
    ->Args({96000, 250, 500, 3})
    ->Unit(benchmark::kMillisecond);

// B2. Arguments: rate, window end (ms), lowest and highest frequency (Hz), cycle limit.
void BM_EnergyStorage(benchmark::State& state) {
    WaterfallSettings s =
        Settings(static_cast<int>(state.range(0)), static_cast<double>(state.range(1)), 0.005, 1.0 / 6);
    s.FreqMin = static_cast<double>(state.range(2));
    s.FreqMax = static_cast<double>(state.range(3));
    s.Cycles = static_cast<double>(state.range(4));
    const WaterfallRequest request =
        MakeWaterfallRequest(kWaterfallEnergyStorage, bench::SyntheticResponse(*s.Rate, 11), s);
    std::size_t freqs = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        const WaterfallResultPtr r = computeEnergyStorage(request.IR, s);
        seconds += ThreadSeconds() - t0;
        freqs = r ? r->ESFreqs.size() : 0;
        benchmark::DoNotOptimize(r.get());
    }
    state.counters["freqs"] = static_cast<double>(freqs);
    state.counters["N"] = EnergyStorageLength(static_cast<int>(request.IR.size()), *s.Rate);
    state.counters["fraction_of_capture"] =
        seconds / static_cast<double>(state.iterations()) / CaptureSeconds(s);
}
BENCHMARK(BM_EnergyStorage)
    ->Args({48000, 4, 200, 15000, 15}) // the defaults
    ->Args({96000, 4, 200, 15000, 15})
    ->Args({48000, 75, 20, 19000, 100})
    ->Args({96000, 75, 20, 38000, 15})
    ->Args({96000, 250, 20, 38000, 100}) // the largest
    ->Unit(benchmark::kMillisecond);

// B5. A decay picture computed and drawn. Arguments: rate, window end (ms), smoothing 1/n, width, height.
void BM_CsdComputeAndDraw(benchmark::State& state) {
    bench::EnsureApp();
    WaterfallSettings s = Settings(static_cast<int>(state.range(0)), static_cast<double>(state.range(1)),
                                   0.005, 1.0 / static_cast<double>(state.range(2)));
    const DataArray ir = bench::SyntheticResponse(*s.Rate, 11);
    QImage image(static_cast<int>(state.range(3)), static_cast<int>(state.range(4)), QImage::Format_RGB32);
    T3D view;
    for (auto _ : state) {
        view.Adopt(computeCsd(ir, s));
        QPainter p(&image);
        view.DrawCSD(p, image.size());
    }
}
BENCHMARK(BM_CsdComputeAndDraw)
    ->Args({96000, 4, 6, 1406, 800})     // the default picture
    ->Args({96000, 250, 96, 1800, 1000}) // the largest
    ->Unit(benchmark::kMillisecond);

// B5. The drawing alone, of an adopted result. Arguments: type, rate, window end, smoothing 1/n,
// width, height (energy storage over 20 Hz .. 19 kHz·RateFactor with 100 cycles).
void BM_Draw(benchmark::State& state) {
    bench::EnsureApp();
    const int type = static_cast<int>(state.range(0));
    WaterfallSettings s = Settings(static_cast<int>(state.range(1)), static_cast<double>(state.range(2)),
                                   0.005, 1.0 / static_cast<double>(state.range(3)));
    T3D view;
    const DataArray ir = bench::SyntheticResponse(*s.Rate, 11);
    if (type == kWaterfallCsd) {
        view.Adopt(computeCsd(ir, s));
    } else {
        s.FreqMin = 20.0;
        s.FreqMax = 40000.0;
        s.Cycles = 100.0;
        view.Adopt(computeEnergyStorage(MakeWaterfallRequest(type, ir, s).IR, s));
        view.FreqMin = 20.0;
        view.FreqMax = 19000.0 * s.Rate->RateFactor;
        view.Cycles = 100.0;
    }
    QImage image(static_cast<int>(state.range(4)), static_cast<int>(state.range(5)), QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&image);
        if (type == kWaterfallCsd)
            view.DrawCSD(p, image.size());
        else
            view.DrawEnergyStorage(p, image.size());
    }
}
BENCHMARK(BM_Draw)
    ->Args({kWaterfallCsd, 48000, 4, 6, 800, 600})
    ->Args({kWaterfallCsd, 96000, 250, 96, 800, 600})
    ->Args({kWaterfallCsd, 96000, 250, 96, 1800, 1000})
    ->Args({kWaterfallEnergyStorage, 48000, 4, 6, 800, 600})
    ->Args({kWaterfallEnergyStorage, 96000, 250, 6, 1800, 1000})
    ->Unit(benchmark::kMillisecond);

// B5. The largest energy-storage picture computed and drawn.
void BM_EnergyStorageComputeAndDraw(benchmark::State& state) {
    bench::EnsureApp();
    WaterfallSettings s = Settings(96000, 250.0, 0.005, 1.0 / 6);
    s.FreqMin = 20.0;
    s.FreqMax = 38000.0;
    s.Cycles = 100.0;
    const WaterfallRequest request =
        MakeWaterfallRequest(kWaterfallEnergyStorage, bench::SyntheticResponse(*s.Rate, 11), s);
    QImage image(1800, 1000, QImage::Format_RGB32);
    T3D view;
    view.FreqMin = 20.0;
    view.FreqMax = 38000.0;
    view.Cycles = 100.0;
    for (auto _ : state) {
        view.Adopt(computeEnergyStorage(request.IR, s));
        QPainter p(&image);
        view.DrawEnergyStorage(p, image.size());
    }
}
BENCHMARK(BM_EnergyStorageComputeAndDraw)->Unit(benchmark::kMillisecond);

} // namespace
