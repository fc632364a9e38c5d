/*
 * Interpolates a curve with one cubic per interval whose slopes come from nearby points only, so
 * no system of equations has to be solved. SplineValue and ConstrainedSplineInterpolate check the
 * lengths and call Evaluate, which finds the interval, takes its two end slopes, turns x into
 * weights and combines them in SplineCubic. A failure travels back as a flag, and the caller
 * reports it once its results are there. X must be ascending; nothing here checks that.
 */
#include "dsp/Spline.h"

#include "dsp/DataMath.h"
#include "dsp/ErrorReporter.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <utility>

namespace kel {
namespace {

const char* const kCurveFitError = "Math error during curve fitting!";

// Slope at an interior point j (0 < j < h): zero at a flat or turning point, else the harmonic mean of
// the two secant slopes.
double InteriorSlope(const DataArray& X, const DataArray& Y, std::size_t j) {
    const double dy0 = Y[j] - Y[j - 1];
    const double dy1 = Y[j + 1] - Y[j];
    // Each term below is an inverse secant slope, so neither difference may be zero. The points
    // (0,0), (1,1), (2,4) have secants 1 and 3 and give 2 / (1/3 + 1) = 1.5.
    if (dy0 != 0.0 && dy1 != 0.0 && dy0 * dy1 >= 0.0)
        return 2.0 / (GuardedDifference(X[j], X[j + 1]) / dy1 + GuardedDifference(X[j - 1], X[j]) / dy0);
    return 0.0;
}

// The spline at x; sets failed when the result is not a finite number (the straight line through the
// interval is then returned where that is finite).
double Evaluate(const DataArray& X, const DataArray& Y, double x, bool& failed) {
    const std::size_t h = X.size() - 1;
    if (h == 0) {
        failed = !std::isfinite(Y[0]);
        return Y[0];
    }
    if (x < X[0] || x > X[h]) {
        // The secant of the first or last interval is extended, not the cubic's end slope, so the
        // slope can jump at the edge of the data.
        const std::size_t e = x < X[0] ? 1 : h;
        const double m = (Y[e] - Y[e - 1]) / GuardedDifference(X[e - 1], X[e]);
        const double r = m * x + (Y[e] - m * X[e]);
        failed = !std::isfinite(r);
        return r;
    }

    const std::size_t k = SplineIntervalOf(X, x);
    const double dx = X[k] - X[k - 1];
    if (dx == 0.0) {
        // Repeated abscissa at the top of the data: x equals X[k].
        failed = !std::isfinite(Y[k]);
        return Y[k];
    }

    double s0 = 0.0;
    double s1 = 0.0;
    SplineIntervalSlopes(X, Y, k, s0, s1);
    const SplineWeights w = SplineWeightsAt(X[k - 1], X[k], x);
    const double r = SplineCubic(w, Y[k - 1], Y[k], s0, s1, dx);
    if (std::isfinite(r)) return r;

    failed = true;
    return w.a * Y[k - 1] + w.b * Y[k];
}

void CheckLengths(const DataArray& X, const DataArray& Y) {
    if (X.empty()) throw std::out_of_range("spline: no data points");
    if (Y.size() < X.size()) throw std::out_of_range("spline: fewer values than abscissas");
}

} // namespace

std::size_t SplineIntervalOf(const DataArray& X, double x) {
    const std::size_t h = X.size() - 1;
    std::size_t lo = 0;
    std::size_t hi = h;
    // An x equal to an inner abscissa goes to the interval that starts there: with X = 0, 1, 2, 3
    // and x = 1 the bounds run 0..3, 1..3, 1..2 and the result is 2. Only the last abscissa
    // belongs to the interval that ends at it.
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (x < X[mid])
            hi = mid;
        else
            lo = mid;
    }
    return hi;
}

void SplineIntervalSlopes(const DataArray& X, const DataArray& Y, std::size_t k, double& s0, double& s1) {
    const std::size_t h = X.size() - 1;
    s0 = 0.0;
    s1 = 0.0;
    if (h == 1) {
        // Two points: both ends are end points; the secant at both gives the straight line.
        s0 = s1 = (Y[1] - Y[0]) / (X[1] - X[0]);
        return;
    }
    if (k - 1 > 0) s0 = InteriorSlope(X, Y, k - 1);
    if (k < h) s1 = InteriorSlope(X, Y, k);
    // The outer slopes use the slope at the other end, so they come after the interior ones. They
    // make the curvature zero at the outer point: for (0,0), (1,1), (2,4) and k = 1, s1 = 1.5 and
    // s0 = 1.5 - 0.75 = 0.75.
    if (k == 1) s0 = 1.5 * (Y[1] - Y[0]) / GuardedDifference(X[0], X[1]) - s1 / 2.0;
    if (k == h) s1 = 1.5 * (Y[h] - Y[h - 1]) / GuardedDifference(X[h - 1], X[h]) - s0 / 2.0;
}

SplineWeights SplineWeightsAt(double x0, double x1, double x) {
    const double a = (x1 - x) / (x1 - x0);
    const double b = 1.0 - a;
    // The last two weights are zero at both ends of the interval, so the curve meets the data
    // there whatever the slopes are.
    return {a, b, (a * a * a - a) / 6.0, (b * b * b - b) / 6.0};
}

double GuardedDifference(double a, double b) {
    const double d = b - a;
    return d == 0.0 ? 1e30 : d;
}

double SplineValue(const DataArray& X, const DataArray& Y, double x) {
    CheckLengths(X, Y);
    bool failed = false;
    const double r = Evaluate(X, Y, x, failed);
    if (failed) ReportMessage(kCurveFitError);
    return r;
}

void ConstrainedSplineInterpolate(const DataArray& X, const DataArray& Y, const DataArray& NewX,
                                  DataArray& NewY) {
    CheckLengths(X, Y);
    // Later evaluations still read the inputs, so a shared array is replaced only after the loop.
    const bool aliased = &NewY == &X || &NewY == &Y || &NewY == &NewX;
    DataArray local;
    DataArray& out = aliased ? local : NewY;
    out.resize(NewX.size());
    std::size_t failures = 0;
    for (std::size_t i = 0; i < NewX.size(); ++i) {
        bool failed = false;
        out[i] = Evaluate(X, Y, NewX[i], failed);
        if (failed) ++failures;
    }
    if (aliased) NewY = std::move(local);
    if (failures > 0) ReportMessage(kCurveFitError);
}

void SplineOnLogAxis(const DataArray& X, const DataArray& Y, const DataArray& NewX, DataArray& NewY) {
    DataArray u(X.size());
    for (std::size_t i = 0; i < X.size(); ++i) u[i] = SafeLn(1e5 * X[i]);
    DataArray v(NewX.size());
    for (std::size_t i = 0; i < NewX.size(); ++i) v[i] = SafeLn(1e5 * NewX[i]);
    ConstrainedSplineInterpolate(u, Y, v, NewY);
}

} // namespace kel
