/*
 * Designs one-pole low-pass smoothers for the display grid, the ERB axis and the energy-time
 * envelope, and runs them over arrays in place. The tangent-based designs all reduce to b0 = b1 =
 * k / (k + 1) and a1 = (1 - k) / (1 + k), so a constant input passes unchanged. Grid and ERB
 * designs are stored in a DisplayGrid, and the passes read them from the grid they are given. The
 * grid fraction must be set before the grid smoother is designed, and the ERB axis must exist
 * before a curve is resampled onto it.
 */
#include "dsp/FirstOrderFilter.h"

#include "dsp/DataMath.h"
#include "dsp/DisplayGrid.h"
#include "dsp/FreqAxis.h"
#include "dsp/RateConfig.h"
#include "dsp/Spline.h"

#include <cmath>
#include <cstddef>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace kel {
namespace {

constexpr double kPi = std::numbers::pi;

TFirstOrderFilter Identity() {
    TFirstOrderFilter r;
    r.b0 = 1.0;
    return r;
}

// Tangent of a bilinear design argument; false when the argument leaves (0, pi/2), where the design
// would be unstable or degenerate.
bool DesignTangent(double arg, double& k) {
    if (!(arg > 0.0) || !(arg < kPi / 2.0)) return false;
    k = std::tan(arg);
    return std::isfinite(k) && k > 0.0;
}

SharedFilter DesignERBSmoother(const RateConfig& Rate) {
    const double k = Rate.RateFactor;
    // Octaves per step when 10 Hz to 20000·k Hz is divided into 799 steps. A RateFactor of 1 gives
    // log2(2000) / 799 = 0.01372, hence t = 0.0194, b0 = 0.0190 and a1 = 0.962.
    const double L = std::log2(std::exp(std::log(20000.0 * k / 10.0) / 799.0));
    const double c = 0.45022614736038286;
    const double t = std::tan(kPi * c * L);
    TFirstOrderFilter r;
    ClearFilterRecord(r);
    const double w = 2.0 * kPi * c;
    r.b0 = w / (w + w / t);
    r.b1 = r.b0;
    r.a1 = -(w - w / t) / (w + w / t);
    return std::make_shared<const TFirstOrderFilter>(r);
}

SharedArray BuildLogFreqs800() {
    DataArray f(800);
    // The formula gives 0 Hz at i = 0, which has no logarithm, so this point is set by hand; i = 1
    // gives about 1.29 Hz and i = 799 about 20000 Hz.
    f[0] = 0.1;
    for (int i = 1; i < 800; ++i)
        f[i] = (std::pow(10.0, i * 0.052132763454317894 / 21.4) - 1.0) * 228.83295194508009;
    return std::make_shared<const DataArray>(std::move(f));
}

// Tests the axis alone, because both builders store the ERB smoother together with it.
bool HasERBAxis(const DisplayGrid& G) {
    return G.LogFreqs800 && !G.LogFreqs800->empty();
}

} // namespace

void ClearFilterRecord(TFirstOrderFilter& R) {
    R = TFirstOrderFilter{};
}

void DesignGridSmoother(DisplayGrid& G, double Octaves) {
    G.SmoothOctaves = Octaves;
    if (!(Octaves > 0.0) || !std::isfinite(Octaves)) {
        G.BandEdgeRatio = 1.0;
        G.BandEdgeRatioInv = 1.0;
        G.GridSmoother = std::make_shared<const TFirstOrderFilter>(Identity());
        return;
    }
    const double W = Octaves / (1.0 - std::log(0.1 + 1.0 - std::sqrt(2.0) / 2.0) / std::log(0.1));
    const double A = -std::log(0.1) / (kPi * W);
    const double ratio = std::pow(2.0, W / 2.0);
    // Set before the tangent design, so the edge ratios follow Octaves even where the smoother
    // falls back to the identity. A width of 1/3 octave gives W = 0.561 and a ratio of 1.215.
    G.BandEdgeRatio = ratio;
    G.BandEdgeRatioInv = 1.0 / ratio;

    TFirstOrderFilter r;
    double k = 0.0;
    // For 1/3 octave on a 1/24-octave grid the argument is 0.171, giving b0 = 0.147 and a1 =
    // 0.705. It reaches pi/2 once Octaves falls to about 0.87 of the grid fraction.
    if (DesignTangent(kPi * A * G.GridOctaveFraction, k)) {
        ClearFilterRecord(r);
        const double w = 2.0 * kPi * A;
        r.b0 = w / (w + w / k);
        r.b1 = r.b0;
        r.a1 = (w / k - w) / (w + w / k);
    } else {
        // The smoothing is narrower than one grid step: nothing to smooth.
        r = Identity();
    }
    G.GridSmoother = std::make_shared<const TFirstOrderFilter>(r);
}

