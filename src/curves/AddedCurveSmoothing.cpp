#include "curves/AddedCurveSmoothing.h"

#include "dsp/DataMath.h"
#include "dsp/DisplayGrid.h"
#include "dsp/FirstOrderFilter.h"
#include "dsp/FreqAxis.h"
#include "dsp/Phase.h"
#include "dsp/RateConfig.h"
#include "dsp/Rounding.h"
#include "dsp/Spline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kel {

bool MakeLogGrid(int N, DataArray& Grid, double Lo, double Hi, double& Step) {
    if (N < 2 || !(Lo > 0.0) || !(Hi > Lo) || !std::isfinite(Hi)) {
        Grid.clear();
        Step = 0.0;
        return false;
    }
    const double r = std::pow(Hi / Lo, 1.0 / (N - 1));
    Grid.resize(static_cast<std::size_t>(N));
    Grid[0] = Lo;
    for (int i = 1; i < N - 1; ++i) Grid[i] = Grid[i - 1] * r;
    Grid[N - 1] = Hi;
    Step = std::log2(r);
    return true;
}

int SmoothGridPoints(double MinFreq, double MaxFreq, int RateFactor) {
    const double span = MaxFreq - MinFreq;
    if (!(span > 1.0) || !std::isfinite(span)) return 0;
    const double n = 500.0 * std::log(span) / std::log(20000.0 * RateFactor - 5.0);
    return n < 1e6 ? static_cast<int>(RoundToInt(n)) : 0;
}

SmootherCoefficients DesignSmoother(double Width, double Step) {
    const double pi = std::numbers::pi;
    if (!(Width > 0.0) || !(Step > 0.0)) return SmootherCoefficients{};
    const double T = 1.0 / (pi * Width);
    const double warp = pi * T * Step;
    // A grid too coarse for the width (the cut-off at or beyond half the grid rate) cannot carry this
    // filter: leave the curve as it is rather than run a recursion with a folded, unstable design.
    if (!(warp < pi / 2.0)) return SmootherCoefficients{};
    const double t = std::tan(warp);
    const double w = 2.0 * pi * T;
    const double A = w / t;
    SmootherCoefficients c;
    c.b0 = w / (w + A);
    c.b1 = c.b0;
    c.a1 = (A - w) / (A + w);
    return c;
}

void ZeroPhaseFilter(DataArray& X, const SmootherCoefficients& C) {
    TFirstOrderFilter r;
    r.b0 = C.b0;
    r.b1 = C.b1;
    r.a1 = C.a1;
    ForwardBackwardPass(X, r);
}

bool SmoothCurve(const DataArray& Freq, const DataArray& Mag, const DataArray& Phase, double MinFreq,
                 double MaxFreq, double Width, int RateFactor, CurvePoints& Out) {
    if (Width < 0.0001 || MinFreq == 0.0) return false;
    // A single point has no shape to smooth (and no interval to resample along).
    if (Freq.size() < 2 || Mag.size() < Freq.size()) return false;
    const std::size_t n = Freq.size();
    // The grid covers the slot's range only where the curve has points: beyond its first and last point
    // the spline would draw (and a save would write) values the file never held.
    const auto [first, last] = std::minmax_element(Freq.begin(), Freq.end());
    const double lo = std::max(MinFreq, *first);
    const double hi = std::min(MaxFreq, *last);

    DataArray phase = Phase.size() == Mag.size() ? Phase : DataArray(n, 0.0);
    phase.resize(n);
    UnwrapPhaseDeg(phase);

    DataArray grid, magOut, phaseOut;
    if (Width <= 0.9) {
        double step = 0.0;
        if (!MakeLogGrid(SmoothGridPoints(lo, hi, RateFactor), grid, lo, hi, step)) return false;
        // Both resamplings share one log mapping of the two axes (what SplineOnLogAxis does per call).
        DataArray u(n), v(grid.size());
        for (std::size_t i = 0; i < n; ++i) u[i] = SafeLn(1e5 * Freq[i]);
        for (std::size_t i = 0; i < grid.size(); ++i) v[i] = SafeLn(1e5 * grid[i]);
        ConstrainedSplineInterpolate(u, Mag, v, magOut);
        ConstrainedSplineInterpolate(u, phase, v, phaseOut);
        for (double& v : magOut) v = DBToPower(v);
        const SmootherCoefficients c = DesignSmoother(Width, step);
        ZeroPhaseFilter(magOut, c);
        ZeroPhaseFilter(phaseOut, c);
        for (double& v : magOut) v = 10.0 * SafeLog10(v);
    } else {
        magOut.resize(n);
        for (std::size_t i = 0; i < n; ++i) magOut[i] = DBToPower(Mag[i]);
        const GridSnapshot erb = GridWithERBAxis(*CurrentRate()); // its axis and smoother, together
        ERBSmoothOntoAxis(Freq, magOut, *erb);
        for (double& v : magOut) v = 10.0 * SafeLog10(v);
        grid = *erb->LogFreqs800;
        // The phase is resampled onto the same axis, so each ERB point shows the phase of its own
        // frequency (not that of the curve's point with the same index).
        SplineOnLogAxis(Freq, phase, grid, phaseOut);
    }

    CurvePoints out;
    for (std::size_t i = 0; i < grid.size(); ++i) {
        if (grid[i] < lo || grid[i] > hi) continue;
        out.Freq.push_back(grid[i]);
        out.Mag.push_back(magOut[i]);
        out.Phase.push_back(WrapDeg(phaseOut[i]));
    }
    Out = std::move(out);
    return true;
}

} // namespace kel
