// Per-pass cost of the sweep generator, the harmonic separation and the decay operations at both
// rates; the H.Distortion and Reverb/ETC passes run every 5.46 s, so these figures are shares of that.

#include "dsp/Envelope.h"
#include "dsp/FirstOrderFilter.h"
#include "dsp/Harmonics.h"
#include "dsp/LogSweep.h"
#include "dsp/RateConfig.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using kel::DataArray;

// Times four sweep and decay operations at the rate given as the benchmark argument. Each
// benchmark first sets the shared rate configuration here, then builds its input outside the timed
// loop, and the operations read their lengths and rates from that configuration. The three that
// analyse a response share one synthetic decay, and those that work in place get a fresh copy of
// it for each pass.
void SetRate(int rate) {
    kel::PublishSampleRate(rate);
    kel::UpdateRate([rate](kel::RateConfig& c) {
        c.SweepSampleRate = static_cast<double>(rate);
        c.SweepTimeScale[0] = 242944.0 * c.RateFactor / rate;
    });
}

DataArray DecayWithNoise(std::size_t n) {
    // The fixed seed repeats the same input from run to run, so timings stay comparable.
    std::mt19937_64 gen(1);
    std::normal_distribution<double> dist(0.0, 1e-4);
    DataArray x(n);
    double a = 1.0;
    for (double& v : x) {
        // The 1e4 cancels the 1e-4 deviation, so the decaying part starts at a deviation of 1
        // above a constant floor of 1e-4.
        v = a * dist(gen) * 1e4 + dist(gen);
        // The decay is per sample, whatever the rate: it meets the floor after about 13150
        // samples, 0.27 s at 48000 and half that at 96000.
        a *= 0.9993;
    }
    return x;
}

void BM_GenerateLogSweep(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    SetRate(rate);
    DataArray out;
    const int k = kel::CurrentRate()->RateFactor;
    for (auto _ : state) {
        // Both lengths scale with the factor, which keeps the sweep at 5.46 s. Their difference,
        // 262144 - 19200, is the 242944 used in SetRate.
        kel::GenerateLogSweep(out, 262144 * k, rate, 19200 * k);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_HarmonicSpectra(benchmark::State& state) {
    SetRate(static_cast<int>(state.range(0)));
    const kel::RateSnapshot rc = kel::CurrentRate();
    const DataArray ir = DecayWithNoise(262144 * static_cast<std::size_t>(kel::CurrentRate()->RateFactor));
    DataArray fundamental, total;
    kel::HarmonicTraces traces;
    for (auto _ : state) {
        // The response is const, so every pass sees the same input without a copy.
        kel::HarmonicSpectra(5, 0, rc->BlockLength / 2 - 1, ir, fundamental, total, traces, *rc);
        benchmark::DoNotOptimize(total.data());
    }
}

void BM_AnalyticEnvelope(benchmark::State& state) {
    SetRate(static_cast<int>(state.range(0)));
    const kel::RateSnapshot rc = kel::CurrentRate();
    kel::TFirstOrderFilter smoother;
    kel::DesignEnvelopeSmoother(0.001, rc->SampleRate, smoother);
    const DataArray ir = DecayWithNoise(262144 * static_cast<std::size_t>(kel::CurrentRate()->RateFactor));
    for (auto _ : state) {
        state.PauseTiming();
        // The envelope overwrites x, so without a new copy the second pass would process the first
        // one's output. The copy is untimed, but x is released inside the timed part.
        DataArray x = ir;
        state.ResumeTiming();
        kel::AnalyticEnvelope(x, 0, *rc, &smoother);
        benchmark::DoNotOptimize(x.data());
    }
}

void BM_TailNoiseLevel(benchmark::State& state) {
    SetRate(static_cast<int>(state.range(0)));
    const double rate = kel::CurrentRate()->SweepSampleRate;
    const DataArray ir = DecayWithNoise(262144 * static_cast<std::size_t>(kel::CurrentRate()->RateFactor));
    for (auto _ : state) {
        state.PauseTiming();
        DataArray x = ir;
        state.ResumeTiming();
        kel::TailNoiseLevel(x, 0, rate, 0.4);
        benchmark::DoNotOptimize(x.data());
    }
}

// Against the 5.46 s period, a result of 54.6 ms is a share of 1 percent.
BENCHMARK(BM_GenerateLogSweep)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HarmonicSpectra)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyticEnvelope)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TailNoiseLevel)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
