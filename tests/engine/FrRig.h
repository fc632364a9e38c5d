#pragma once
// A frequency-response measurement without sound card: the stimulus the output would play is passed,
// period after period, through the simulated rig's device under test, and the last period is the
// capture set. The device's own filters give the response the analysis must find.

#include "dsp/DataArray.h"
#include "dsp/FFT.h"
#include "dsp/FirstOrderFilter.h"
#include "dsp/RateConfig.h"
#include "engine/analysis/ResultStore.h"
#include "engine/capture/CaptureState.h"
#include "engine/capture/LevelFilters.h"
#include "engine/devices/PlayState.h"
#include "engine/session/RateSetup.h"
#include "engine/stimuli/StimulusSpectra.h"
#include "platform/audio/SimDut.h"
#include "support/EngineState.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace kel::test {

// Sets the engine up for a rate: sizes, transform tables, ERB axis and the block sweep with its inverse.
inline void SetUpFrRate(int rate) {
    EngineResults().Clear();
    PublishSampleRate(rate);
    ResetLiveTracesAndRates(false);
    MakeERBAxis(*CurrentRate());
    // No photo-sync reference correction is needed here (it is read from a file at 96000 Hz).
    Stimulus().RefCorrectionLoaded = true;
    MakeBlockSweepAndInverse();
    Stimulus().RefCorrectionLoaded = false;
    auto bins = std::make_shared<DataArray>(CurrentRate()->BlockLength / 2);
    for (int i = 0; i < CurrentRate()->BlockLength / 2; ++i)
        (*bins)[i] = static_cast<double>(i) * rate / CurrentRate()->BlockLength;
    Stimulus().BinFreqs.store(bins);
}

// The frequency-response page set up for a rate, as the stepped-rig tests measure it: the rate's tables,
// the level filters, a fresh capture processing with the page's capture configuration, and the full-band
// block sweep played at full level, alone, with unsmoothed curves and the start's analysis snapshot.
inline void PrepareFrequencyResponsePage(int rate) {
    SetUpFrRate(rate);
    InitLevelFilters();
    Capture().ResetCaptureProcessing();
    CaptureConfig config;
    config.MeasMode = 2;
    config.CaptureLength = CurrentRate()->BlockLength;
    Capture().PublishCaptureConfig(config, true);
    Capture().UpdatePassSettings([](PassSettings& s) {
        s.FRStimulus = 1;
        s.WaterfallType = 0;
        s.WindowMode = 0;
    });
    Playback().MeasMode = MeasMode::FrequencyResponse;
    Playback().SweepFullBand = true;
    Playback().PlayLevelGain = 1.0;
    // Nothing but the sweep: no tone set, power sweep, compression step or inverted level.
    Playback().PSTFormShown = false;
    Playback().Tone55On = false;
    Stimulus().toneSets.ToneSetActive = false;
    Playback().InvertPlayLevel = false;
    Playback().PowerSweepOn = false;
    Playback().ComprState = 0;
    // Unsmoothed curves and the window settings of the program's start.
    UpdateGrid([](DisplayGrid& g) { g.SmoothOctaves = 0.0; });
    Worker().LiveSnapshot = TAnalysisSnapshot{};
}

// A periodic pink pseudo noise of one block (fixed seed), peak 0.7, published as the noise stimulus
// together with its inverse.
inline void MakeTestNoise() {
    const int n = CurrentRate()->BlockLength;
    DataArray re(n, 0.0), im(n, 0.0);
    std::mt19937 gen(12345);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * std::numbers::pi);
    for (int j = 1; j < n / 2; ++j) {
        const double mag = 1.0 / std::sqrt(static_cast<double>(j));
        const double p = phase(gen);
        re[j] = mag * std::cos(p);
        im[j] = mag * std::sin(p);
        re[n - j] = re[j];
        im[n - j] = -im[j];
    }
    FFTComplexAnySize(re, im, *CurrentRate());
    double peak = 0.0;
    for (double v : re) peak = std::max(peak, std::fabs(v));
    for (double& v : re) v *= 0.7 / peak;
    Stimulus().NoiseStimulus.store(std::make_shared<const DataArray>(std::move(re)));
    MakeInverseNoise();
}

