// Cost of building the stimuli and their deconvolution spectra (once per rate or page change), of a
// flattened sweep, and of the factor-8 upsampling the frequency-response pass runs on every pass.

#include "dsp/RateConfig.h"
#include "engine/analysis/ImpulseEstimators.h"
#include "engine/stimuli/ShapedSweeps.h"
#include "engine/stimuli/StimulusSpectra.h"
#include "engine/stimuli/ToneSets.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

void BM_BlockSweepAndInverse(benchmark::State& state) {
    kel::PublishSampleRate(static_cast<int>(state.range(0)));
    kel::Stimulus().RefCorrectionLoaded = true; // the reference file is read once per run, not measured here
    for (auto _ : state) kel::MakeBlockSweepAndInverse();
}
BENCHMARK(BM_BlockSweepAndInverse)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

void BM_InverseSweep(benchmark::State& state) {
    kel::PublishSampleRate(static_cast<int>(state.range(0)));
    for (auto _ : state) kel::MakeInverseSweep();
}
BENCHMARK(BM_InverseSweep)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

void BM_InverseShortSweep(benchmark::State& state) {
    kel::PublishSampleRate(static_cast<int>(state.range(0)));
    for (auto _ : state) kel::MakeInverseShortSweep();
}
BENCHMARK(BM_InverseShortSweep)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

void BM_FlattenedSweep(benchmark::State& state) {
    kel::PublishSampleRate(48000);
    const std::string file = (std::filesystem::temp_directory_path() / "kelvora_bench_flat.frd").string();
    {
        std::ofstream out(file);
        out << "\"bench\"\n";
        for (double f = 10.0; f < 24000.0; f *= std::pow(2.0, 1.0 / 12.0))
            out << f << '\t' << 6.0 / (1.0 + f / 200.0) << "\t0\n";
    }
    const int n = static_cast<int>(state.range(0));
    kel::DataArray out;
    for (auto _ : state) kel::MakeFlattenedSweep(out, n, 48000, n / 8, file, 50.0, 5000.0);
    std::filesystem::remove(file);
}
BENCHMARK(BM_FlattenedSweep)->Arg(32768)->Arg(262144)->Unit(benchmark::kMillisecond);

void BM_UpsampleByFFT(benchmark::State& state) {
    kel::PublishSampleRate(48000);
    kel::DataArray x(4096);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.1 * i);
    for (auto _ : state) {
        kel::DataArray y = x;
        kel::UpsampleByFFT(y, 4096, 8);
        benchmark::DoNotOptimize(y.data());
    }
}
BENCHMARK(BM_UpsampleByFFT)->Unit(benchmark::kMicrosecond);

} // namespace

// The computer-generated multitone on the window thread (40 tones at 96 kHz, the peak searched over
// 65536 samples); the budget is 100 ms.
void BM_GenerateMultitone96k(benchmark::State& state) {
    std::mt19937 rng(1);
    for (auto _ : state) {
        kel::MultitoneRequest req{40, 100.0, 10000.0, true};
        kel::MultitoneSet set;
        kel::DataArray freqs;
        benchmark::DoNotOptimize(kel::GenerateMultitone(req, 96000, rng, set, freqs));
    }
}
BENCHMARK(BM_GenerateMultitone96k)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
