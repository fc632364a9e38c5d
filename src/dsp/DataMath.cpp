/*
 * Converts between ratios and decibels, interpolates, wraps phases, finds powers of two and ten,
 * and rounds or steps numbers along round-number series such as 1-2-5. The scalar helpers mostly
 * replace results that would be infinite or undefined with fixed finite values. The series
 * functions share one path: StartSplit reduces |x| to a mantissa and a decade, SplitBy or
 * SplitDigit picks the series value, and Publish, Successor or Scale puts sign and decade back.
 * Nothing is kept between calls, so they can run in any order.
 */
#include "dsp/DataMath.h"

#include "dsp/Rounding.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>

namespace kel {
namespace {

// ---- Decades ------------------------------------------------------------------------------------
// A decade is kept as its exponent so that v * 10^e can be formed with one correctly rounded
// operation: 5 * 10^-3 then equals the literal 0.005, and a value snapped "up" onto itself stays put.

double TenTo(int e) { // 10^e for e >= 0; exact up to 10^22
    static constexpr double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (e < static_cast<int>(std::size(kExact))) return kExact[e];
    return std::pow(10.0, e);
}

// Negative exponents divide by an exact power, because 10^-3 itself has no exact binary form and
// multiplying by it would round twice.
double Scale(double v, int e) { // v * 10^e
    return e >= 0 ? v * TenTo(e) : v / TenTo(-e);
}

double Unscale(double a, int e) { // a / 10^e
    return e >= 0 ? a / TenTo(e) : a * TenTo(-e);
}

// Mantissas from here up count as 1 of the next decade. Without this, 9.9999999999995 would become
// 5 in the 1-2-5 series, where everything from 3.5 upwards maps to 5, instead of 10.
constexpr double kRollOver = 9.999999999999;
constexpr int kTinyExponent = -20; // the decade 1e-20 of the tiny-value branch

struct Mantissa {
    double m; // in [1, 10)
    int e;    // decade exponent
};

// Brings a finite, positive a into m * 10^e with m in [1, 10). The start guess makes the loops run at
// most once or twice; they only correct the guess for representation error.
Mantissa Normalize(double a) {
    // If log10 of 1000 came out just below 3, the guess would be e = 2 with m = 10, and the first
    // loop would move it to e = 3 with m = 1. Zero must be filtered out by the caller, as no
    // exponent brings it to 1.
    int e = static_cast<int>(std::floor(std::log10(a)));
    double m = Unscale(a, e);
    while (m >= 10.0) m = Unscale(a, ++e);
    while (m < 1.0) m = Unscale(a, --e);
    return {m, e};
}

double SignFactor(double x) {
    return x < 0.0 ? -1.0 : 1.0;
}

// The shared first two steps of every split: tiny or non-finite values give m = 1 at the decade 1e-20
// (tiny = true); otherwise the normalized mantissa with the roll-over applied.
struct SplitStart {
    Mantissa n;
    bool tiny;
};

// tinyInclusive matters only for a magnitude of exactly 1e-20. Zero, NaN and infinity all take the
// tiny branch, so log10 never sees them and every series function has a finite decade to work
// with.
SplitStart StartSplit(double x, bool tinyInclusive) {
    const double a = std::fabs(x);
    const bool tiny = !std::isfinite(a) || (tinyInclusive ? a <= 1e-20 : a < 1e-20);
    if (tiny) return {{1.0, kTinyExponent}, true};
    Mantissa n = Normalize(a);
    if (n.m >= kRollOver) n = {1.0, n.e + 1};
    return {n, false};
}

// A series split: the unsigned series value and its decade exponent.
struct Split {
    double v;
    int e;
};

struct Threshold {
    double below; // the first threshold that m lies below decides
    double value; // 10 stands for "next 1"
};

// The comparison is strict, so a mantissa equal to a threshold moves on to the next value: 3.5 in
// the 1-2-5 series gives 5. A mantissa above the whole table takes last, so 7 in the 1-2-3-4-5
// series gives 10, returned as 1 with the exponent raised by one.
template <std::size_t N>
Split SplitBy(double x, bool tinyInclusive, const Threshold (&table)[N], double last) {
    const SplitStart s = StartSplit(x, tinyInclusive);
    if (s.tiny) return {1.0, s.n.e};
    double v = last;
    for (const Threshold& t : table) {
        if (s.n.m < t.below) {
            v = t.value;
            break;
        }
    }
    if (v == 10.0) return {1.0, s.n.e + 1};
    return {v, s.n.e};
}

// Thresholds must stay in ascending order, since the search stops at the first one above the
// mantissa.
constexpr Threshold k125[] = {{1.5, 1}, {3.5, 2}};
constexpr Threshold k12345[] = {{1.25, 1}, {2.5, 2}, {3.5, 3}, {4.5, 4}, {5.5, 5}};
constexpr Threshold k12356[] = {{1.5, 1}, {2.5, 2}, {3.5, 3}, {5.5, 5}};
constexpr Threshold k152357[] = {{1.25, 1}, {1.75, 1.5}, {2.5, 2}, {4, 3}, {6, 5}, {8.5, 7}};
constexpr Threshold kNice[] = {{1.25, 1}, {1.75, 1.5}, {2.5, 2}, {4, 3}, {5, 4}, {6, 5}, {8.5, 7}};

Split Split125(double x) {
    return SplitBy(x, true, k125, 5);
}
Split Split12345(double x) {
    return SplitBy(x, false, k12345, 10);
}
Split Split12356(double x) {
    return SplitBy(x, false, k12356, 6);
}
Split Split152357(double x) {
    return SplitBy(x, false, k152357, 10);
}
Split SplitNice(double x) {
    return SplitBy(x, false, kNice, 10);
}

struct DigitSplit {
    Split s;
    double m; // the mantissa the digit was taken from
};

DigitSplit SplitDigit(double x) {
    const SplitStart st = StartSplit(x, false);
    if (st.tiny) return {{1.0, st.n.e}, 1.0};
    const double d = RoundHalfEven(st.n.m);
    if (d >= 10.0) return {{1.0, st.n.e + 1}, st.n.m}; // 9.5 and above belong to the next decade
    return {{d, st.n.e}, st.n.m};
}

// The sign goes into v and D stays positive, so v * D is the rounded number: -34 in the 1-2-5
// series gives v = -2 and D = 10.
void Publish(double x, const Split& s, double& v, double& D) {
    v = SignFactor(x) * s.v;
    D = Scale(1.0, s.e);
}

struct Step {
    double from;
    double to;
};

// Replaces the series value by its successor from the table (fallback when absent) and returns the
// signed result at the split's decade.
template <std::size_t N> double Successor(double x, const Split& s, const Step (&table)[N], double fallback) {
    // Exact comparison works here because series values are copied from table literals or are
    // whole digits, never computed with error. A successor of 10 or 0.5 needs no change of
    // exponent, as Scale forms the product. Steps act on the magnitude, so the step up from -2 is
    // -5.
    double to = fallback;
    for (const Step& st : table) {
        if (s.v == st.from) {
            to = st.to;
            break;
        }
    }
    return Scale(SignFactor(x) * to, s.e);
}

double RoundDigit(double x) {
    const DigitSplit d = SplitDigit(x);
    return Scale(SignFactor(x) * d.s.v, d.s.e);
}

} // namespace

// ---- Logarithms and decibels -------------------------------------------------------------------

double SafeLog10(double x) {
    // NaN is tested by name because it fails both limit comparisons and would otherwise reach the
    // logarithm. The sign of x is dropped.
    const double a = std::fabs(x);
    if (std::isnan(a) || a < LogLowerLimit) return -LargeResult;
    if (a > LogUpperLimit) return LargeResult;
    return std::log(a) * Log10E;
}

double AmplitudeToDB(double x) {
    return 20.0 * SafeLog10(x);
}

double PowerToDB(double x) {
    return 10.0 * SafeLog10(x);
}

namespace {
double DBToRatio(double d, double factor) {
    // NaN is treated as -400 dB. With the power factor 0.1 that would be 1e-40, so the 1e-20 floor
    // takes effect from -200 dB down; with the amplitude factor 0.05 it is reached at -400 dB. The
    // result is thus always positive and can be turned back into dB.
    if (std::isnan(d) || d < -400.0) d = -400.0;
    if (d > 250.0) d = 250.0;
    const double r = std::pow(10.0, d * factor);
    return r < 1e-20 ? 1e-20 : r;
}
} // namespace

double DBToAmplitude(double d) {
    return DBToRatio(d, 0.05);
}

double DBToPower(double d) {
    return DBToRatio(d, 0.1);
}

double SafeLn(double x) {
    const double a = std::fabs(x);
    if (a == 0.0) return -LargeResult;
    const double l = std::log(a);
    // A non-finite logarithm here means infinity or NaN. Infinity passes the comparison and gives
    // LargeResult, while NaN fails it and gives -LargeResult.
    if (!std::isfinite(l)) return a > LogLowerLimit ? LargeResult : -LargeResult;
    return l;
}

double SafeLog2(double x) {
    const double a = std::fabs(x);
    if (a == 0.0) return -LargeResult;
    const double l = std::log(a) * Log2E;
    if (!std::isfinite(l)) return a > LogLowerLimit ? LargeResult : -LargeResult;
    return l;
}

double Pow10(double x) {
    const double r = std::pow(10.0, x);
    // Separates overflow from a NaN argument: 400 gives 1e300, NaN gives 1e-300. Underflow is
    // finite and has already been let through.
    if (!std::isfinite(r)) return x > 299.0 ? 1e300 : 1e-300;
    return r;
}

double ExpSafe(double x) {
    return std::exp2(x * Log2E);
}

// ---- Ratios, octaves and interpolation -----------------------------------------------------------

double SignOf(double x) {
    // Zero counts as positive, so SafeDivide can divide by this sign.
    return x >= 0.0 ? 1.0 : -1.0;
}

double SafeDivide(double Numerator, double Denominator) {
    const double q = Numerator / Denominator;
    // The quotient may already be infinite or NaN here, but a tiny denominator replaces it by 1e20
    // with the combined sign: -3/0 gives -1e20 and 0/0 gives 1e20.
    if (std::fabs(Denominator) <= 1e-20 || std::fabs(q) > 1e20)
        return SignOf(Numerator) / SignOf(Denominator) * 1e20;
    return q;
}

double RelativeChange(double a, double b) {
    if (a < 1e-30) return 1e300;
    return (b - a) / a;
}

double Difference(double a, double b) {
    return a - b;
}

// Positive when a is the higher one: 400 against 100 gives 2, and ShiftOctaves(100, 2) leads back
// to 400. Zero, negative or tiny arguments give 0.
double OctavesBetween(double a, double b) {
    if (a < 1e-15 || b < 1e-15) return 0.0;
    return SafeLn(a / b) / Ln2;
}

double ShiftOctaves(double f, double n) {
    return f * std::exp(n * Ln2);
}

bool IsBetween(double a, double b, double c) {
    return (a <= b && b <= c) || (c <= b && b <= a);
}

int ClampInt(int a, int x, int b) {
    // std::clamp requires its lower limit first, so the limits are sorted and callers may pass
    // them in either order.
    return std::clamp(x, std::min(a, b), std::max(a, b));
}

double ComplexMagnitude(double a, double b) {
    return std::hypot(a, b);
}

double SafeArcTan2(double re, double im) {
    const double r = std::atan2(im, re);
    if (std::isnan(r)) return im >= 0.0 ? std::numbers::pi / 2.0 : -std::numbers::pi / 2.0;
    return r;
}

void PolarToRect(double& re, double& im, double angle, double mag) {
    re = mag * std::cos(angle);
    im = mag * std::sin(angle);
}

double InterpolateLinear(double x, double x1, double y1, double x2, double y2) {
    if (x1 == x2) return y1;
    const double s = SafeDivide(y2 - y1, x2 - x1);
    // Catches the 1e20 that SafeDivide returns for points practically on top of each other, and
    // falls back to y1. An x outside x1..x2 is extrapolated, not clamped.
    if (std::fabs(s) > 9e19) return y1;
    return y1 + s * (x - x1);
}

double InterpolateLogX(double x, double x1, double y1, double x2, double y2) {
    // A frequency of 0 has no logarithm, so such points fall back to y1. Otherwise the line is
    // straight over ln x: 200 lies halfway between 100 and 400, so values 0 and 6 give 3.
    if (x1 <= 1e-12 || x2 < 1e-12 || x < 1e-12) return y1;
    return InterpolateLinear(SafeLn(x), SafeLn(x1), y1, SafeLn(x2), y2);
}

double WrapPhase(int a, double x) {
    // The fold works on a 64-bit integer count; anything it cannot represent has no phase.
    const double ax = std::fabs(x);
    if (a <= 0 || !(ax < 9.2e18)) return 0.0;
    // Folding the whole part as an integer keeps the remainder exact, and the fraction is added
    // back afterwards. With a = 180, 270 becomes -90 and -270 becomes 90; 180 and -180 both stay
    // as they are.
    const std::int64_t n = RoundToInt(ax);
    double r = static_cast<double>(n % (2 * static_cast<std::int64_t>(a))) + (ax - static_cast<double>(n));
    if (r > a) r -= 2.0 * a;
    return x < 0.0 ? -r : r;
}

// ---- Integer operations ------------------------------------------------------------------------

std::int64_t PowerOf10Below(double x) {
    if (!(x >= 1.0)) return 0;
    // The bound on p keeps p * 10 within 64 bits, so the largest answer is 10^18. 2500 gives 1000,
    // and an exact power gives itself.
    std::int64_t p = 1;
    while (p <= 100000000000000000 && static_cast<double>(p * 10) <= x) p *= 10;
    return p;
}

std::int64_t PowerOf2Below(std::int64_t n) {
    if (n < 1) return 0;
    return static_cast<std::int64_t>(std::bit_floor(static_cast<std::uint64_t>(n)));
}

std::int64_t NextPowerOf2(std::int64_t n) {
    if (n <= 1) return 1;
    // 2^62 is the largest power of two a signed 64-bit integer holds, so larger n get it as well.
    constexpr std::int64_t kMax = std::int64_t{1} << 62;
    if (n >= kMax) return kMax;
    return static_cast<std::int64_t>(std::bit_ceil(static_cast<std::uint64_t>(n)));
}

std::int64_t NearestPowerOf2(double x) {
    if (!(x >= 1.0)) return 1;
    // Nearest is meant on the logarithmic scale: the border between 64 and 128 lies near 90.5, not
    // at 96. The cap at 62 keeps the result inside 64 bits.
    const double n = std::min(RoundHalfEven(std::log(x) / Ln2), 62.0);
    return RoundToInt(std::exp(Ln2 * n));
}

std::int32_t PackBytes(std::uint8_t Hi, std::uint8_t Mid, std::uint8_t Lo) {
    std::int32_t v = (std::int32_t{Hi} << 16) | (std::int32_t{Mid} << 8) | std::int32_t{Lo};
    // The three bytes form a 24-bit two's complement number, so a set top bit subtracts 2^24: FF
    // FF FE gives 16777214 - 16777216 = -2.
    if (Hi & 0x80) v -= 1 << 24;
    return v;
}

// ---- Round-number series -------------------------------------------------------------------------

void SplitTo125(double x, double& v, double& D) {
    Publish(x, Split125(x), v, D);
}
void SplitTo12345(double x, double& v, double& D) {
    Publish(x, Split12345(x), v, D);
}
void SplitTo12356(double x, double& v, double& D) {
    Publish(x, Split12356(x), v, D);
}
void SplitTo152357(double x, double& v, double& D) {
    Publish(x, Split152357(x), v, D);
}
void SplitToNice(double x, double& v, double& D) {
    Publish(x, SplitNice(x), v, D);
}
void SplitToDigit(double x, double& v, double& D) {
    Publish(x, SplitDigit(x).s, v, D);
}

double RoundTo125(double x) {
    const Split s = Split125(x);
    return Scale(SignFactor(x) * s.v, s.e);
}

double RoundTo12345(double x) {
    const Split s = Split12345(x);
    return Scale(SignFactor(x) * s.v, s.e);
}

// x is first rounded to the series and the step starts from there: 3 rounds to 2 and gives 5,
// while 4 rounds to 5 and gives 10. The other Next functions work the same way on their own
// series.
double NextUp125(double x) {
    static constexpr Step t[] = {{1, 2}, {2, 5}, {5, 10}};
    return Successor(x, Split125(x), t, 1);
}

double NextDown125(double x) {
    static constexpr Step t[] = {{1, 0.5}, {2, 1}, {5, 2}};
    return Successor(x, Split125(x), t, 1);
}

double NextUp12345(double x) {
    static constexpr Step t[] = {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 10}};
    return Successor(x, Split12345(x), t, 1);
}

