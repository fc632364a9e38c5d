#include "dsp/BiQuads.h"

#include "dsp/DataMath.h"
#include "dsp/RateConfig.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace kel {
namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;
// The response of a notch at its centre is exactly 0; the floor keeps its dB value deep but finite.
constexpr long double kResponseFloor = 1e-30L;

// Rounds to 15 significant digits (printed in scientific notation and read back).
long double RoundToSignificant15(long double x) {
    if (!std::isfinite(x)) return x;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
    long double y = x;
    std::from_chars(buf, r.ptr, y);
    return y;
}

bool Finite(long double x) {
    return std::isfinite(x);
}

// dB of the section at Freq for sample rate Rate, from the closed form of |H|^2 on the unit circle. The
// feedback coefficients enter rounded to 15 digits (a1, a2: the denominator's signs).
double ResponseDB(const TBiquadExt& Rec, long double a1, long double a2, double Rate, double Freq) {
    const long double s = std::sin(kPi * static_cast<long double>(Freq) / static_cast<long double>(Rate));
    const long double p = 4.0L * s * s;
    const long double b0 = Rec.B0, b1 = Rec.B1, b2 = Rec.B2;
    long double num = (b0 + b1 + b2) * (b0 + b1 + b2) + p * (b0 * b2 * p - ((b0 + b2) * b1 + 4.0L * b0 * b2));
    long double den = (1.0L + a1 + a2) * (1.0L + a1 + a2) + p * (a2 * p - (a1 * (1.0L + a2) + 4.0L * a2));
    if (!(num > kResponseFloor)) num = kResponseFloor;
    if (!(den > kResponseFloor)) den = kResponseFloor;
    return static_cast<double>(10.0L * std::log10(num) - 10.0L * std::log10(den));
}

double ResponseDB(const TBiquadExt& Rec, double Rate, double Freq) {
    return ResponseDB(Rec, RoundTo15Digits(-Rec.A1n), RoundTo15Digits(-Rec.A2n), Rate, Freq);
}

} // namespace

long double RoundTo15Digits(long double X) {
    if (!std::isfinite(X)) return X;
    // Below 10 the 14 decimals are the tighter limit, from 10 upwards the 15 significant digits.
    if (std::fabs(X) >= 10.0L) return RoundToSignificant15(X);
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, X, std::chars_format::fixed, 14);
    long double y = X;
    std::from_chars(buf, r.ptr, y);
    return y;
}

void InitBiquad(TBiquadExt& Rec) {
    Rec = TBiquadExt{};
}

bool BiquadIsStable(long double a1, long double a2) {
    const long double g = RoundTo15Digits(a1);
    const long double h = RoundTo15Digits(a2);
    // Both roots of z^2 + g*z + h lie inside the unit circle exactly when |h| < 1 and |g| < 1 + h.
    return std::fabs(h) < 1.0L && std::fabs(g) < 1.0L + h;
}

bool DesignBiquad(TBiquadExt& Rec, const RateConfig& rc) {
    return DesignBiquadAtRate(Rec, rc.BiquadRate);
}

