#pragma once
// Smoothing of an overlay curve: magnitude (as power) and phase (unwrapped) are resampled onto a
// logarithmic grid over the curve's shown range (within its own points) and run through a first-order
// low-pass along the grid index, forward and then backward so that peaks stay at their frequencies. Widths
// above 0.9 octave mean ERB smoothing on the 800-point ERB axis. Pure functions of their arguments; any
// thread.

#include "curves/CurvePoints.h"
#include "dsp/DataArray.h"

namespace kel {

struct SmootherCoefficients {
    double b0 = 1.0;
    double b1 = 0.0;
    double a1 = 0.0; // y[i] = b0·x[i] + b1·x[i-1] + a1·y[i-1]
};

// N points from Lo to Hi with a constant ratio: Grid[0] = Lo, Grid[N-1] = Hi exactly. Step gets log2 of
// the ratio. Needs N >= 2 and 0 < Lo < Hi; otherwise Grid is emptied, Step set to 0 and false returned.
bool MakeLogGrid(int N, DataArray& Grid, double Lo, double Hi, double& Step);

// Grid size for a shown range: 500·ln(MaxFreq − MinFreq) / ln(20000·RateFactor − 5), rounded half to
// even; 0 when the range is 1 Hz wide or less (nothing to smooth).
int SmoothGridPoints(double MinFreq, double MaxFreq, int RateFactor);

// First-order low-pass for a width in octaves on a grid of Step octaves, by the bilinear transform with
// pre-warping: cut-off 1/(π·Width) cycles per octave. b0 + b1 + a1 = 1 (unity gain at DC).
SmootherCoefficients DesignSmoother(double Width, double Step);

// Forward then backward pass in place; each direction starts at the steady state of its first input.
void ZeroPhaseFilter(DataArray& X, const SmootherCoefficients& C);

// The smoothed curve of (Freq, Mag, Phase) on the part of MinFreq..MaxFreq that the curve's points span
// (the grid runs from the larger of MinFreq and the first frequency to the smaller of MaxFreq and the
// last), so nothing is drawn where the curve has no data. Phase of another length than Mag counts as all
// zeros. Returns false, leaving Out untouched, when there is nothing to smooth: a width below 0.0001,
// MinFreq of 0, fewer than two points, or a range too narrow for a grid of two points. Output phases are
// folded into (-180, 180].
bool SmoothCurve(const DataArray& Freq, const DataArray& Mag, const DataArray& Phase, double MinFreq,
                 double MaxFreq, double Width, int RateFactor, CurvePoints& Out);

} // namespace kel