double NextDown12345(double x) {
    static constexpr Step t[] = {{1, 0.5}, {2, 1}, {3, 2}, {4, 3}, {5, 4}};
    return Successor(x, Split12345(x), t, 1);
}

double NextUp12356(double x) {
    static constexpr Step t[] = {{1, 2}, {2, 3}, {3, 5}, {5, 6}, {6, 10}};
    return Successor(x, Split12356(x), t, 1);
}

double NextDown12356(double x) {
    static constexpr Step t[] = {{1, 0.6}, {2, 1}, {3, 2}, {5, 3}, {6, 5}};
    return Successor(x, Split12356(x), t, 1);
}

double NextUp152357(double x) {
    static constexpr Step t[] = {{1, 1.5}, {1.5, 2}, {2, 3}, {3, 5}, {5, 7}, {7, 10}};
    return Successor(x, Split152357(x), t, 1);
}

double NextDown152357(double x) {
    static constexpr Step t[] = {{1, 0.7}, {1.5, 1}, {2, 1.5}, {3, 2}, {5, 3}, {7, 5}};
    return Successor(x, Split152357(x), t, 1);
}

double NextNiceUp(double x) {
    static constexpr Step t[] = {{1, 1.5}, {1.5, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 7}, {7, 10}};
    return Successor(x, SplitNice(x), t, 1);
}

