// B3: the wavelet spectrogram, on one thread and with its columns in parallel, in milliseconds of wall
// time and as a fraction of the capture whose pass computes it; and the window's repaint of an adopted
// picture (decay, energy storage, wavelet map with its frame) at 1406 x 800.

#include "BenchSupport.h"
#include "dsp/FFT.h"
#include "engine/analysis/WaterfallLink.h"
#include "views3d/ColorScale.h"
#include "views3d/Csd.h"
#include "views3d/EnergyStorage.h"
#include "views3d/Unit3D.h"
#include "views3d/WaterfallFrame.h"
#include "views3d/WaveletSpectro.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

using namespace kel;

WaterfallSettings Wavelet(int rate, int mode, double b, int times, int freqs) {
    WaterfallSettings s;
    s.Rate = std::make_shared<const RateConfig>(MakeRateConfig(rate));
    s.WaveletFFTMode = mode;
    s.WaveletSmoothing = b;
    s.WaveletTimeCount = times;
    s.WaveletFreqCount = freqs;
    return s;
}

// Arguments: rate, mode, b in quarter octaves, time steps, frequencies, threads (0: the default).
void BM_Wavelet(benchmark::State& state) {
    const WaterfallSettings s =
        Wavelet(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2) / 4.0,
                static_cast<int>(state.range(3)), static_cast<int>(state.range(4)));
    BuildSineTables(*s.Rate);
    const WaterfallRequest request =
        MakeWaterfallRequest(kWaterfallWavelet, bench::SyntheticResponse(*s.Rate, 5, -0.4), s);
    for (auto _ : state) {
        const WaterfallResultPtr r =
            ComputeWaveletSpectrogram(request.IR, s, static_cast<int>(state.range(5)));
        benchmark::DoNotOptimize(r.get());
    }
    state.counters["M"] =
        WaveletBinCount(WaveletTransformLength(s.WaveletFFTMode, s.Rate->RateFactor), s.WaveletSmoothing);
    state.counters["fraction_of_capture"] =
        benchmark::Counter(static_cast<double>(s.Rate->BlockLength) / s.Rate->SampleRate,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Wavelet)
    ->Args({48000, 2, 4, 617, 304, 1}) // the default 700 x 400 box, one thread
    ->Args({48000, 2, 4, 617, 304, 0}) // the same, columns in parallel
    ->Args({96000, 2, 4, 617, 304, 1})
    ->Args({96000, 2, 4, 617, 304, 0})
    ->Args({48000, 0, 4, 617, 304, 0})
    ->Args({96000, 3, 8, 1840, 950, 1}) // the largest
    ->Args({96000, 3, 8, 1840, 950, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The window's repaint of an adopted picture at 1406 x 800. Argument: type (1 decay, 2 energy storage,
// 3 wavelet map with its frame).
void BM_RepaintAdopted(benchmark::State& state) {
    bench::EnsureApp();
    FillColorTable();
    const int type = static_cast<int>(state.range(0));
    WaterfallSettings s;
    s.Rate = std::make_shared<const RateConfig>(MakeRateConfig(48000));
    BuildSineTables(*s.Rate);
    const DataArray ir = bench::SyntheticResponse(*s.Rate, 5, -0.4);
    const QSize box(1406, 800);
    const WaterfallFrameLayout L = ComputeWaterfallFrame(box.width(), box.height());
    T3D view;
    WaterfallResultPtr map;
    if (type == kWaterfallCsd) {
        view.Adopt(computeCsd(ir, s));
    } else if (type == kWaterfallEnergyStorage) {
        view.Adopt(computeEnergyStorage(MakeWaterfallRequest(type, ir, s).IR, s));
    } else {
        s.WaveletTimeCount = L.PlotWidth;
        s.WaveletFreqCount = L.PlotHeight;
        map = ComputeWaveletSpectrogram(MakeWaterfallRequest(type, ir, s).IR, s);
    }
    QImage image(box, QImage::Format_RGB32);
    QImage bitmap;
    for (auto _ : state) {
        QPainter p(&image);
        if (type == kWaterfallCsd) {
            view.DrawCSD(p, box);
        } else if (type == kWaterfallEnergyStorage) {
            view.DrawEnergyStorage(p, box);
        } else {
            DrawWaveletSpectrogram(map.get(), L, 30.0, bitmap);
            DrawWaterfallFrame(p, L, WaveletFrameSettings{});
            p.drawImage(L.PlotLeft + 1, L.PlotTop + 1, bitmap);
        }
    }
}
BENCHMARK(BM_RepaintAdopted)
    ->Arg(kWaterfallCsd)
    ->Arg(kWaterfallEnergyStorage)
    ->Arg(kWaterfallWavelet)
    ->Unit(benchmark::kMillisecond);

} // namespace
