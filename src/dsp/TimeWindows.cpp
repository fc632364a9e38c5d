/*
 * Shapes records in the time domain before they are transformed or drawn: half-window cuts, a
 * fade-in, one-pole smoothing and a window that treats low and high frequencies apart. The cuts
 * clamp their span first, then take the weights for whole sample positions from a small store of
 * tables shared between threads under a mutex. FrequencyDependentWindow combines both smoothers
 * with the same tables. SegmentPowerSpectrum copies a segment out, windows it with
 * ApplyWindowRange and squares the magnitude of its transform.
 */
#include "dsp/TimeWindows.h"

#include "dsp/FFT.h"
#include "dsp/RateConfig.h"
#include "dsp/Rounding.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

namespace kel {

namespace {

constexpr long double kPiL = 3.141592653589793238462643383279502884L;
// Peak of the flat-top set (a0 + a1 + a2 + a3); it is not normalised.
constexpr double kFlatTopPeak = 4.17264483;

// Both ends are inclusive; mid is an index into the array, not into the window, and marks where
// the falling half begins.
struct Span {
    int start, stop, w, mid;
};

// Needs len >= 4, which the callers check, or start would turn negative. The span keeps at least
// four samples: len 100 with start and stop both 98 gives start 96, stop 99, w 4 and mid 98.
Span ClampSpan(std::size_t len, int start, int stop) {
    const int l = static_cast<int>(len);
    Span s;
    s.start = std::min(std::max(0, start), l - 4);
    s.stop = std::min(std::max(s.start + 3, stop), l - 1);
    s.w = s.stop - s.start + 1;
    s.mid = s.start + s.w / 2;
    return s;
}

bool HasWindow(std::uint8_t kind) {
    double a0, a1, a2, a3;
    return WindowCoefficients(a0, a1, a2, a3, kind);
}

// WindowWeight(kind, i, w) for i = from .. from + count - 1. Every pass of a page windows blocks of the
// same length, and each weight costs three extended-precision cosines: the last few tables are kept
// (immutable once built, so a caller holds the one it got while another thread builds a new one).
struct WeightTable {
    std::uint8_t kind;
    long long from, count, w;
    DataArray weights;
};
// The lock is not held while a table is computed, so a slow build does not hold up other threads.
// Two threads that miss the same key may each build and insert a table; the contents are equal, so
// either one serves.
std::shared_ptr<const WeightTable> WindowWeights(std::uint8_t kind, long long from, long long count,
                                                 long long w) {
    constexpr std::size_t kKept = 4;
    static std::mutex mutex;
    static std::vector<std::shared_ptr<const WeightTable>> kept; // most recently used first
    {
        std::lock_guard lock(mutex);
        for (std::size_t k = 0; k < kept.size(); ++k) {
            const std::shared_ptr<const WeightTable> t = kept[k];
            if (t->kind == kind && t->from == from && t->count == count && t->w == w) {
                // Moves the hit to the front, so the table dropped from the back is the one unused
                // for longest.
                std::rotate(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(k),
                            kept.begin() + static_cast<std::ptrdiff_t>(k) + 1);
                return t;
            }
        }
    }
    auto t = std::make_shared<WeightTable>(WeightTable{kind, from, count, w, {}});
    t->weights.resize(static_cast<std::size_t>(std::max(count, 0LL)));
    for (long long n = 0; n < count; ++n)
        t->weights[static_cast<std::size_t>(n)] = WindowWeight(kind, from + n, w);
    std::lock_guard lock(mutex);
    kept.insert(kept.begin(), t);
    // Drops only the store's share; a caller still holding the table keeps it alive.
    if (kept.size() > kKept) kept.pop_back();
    return t;
}

} // namespace

bool WindowCoefficients(double& a0, double& a1, double& a2, double& a3, std::uint8_t kind) {
    switch (kind) {
    case 1:
    case 5:
        a0 = 0.355768;
        a1 = 0.487396;
        a2 = 0.144232;
        a3 = 0.012604;
        return true;
    case 3:
        a0 = 0.99944841;
        a1 = 1.9114562;
        a2 = 1.0785782;
        a3 = 0.18316202;
        return true;
    default:
        return false;
    }
}

double WindowWeight(std::uint8_t kind, long long i, long long w) {
    double a0, a1, a2, a3;
    if (!WindowCoefficients(a0, a1, a2, a3, kind)) return 1.0;
    // The period is w, not w - 1, so the Nuttall window returns to zero at position w, one past
    // the last sample. At i = w / 2 with even w, x is pi and the four coefficients add up: to 1.0
    // for Nuttall, to kFlatTopPeak for the flat-top.
    const long double x = 2 * kPiL * static_cast<long double>(i) / static_cast<long double>(w);
    const long double v = a0 - a1 * cosl(x) + a2 * cosl(2 * x) - a3 * cosl(3 * x);
    return static_cast<double>(v);
}

void ApplyTimeWindow(DataArray& x, int start, int stop, std::uint8_t kind, bool zeroLead,
                     DataArray* keptWindow) {
    // Without a window nothing is touched: no samples are zeroed and keptWindow keeps its old
    // contents.
    if (!HasWindow(kind) || x.size() < 4) return;
    const Span s = ClampSpan(x.size(), start, stop);
    const double scale = kind == 3 ? 1.0 / kFlatTopPeak : 1.0;
    if (zeroLead) std::fill(x.begin(), x.begin() + s.start, 0.0);
    if (keptWindow) keptWindow->assign(s.start + s.w, 1.0);
    const std::shared_ptr<const WeightTable> falling = WindowWeights(kind, s.w / 2, s.w - s.w / 2, s.w);
    for (int i = s.w / 2; i < s.w; ++i) {
        double wt = falling->weights[static_cast<std::size_t>(i - s.w / 2)];
        if (kind == 3) wt *= scale;
        x[s.start + i] *= wt;
        if (keptWindow) (*keptWindow)[s.start + i] = wt;
    }
    std::fill(x.begin() + s.stop + 1, x.end(), 0.0);
}

void ApplyWindowRange(DataArray& x, int start, int stop, std::uint8_t kind) {
    if (!HasWindow(kind) || x.size() < 4) return;
    const Span s = ClampSpan(x.size(), start, stop);
    const int t0 = kind == 5 ? s.mid : s.start;
    const int count = s.stop - t0 + 1;
    const std::shared_ptr<const WeightTable> t = WindowWeights(kind, t0 - s.start, count, s.w);
    // The weights go to the front of x, whatever start is; start and stop only choose the part of
    // the window. With 8 samples, start 0, stop 7 and kind 5, x[0..3] get positions 4..7 and
    // x[4..7] become 0. The flat-top is not normalised here.
    for (int n = 0; n < count; ++n) x[n] *= t->weights[static_cast<std::size_t>(n)];
    std::fill(x.begin() + count, x.end(), 0.0);
}

double WindowRangeWeight(std::size_t length, int stop, std::uint8_t kind, double pos) {
    double a0, a1, a2, a3;
    if (!WindowCoefficients(a0, a1, a2, a3, kind) || length < 4) return 1.0;
    const Span s = ClampSpan(length, 0, stop);
    const int t0 = kind == 5 ? s.mid : s.start;
    // Written as a negation so that a NaN position gives 0.0 too.
    if (!(pos >= 0.0) || pos > s.stop - t0) return 0.0;
    const long double x = 2 * kPiL * (static_cast<long double>(t0 - s.start) + pos) / s.w;
    return static_cast<double>(a0 - a1 * cosl(x) + a2 * cosl(2 * x) - a3 * cosl(3 * x));
}

void FadeIn(DataArray& x, int count) {
    const int n = std::min(count, static_cast<int>(x.size()));
    // The ramp is laid out over count even when x is shorter; x then gets only its first part.
    for (int i = 0; i < n; ++i) x[i] *= 0.5 - 0.5 * std::cos(std::numbers::pi * (i + 0.5) / count);
}

void MakeNuttallFadeOut(DataArray& win, int start, int stop) {
    const int s0 = std::max(0, start);
    const int s1 = std::max(s0 + 3, stop);
    const int w = s1 - s0 + 1;
    // Stop has no upper limit here because win is sized to fit it.
    win.assign(s1 + 1, 1.0);
    for (int i = w / 2; i < w; ++i) win[s0 + i] = WindowWeight(1, i, w);
}

void SmoothZeroPhase(DataArray& y, double p) {
    const std::size_t n = y.size();
    if (n < 2) return;
    const double q = 1.0 - p;
    // Works in place: y[i - 1] is already smoothed, which makes the filter recursive. The first
    // sample starts this pass, and the last result starts the backward one. The two factors add up
    // to 1, so a constant signal passes unchanged.
    for (std::size_t i = 1; i < n; ++i) y[i] = q * y[i] + p * y[i - 1];
    for (std::size_t i = n - 1; i-- > 0;) y[i] = q * y[i] + p * y[i + 1];
}

void SmoothTailProgressive(DataArray& y, int r, int w, double fc, double cycles, const RateConfig& rc) {
    const int l = static_cast<int>(y.size());
    if (l < 2) return;
    // At least 1, so that y[i - 1] exists in both forward loops; at r = l the tail is empty.
    r = std::min(std::max(r, 1), l);
    const double p = std::exp(-2.0 * std::numbers::pi * fc / rc.SampleRate);
    for (int i = 1; i < r; ++i) y[i] = (1.0 - p) * y[i] + p * y[i - 1];
    DataArray v(l - r);
    // The coefficient climbs towards 1 with distance from r, so smoothing gets heavier. Both
    // passes over the tail use the same table.
    for (int i = r; i < l; ++i) v[i - r] = std::exp(-2.0 * std::numbers::pi * cycles / (i - r + w + 1));
    for (int i = r; i < l; ++i) {
        const double vi = v[i - r];
        y[i] = (1.0 - vi) * y[i] + vi * y[i - 1];
    }
    for (int i = l - 2; i >= r; --i) {
        const double vi = v[i - r];
        y[i] = (1.0 - vi) * y[i] + vi * y[i + 1];
    }
}

void FrequencyDependentWindow(DataArray& ir, int start, int stop, bool zeroLead, const RateConfig& rc,
                              DataArray* keptWindow, const TWindowCycles& cycles) {
    if (ir.size() < 4) return;
    const int l = static_cast<int>(ir.size());
    const Span s = ClampSpan(ir.size(), start, stop);
    const double rate = rc.SampleRate;
    // The frequency with SplitCycles periods in the window: 5 cycles in 1000 samples at 48000 Hz
    // give 240 Hz.
    const double fc = rate * cycles.SplitCycles / s.w;
    const int half = s.w / 2;
    if (zeroLead) std::fill(ir.begin(), ir.begin() + s.start, 0.0);

    // The part below fc, smoothed without phase shift.
    DataArray low(ir.begin(), ir.begin() + l / 2);
    SmoothZeroPhase(low, std::exp(-2.0 * std::numbers::pi * fc / rate));

    // The part above fc, windowed by the falling half of the Nuttall window.
    DataArray res(s.start + s.w, 0.0);
    const int both = std::min(static_cast<int>(res.size()), static_cast<int>(low.size()));
    // The high part is what smoothing removed, so adding it back unweighted before the middle
    // restores the original samples, up to rounding.
    for (int i = 0; i < both; ++i) res[i] = ir[i] - low[i];
    if (keptWindow) keptWindow->assign(s.start + s.w, 1.0);
    const std::shared_ptr<const WeightTable> falling = WindowWeights(1, half, s.w - half, s.w);
    for (int i = half; i < s.w; ++i) {
        const int j = s.mid + (i - half);
        const double wt = falling->weights[static_cast<std::size_t>(i - half)];
        res[j] *= wt;
        if (keptWindow) (*keptWindow)[j] = wt;
    }
    for (int i = 0; i < both; ++i) low[i] += res[i];

    // Beyond the window the low frequencies keep a window that grows with their period.
    SmoothTailProgressive(ir, s.stop, s.w, fc, cycles.LowPassCycles, rc);
    // low holds just l / 2 samples, so the copy must end there even when the window reaches
    // further.
    const int last = std::min(s.stop, l / 2 - 1);
    for (int i = 0; i <= last; ++i) ir[i] = low[i];
    std::fill(ir.begin() + (l / 2 - 1), ir.end(), 0.0);
}

void SegmentPowerSpectrum(const DataArray& x, DataArray& p, int start, int stop, std::uint8_t kind,
                          const RateConfig& rc) {
    const int k = rc.RateFactor;
    const int m = 16384 * k;
    start = std::max(0, start);
    const int e = std::min(start + m - 1, stop);
    // The segment from index 0, read as 0.0 beyond the end of x.
    DataArray seg(m, 0.0);
    const int have = static_cast<int>(x.size());
    for (int i = start; i <= e && i < have; ++i) seg[i - start] = x[i];
    // The window's positions count from the segment's first sample.
    ApplyWindowRange(seg, 0, e - start, kind);
    DataArray im;
    FFTRealTableC(seg, im, rc);
    const double rate = rc.SampleRate;
    // At 48000 Hz with factor 1 this is 20000 * 16384 / 48000 + 1 = 6827.67, rounded to 6828 bins.
    const int nb = std::min(m, static_cast<int>(RoundToInt(20000.0 * k * m / rate + 1)));
    p.resize(nb);
    for (int j = 0; j < nb; ++j) p[j] = seg[j] * seg[j] + im[j] * im[j];
}

} // namespace kel