double NextNiceDown(double x) {
    static constexpr Step t[] = {{1, 0.7}, {1.5, 1}, {2, 1.5}, {3, 2}, {4, 3}, {5, 4}, {7, 5}};
    return Successor(x, SplitNice(x), t, 1);
}

double NextUp123457(double x) {
    static constexpr Step t[] = {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 7}, {7, 10}};
    Split s = SplitNice(x);
    s.v = RoundHalfEven(s.v); // 1.5 counts as 2
    return Successor(x, s, t, 1);
}

double NextDown123457(double x) {
    // 2 has no entry because the fallback 1 is already its successor.
    static constexpr Step t[] = {{1, 0.7}, {3, 2}, {4, 3}, {5, 4}, {7, 5}};
    Split s = SplitNice(x);
    s.v = RoundHalfEven(s.v);
    return Successor(x, s, t, 1);
}

double NextUp152357ByDigit(double x) {
    const DigitSplit d = SplitDigit(x);
    // Digit rounding cannot express 1.5, so mantissas around it are handled first and step to 2.
    // Digits outside the series, such as 4 or 6, go to the next member above.
    if (d.m >= 1.4 && d.m <= 1.6) return Scale(SignFactor(x) * 2.0, d.s.e);
    static constexpr Step t[] = {{1, 1.5}, {2, 3}, {3, 5}, {4, 5}, {5, 7}, {6, 7}, {7, 10}, {8, 10}, {9, 10}};
    return Successor(x, d.s, t, 1);
}

