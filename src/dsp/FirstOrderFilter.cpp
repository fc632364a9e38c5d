#include "dsp/FirstOrderFilter.h"

#include "dsp/DataMath.h"
#include "dsp/FreqAxis.h"
#include "dsp/RateConfig.h"
#include "dsp/Spline.h"

#include <cmath>
#include <cstddef>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace kel {
namespace {

constexpr double kPi = std::numbers::pi;

TFirstOrderFilter Load(const AtomicSharedPtr<const TFirstOrderFilter>& slot) {
    const SharedFilter p = slot.load();
    return p ? *p : TFirstOrderFilter{};
}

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

SharedFilter DesignERBSmoother() {
    const double k = CurrentRate()->RateFactor;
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
    f[0] = 0.1;
    for (int i = 1; i < 800; ++i)
        f[i] = (std::pow(10.0, i * 0.052132763454317894 / 21.4) - 1.0) * 228.83295194508009;
    return std::make_shared<const DataArray>(std::move(f));
}

// Serialises the writers of the ERB axis and smoother (MakeERBAxis and the on-demand build), so an
// on-demand build never replaces a design made meanwhile for a new rate.
std::mutex gErbWriters;

// The ERB axis, built here when nobody has built it yet.
SharedArray EnsureERBAxis() {
    SharedArray axis = LogFreqs800.load();
    if (axis && !axis->empty()) return axis;
    std::lock_guard lock(gErbWriters);
    axis = LogFreqs800.load();
    if (axis && !axis->empty()) return axis;
    if (!ERBSmoother.load()) ERBSmoother.store(DesignERBSmoother());
    axis = BuildLogFreqs800();
    LogFreqs800.store(axis);
    return axis;
}

} // namespace

void ClearFilterRecord(TFirstOrderFilter& R) {
    R = TFirstOrderFilter{};
}

void DesignFirstOrderFilter(double Octaves) {
    SmoothOctaves.store(Octaves);
    if (!(Octaves > 0.0) || !std::isfinite(Octaves)) {
        BandEdgeRatio.store(1.0);
        BandEdgeRatioInv.store(1.0);
        GridSmoother.store(std::make_shared<const TFirstOrderFilter>(Identity()));
        return;
    }
    const double W = Octaves / (1.0 - std::log(0.1 + 1.0 - std::sqrt(2.0) / 2.0) / std::log(0.1));
    const double A = -std::log(0.1) / (kPi * W);
    const double ratio = std::pow(2.0, W / 2.0);
    BandEdgeRatio.store(ratio);
    BandEdgeRatioInv.store(1.0 / ratio);

    TFirstOrderFilter r;
    double k = 0.0;
    if (DesignTangent(kPi * A * GridOctaveFraction.load(), k)) {
        ClearFilterRecord(r);
        const double w = 2.0 * kPi * A;
        r.b0 = w / (w + w / k);
        r.b1 = r.b0;
        r.a1 = (w / k - w) / (w + w / k);
    } else {
        // The smoothing is narrower than one grid step: nothing to smooth.
        r = Identity();
    }
    GridSmoother.store(std::make_shared<const TFirstOrderFilter>(r));
}

bool DesignEnvelopeSmoother(double ETCSmoothing, int SampleRate, TFirstOrderFilter& R) {
    const double T = ETCSmoothing;
    if (!(T >= 1e-5) || !std::isfinite(T)) return false;
    TFirstOrderFilter r;
    double k = 0.0;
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

void MakeERBAxis() {
    std::lock_guard lock(gErbWriters);
    ERBSmoother.store(DesignERBSmoother());
    LogFreqs800.store(BuildLogFreqs800());
}

void ForwardBackwardPass(DataArray& X, const TFirstOrderFilter& R) {
    const std::size_t n = X.size();
    if (n == 0) return;
    const double b0 = R.b0;
    const double b1 = R.b1;
    const double a1 = R.a1;
    const double s = b0 + b1 + a1;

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

void ApplyFirstOrderFilter(DataArray& X) {
    ForwardBackwardPass(X, Load(GridSmoother));
}

void ApplyERBSmoothing(DataArray& X) {
    EnsureERBAxis();
    ForwardBackwardPass(X, Load(ERBSmoother));
}

void ERBSmoothOntoAxis(const DataArray& Freqs, DataArray& Values) {
    if (Freqs.empty() || Values.size() < Freqs.size())
        throw std::out_of_range("ERB smoothing: no curve or fewer values than frequencies");
    const SharedArray axis = EnsureERBAxis();
    DataArray out;
    SplineOnLogAxis(Freqs, Values, *axis, out);
    ForwardBackwardPass(out, Load(ERBSmoother));
    Values = std::move(out);
}

void ERBSmoothCurve(const DataArray& MagDB, const DataArray& PhaseDeg, const DataArray& Freqs,
                    DataArray& MagOut, DataArray& PhaseOut) {
    DataArray mag(MagDB.size());
    for (std::size_t i = 0; i < MagDB.size(); ++i) mag[i] = DBToPower(MagDB[i]);
    ERBSmoothOntoAxis(Freqs, mag);
    for (double& v : mag) v = 10.0 * SafeLog10(v);
    DataArray phase = PhaseDeg;
    ERBSmoothOntoAxis(Freqs, phase);
    MagOut = std::move(mag);
    PhaseOut = std::move(phase);
}

} // namespace kel
