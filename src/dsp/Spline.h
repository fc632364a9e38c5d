#pragma once
// The one curve interpolator of the program: a constrained cubic spline (slope zero where the data turns,
// harmonic mean of the neighbouring secants otherwise), so resampled curves never overshoot between
// measured points. Frequency lists are resampled on a logarithmic axis.

#include "dsp/DataArray.h"

namespace kel {

// b - a, or 1e30 when b - a is exactly zero (keeps secant slopes finite on repeated abscissas).
double GuardedDifference(double a, double b);

// One evaluation of the spline through (X, Y) at x; X ascending, Y at least as long as X. Outside the
// data the end interval continues as a straight line. A one-point curve is the constant Y[0]; on a
// repeated abscissa the value at that abscissa is returned. A numeric failure of the cubic falls back to
// the straight line through the interval and is reported through the error reporter.
double SplineValue(const DataArray& X, const DataArray& Y, double x);

// NewY gets the length of NewX and NewY[i] = SplineValue(X, Y, NewX[i]). Failed evaluations are reported
// once per call ("Math error during curve fitting!"). Y shorter than X, or an empty X, throws
// std::out_of_range. NewY may be the same array as any input.
void ConstrainedSplineInterpolate(const DataArray& X, const DataArray& Y, const DataArray& NewX,
                                  DataArray& NewY);

// The same on frequencies: X and NewX are mapped to SafeLn(1e5 * f) first (0 Hz maps to -1e5).
void SplineOnLogAxis(const DataArray& X, const DataArray& Y, const DataArray& NewX, DataArray& NewY);

} // namespace kel
