// Time of one frequency-response pass (deconvolution, peak placement, window, spectrum, upsampled head,
// arrival time) against the duration of the capture it analyses: the live measurement keeps up while
// the fraction stays well below 1. Unsmoothed and with 1/6-octave smoothing, at both rates.

#include "dsp/DisplayGrid.h"
#include "dsp/FFT.h"
#include "dsp/RateConfig.h"
#include "engine/analysis/AnalysisResults.h"
#include "engine/analysis/ModeDisplay.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/PlayState.h"
#include "engine/session/HeavyLiftingThread.h"
#include "engine/session/RateSetup.h"
#include "engine/stimuli/StimulusSpectra.h"
#include "engine/streaming/WaveStreaming.h"
#include "platform/audio/SimDut.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace kel;

// Plays the stimulus through a simulated device and times the analysis of what comes back. SetUp
// switches the engine's shared state to frequency response and leaves one recorded period here;
// the benchmark then hands a copy to the worker before each pass and calls the pass directly on
// its own thread. The state is global, so SetUp runs again for each rate and smoothing.
DataArray gCapture;

void SetUp(int rate, double smoothing) {
    // The rate goes first because the axis below is made from CurrentRate().
    PublishSampleRate(rate);
    ResetLiveTracesAndRates(false);
    MakeERBAxis(*CurrentRate());
    Stimulus().RefCorrectionLoaded = true; // no photo-sync reference file needed
    MakeBlockSweepAndInverse();
    Playback().MeasMode = MeasMode::FrequencyResponse;
    Capture().UpdatePassSettings([](PassSettings& s) { s.FRStimulus = 1; });
    Streams().AudioStopped = false;
    UpdateGrid([smoothing](DisplayGrid& g) { g.SmoothOctaves = smoothing; });
    Analysis().WorkerSmoothOctaves = smoothing;
    Analysis().PreparedSmoothOctaves = -1.0;
    Worker().WorkerSnapshot = TAnalysisSnapshot{};

    SimSettings s = SimSettings::Identity();
    s.filters = {SimFilter{SimFilterType::HighPass, 80.0, 0.7071, 0.0},
                 SimFilter{SimFilterType::Peak, 2000.0, 2.0, 6.0}};
    // The delay is 1234 samples at either rate: 25.7 ms at 48000, 12.9 ms at 96000.
    s.delayMs = 1234 * 1000.0 / rate;
    SimDut dut(s, rate, 4096, {});
    const DataArray& stim = *Stimulus().StimulusBufA.load();
    gCapture.assign(stim.size(), 0.0);
    std::vector<double> buf(4096);
    // Only the third period is kept, so it already holds the delayed tail of the one before, as
    // with a steadily repeating stimulus. Blocks are copied whole, so the stimulus length must be
    // a multiple of 4096.
    for (int period = 0; period < 3; ++period)
        for (std::size_t at = 0; at < stim.size(); at += 4096) {
            std::copy(stim.begin() + at, stim.begin() + at + 4096, buf.begin());
            dut.Process(buf.data());
            if (period == 2) std::copy(buf.begin(), buf.end(), gCapture.begin() + at);
        }
}

void BM_FrequencyResponsePass(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    const double smoothing = state.range(1) / 60.0;
    SetUp(rate, smoothing);
    THLThread worker(true);
    double seconds = 0.0;
    for (auto _ : state) {
        // Refilled before the clock starts, so each pass gets the same samples and the copy stays
        // out of the fraction.
        Worker().AnalysisData = gCapture;
        Worker().WorkerBusy = true;
        Worker().WorkerIdle = false;
        const auto t0 = std::chrono::steady_clock::now();
        worker.AnalysisPass();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(EngineResults().LastSequence());
    }
    const double capture = static_cast<double>(CurrentRate()->BlockLength) / rate;
    state.counters["capture_s"] = capture;
    // Mean seconds per pass over the capture length: with a block of 32768 at 48000 (0.683 s), a
    // pass of 68 ms gives 0.1.
    state.counters["fraction_of_capture"] = seconds / static_cast<double>(state.iterations()) / capture;
}
// Arguments: rate, smoothing in 1/60 octave (0 = none, 10 = 1/6 octave).
BENCHMARK(BM_FrequencyResponsePass)
    ->Args({48000, 0})
    ->Args({96000, 0})
    ->Args({48000, 10})
    ->Args({96000, 10})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
