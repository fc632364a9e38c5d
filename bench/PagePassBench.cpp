// Time of the analyses of the spectrum, distortion, reverberation and bass-decay pages, and of the
// speech transmission index, per pass at both rates. Each page's capture lasts 0.68 s (spectrum),
// 5.46 s (distortion, reverberation) or 2.73 s (bass decay); a pass must take well under that.

#include "dsp/DisplayGrid.h"
#include "dsp/FFT.h"
#include "dsp/LogSweep.h"
#include "dsp/RateConfig.h"
#include "engine/analysis/AnalysisState.h"
#include "engine/analysis/BassDecayPass.h"
#include "engine/analysis/DistortionPass.h"
#include "engine/analysis/EnergyTimePass.h"
#include "engine/analysis/SpectrumPass.h"
#include "engine/analysis/SpeechIndex.h"
#include "engine/session/RateSetup.h"
#include "engine/stimuli/StimulusSpectra.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace {

using namespace kel;

// Times the page analyses one pass at a time on synthetic input, keeping the work that belongs to
// a rate change out of the measured loops. Each benchmark calls SetRate to set the shared rate
// state, prepares its input and then repeats a single analysis. That state outlives a benchmark,
// so a later one starts from whatever the previous one left. The inverse spectra also come from
// shared state and have to be made before they are loaded.
void SetRate(int rate) {
    PublishSampleRate(rate);
    ResetLiveTracesAndRates(false);
    UpdateRate([&](RateConfig& c) {
        c.SweepSampleRate = rate;
        // The factor offsets the higher rate: 1 at 48000 gives 242944 / 48000 = 5.06, and 2 at
        // 96000 gives the same.
        c.SweepTimeScale[0] = 242944.0 * c.RateFactor / rate;
        c.StimuliLoaded = true;
    });
    // Transform tables are built once per rate, outside the timed passes.
    BuildMainFftSineTable(*CurrentRate());
    BuildHalfFftSineTable(*CurrentRate());
    BuildSineTables(*CurrentRate());
}

// A room-like response: decaying noise-free tones, peak first.
DataArray Decay(int rate) {
    // The integer division yields 1 at 48000 and 2 at 96000, so both responses last 5.46 s; a rate
    // below 48000 would give an empty one.
    DataArray ir(static_cast<std::size_t>(262144 * (rate / 48000)));
    for (std::size_t i = 0; i < ir.size(); ++i) {
        double v = 0.0;
        // Octave steps from 125 Hz (b = 0) to 8000 Hz (b = 6), all below half of either rate.
        for (int b = 0; b < 7; ++b) v += std::sin(2.0 * std::numbers::pi * 125.0 * (1 << b) * i / rate);
        // 6.907755 is ln 1000, so the envelope falls by 60 dB in 0.5 s: at 48000, sample 24000 is
        // scaled by 0.001.
        ir[i] = v * std::exp(-6.907755 * i / rate / 0.5);
    }
    return ir;
}

void BM_CalcSTI(benchmark::State& state) {
    SetRate(static_cast<int>(state.range(0)));
    const DataArray ir = Decay(CurrentRate()->SampleRate);
    for (auto _ : state) benchmark::DoNotOptimize(CalcSTI(ir, *CurrentRate()));
}
BENCHMARK(BM_CalcSTI)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

void BM_CalcRASTI(benchmark::State& state) {
    SetRate(static_cast<int>(state.range(0)));
    const DataArray ir = Decay(CurrentRate()->SampleRate);
    for (auto _ : state) benchmark::DoNotOptimize(CalcRASTI(ir, *CurrentRate()));
}
BENCHMARK(BM_CalcRASTI)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

void BM_SpectrumPass(benchmark::State& state) {
    SetRate(static_cast<int>(state.range(0)));
    DataArray capture(static_cast<std::size_t>(CurrentRate()->BlockLength));
    // The phase advances per sample, not per second, so the tone lies near 1 kHz at 48000 and near
    // 2 kHz at 96000.
    for (std::size_t i = 0; i < capture.size(); ++i)
        capture[i] = 0.5 * std::sin(0.131 * static_cast<double>(i));
    const auto tables = Analysis().CurrentBands();
    TSpectrumSettings s;
    // SpectrumPass is handed no rate snapshot, so this flag has to agree with the capture length,
    // bands and grid, which are all taken after SetRate.
    s.Is96k = CurrentRate()->SampleRate == 96000;
    DataArray power, disp, levels;
    for (auto _ : state)
        SpectrumPass(capture, s, power, disp, *tables->RTABandFreqs, tables->RTABandCount, levels,
                     *CurrentGrid());
}
BENCHMARK(BM_SpectrumPass)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

void BM_DistortionPass(benchmark::State& state) {
    SetRate(static_cast<int>(state.range(0)));
    // Has to follow SetRate, so that the sweep and inverse loaded below belong to the rate under
    // test.
    MakeInverseSweep();
    const auto sweep = Stimulus().SweepStimulus.load();
    const auto inverse = Stimulus().InvSweepSpectrum.load();
    TDistortionSettings s;
    s.Is96k = CurrentRate()->SampleRate == 96000;
    TDistortionResult r;
    const RateSnapshot rc = CurrentRate();
    const GridSnapshot grid = CurrentGrid();
    // The stimulus itself is the first argument, so no recording is needed. The snapshots are
    // taken before the loop, which leaves only the pass in the timing.
    for (auto _ : state) DistortionPass(*sweep, {}, *inverse, s, r, *rc, *grid);
}
BENCHMARK(BM_DistortionPass)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

void BM_EnergyTimePassWithSTI(benchmark::State& state) {
    SetRate(static_cast<int>(state.range(0)));
    MakeInverseSweep();
    const auto sweep = Stimulus().SweepStimulus.load();
    const auto inverse = Stimulus().InvSweepSpectrum.load();
    TEnergyTimeSettings s;
    s.EnvelopeMode = true;
    // The figure includes the speech index; BM_CalcSTI and BM_CalcRASTI time the indices alone.
    s.STIKind = 1;
    TEnergyTimeResult r;
    const RateSnapshot rc = CurrentRate();
    for (auto _ : state) EnergyTimePass(*sweep, *inverse, s, r, *rc);
}
BENCHMARK(BM_EnergyTimePassWithSTI)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

void BM_BassDecayPass(benchmark::State& state) {
    const RateSnapshot rc = CurrentRate();
    SetRate(static_cast<int>(state.range(0)));
    // Publishes the inverse that is loaded and dereferenced below, so it cannot move after the
    // load.
    MakeInverseShortSweep();
    DataArray sweep;
    GenerateShortLogSweep(sweep, 131072 * rc->RateFactor, rc->SampleRate, 750.0, 2400);
    const auto inverse = Stimulus().InvShortSweepSpectrum.load();
    const auto tables = Analysis().CurrentBands();
    TBassDecaySettings s;
    TBassDecayResult r;
    const GridSnapshot grid = CurrentGrid();
    for (auto _ : state)
        BassDecayPass(sweep, *inverse, *tables->DecayFreqs, tables->DecayLastIndex, s, r, *grid);
    UpdateRate([&](RateConfig& c) { c.SampleRateF = rc->SampleRate; });
}
BENCHMARK(BM_BassDecayPass)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
