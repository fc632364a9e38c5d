#pragma once
// Small numeric helpers used everywhere: guarded logarithms and decibels, safe division, octave
// arithmetic, two-point interpolation, phase folding, integer powers and the round-number series that
// axes, step buttons and spin edits snap to. All are pure functions and safe on any thread.
//
// The constants carry exactly these digits on purpose: results are compared and printed, so a "better"
// ln 2 would change what users see.

#include <cstdint>

namespace kel {

inline constexpr double LogLowerLimit = 1e-25; // magnitudes below give -LargeResult
inline constexpr double LogUpperLimit = 1e25;  // magnitudes above give +LargeResult
inline constexpr double LargeResult = 1e5;
inline constexpr double Ln2 = 0.69314718;
inline constexpr double Log2E = 1.44269504089;
inline constexpr double Log10E = 0.434294481904;
inline constexpr double TwoPi = 6.283185307179586;
inline constexpr double RadPerDeg = 0.017453292519943295; // pi / 180
inline constexpr double DegPerRad = 57.29577951308232;    // 180 / pi

// ---- Logarithms and decibels -------------------------------------------------------------------
// -1e5 for |x| < 1e-25 (and for NaN), +1e5 for |x| > 1e25, else ln|x| * Log10E.
double SafeLog10(double x);
double AmplitudeToDB(double x); // 20 * SafeLog10(x)
double PowerToDB(double x);     // 10 * SafeLog10(x)
// d limited to -400..250 dB (NaN counts as -400); results below 1e-20 become 1e-20.
double DBToAmplitude(double d);
double DBToPower(double d);
// ln|x|; -1e5 for x = 0; a non-finite logarithm gives 1e5 when |x| > 1e-25, else -1e5.
double SafeLn(double x);
double SafeLog2(double x);
// 10^x; a non-finite result gives 1e300 when x > 299, else 1e-300.
double Pow10(double x);
// e^x computed as 2^(x * Log2E).
double ExpSafe(double x);

// ---- Ratios, octaves and interpolation -----------------------------------------------------------
// Numerator / Denominator; when |Denominator| <= 1e-20 or the quotient exceeds 1e20 in magnitude the
// result is SignOf(Numerator) / SignOf(Denominator) * 1e20 (the sign of a zero counts as positive).
double SafeDivide(double Numerator, double Denominator);
double SignOf(double x); // +1 for x >= 0, else -1
// (b - a) / a; 1e300 when a < 1e-30.
double RelativeChange(double a, double b);
double Difference(double a, double b);
// SafeLn(a / b) / Ln2; 0 when a or b is below 1e-15.
double OctavesBetween(double a, double b);
double ShiftOctaves(double f, double n); // f * e^(n * Ln2)
// True when b lies in the closed interval spanned by a and c, in either order.
bool IsBetween(double a, double b, double c);
// x limited to the closed range between a and b, in either order.
int ClampInt(int a, int x, int b);
double ComplexMagnitude(double a, double b); // sqrt(a^2 + b^2) without intermediate overflow
// Angle of re + j*im in radians; when undefined (NaN) +pi/2 for im >= 0, else -pi/2.
double SafeArcTan2(double re, double im);
void PolarToRect(double& re, double& im, double angle, double mag);
// Value at x on the line through (x1, y1) and (x2, y2); y1 for the degenerate cases.
double InterpolateLinear(double x, double x1, double y1, double x2, double y2);
// As InterpolateLinear on SafeLn of the abscissas; y1 when x1 <= 1e-12 or x2 or x < 1e-12.
double InterpolateLogX(double x, double x1, double y1, double x2, double y2);
// Folds x into [-a, a] for the integer half-period a (180 for degrees); ties of |x| round to even.
// Only x = -a itself gives -a. Non-finite x, |x| beyond the 64-bit integer range, or a <= 0 give 0.
double WrapPhase(int a, double x);

// ---- Integer operations ------------------------------------------------------------------------
// The largest power of ten (1, 10, 100, ...) not above x, at most 1e18; 0 when x < 1 or NaN.
std::int64_t PowerOf10Below(double x);
// The largest power of two not above n; 0 for n < 1.
std::int64_t PowerOf2Below(std::int64_t n);
// The smallest power of two not below n; 1 for n <= 1 (at most 2^62).
std::int64_t NextPowerOf2(std::int64_t n);
// round(e^(Ln2 * round(ln x / Ln2))); 1 for x < 1 or NaN (at most 2^62).
std::int64_t NearestPowerOf2(double x);
// The signed 24-bit integer Hi*65536 + Mid*256 + Lo (a 24-bit WAVE sample).
std::int32_t PackBytes(std::uint8_t Hi, std::uint8_t Mid, std::uint8_t Lo);

// ---- Round-number series -------------------------------------------------------------------------
// Each split writes a signed series value v and a decade D (a power of ten) with x ~ v * D. Values
// with |x| below 1e-20 (at or below for SplitTo125) and non-finite values give v = +-1, D = 1e-20.
void SplitTo125(double x, double& v, double& D);
void SplitTo12345(double x, double& v, double& D);
void SplitTo12356(double x, double& v, double& D);
void SplitTo152357(double x, double& v, double& D);
void SplitToNice(double x, double& v, double& D);  // 1, 1.5, 2, 3, 4, 5, 7
void SplitToDigit(double x, double& v, double& D); // nearest of 1..9; 9.5 and above roll over to 1

// The derived operations keep the sign of x and return the new series value times the decade.
double RoundTo125(double x);
double RoundTo12345(double x);
double NextUp125(double x);
double NextDown125(double x);
double NextUp12345(double x);
double NextDown12345(double x);
double NextUp12356(double x);
double NextDown12356(double x);
double NextUp152357(double x);
double NextDown152357(double x);
double NextNiceUp(double x);
double NextNiceDown(double x);
double NextUp123457(double x);
double NextDown123457(double x);
double NextUp152357ByDigit(double x);
double NextDown152357ByDigit(double x);
double NextDigitUp(double x);

// The nearest 1-2-5 value at or above x (Up) or at or below x. Negative x snaps its magnitude the
// other way, so the result always lies on the asked side.
double SnapTo125(bool Up, double x);
// The nearest digit-series value with magnitude at or above |x| (Up) or at or below |x|; sign kept.
double SnapToDigit(bool Up, double x);
// The smallest 1-2-5 step that divides Range into at most N parts; Range / 2 when N <= 0.
double AxisStep125(int N, double Range);
// x cut to its leading digit (a factor 1.0001 absorbs representation error); D returns the decade.
// |x| < 1e-12 and non-finite x give 1e-12 with D unchanged.
double TruncToOneDigit(double& D, double x);

} // namespace kel
