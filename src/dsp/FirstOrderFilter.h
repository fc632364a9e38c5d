#pragma once
// One-pole recursive smoothers run forward and then backward over a whole array (no phase shift), the
// filter record they share with the level meter's biquad sections, and the 800-point ERB axis.
//
// The GUI thread designs the module records while the analysis thread runs passes with them, so each
// design is built aside and published whole; a pass loads one record and never writes it.

#include "dsp/AtomicSharedPtr.h"
#include "dsp/DataArray.h"

#include <atomic>
#include <memory>

namespace kel {

// y[n] = b0·x[n] + b1·x[n-1] + b2·x[n-2] + a1·y[n-1] + a2·y[n-2]: the feedback coefficients carry the
// sign that makes every term an addition (a one-pole low-pass has a positive a1). Thirteen doubles in
// this order; a first-order section uses b0, b1 and a1 only.
struct TFirstOrderFilter {
    double b0 = 0.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double unused3 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double unused6 = 0.0;
    double x1 = 0.0; // x[n-1]
    double x2 = 0.0; // x[n-2]
    double unused9 = 0.0;
    double y1 = 0.0; // y[n-1]
    double y2 = 0.0; // y[n-2]
    double unused12 = 0.0;
};
static_assert(sizeof(TFirstOrderFilter) == 13 * sizeof(double));

using SharedFilter = std::shared_ptr<const TFirstOrderFilter>;

// Module records (null reads as an all-zero record, the state before any design).
inline AtomicSharedPtr<const TFirstOrderFilter>
    GridSmoother; // coefficient set 0, along the fractional-octave grid
inline AtomicSharedPtr<const TFirstOrderFilter> ERBSmoother; // along LogFreqs800

// Last smoothing width given to DesignFirstOrderFilter, in octaves.
inline std::atomic<double> SmoothOctaves{0.0};

void ClearFilterRecord(TFirstOrderFilter& R);

// Designs GridSmoother for a smoothing width in octaves along the current grid (GridOctaveFraction) and
// sets SmoothOctaves, BandEdgeRatio and BandEdgeRatioInv. A width of zero or less, or one narrower than
// the grid step can carry, gives the identity (b0 = 1, b1 = a1 = 0) and band edge ratios of 1.
void DesignFirstOrderFilter(double Octaves);

// The envelope smoother (coefficient set 1, along the energy-time envelope) for a smoothing time of
// ETCSmoothing seconds at SampleRate; below 1e-5 s (or not finite) nothing is designed: false, R
// unchanged.
bool DesignEnvelopeSmoother(double ETCSmoothing, int SampleRate, TFirstOrderFilter& R);

// Builds LogFreqs800 (0.1 Hz, then equal ERB-number steps up to about 20 kHz) and designs ERBSmoother
// for the current RateFactor.
void MakeERBAxis();

// The forward-backward pass with record R (its history fields are not used or changed). Each direction
// starts at x·(b0 + b1 + a1), the steady state for a constant input. An empty array is left alone.
void ForwardBackwardPass(DataArray& X, const TFirstOrderFilter& R);

// The pass with GridSmoother.
void ApplyFirstOrderFilter(DataArray& X);

// The pass with ERBSmoother; X holds values on LogFreqs800. Builds the ERB axis first when there is
// none yet (and only that: the rate-dependent rebuild of the engine is not run from here).
void ApplyERBSmoothing(DataArray& X);

// Values given at Freqs are resampled onto LogFreqs800 (SplineOnLogAxis), smoothed by the ERB pass and
// returned as 800 values. An empty Freqs, or fewer Values than Freqs, throws std::out_of_range.
void ERBSmoothOntoAxis(const DataArray& Freqs, DataArray& Values);

// MagOut: MagDB smoothed as power onto LogFreqs800 and converted back to dB; PhaseOut: PhaseDeg smoothed
// as given (the caller passes unwrapped phase and wraps the result).
void ERBSmoothCurve(const DataArray& MagDB, const DataArray& PhaseDeg, const DataArray& Freqs,
                    DataArray& MagOut, DataArray& PhaseOut);

} // namespace kel
