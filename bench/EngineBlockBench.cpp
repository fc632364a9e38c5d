// Cost of one capture buffer and one playback buffer on the handler thread (one buffer is 56.9 ms of
// sound at 48000 Hz, so these numbers are the share of real time the block work takes).

#include "dsp/FreqAxis.h"
#include "dsp/RateConfig.h"
#include "engine/capture/CaptureState.h"
#include "engine/capture/LevelFilters.h"
#include "engine/devices/PlayState.h"
#include "engine/stimuli/OutputBlock.h"
#include "engine/stimuli/Stimuli.h"
#include "engine/stimuli/StimulusState.h"
#include "engine/stimuli/ToneSets.h"
#include "engine/streaming/WaveStreaming.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace kel {
namespace {

// Calls the capture and playback block functions in a loop without an audio device. Each benchmark
// first publishes a rate and sets the engine's shared state to one kind of measurement, then times
// a single buffer per iteration. Capture is fed the same interleaved stereo sine each time, while
// playback fills a scratch buffer. The shared state outlives a benchmark, so switches that would
// change a later one are put back at the end.
std::vector<std::int16_t> SineBuffer() {
    std::vector<std::int16_t> buf(2 * InBufferFrames);
    for (int f = 0; f < InBufferFrames; ++f) {
        // 0.13 radians per frame is about 993 Hz at 48000, and the peak of 8000 stays well inside
        // 16 bits.
        buf[2 * f] = static_cast<std::int16_t>(std::lround(8000.0 * std::sin(0.13 * f)));
        buf[2 * f + 1] = buf[2 * f];
    }
    return buf;
}

void RunCapture(benchmark::State& state, int page, int weighting) {
    PublishSampleRate(48000);
    InitLevelFilters();
    // Old capture progress is cleared before the new configuration is published, so every run
    // starts from the same point.
    Capture().ResetCaptureProcessing();
    CaptureConfig c;
    c.MeasMode = page;
    Capture().PublishCaptureConfig(c, true);
    Capture().UpdatePassSettings([&](PassSettings& s) { s.WeightingIndex = weighting; });
    Streams().AudioStopped = false;
    const auto buf = SineBuffer();
    for (auto _ : state) {
        Capture().ProcessCaptureBlock(buf.data(), Capture().CurrentCaptureSettings());
        // Takes the place of the thread that would collect a finished set: the ready flag is
        // cleared and the set marked as taken, without analysing it.
        if (Capture().CaptureSetReady.load()) {
            Capture().CaptureSetReady = false;
            Capture().CaptureTaken = true;
        }
    }
    Streams().AudioStopped = true;
}

void BM_CaptureSplPageAWeighted(benchmark::State& state) {
    RunCapture(state, 0, 1);
}
void BM_CaptureResponsePage(benchmark::State& state) {
    RunCapture(state, 2, 0);
}

void BM_OutputSweep(benchmark::State& state) {
    PublishSampleRate(48000);
    Playback().MeasMode = MeasMode::FrequencyResponse;
    DataArray sweep(32768);
    // The phase grows with the square of i, so the pitch rises steadily from 0 to about 5 kHz at
    // 48000. The largest i * i is just under 2^30.
    for (std::size_t i = 0; i < sweep.size(); ++i) sweep[i] = std::sin(1e-5 * static_cast<double>(i * i));
    Stimulus().StimulusBufA.store(std::make_shared<const DataArray>(sweep));
    std::vector<std::uint32_t> words(OutBufferPairs);
    for (auto _ : state) {
        FillOutputBlock(words.data());
        benchmark::DoNotOptimize(words.data());
    }
}

void BM_OutputSquareWave(benchmark::State& state) {
    PublishSampleRate(48000);
    Playback().MeasMode = MeasMode::Spectrum;
    Stimulus().generator.GenTone1On = true;
    Stimulus().generator.GenTone1Type = 1;
    Stimulus().generator.GenTone1Freq = 440.0;
    std::vector<std::uint32_t> words(OutBufferPairs);
    for (auto _ : state) {
        FillOutputBlock(words.data());
        benchmark::DoNotOptimize(words.data());
    }
    // The multitone benchmark uses the same Spectrum mode, so a tone left on would still be set
    // there.
    Stimulus().generator.GenTone1On = false;
}

// The spectral-contamination stimulus: 40 pink tones from 100 Hz to 10 kHz summed sample by sample at
// 96 kHz. "play_ms" is the sound one buffer holds (2730 samples at 96 kHz), the yardstick for the time
// per buffer.
void BM_OutputMultitone96k(benchmark::State& state) {
    PublishSampleRate(96000);
    Playback().MeasMode = MeasMode::Spectrum;
    MultitoneRequest req{40, 100.0, 10000.0, true};
    auto set = std::make_shared<MultitoneSet>();
    DataArray freqs;
    // A fixed seed gives the generator the same random sequence in every run, which keeps timings
    // comparable.
    std::mt19937 rng(1);
    // The rate passed here has to match the one published above.
    GenerateMultitone(req, 96000, rng, *set, freqs);
    Stimulus().toneSets.Multitone.store(set);
    Stimulus().toneSets.ToneSetActive = true;
    std::vector<std::uint32_t> words(OutBufferPairs);
    for (auto _ : state) {
        FillOutputBlock(words.data());
        benchmark::DoNotOptimize(words.data());
    }
    // Dividing by 96 samples per millisecond gives 2730 / 96 = 28.4 ms; a buffer that takes longer
    // to fill cannot keep up with playback.
    state.counters["play_ms"] = 2.0 * OutBufferPairs / 96.0;
    Stimulus().toneSets.ToneSetActive = false;
    PublishSampleRate(48000);
}

BENCHMARK(BM_CaptureSplPageAWeighted);
BENCHMARK(BM_CaptureResponsePage);
BENCHMARK(BM_OutputSweep);
BENCHMARK(BM_OutputSquareWave);
BENCHMARK(BM_OutputMultitone96k)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kel

BENCHMARK_MAIN();
