#pragma once
// The one curve interpolator of the program: a constrained cubic spline (slope zero where the data turns,
// harmonic mean of the neighbouring secants otherwise), so resampled curves never overshoot between
// measured points. Frequency lists are resampled on a logarithmic axis.

#include "dsp/DataArray.h"

#include <cstddef>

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

// The pieces of one evaluation, for a caller that evaluates many curves over the same abscissas (the
// interval and its weights are found once per abscissa, the end slopes once per curve and interval).
// Interval k (1 <= k <= X.size() - 1) runs from X[k - 1] to X[k]; for x inside the data it is the one
// SplineValue picks.
std::size_t SplineIntervalOf(const DataArray& X, double x);
// The slopes at both ends of interval k as the interpolator takes them.
void SplineIntervalSlopes(const DataArray& X, const DataArray& Y, std::size_t k, double& s0, double& s1);
// Weights of x in the interval from x0 to x1 (x1 > x0).
struct SplineWeights {
    double a, b, ca, cb;
};
SplineWeights SplineWeightsAt(double x0, double x1, double x);
// The cubic of an interval with ends y0, y1, end slopes s0, s1 and width dx at weights W.
inline double SplineCubic(const SplineWeights& W, double y0, double y1, double s0, double s1, double dx) {
    const double dy = y1 - y0;
    const double c1 = W.ca * (6.0 * dy - 2.0 * (2.0 * s0 + s1) * dx);
    const double c2 = W.cb * (2.0 * (2.0 * s1 + s0) * dx - 6.0 * dy);
    return W.a * y0 + W.b * y1 + c1 + c2;
}

// The same on frequencies: X and NewX are mapped to SafeLn(1e5 * f) first (0 Hz maps to -1e5).
void SplineOnLogAxis(const DataArray& X, const DataArray& Y, const DataArray& NewX, DataArray& NewY);

} // namespace kel
