#pragma once
// The result of each analysis pass: one object per pass for its mode, built on the analysis thread and
// published whole to the engine's ResultStore (EngineResults), after which nobody writes it. The live
// views, the save commands and the features read the latest result of a mode from there and keep it as
// long as they hold the pointer.
//
// To add a pass: its function, and here its result type (derived from ModeResult of its mode).

#include "dsp/DataArray.h"
#include "engine/analysis/BassDecayPass.h"
#include "engine/analysis/DistortionPass.h"
#include "engine/analysis/EnergyTimePass.h"
#include "engine/analysis/PassContext.h"
#include "engine/analysis/ResultStore.h"

#include <array>
#include <memory>

namespace kel {

struct DisplayGrid;

template <ResultMode M> struct ModeResult : PassResult {
    static constexpr ResultMode kMode = M;
    ModeResult() : PassResult(M) {}
};

// "Frequency Response": the impulse response and the magnitude and phase derived from it.
struct FrequencyResponseResult : ModeResult<ResultMode::FrequencyResponse> {
    bool ImpulseFound = false; // a usable impulse was found
    // The impulse response (BlockLength samples), rotated so that its peak lies at IRShift ms; the
    // reference channel's response (photo-sync only), rotated the same way, and its first 256 * RateFactor
    // samples.
    DataArray TimeTrace, Ch2Trace, Ch2Head;
    // The upsampled start of the rotated response (UpsampleFactor points per sample) for the view.
    DataArray IRWork;
    // The rotated response for "Save to WAV file" (empty when the pass placed none).
    DataArray WavExportData;
    DataArray LiveResultB;     // power per bin
    DataArray LiveResult;      // phase per bin, degrees
    DataArray DispPower;       // power on the display axis (smoothed passes)
    DataArray DispPhase;       // phase on the display axis, degrees
    DataArray WindowWeights;   // the time window applied to LiveResultB, per sample (empty: none)
    int PeakIndex = 0;         // sample index of the (reference) peak before rotation
    double PeakValue = 0.0;    // |impulse| at its peak
    double PeakLevel = 0.0;    // 0.8 of PeakValue, scaled by 6000 for the impulse view
    double PeakTimeS = 0.0;    // delay behind the reference impulse (photo-sync), else 0; seconds
    double PeakFraction = 0.0; // sub-sample offset of the true peak, seconds
    int UpsampleFactor = 8;
    double ArrivalMs = 0.0;   // arrival of the first wave front in the upsampled response (0: none)
    double PhotoLevel = -1.0; // |reference impulse| at its peak; -1 when none was found
    TAnalysisSnapshot Window; // the window settings the pass used, with its automatic edges
};

// "SPL/Spectrum": the power spectrum per bin or on the display axis, and the RTA band levels.
struct SpectrumResult : ModeResult<ResultMode::Spectrum> {
    bool Smoothed = false; // DispPower holds the spectrum (else LiveResultB)
    DataArray LiveResultB; // power per bin
    DataArray DispPower;   // power on the display axis
    DataArray LiveResultC; // band levels (amplitude), RTABandCount of them
    std::shared_ptr<const DataArray> RTABandFreqs;
};

// "Oscilloscope": the captured samples, trigger at sample 96.
struct ScopeResult : ModeResult<ResultMode::Scope> {
    DataArray Samples;
};

// "H.Distortion": the pass's own record plus the frequencies of its harmonic traces.
struct DistortionResult : ModeResult<ResultMode::Distortion>, TDistortionResult {
    std::shared_ptr<const DataArray> HarmonicFreqs; // unsmoothed passes; smoothed ones use OctaveFreqs
};

// "Reverb/ETC": the pass's own record plus what the view needs to label it.
struct EnergyTimeResult : ModeResult<ResultMode::EnergyTime>, TEnergyTimeResult {
    int STIKind = 0; // 0 none, 1 STI, 2 RASTI
};

// "Bass Decay": the pass's own record plus its analysis frequencies.
struct BassDecayResult : ModeResult<ResultMode::BassDecay>, TBassDecayResult {
    std::shared_ptr<const DataArray> DecayFreqs;
};

// Stamps the pass's rate values, smoothing and display axis (the OctaveFreqs of Grid, the record the
// pass drew its curves on) on a new result and publishes it to EngineResults (analysis thread, at the
// end of the pass).
void PublishPassResult(std::shared_ptr<PassResult> R, const DisplayGrid& Grid);
// The same for a pass that draws nothing on the display axis: the published grid's axis.
void PublishPassResult(std::shared_ptr<PassResult> R);

} // namespace kel