// The device under test of the acceptance measurement: 2nd-order high-pass at 80 Hz, +6 dB peak at
// 2 kHz with Q 2, a latency of `latency` samples, nothing else.
inline SimSettings TestDut(int rate, int latency) {
    SimSettings s = SimSettings::Identity();
    s.filters = {SimFilter{SimFilterType::HighPass, 80.0, 0.7071067811865476, 0.0},
                 SimFilter{SimFilterType::Peak, 2000.0, 2.0, 6.0}};
    s.delayMs = latency * 1000.0 / rate;
    return s;
}

// The device's response at f (the filters; the latency is left out).
inline std::complex<double> DutResponse(const SimSettings& s, int rate, double f) {
    std::complex<double> h = 1.0;
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / rate);
    for (const SimFilter& flt : s.filters) {
        const SimBiquad q = SimBiquad::Design(flt, rate);
        h *= (q.b0 + q.b1 * z1 + q.b2 * z1 * z1) / (1.0 + q.a1 * z1 + q.a2 * z1 * z1);
    }
    return h;
}

// Largest deviation in degrees of a bin-axis phase (wrapped, degrees) from the device's phase between
// f1 and f2 once a delay (and a constant) fitted by least squares is taken out; the fitted constant,
// folded, goes to `constant` and the delay in samples to `delaySamples`.
inline double PhaseResidual(const DataArray& phase, const SimSettings& s, int rate, double binWidth,
                            double f1, double f2, double& constant, double& delaySamples) {
    std::vector<double> f, d;
    double prev = 0.0;
    auto wrap = [](double x) { return x - 360.0 * std::round(x / 360.0); };
    for (int i = static_cast<int>(std::lround(f1 / binWidth));
         i <= static_cast<int>(std::lround(f2 / binWidth)); ++i) {
        const double fi = i * binWidth;
        double diff = wrap(phase[static_cast<std::size_t>(i)] -
                           std::arg(DutResponse(s, rate, fi)) * 180.0 / std::numbers::pi);
        if (!d.empty()) diff = prev + wrap(diff - prev);
        prev = diff;
        f.push_back(fi);
        d.push_back(diff);
    }
    double sf = 0, sd = 0, sff = 0, sfd = 0;
    const double m = static_cast<double>(f.size());
    for (std::size_t i = 0; i < f.size(); ++i) {
        sf += f[i];
        sd += d[i];
        sff += f[i] * f[i];
        sfd += f[i] * d[i];
    }
    const double tau = (m * sfd - sf * sd) / (m * sff - sf * sf);
    const double c = (sd - tau * sf) / m;
    double worst = 0.0;
    for (std::size_t i = 0; i < f.size(); ++i) worst = std::max(worst, std::fabs(d[i] - c - tau * f[i]));
    constant = wrap(c);
    delaySamples = -tau / 360.0 * rate;
    return worst;
}

// The capture of one block while `stimulus` plays over and over through the device (and the room
// impulse `room`, empty for none), scaled by `scale`.
inline DataArray CaptureThroughDut(const DataArray& stimulus, const SimSettings& s, int rate,
                                   const std::vector<double>& room = {}, double scale = 1000.0) {
    constexpr int block = 4096;
    SimDut dut(s, rate, block, room);
    const std::size_t n = stimulus.size();
    DataArray out(n);
    std::vector<double> buf(block);
    for (int period = 0; period < 3; ++period) {
        for (std::size_t at = 0; at < n; at += block) {
            std::copy(stimulus.begin() + at, stimulus.begin() + at + block, buf.begin());
            dut.Process(buf.data());
            if (period == 2)
                for (int i = 0; i < block; ++i) out[at + i] = buf[i] * scale;
        }
    }
    return out;
}

} // namespace kel::test
