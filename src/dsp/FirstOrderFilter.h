#pragma once
// One-pole recursive smoothers run forward and then backward over a whole array (no phase shift), the
// filter record they share with the level meter's biquad sections, and the 800-point ERB axis.
//
// The grid and ERB smoothers are fields of the published DisplayGrid (DisplayGrid.h): the window thread
// designs them into a new record while the analysis thread runs passes with the record it took, which
// it never writes.

#include "dsp/DataArray.h"

#include <memory>

namespace kel {

struct DisplayGrid;
struct RateConfig;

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

void ClearFilterRecord(TFirstOrderFilter& R);

// Designs the GridSmoother of G for a smoothing width in octaves along G's grid (GridOctaveFraction)
// and sets its SmoothOctaves, BandEdgeRatio and BandEdgeRatioInv. A width of zero or less, or one
// narrower than the grid step can carry, gives the identity (b0 = 1, b1 = a1 = 0) and band edge ratios
// of 1. Publishes nothing (for a caller that builds the grid into the same record).
void DesignGridSmoother(DisplayGrid& G, double Octaves);

// DesignGridSmoother on the published record, published as one new record.
void DesignFirstOrderFilter(double Octaves);

// The envelope smoother (coefficient set 1, along the energy-time envelope) for a smoothing time of
// ETCSmoothing seconds at SampleRate; below 1e-5 s (or not finite) nothing is designed: false, R
// unchanged.
bool DesignEnvelopeSmoother(double ETCSmoothing, int SampleRate, TFirstOrderFilter& R);

// Builds the LogFreqs800 of G (0.1 Hz, then equal ERB-number steps up to about 20 kHz) and designs its
// ERBSmoother for the RateFactor of Rate. Publishes nothing.
void BuildERBAxis(DisplayGrid& G, const RateConfig& Rate);

// BuildERBAxis on the published record, published as one new record.
void MakeERBAxis(const RateConfig& Rate);

// The published record, with the ERB axis built for Rate first when it has none (and only that: the
// rate-dependent rebuild of the engine is not run from here).
std::shared_ptr<const DisplayGrid> GridWithERBAxis(const RateConfig& Rate);

// The forward-backward pass with record R (its history fields are not used or changed). Each direction
// starts at x·(b0 + b1 + a1), the steady state for a constant input. An empty array is left alone.
void ForwardBackwardPass(DataArray& X, const TFirstOrderFilter& R);

// The pass with the GridSmoother of G.
void ApplyFirstOrderFilter(DataArray& X, const DisplayGrid& G);

// The pass with the ERBSmoother of G; X holds values on its LogFreqs800.
void ApplyERBSmoothing(DataArray& X, const DisplayGrid& G);

// Values given at Freqs are resampled onto the LogFreqs800 of G (SplineOnLogAxis), smoothed by its ERB
// pass and returned as 800 values. An empty Freqs, fewer Values than Freqs, or a G without the ERB axis
// (see GridWithERBAxis) throws std::out_of_range.
void ERBSmoothOntoAxis(const DataArray& Freqs, DataArray& Values, const DisplayGrid& G);

// MagOut: MagDB smoothed as power onto LogFreqs800 and converted back to dB; PhaseOut: PhaseDeg smoothed
// as given (the caller passes unwrapped phase and wraps the result). G as for ERBSmoothOntoAxis.
void ERBSmoothCurve(const DataArray& MagDB, const DataArray& PhaseDeg, const DataArray& Freqs,
                    DataArray& MagOut, DataArray& PhaseOut, const DisplayGrid& G);

} // namespace kel