bool DesignBiquadAtRate(TBiquadExt& Rec, double Rate) {
    const int type = Rec.FilterType;
    if (type < kBiquadNotch || type > kBiquadHighShelf) return false;

    auto refuse = [&Rec] {
        Rec.Stable = false;
        Rec.Active = false;
        return false;
    };
    if (!(Rate > 0.0) || !std::isfinite(Rate)) return refuse();
    if (!(Rec.Q > 0.0) || !std::isfinite(Rec.Q)) return refuse();
    if (!(Rec.Freq > 0.0) || !(Rec.Freq < Rate / 2.0)) return refuse();
    if (type != kBiquadNotch && !std::isfinite(Rec.GainDB)) return refuse();

    const long double A =
        type == kBiquadNotch ? 1.0L : std::pow(10.0L, static_cast<long double>(Rec.GainDB) / 40.0L);
    const long double w = 2.0L * kPi * static_cast<long double>(Rec.Freq) / static_cast<long double>(Rate);
    const long double alpha = std::sin(w) / (2.0L * static_cast<long double>(Rec.Q));
    const long double c = std::cos(w);
    const long double sqA = std::sqrt(A);

    long double a0, a1, a2, b0, b1, b2;
    switch (type) {
    case kBiquadLowShelf:
        a0 = (A + 1) + (A - 1) * c + 2 * sqA * alpha;
        b0 = A * ((A + 1) - (A - 1) * c + 2 * sqA * alpha);
        b1 = 2 * A * ((A - 1) - (A + 1) * c);
        b2 = A * ((A + 1) - (A - 1) * c - 2 * sqA * alpha);
        a1 = -2 * ((A - 1) + (A + 1) * c);
        a2 = (A + 1) + (A - 1) * c - 2 * sqA * alpha;
        break;
    case kBiquadHighShelf:
        a0 = (A + 1) - (A - 1) * c + 2 * sqA * alpha;
        b0 = A * ((A + 1) + (A - 1) * c + 2 * sqA * alpha);
        b1 = -2 * A * ((A - 1) + (A + 1) * c);
        b2 = A * ((A + 1) + (A - 1) * c - 2 * sqA * alpha);
        a1 = 2 * ((A - 1) - (A + 1) * c);
        a2 = (A + 1) - (A - 1) * c - 2 * sqA * alpha;
        break;
    case kBiquadPeaking:
        a0 = 1 + alpha / A;
        b0 = 1 + alpha * A;
        b1 = -2 * c;
        b2 = 1 - alpha * A;
        a1 = -2 * c;
        a2 = 1 - alpha / A;
        break;
    default: // notch
        a0 = 1 + alpha / A;
        b0 = 1;
        b1 = -2 * c;
        b2 = 1;
        a1 = -2 * c;
        a2 = 1 - alpha;
        break;
    }
    // A gain so large or small that the coefficients leave the number range has no usable design.
    if (!(a0 > 0.0L) || !Finite(a0) || !Finite(a1) || !Finite(a2) || !Finite(b0) || !Finite(b1) ||
        !Finite(b2))
        return refuse();
    const long double na1 = a1 / a0, na2 = a2 / a0;
    const long double nb0 = b0 / a0, nb1 = b1 / a0, nb2 = b2 / a0;
    if (!Finite(na1) || !Finite(na2) || !Finite(nb0) || !Finite(nb1) || !Finite(nb2)) return refuse();

    Rec.A0 = 1.0L;
    Rec.A1n = -na1;
    Rec.A2n = -na2;
    Rec.B0 = nb0;
    Rec.B1 = nb1;
    Rec.B2 = nb2;
    Rec.GainA = A;
    Rec.Omega0 = w;
    Rec.Alpha = alpha;
    Rec.Norm = a0;
    const bool stable = BiquadIsStable(na1, na2);
    Rec.Stable = stable;
    Rec.Active = stable;
    return stable;
}

double BiquadResponseAt(const TBiquadExt& Rec, double Rate, double Freq) {
    return DBToPower(ResponseDB(Rec, Rate, Freq));
}

bool AddBiquadResponse(const TBiquadExt& Rec, const DataArray& Freqs, DataArray& DB, double Rate) {
    if (Freqs.size() != DB.size() || !Rec.Stable) return false;
    if (!Rec.Active) return true;
    // The rounding of the feedback coefficients is the same at every frequency: done once.
    const long double a1 = RoundTo15Digits(-Rec.A1n), a2 = RoundTo15Digits(-Rec.A2n);
    for (std::size_t i = 0; i < Freqs.size(); ++i) DB[i] += ResponseDB(Rec, a1, a2, Rate, Freqs[i]);
    return true;
}

TBiquadExt OctaveBandSection(int Band, double Rate) {
    if (Band < 1 || Band > 7) throw std::out_of_range("OctaveBandSection: band outside 1..7");
    TBiquadExt s;
    s.FilterType = 0; // a band-pass of the bank, not one of the designable types
    s.Freq = 125.0 * std::ldexp(1.0, Band - 1);
    s.Q = 1.0;
    s.GainDB = 0.0;
    s.GainA = 1.0L;
    const long double w = 2.0L * kPi * static_cast<long double>(s.Freq) / static_cast<long double>(Rate);
    const long double alpha = std::sin(w) / 2.0L; // Q = 1
    const long double c = std::cos(w);
    s.Omega0 = w;
    s.Alpha = alpha;
    s.Norm = 1.0L + alpha;
    s.B0 = RoundToSignificant15(alpha / (1.0L + alpha));
    s.B1 = 0.0L;
    s.B2 = -s.B0;
    s.A1n = RoundToSignificant15(2.0L * c / (1.0L + alpha));
    s.A2n = RoundToSignificant15(-(1.0L - alpha) / (1.0L + alpha));
    s.Stable = BiquadIsStable(-s.A1n, -s.A2n);
    s.Active = s.Stable;
    return s;
}

void ApplyBandFilter(DataArray& X, int Band, double Rate) {
    const TBiquadExt s = OctaveBandSection(Band, Rate);
    if (X.empty()) return;
    // At rest: the responses filtered here start at their peak, and any history taken from X[0] would
    // act as a step at the start that the band-pass answers with energy the signal never had.
    long double x1 = 0.0L, x2 = 0.0L;
    long double y1 = 0.0L, y2 = 0.0L;
    for (double& v : X) {
        const long double x = v;
        const long double y = s.B0 * x + s.B2 * x2 + s.A1n * y1 + s.A2n * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        v = static_cast<double>(y);
    }
}

} // namespace kel
