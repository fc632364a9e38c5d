// The level-compression map at a near full-screen size (paint box 1900 x 949: plot 1817 x 850) from a
// set of 20 levels of 700 points each: the whole map against dB SPL and against volts with the band
// shelves (frame axes, resampling, every column's compression and its painting).
//
// Yardstick in the same run: the columns' resampling done the plain way, one SplineOnLogAxis call per
// column from its 22 points onto the 850 rows. Goal: the map under 200 ms.

#include "dsp/Spline.h"
#include "views3d/ColorScale.h"
#include "views3d/CompressionRender.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <cmath>

namespace {

using namespace kel;

constexpr int Steps = 20;
constexpr int Points = 700;
constexpr int PW = 1900, PH = 949;

// A woofer that compresses more with drive and towards the bass: step k falls short by
// 0.02 k^2 (1 + 200 / f) dB.
TDAArray MakeSet() {
    TDAArray set(2);
    for (int i = 0; i < Points; ++i) set[0].push_back(10.0 * std::pow(4000.0, i / (Points - 1.0)));
    set[1].push_back(20.0);
    for (int k = 0; k < Steps; ++k) {
        set[1].push_back(-30.0 + 2.0 * k);
        DataArray mag, phase(Points, 0.0);
        for (double f : set[0])
            mag.push_back(70.0 + 2.0 * k - 0.02 * k * k * (1.0 + 200.0 / f) + std::sin(std::log(f)));
        set.push_back(mag);
        set.push_back(phase);
    }
    return set;
}

void BM_CompressionMap(benchmark::State& state) {
    FillColorTable();
    const TDAArray set = MakeSet();
    CompressionSettings S;
    S.PlotVsDrive = state.range(0) != 0;
    S.PowerRef = 20.0;
    S.LoadOhms = 0;
    S.FullBand = false;
    S.BandLow = 40.0;
    S.BandHigh = 15000.0;
    S.SPLMin = 60.0;
    S.SPLMax = 120.0;
    QImage bitmap;
    CompressionStatus st = CompressionStatus::NoPlot;
    for (auto _ : state) {
        const CompressionFrame F = MakeCompressionFrame(PW, PH, S);
        st = ComputeCompressionMap(set, S, F, bitmap);
        benchmark::DoNotOptimize(bitmap.bits());
    }
    if (st != CompressionStatus::Ok) state.SkipWithError("no map");
    state.counters["W"] = bitmap.width();
    state.counters["H"] = bitmap.height();
}
// 0: against dB SPL, 1: against volts with the band shelves.
BENCHMARK(BM_CompressionMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Yardstick: the columns' resampling the plain way.
void BM_YardstickCompressionColumns(benchmark::State& state) {
    const PolarLayout L = ComputePolarLayout(PW, PH);
    DataArray x(Steps + 2), y(Steps + 2), rows(static_cast<std::size_t>(L.H)), out;
    for (int k = 0; k < Steps + 2; ++k) {
        x[static_cast<std::size_t>(k)] = 60.0 + 2.0 * k;
        y[static_cast<std::size_t>(k)] = 0.01 * k * k;
    }
    for (int j = 0; j < L.H; ++j) rows[static_cast<std::size_t>(j)] = 60.0 + j * 60.0 / (L.H - 1);
    for (auto _ : state) {
        for (int c = 0; c < L.W; ++c) {
            y[0] = c * 1e-6;
            SplineOnLogAxis(x, y, rows, out);
            benchmark::DoNotOptimize(out.data());
        }
    }
}
BENCHMARK(BM_YardstickCompressionColumns)->Unit(benchmark::kMillisecond);

} // namespace