double NextDown152357ByDigit(double x) {
    const DigitSplit d = SplitDigit(x);
    if (d.m >= 1.4 && d.m <= 1.6) return Scale(SignFactor(x) * 1.0, d.s.e);
    static constexpr Step t[] = {{1, 0.7}, {2, 1.5}, {3, 2}, {4, 3}, {5, 3}, {6, 5}, {7, 5}, {8, 7}, {9, 7}};
    return Successor(x, d.s, t, 1);
}

double NextDigitUp(double x) {
    const DigitSplit d = SplitDigit(x);
    // A digit of 9 becomes 10 at the same decade: 93 is taken as 90 and gives 100.
    return Scale(SignFactor(x) * (d.s.v + 1.0), d.s.e);
}

double SnapTo125(bool Up, double x) {
    // For negative x the asked side lies toward zero (Up) or away from it: snap the magnitude the
    // other way, so that the probe below always walks toward the asked side.
    if (x < 0.0) return -SnapTo125(!Up, -x);
    const Split s = Split125(x);
    double r = Scale(s.v, s.e);
    // The tiny decade returns at once, as its fixed answer would not change by walking.
    if (s.e < -19 || (Up ? r >= x : r <= x)) return r;
    double k = 1.0;
    if (Up) {
        // For x = 7 the rounding gives 5, and the probes 8.4 and 10.08 give 5 and then 10, which
        // ends the walk. Each series value covers a mantissa span of at least about 1.5 to 1,
        // wider than the factors 1.2 and 1/0.83, so no value can be jumped over. Larger factors
        // could skip one.
        while (k <= 1e20) {
            k *= 1.2;
            r = RoundTo125(x * k);
            if (r >= x) break;
        }
    } else {
        while (k >= 1e-20) {
            k *= 0.83;
            r = RoundTo125(x * k);
            if (r <= x) break;
        }
    }
    return r; // the last probe when the walk is exhausted
}

