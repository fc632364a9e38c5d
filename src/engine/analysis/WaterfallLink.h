#pragma once
// What the frequency-response pass hands to the waterfall window: one request (the view type, the
// pass's impulse response prepared for it, and the window's settings as they were when the pass
// started) to one computation, which returns one immutable, self-contained result. The pass publishes
// that result whole (AnalysisState::WaterfallLatest); the window adopts it between two drawings and
// draws only the copy it holds. The window installs the computation (AnalysisState::WaterfallCompute)
// and publishes its settings (AnalysisState::WaterfallView); while no computation is installed the
// pass only clears the request.

#include "dsp/DataArray.h"
#include "dsp/RateConfig.h"

#include <memory>
#include <vector>

namespace kel {

// The waterfall window's settings that a computation reads, copied whole for each request.
struct WaterfallSettings {
    RateSnapshot Rate;             // the rate the response was made at (the pass fills it in)
    double TimeSpan = 0.005;       // depth range of the decay view, s
    double WindowRight = 4.0;      // end of the response window, ms (the pass fills in its own)
    double CSDSmoothing = 1.0 / 6; // smoothing width of the decay spectra, octaves
    bool EQFlat = false;           // each frequency normalised on its own
    bool ESInverseF = false;       // with EQFlat: the energy-storage peaks fall as 1/f from 200 Hz
    int BurstCycles = 5;           // cycles of the tone burst
    double Cycles = 15.0;          // depth range of the energy-storage view, cycles
    double FreqMin = 200.0;        // frequency range drawn, Hz
    double FreqMax = 15000.0;
    // Wavelet spectrogram (EQFlat normalises each of its frequencies as well).
    double WaveletMinFreq = 10.0;     // lowest frequency of the map, Hz
    double WaveletMaxFreq = 40000.0;  // highest, Hz
    double WaveletStartTime = -0.001; // time of the first column, s (the response's first sample)
    double WaveletTimeSpan = 0.05;    // time of the last column, s
    double WaveletSmoothing = 1.0;    // bandwidth of the frequency smoothing, octaves
    int WaveletFFTMode = 2;           // transform length 4096·RateFactor·2^mode (0..3)
    int WaveletFreqCount = 0;         // rows and columns of the map the window's frame holds
    int WaveletTimeCount = 0;
};

// View types: 1 cumulative spectral decay, 2 toneburst energy storage, 3 wavelet spectrogram.
inline constexpr int kWaterfallCsd = 1;
inline constexpr int kWaterfallEnergyStorage = 2;
inline constexpr int kWaterfallWavelet = 3;

struct WaterfallRequest {
    int Type = 0;
    DataArray IR; // type 1 the whole response, types 2 and 3 cut and windowed
    WaterfallSettings Settings;
};

// One point of an energy-storage curve.
struct CyclePoint {
    double Cycles = 0.0;
    double DB = 0.0;
};

// Level of a point a slice does not resolve.
inline constexpr double kUnresolvedDB = -10000.0;

// The data of one picture; never changed once published.
struct WaterfallResult {
    int Type = 0;
    WaterfallSettings Settings; // what it was computed with
    double LevelOffset = 0.0;   // added to every level before drawing
    // Cumulative spectral decay.
    DataArray Freqs;      // Hz
    DataArray SliceTimes; // start of each slice, s
    TDAArray CSDSlices;   // [slice][frequency], dB (kUnresolvedDB where not resolved)
    int SliceCount = 0;
    int FreqCount = 0;
    // Toneburst energy storage.
    DataArray ESFreqs;                             // Hz
    std::vector<std::vector<CyclePoint>> ESSlices; // per frequency, rising cycles
    int ComputedBurstCycles = 0;
    // Wavelet spectrogram: WaveletTimeCount rows (columns of the map, earliest first) of
    // WaveletFreqCount levels (lowest frequency first), dB, 0 at the peak.
    TDAArray WaveletRows;
    DataArray WaveletFreqAxis; // Hz
    int WaveletFreqCount = 0;
    int WaveletTimeCount = 0;
};

using WaterfallResultPtr = std::shared_ptr<const WaterfallResult>;

// The computation: a result, or null when the request can't give one (wrong length, non-finite
// samples, settings out of range); the caller then keeps the result it had.
using WaterfallComputeFn = WaterfallResultPtr (*)(const WaterfallRequest&);

// The request for view type Type from a pass's impulse response TimeTrace (peak at SampleRate/1000):
// type 1 takes it whole; type 2 its first min(SampleRate/1000 + SampleRate·WindowRight/1000, length - 1)
// samples, the second half of the cut falling with the window; type 3 the first WaveletLength samples
// (zero-padded), windowed over three quarters (WaveletLength 0: the length of Settings.WaveletFFTMode).
// Settings.Rate must be set.
WaterfallRequest MakeWaterfallRequest(int Type, const DataArray& TimeTrace, const WaterfallSettings& Settings,
                                      int WaveletLength = 0);

} // namespace kel