void DesignFirstOrderFilter(double Octaves) {
    // Designed under the writer's turn, so the smoother fits the grid fraction of the record it joins.
    UpdateGrid([Octaves](DisplayGrid& g) { DesignGridSmoother(g, Octaves); });
}

bool DesignEnvelopeSmoother(double ETCSmoothing, int SampleRate, TFirstOrderFilter& R) {
    const double T = ETCSmoothing;
    if (!(T >= 1e-5) || !std::isfinite(T)) return false;
    TFirstOrderFilter r;
    double k = 0.0;
    // A time that passes the check above can still exceed pi/2: 1e-5 s at 44100 Hz gives 1.60, so
    // R becomes the identity and the result is still true.
    if (DesignTangent(1.0 / (T * 1.414 * SampleRate), k)) {
        ClearFilterRecord(r);
        r.b0 = k * (1.0 / (k + 1.0));
        r.b1 = r.b0;
        r.a1 = -(1.0 / (k + 1.0)) * (k - 1.0);
    } else {
        r = Identity();
    }
    R = r;
    return true;
}

void BuildERBAxis(DisplayGrid& G, const RateConfig& Rate) {
    G.ERBSmoother = DesignERBSmoother(Rate);
    G.LogFreqs800 = BuildLogFreqs800();
}

void MakeERBAxis(const RateConfig& Rate) {
    const SharedFilter smoother = DesignERBSmoother(Rate);
    const SharedArray axis = BuildLogFreqs800();
    UpdateGrid([&](DisplayGrid& g) {
        g.ERBSmoother = smoother;
        g.LogFreqs800 = axis;
    });
}

GridSnapshot GridWithERBAxis(const RateConfig& Rate) {
    const GridSnapshot current = CurrentGrid();
    if (HasERBAxis(*current)) return current;
    // Checked again under the writer's turn: a build made meanwhile (perhaps for a new rate) stays.
    return UpdateGrid([&Rate](DisplayGrid& g) {
        if (!HasERBAxis(g)) BuildERBAxis(g, Rate);
    });
}

void ForwardBackwardPass(DataArray& X, const TFirstOrderFilter& R) {
    const std::size_t n = X.size();
    if (n == 0) return;
    const double b0 = R.b0;
    const double b1 = R.b1;
    const double a1 = R.a1;
    const double s = b0 + b1 + a1;

    // p keeps the unfiltered neighbour, since X is overwritten in place. With b0 = b1 = 0.25 and
    // a1 = 0.5, {0, 4, 0} becomes {0, 1, 1.5} here and {0.9375, 1.375, 1.5} after the backward
    // loop.
    double p = X[0];
    X[0] = X[0] * s;
    for (std::size_t i = 1; i < n; ++i) {
        const double t = X[i];
        X[i] = b0 * t + b1 * p + a1 * X[i - 1];
        p = t;
    }
    p = X[n - 1];
    X[n - 1] = X[n - 1] * s;
    for (std::size_t i = n - 1; i > 0; --i) {
        const double t = X[i - 1];
        X[i - 1] = b0 * t + b1 * p + a1 * X[i];
        p = t;
    }
}

void ApplyFirstOrderFilter(DataArray& X, const DisplayGrid& G) {
    ForwardBackwardPass(X, FilterOf(G.GridSmoother));
}

void ApplyERBSmoothing(DataArray& X, const DisplayGrid& G) {
    ForwardBackwardPass(X, FilterOf(G.ERBSmoother));
}

void ERBSmoothOntoAxis(const DataArray& Freqs, DataArray& Values, const DisplayGrid& G) {
    if (Freqs.empty() || Values.size() < Freqs.size())
        throw std::out_of_range("ERB smoothing: no curve or fewer values than frequencies");
    if (!HasERBAxis(G)) throw std::out_of_range("ERB smoothing: the grid has no ERB axis");
    DataArray out;
    SplineOnLogAxis(Freqs, Values, *G.LogFreqs800, out);
    ForwardBackwardPass(out, FilterOf(G.ERBSmoother));
    // Replaced last, so an exception from the checks or the spline leaves Values as it was.
    Values = std::move(out);
}

void ERBSmoothCurve(const DataArray& MagDB, const DataArray& PhaseDeg, const DataArray& Freqs,
                    DataArray& MagOut, DataArray& PhaseOut, const DisplayGrid& G) {
    DataArray mag(MagDB.size());
    for (std::size_t i = 0; i < MagDB.size(); ++i) mag[i] = DBToPower(MagDB[i]);
    ERBSmoothOntoAxis(Freqs, mag, G);
    for (double& v : mag) v = 10.0 * SafeLog10(v);
    DataArray phase = PhaseDeg;
    ERBSmoothOntoAxis(Freqs, phase, G);
    // Both outputs are written after the inputs have been read, so an output may be the same array
    // as an input.
    MagOut = std::move(mag);
    PhaseOut = std::move(phase);
}

} // namespace kel
