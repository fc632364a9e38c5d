#include "dsp/Phase.h"

#include "dsp/DataMath.h"
#include "dsp/ErrorReporter.h"
#include "dsp/FFT.h"
#include "dsp/RateConfig.h"
#include "dsp/Rounding.h"
#include "dsp/Spline.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

namespace kel {
namespace {

// Moves each element by whole turns to within half a turn of its predecessor. The number of turns is
// computed at once (a loop of single turns never ends on an infinite value and runs for ages on a huge
// one); the two bounded corrections only absorb rounding of the product.
void Unwrap(DataArray& P, double half, double turn) {
    for (std::size_t i = 1; i < P.size(); ++i) {
        const double prev = P[i - 1];
        double x = P[i];
        if (!std::isfinite(prev) || !std::isfinite(x)) continue;
        const double d = prev - x;
        if (d > half) {
            x = x + std::ceil((d - half) / turn) * turn;
            for (int guard = 0; guard < 2 && prev - x > half; ++guard) x = x + turn;
        } else if (d < -half) {
            x = x - std::ceil((-half - d) / turn) * turn;
            for (int guard = 0; guard < 2 && prev - x < -half; ++guard) x = x - turn;
        }
        P[i] = x;
    }
}

bool Abort() {
    ReportMessage("error-phase restore aborted!");
    return false;
}

} // namespace

void UnwrapPhaseDeg(DataArray& P) {
    Unwrap(P, 180.0, 360.0);
}

void UnwrapPhaseRad(DataArray& P) {
    Unwrap(P, std::numbers::pi, 2.0 * std::numbers::pi);
}

double WrapDeg(double p) {
    const double r = WrapPhase(180, p);
    return r <= -180.0 ? 180.0 : r;
}

void WrapPhaseArrayDeg(DataArray& P) {
    constexpr double kInt64Limit = 9223372036854775808.0; // 2^63
    for (double& x : P) {
        const bool negative = x < 0.0;
        const double a = std::fabs(x);
        if (!(a < kInt64Limit)) {
            x = 0.0;
            continue;
        }
        const std::int64_t r = RoundToInt(a);
        double v = (a - static_cast<double>(r)) + static_cast<double>(r % 360);
        if (v > 180.0) v = v - 360.0;
        x = negative ? -v : v;
    }
}

bool MinimumPhaseFromMagnitude(DataArray& Mag, DataArray& Phase, const RateConfig& rc) {
    const int k = rc.RateFactor;
    const std::size_t length = Mag.size();
    if (length < 2) return false;
    std::size_t d = 1;
    while (d * 2 <= length) d *= 2;
    const std::size_t n = 2 * d;
    if (n != static_cast<std::size_t>(262144) * static_cast<std::size_t>(k)) return false;

    // Without a bin d the Nyquist level is taken from the last bin given (a grown zero would put
    // ln 0 = -1e5 into the cepstrum).
    const double nyquist = length > d ? Mag[d] : Mag[d - 1];
    Mag.resize(n);
    Phase.assign(n, 0.0);
    const double c = 1.0 / (262144.0 * k);
    Mag[0] = c * SafeLn(Mag[1]); // DC takes the level of bin 1
    for (std::size_t i = 1; i < d; ++i) {
        const double v = c * SafeLn(Mag[i]);
        Mag[i] = v;
        Mag[n - i] = v;
    }
    Mag[d] = c * SafeLn(nyquist);

    if (!FFTComplex(Mag, Phase, rc)) return false; // the real cepstrum
    for (std::size_t i = 1; i < d; ++i) {
        Mag[i] = 2.0 * Mag[i];
        Phase[i] = 2.0 * Phase[i];
        Mag[n - i] = 0.0;
        Phase[n - i] = 0.0;
    }
    return FFTComplexForward(Mag, Phase, rc);
}

bool RestoreErrorPhase(const DataArray& Freqs, const DataArray& ErrDB, DataArray& Phase, double LowFreq,
                       double HighFreq, double SlopeLow, double SlopeHigh, const RateConfig& rc) {
    const int rateFactor = rc.RateFactor;
    const double fs = rc.SampleRate;
    const int block = rc.BlockLength;

    const std::size_t count = Freqs.size();
    if (count < 3 || ErrDB.size() < count) return Abort();
    if (!std::isfinite(LowFreq) || !std::isfinite(HighFreq) || !std::isfinite(SlopeLow) ||
        !std::isfinite(SlopeHigh))
        return Abort();
    DataArray F(Freqs);
    DataArray M(ErrDB.begin(), ErrDB.begin() + static_cast<std::ptrdiff_t>(count));
    if (F[0] < 0.01) F[0] = F[1] * 0.5;
    // The extensions take logarithms of frequency ratios and step upwards from the last frequency.
    for (std::size_t i = 0; i < count; ++i)
        if (!std::isfinite(F[i]) || !std::isfinite(M[i]) || !(F[i] > 0.0) || (i > 0 && F[i] < F[i - 1]))
            return Abort();

    const double low = LowFreq == 0.0 ? F[0] : LowFreq;
    const double high = HighFreq == 0.0 ? F.back() : HighFreq;
    const double slopeLow = std::fabs(SlopeLow);
    const double slopeHigh = std::fabs(SlopeHigh);

    // Low end: fall away below the anchor, down to a point at 1 Hz.
    const auto anchorLow = std::find_if(F.begin(), F.end(), [&](double f) { return f >= low; });
    if (anchorLow == F.end()) return Abort();
    const std::size_t ia = static_cast<std::size_t>(anchorLow - F.begin());
    const double fa = F[ia];
    const double ma = M[ia];
    for (std::size_t j = ia; j > 0; --j) M[j - 1] = ma + slopeLow * std::log2(F[j - 1] / fa);
    // High end: fall away above the anchor, then continue to 2 fs in 1/6-octave steps.
    // (The anchor must lie at the third point or above, counting the 1 Hz point added below.)
    const std::size_t lowAdded = F[0] > 1.0 ? 1 : 0;
    std::size_t ib = F.size() - 1;
    while (ib + lowAdded >= 2 && F[ib] > high) --ib;
    if (ib + lowAdded < 2) return Abort();
    const double fb = F[ib];
    const double mb = M[ib];
    for (std::size_t j = ib + 1; j < F.size(); ++j) M[j] = mb - slopeHigh * std::log2(F[j] / fb);
    const double sixth = std::pow(2.0, 1.0 / 6.0);
    while (F.back() < 2.0 * fs) {
        const double f = F.back() * sixth;
        F.push_back(f);
        M.push_back(mb - slopeHigh * std::log2(f / fb));
    }
    F.push_back(std::max(1.01 * F.back(), 4.0 * fs));
    M.push_back(M.back());

    // The falling extension continues to 1 Hz in 1/6-octave steps, as the high end does: the
    // magnitudes are splined as amplitudes, and a single point at 1 Hz would bow the slope up across
    // the whole gap (a 12 dB/octave tail below 20 Hz then loses a fifth of the phase it gives).
    if (F[0] > 1.0) {
        const double sixthDown = std::pow(2.0, -1.0 / 6.0);
        DataArray lowF, lowM;
        for (double f = F[0] * sixthDown; f > 1.0; f *= sixthDown) {
            lowF.push_back(f);
            lowM.push_back(ma + slopeLow * std::log2(f / fa));
        }
        lowF.push_back(1.0);
        lowM.push_back(ma + slopeLow * std::log2(1.0 / fa));
        F.insert(F.begin(), lowF.rbegin(), lowF.rend());
        M.insert(M.begin(), lowM.rbegin(), lowM.rend());
    }

    // Magnitude on the linear axis of the long transform, its minimum phase up to fs/2, back onto Freqs.
    const std::size_t bins = static_cast<std::size_t>(131072) * rateFactor + 1;
    const double df = 8.0 * fs / (262144.0 * rateFactor);
    DataArray axis(bins);
    for (std::size_t i = 0; i < bins; ++i) axis[i] = static_cast<double>(i) * df;
    for (double& m : M) m = DBToAmplitude(m);
    DataArray mag;
    SplineOnLogAxis(F, M, axis, mag);
    DataArray phase;
    if (!MinimumPhaseFromMagnitude(mag, phase, rc)) return Abort();

    const std::size_t keep = static_cast<std::size_t>(block / 2 - 1);
    phase.resize(keep);
    axis.resize(keep);
    UnwrapPhaseRad(phase);
    DataArray out;
    SplineOnLogAxis(axis, phase, Freqs, out);
    Phase.resize(count);
    for (std::size_t i = 0; i < count; ++i) Phase[i] = WrapPhase(180, out[i] * 57.29577951308232);
    return true;
}

} // namespace kel