// Works on the magnitude, so Up means away from zero: -2.3 gives -3 here, but -2 from SnapTo125.
// The finer factors are needed because digit 9 covers just 8.5 to 9.5, a ratio of about 1.12.
double SnapToDigit(bool Up, double x) {
    const double sign = SignFactor(x);
    const double a = std::fabs(x);
    const DigitSplit d = SplitDigit(a);
    double r = Scale(d.s.v, d.s.e);
    if (d.s.e < -19 || (Up ? r >= a : r <= a)) return sign * r;
    double k = 1.0;
    if (Up) {
        while (k <= 1e20) {
            k *= 1.05;
            r = RoundDigit(a * k);
            if (r >= a) break;
        }
    } else {
        while (k >= 1e-20) {
            k *= 0.9;
            r = RoundDigit(a * k);
            if (r <= a) break;
        }
    }
    return sign * r;
}

double AxisStep125(int N, double Range) {
    if (N <= 0) return Range / 2.0;
    // Snapping up makes N steps cover a positive Range: 65 in 10 steps is 6.5 each, which becomes
    // 10.
    return SnapTo125(true, Range / N);
}

double TruncToOneDigit(double& D, double x) {
    const double a = std::fabs(x);
    // NaN fails the comparison and leaves here too. D keeps the caller's value on this path.
    if (!(a >= 1e-12) || !std::isfinite(a)) return 1e-12;
    Mantissa n = Normalize(a);
    // The small factor lifts mantissas that lie just under a digit, so 2.9999 counts as 3. It can
    // also push 9.9995 to 10, which the next step turns into 1 of the following decade.
    double digit = std::trunc(n.m * 1.0001);
    if (digit >= 10.0) { // just below a decade: the leading digit is the 1 of the next one
        digit = 1.0;
        ++n.e;
    }
    D = Scale(1.0, n.e);
    return Scale(SignFactor(x) * digit, n.e);
}

} // namespace kel
