#pragma once
// The analysis of the "Bass Decay" page: the short sweep's capture is deconvolved below 750 Hz and
// decimated in frequency to 1500 * RateFactor Hz; for each analysis frequency the response is
// band-filtered, its energy integrated backwards, and the times at which the energy has fallen by
// 5, 10, 15, ... dB are read off.

#include "dsp/DataArray.h"

namespace kel {

struct DisplayGrid;

// Constants of the bass-decay analysis.
inline constexpr double DecayImagWeight = 2.684e9; // weight of the imaginary part in the view's power
inline constexpr double DecayBandRatio = 1.377;    // band edges at centre / ratio and centre * ratio
inline constexpr double DecayBandShape = 8.65136;

// Rate of the decimated response, 1500 * RateFactor Hz.
int DecayRate();

struct TBassDecaySettings {
    double DecayRefLevel = 0.0; // dB
    bool DecayNormalise = false;
};

struct TBassDecayResult {
    DataArray TimeTrace; // real part of the deconvolved short-sweep spectrum, bin 0 cleared
    DataArray DispPower; // power on the display axis, smoothed
    // One factor per analysis frequency (kept between passes: a frequency that no display point reaches
    // keeps its factor; new entries start at 1.0).
    DataArray DecayLevelFactors;
    TDAArray DecayTimes; // per analysis frequency, seconds to each 5 dB step (entry j: -5 (j + 1) dB)
    int SyncPos = 0;     // peak index in the decimated response (also PeakIndex)
    double SweepPeakValue = 0.0;
    bool ImpulseFound = false;
    // The decimated impulse response below 750 Hz as the bass-decay page shows it: sampled at
    // DecimatedRate Hz, its peak at index DecimatedPeakIndex (100 ms).
    DataArray DecimatedIR;
    double DecimatedRate = 0.0;
    int DecimatedPeakIndex = 0;
};

// Band filter on a spectrum of n points at DecayRate(): bins outside Centre / 1.377 .. Centre * 1.377
// cleared, those inside shaped by 1 / sqrt(1 + (8.65136 (c/i - i/c))^4) (c the centre in bins); unless
// KeepHalf, the lower half is mirrored into the upper half as its conjugate.
void BandFilterSpectrum(DataArray& Re, DataArray& Im, bool KeepHalf, double Centre);

// Normalised backward-integrated energy of a response at DecayRate(): X gets Count + 1 values from 1.0
// down, integrated over 1.1 times the time the response takes to decay by 30 dB (taken from its slope
// between 40 and 240 ms) and holding its last level beyond. All values are 1.0 when the response is too
// short for that slope, has no energy, or shows no decay (then integrated over its whole length).
void BackwardIntegrate(DataArray& X, int Count);

// One pass with the short sweep's deconvolution spectrum (N/2 + 1 bins at least, N = 131072 *
// RateFactor). DecayFreqs holds DecayFreqCount analysis frequencies and one more that closes the range.
// Sets SampleRateF to DecayRate() (the end of the pass sets it back). False (early end) when the capture
// does not have N samples or a transform cannot run; only TimeTrace (the capture) is written then.
// DispPower is drawn on the display axis of Grid with its smoother.
bool BassDecayPass(const DataArray& Capture, const FDomArray& Inverse, const DataArray& DecayFreqs,
                   int DecayFreqCount, const TBassDecaySettings& S, TBassDecayResult& R,
                   const DisplayGrid& Grid);

} // namespace kel
