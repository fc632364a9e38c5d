/*
 * Pins down the scalar math helpers: guarded logarithms and divisions, interpolation, phase
 * wrapping, integer powers, and the rounding of values to series such as 1-2-5. Most tests are
 * tables whose rows pair an input or a computed result with the expected value, and a loop at the
 * end compares them and names the failing row. The series tests build on each other: the splits
 * into mantissa and decade come first, then stepping and snapping along a series. Limits, zeros,
 * infinities and NaN get their own rows because the helpers answer them with fixed finite values.
 */
#include "dsp/DataMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace kel {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(DataMath, LogarithmsAndDecibelsTable) {
    struct Case {
        const char* what;
        double got;
        double want;
    };
    // The helpers run while this table is initialised; the loop below just compares. The decibel
    // floors follow from the logarithm's floor of -1e5: times 10 for power gives -1e6, times 20
    // for amplitude gives -2e6. The 250 dB cap likewise becomes 10^25 as power but 10^(250/20) =
    // 10^12.5 as amplitude.
    const Case cases[] = {
        {"PowerToDB(0)", PowerToDB(0.0), -1e6},
        {"AmplitudeToDB(0)", AmplitudeToDB(0.0), -2e6},
        {"SafeLog10 below limit", SafeLog10(9e-26), -1e5},
        {"SafeLog10 above limit", SafeLog10(-2e25), 1e5},
        {"SafeLog10 +inf", SafeLog10(kInf), 1e5},
        {"SafeLog10 NaN", SafeLog10(kNaN), -1e5},
        {"SafeLog10(-100) uses |x| and the short log10 e", SafeLog10(-100.0),
         std::log(100.0) * 0.434294481904},
        {"DBToPower(-500) floor", DBToPower(-500.0), 1e-20},
        {"DBToPower(300) clamps at 250 dB", DBToPower(300.0), 1e25},
        {"DBToAmplitude(300) clamps at 250 dB", DBToAmplitude(300.0), std::pow(10.0, 12.5)},
        {"DBToAmplitude(-500) floor", DBToAmplitude(-500.0), 1e-20},
        {"DBToAmplitude(NaN)", DBToAmplitude(kNaN), 1e-20},
        {"DBToAmplitude(20)", DBToAmplitude(20.0), 10.0},
        {"SafeLn(0)", SafeLn(0.0), -1e5},
        {"SafeLn(inf)", SafeLn(-kInf), 1e5},
        {"SafeLn(NaN)", SafeLn(kNaN), -1e5},
        {"SafeLog2(8)", SafeLog2(8.0), std::log(8.0) * 1.44269504089},
        {"SafeLog2(0)", SafeLog2(0.0), -1e5},
        {"Pow10(400) overflow", Pow10(400.0), 1e300},
        {"Pow10(NaN)", Pow10(kNaN), 1e-300},
        {"Pow10(3)", Pow10(3.0), 1000.0},
        {"ExpSafe(0)", ExpSafe(0.0), 1.0},
    };
    // This comparison allows 4 units in the last place, so the shortened conversion constants in
    // the table matter: computing the same rows with std::log10 or std::log2 would differ by about
    // 1e-12 relative and fail.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.got, c.want) << c.what;
}

TEST(DataMath, RatiosAndOctaves) {
    // With a zero divisor the numerator's sign decides the sign of the 1e20 limit.
    EXPECT_EQ(SafeDivide(-3, 0), -1e20);
    EXPECT_EQ(SafeDivide(3, -0.0), 1e20); // the sign of a zero counts as positive
    // A divisor this small hits the limit as well, and the two negative signs cancel.
    EXPECT_EQ(SafeDivide(-3, -1e-21), 1e20);
    EXPECT_EQ(SafeDivide(1e30, -2), -1e20); // quotient beyond 1e20
    EXPECT_EQ(SafeDivide(6, 3), 2.0);
    EXPECT_EQ(SignOf(-0.0), 1.0);
    EXPECT_EQ(SignOf(-1e-300), -1.0);
    // A base of zero or below has no meaningful ratio and yields 1e300; a positive base gives (5 -
    // 4) / 4 = 0.25.
    EXPECT_EQ(RelativeChange(0.0, 5.0), 1e300);
    EXPECT_EQ(RelativeChange(-2.0, 5.0), 1e300);
    EXPECT_DOUBLE_EQ(RelativeChange(4.0, 5.0), 0.25);
    EXPECT_EQ(Difference(5.0, 7.0), -2.0);

    // The octave helpers use ln 2 cut to 0.69314718, which is why an exact octave is 1.0 only to
    // within 1e-8. The next check fixes that constant.
    EXPECT_NEAR(OctavesBetween(1000, 500), 1.0, 1e-8);
    EXPECT_DOUBLE_EQ(OctavesBetween(1000, 500), std::log(2.0) / 0.69314718);
    // A frequency of zero or nearly zero gives 0 octaves instead of an infinite logarithm.
    EXPECT_EQ(OctavesBetween(1000, 1e-16), 0.0);
    EXPECT_EQ(OctavesBetween(0.0, 500), 0.0);
    EXPECT_DOUBLE_EQ(ShiftOctaves(1000, -1), 1000 * std::exp(-0.69314718));

    EXPECT_TRUE(IsBetween(1, 2, 3));
    // The bounds may come in either order, and they belong to the interval.
    EXPECT_TRUE(IsBetween(3, 2, 1));
    EXPECT_TRUE(IsBetween(3, 3, 1));
    EXPECT_FALSE(IsBetween(1, 4, 3));
    // The value is the middle argument and the bounds surround it, in either order: 15 between 10
    // and 0 becomes 10.
    EXPECT_EQ(ClampInt(10, 15, 0), 10);
    EXPECT_EQ(ClampInt(0, -5, 10), 0);
    EXPECT_EQ(ClampInt(0, 5, 10), 5);

    EXPECT_DOUBLE_EQ(ComplexMagnitude(3e200, 4e200), 5e200); // no overflow of the squares
    // The real part comes first, the reverse of std::atan2, so (-1, 0) lies on the negative real
    // axis at pi.
    EXPECT_DOUBLE_EQ(SafeArcTan2(-1.0, 0.0), 3.141592653589793);
    EXPECT_DOUBLE_EQ(SafeArcTan2(kNaN, 1.0), 3.141592653589793 / 2);
    EXPECT_DOUBLE_EQ(SafeArcTan2(1.0, kNaN), -3.141592653589793 / 2);
    double re = 0, im = 0;
    PolarToRect(re, im, 3.141592653589793 / 2, 2.0);
    // The double nearest pi / 2 has a cosine of about 6e-17, not zero, so the real part needs a
    // tolerance.
    EXPECT_NEAR(re, 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(im, 2.0);
}

TEST(DataMath, InterpolationTable) {
    struct Case {
        const char* what;
        double got;
        double want;
    };
    // Arguments run x, x1, y1, x2, y2. The slope row has 1 / 1e-30 = 1e30, past the limit, so y1
    // comes back. In the logarithmic row 200 is the geometric mean of 100 and 400, hence halfway
    // from 0 to 2.
    const Case cases[] = {
        {"linear midpoint", InterpolateLinear(1.5, 1, 10, 2, 20), 15},
        {"linear extrapolates", InterpolateLinear(3, 1, 10, 2, 20), 30},
        {"equal abscissas give y1", InterpolateLinear(3, 2, 7, 2, 9), 7},
        {"slope beyond 9e19 gives y1", InterpolateLinear(3, 1e-30, 0, 2e-30, 1), 0},
        {"log-x midpoint of an octave", InterpolateLogX(200, 100, 0, 400, 2), 1},
        {"log-x with x1 at 1e-12 gives y1", InterpolateLogX(5, 1e-12, 3, 10, 4), 3},
        {"log-x with x below 1e-12 gives y1", InterpolateLogX(0, 1, 3, 10, 4), 3},
        {"log-x with x2 below 1e-12 gives y1", InterpolateLogX(5, 1, 3, 0, 4), 3},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.got, c.want, 1e-12) << c.what;
}

TEST(DataMath, WrapPhaseTable) {
    struct Case {
        int a;
        double x;
        double want;
    };
    // The first number is half the period: with 180, 190 becomes 190 - 360 = -170, and with 1, 2.5
    // becomes 2.5 - 2 = 0.5. Both ends of the range stay as they are. Infinity, NaN, a zero half
    // period and 1e19, which is beyond a 64-bit integer, give 0.
    const Case cases[] = {
        {180, 190, -170},  {180, -190, 170}, {180, 180, 180}, {180, -180, -180}, // only -a gives -a
        {180, 540, 180},   {180, 181, -179}, {180, 0.5, 0.5}, {180, 720.25, 0.25}, {180, 359.5, -0.5},
        {180, 360.5, 0.5}, // ties of |x| round to even: n = 360
        {1, 2.5, 0.5},     {180, kInf, 0},   {180, kNaN, 0},  {180, 1e19, 0},      {0, 10, 0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(WrapPhase(c.a, c.x), c.want) << c.a << " " << c.x;
}

TEST(DataMath, IntegerOperations) {
    EXPECT_EQ(PowerOf10Below(0.5), 0);
    EXPECT_EQ(PowerOf10Below(kNaN), 0);
    EXPECT_EQ(PowerOf10Below(1), 1);
    EXPECT_EQ(PowerOf10Below(999.9), 100);
    EXPECT_EQ(PowerOf10Below(1000), 1000);
    // 10^18 is the largest power of ten that a signed 64-bit integer holds.
    EXPECT_EQ(PowerOf10Below(kInf), 1000000000000000000);
    EXPECT_EQ(PowerOf2Below(0), 0);
    EXPECT_EQ(PowerOf2Below(1), 1);
    EXPECT_EQ(PowerOf2Below(1023), 512);
    EXPECT_EQ(PowerOf2Below(1024), 1024);
    EXPECT_EQ(NextPowerOf2(-3), 1);
    EXPECT_EQ(NextPowerOf2(1), 1);
    EXPECT_EQ(NextPowerOf2(1025), 2048);
    EXPECT_EQ(NextPowerOf2(4096), 4096);
    EXPECT_EQ(NearestPowerOf2(0.3), 1);
    EXPECT_EQ(NearestPowerOf2(kNaN), 1);
    EXPECT_EQ(NearestPowerOf2(262144), 262144);
    // Nearest is meant on a logarithmic scale: the border between 2048 and 4096 is 2048 * sqrt(2),
    // about 2896, so 3000 goes up although it is closer to 2048 by plain difference.
    EXPECT_EQ(NearestPowerOf2(2800), 2048);
    EXPECT_EQ(NearestPowerOf2(3000), 4096);
    EXPECT_GT(NearestPowerOf2(kInf), std::int64_t{1} << 61); // capped, no overflow
    // The high byte comes first and its top bit is the sign of a 24-bit value, so 0x800000 is
    // -2^23.
    EXPECT_EQ(PackBytes(0x7F, 0xFF, 0xFF), 8388607);
    EXPECT_EQ(PackBytes(0x80, 0x00, 0x00), -8388608);
    EXPECT_EQ(PackBytes(0xFF, 0xFF, 0xFF), -1);
    EXPECT_EQ(PackBytes(0x01, 0x02, 0x03), 0x010203);
}

// One expected split: x is rounded to v * D, where v carries the sign and D is a positive power of
// ten, as in -149 to -1 * 100.
struct SplitCase {
    double x;
    double v;
    double D;
};

void ExpectSplits(void (*split)(double, double&, double&), const std::vector<SplitCase>& cases,
                  const char* name) {
    for (const SplitCase& c : cases) {
        // Neither 99 is a valid result, so a split that fails to write an output is caught.
        double v = 99, D = 99;
        split(c.x, v, D);
        EXPECT_EQ(v, c.v) << name << "(" << c.x << ")";
        EXPECT_DOUBLE_EQ(D, c.D) << name << "(" << c.x << ")";
    }
}

TEST(DataMath, SplitTables) {
    // The borders are arithmetic midpoints: 3.4 lies below 3.5 and goes to 2, 3.6 goes to 5. A
    // mantissa that rounds up to 10 becomes 1 in the next decade. Zero of either sign counts as
    // positive and gets the smallest decade.
    ExpectSplits(SplitTo125,
                 {{9.9999999999995, 1, 10},
                  {0.0034, 2, 0.001},
                  {0.0036, 5, 0.001},
                  {-149, -1, 100},
                  {151, 2, 100},
                  {1e-20, 1, 1e-20}, // at or below 1e-20 for this one
                  {-1e-20, -1, 1e-20},
                  {0.0, 1, 1e-20},
                  {-0.0, 1, 1e-20}},
                 "SplitTo125");
    // 5.5 already moves to the next decade here, well before 7.5, the midpoint of 5 and 10.
    ExpectSplits(SplitTo12345, {{1.2, 1, 1}, {2.4, 2, 1}, {4.6, 5, 1}, {5.5, 1, 10}, {1.2e-20, 1, 1e-20}},
                 "SplitTo12345");
    // This series does not carry near the top: 9.9 stays 6 * 1.
    ExpectSplits(SplitTo12356, {{1.49, 1, 1}, {4, 5, 1}, {5.5, 6, 1}, {9.9, 6, 1}}, "SplitTo12356");
    ExpectSplits(SplitTo152357, {{1.3, 1.5, 1}, {3.9, 3, 1}, {8.4, 7, 1}, {8.5, 1, 10}}, "SplitTo152357");
    ExpectSplits(SplitToNice, {{1.74, 1.5, 1}, {4.5, 4, 1}, {5.5, 5, 1}, {8.6, 1, 10}}, "SplitToNice");
    // Ties go to the even digit: 2.5 gives 2 and 3.5 gives 4.
    ExpectSplits(SplitToDigit, {{2.5, 2, 1}, {3.5, 4, 1}, {9.49, 9, 1}, {9.5, 1, 10}, {-0.072, -7, 0.01}},
                 "SplitToDigit");
}

// Dividing infinity by ten leaves infinity, so a loop that scales its input into one decade would
// never end. These cases must return, and with finite values.
TEST(DataMath, NonFiniteInputsTerminate) {
    using Split = void (*)(double, double&, double&);
    for (Split split : {SplitTo125, SplitTo12345, SplitTo12356, SplitTo152357, SplitToNice, SplitToDigit}) {
        double v = 0, D = 0;
        split(kInf, v, D);
        EXPECT_EQ(v, 1);
        EXPECT_EQ(D, 1e-20);
        split(-kInf, v, D);
        EXPECT_EQ(v, -1);
        EXPECT_EQ(D, 1e-20);
        split(kNaN, v, D);
        // The sign of the result for NaN is left open; only its magnitude is fixed.
        EXPECT_EQ(std::fabs(v), 1);
        EXPECT_EQ(D, 1e-20);
    }
    using Op = double (*)(double);
    for (Op op : {RoundTo125, RoundTo12345, NextUp125, NextDown125, NextUp12345, NextDown12345, NextUp12356,
                  NextDown12356, NextUp152357, NextDown152357, NextNiceUp, NextNiceDown, NextUp123457,
                  NextDown123457, NextUp152357ByDigit, NextDown152357ByDigit, NextDigitUp}) {
        for (double x : {kInf, -kInf, kNaN}) EXPECT_TRUE(std::isfinite(op(x)));
    }
    for (bool up : {true, false}) {
        for (double x : {kInf, -kInf, kNaN}) {
            EXPECT_TRUE(std::isfinite(SnapTo125(up, x)));
            EXPECT_TRUE(std::isfinite(SnapToDigit(up, x)));
        }
    }
    EXPECT_TRUE(std::isfinite(AxisStep125(10, kInf)));
    double D = 7;
    EXPECT_EQ(TruncToOneDigit(D, kInf), 1e-12);
    EXPECT_EQ(TruncToOneDigit(D, kNaN), 1e-12);
    EXPECT_EQ(D, 7);
}

TEST(DataMath, SeriesStepsTable) {
    struct Case {
        const char* name;
        double (*op)(double);
        double x;
        double want;
    };
    // Steps act on the magnitude, so the next one up from -0.2 is -0.5. Inputs between series
    // values are rounded before stepping: for NextUp152357ByDigit 1.3 counts as 1 and goes to 1.5,
    // while 1.4 counts as 1.5 and goes to 2. Stepping past either end of a decade continues in the
    // neighbouring one, as 1 down to 0.5.
    const Case cases[] = {
        {"RoundTo125", RoundTo125, 0.0034, 0.002},
        {"RoundTo125", RoundTo125, 0.0036, 0.005},
        {"RoundTo125", RoundTo125, -7, -5},
        {"RoundTo12345", RoundTo12345, 0.0056, 0.01},
        {"NextDown125", NextDown125, 1, 0.5},
        {"NextDown125", NextDown125, 50, 20},
        {"NextUp125", NextUp125, 5, 10},
        {"NextUp125", NextUp125, -0.2, -0.5},
        {"NextUp12345", NextUp12345, 5, 10},
        {"NextDown12345", NextDown12345, 1, 0.5},
        {"NextDown12345", NextDown12345, 4, 3},
        {"NextUp12356", NextUp12356, 6, 10},
        {"NextDown12356", NextDown12356, 1, 0.6},
        {"NextUp152357", NextUp152357, 1.5, 2},
        {"NextUp152357", NextUp152357, 7, 10},
        {"NextDown152357", NextDown152357, 1, 0.7},
        {"NextDown152357", NextDown152357, 150, 100},
        {"NextNiceUp", NextNiceUp, 4, 5},
        {"NextNiceUp", NextNiceUp, 7, 10},
        {"NextNiceDown", NextNiceDown, 1, 0.7},
        {"NextNiceDown", NextNiceDown, 4, 3},
        {"NextUp123457", NextUp123457, 1.5, 3}, // 1.5 rounds to 2
        {"NextUp123457", NextUp123457, 5, 7},
        {"NextDown123457", NextDown123457, 2, 1}, // "other"
        {"NextDown123457", NextDown123457, 7, 5},
        {"NextUp152357ByDigit", NextUp152357ByDigit, 1.4, 2},
        {"NextUp152357ByDigit", NextUp152357ByDigit, 1.6, 2},
        {"NextUp152357ByDigit", NextUp152357ByDigit, 1.3, 1.5},
        {"NextUp152357ByDigit", NextUp152357ByDigit, 4, 5},
        {"NextUp152357ByDigit", NextUp152357ByDigit, 6, 7},
        {"NextUp152357ByDigit", NextUp152357ByDigit, 9, 10},
        {"NextDown152357ByDigit", NextDown152357ByDigit, 1.5, 1},
        {"NextDown152357ByDigit", NextDown152357ByDigit, 1, 0.7},
        {"NextDown152357ByDigit", NextDown152357ByDigit, 2, 1.5},
        {"NextDown152357ByDigit", NextDown152357ByDigit, 5, 3},
        {"NextDown152357ByDigit", NextDown152357ByDigit, 8, 7},
        {"NextDigitUp", NextDigitUp, 9, 10},
        {"NextDigitUp", NextDigitUp, -0.03, -0.04},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.op(c.x), c.want) << c.name << "(" << c.x << ")";
}

TEST(DataMath, SnapTable) {
    struct Case {
        bool up;
        double x;
        double want125;
        double wantDigit;
    };
    // A value already on the series stays put in both directions. 0.006 shows the difference
    // between the two helpers: it is a one-digit value but not a 1-2-5 value, so only the 1-2-5
    // snap moves it, to 0.01.
    const Case cases[] = {
        {true, 3.4, 5, 4},
        {false, 3.4, 2, 3},
        {true, 0.005, 0.005, 0.005},
        {false, 0.005, 0.005, 0.005},
        {true, 0.006, 0.01, 0.006},
        {false, 7.2e5, 5e5, 7e5},
        {true, 95, 100, 100},
        // Negative x: a 1-2-5 snap lands on the asked side of x; the digit snap works on |x|.
        {true, -3.4, -2, -4},
        {false, -3.4, -5, -3},
        {true, -150, -100, -200},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(SnapTo125(c.up, c.x), c.want125) << c.up << " " << c.x;
        EXPECT_DOUBLE_EQ(SnapToDigit(c.up, c.x), c.wantDigit) << c.up << " " << c.x;
        // Besides the exact value, the result must never cross x; the digit snap is left out
        // because it breaks this for negative x.
        const double r = SnapTo125(c.up, c.x);
        EXPECT_TRUE(c.up ? r >= c.x : r <= c.x) << c.up << " " << c.x;
    }
    EXPECT_EQ(SnapTo125(true, 0.0), 1e-20);
    EXPECT_EQ(SnapTo125(false, 1.5e-20), 2e-20); // decade below 1e-19: taken as is, no walk

    // The range 73 over 10 steps is 7.3, snapped up to 10; 100 over 4 is 25, snapped up to 50. A
    // step count of 0 or -1 gives half the range, unsnapped, as 7 to 3.5.
    EXPECT_DOUBLE_EQ(AxisStep125(10, 73), 10);
    EXPECT_DOUBLE_EQ(AxisStep125(10, 100), 10);
    EXPECT_DOUBLE_EQ(AxisStep125(4, 100), 50);
    EXPECT_DOUBLE_EQ(AxisStep125(0, 100), 50);
    EXPECT_DOUBLE_EQ(AxisStep125(-1, 7), 3.5);
}

TEST(DataMath, SnapOnADenseSweepLandsOnTheAskedSide) {
    // Every snapped value is a 1-2-5 value on the asked side of x, and the next one in that direction
    // would overshoot less than one series step.
    for (double x = -1234.5; x < 1234.5; x += 0.7) {
        for (bool up : {true, false}) {
            const double r = SnapTo125(up, x);
            ASSERT_TRUE(up ? r >= x : r <= x) << up << " " << x;
            // Rounding leaves a value unchanged just when it is already on the series, so this
            // proves membership without a list.
            ASSERT_DOUBLE_EQ(RoundTo125(r), r) << up << " " << x;
            if (x != 0.0) {
                // The widest gap in the series is from 2 to 5, so a snap changes the magnitude by
                // a factor of at most 5 / 2 = 2.5 and at least 2 / 5 = 0.4.
                ASSERT_LE(std::fabs(r) / std::fabs(x), 2.5) << up << " " << x;
                ASSERT_GE(std::fabs(r) / std::fabs(x), 0.4) << up << " " << x;
            }
        }
    }
}

TEST(DataMath, TruncToOneDigit) {
    struct Case {
        double x;
        double want;
        double D;
    };
    // Digits are cut toward zero, so -47000 gives -40000, but values a hair below a digit still
    // count as that digit: 0.3 / 0.1 is 2.9999999999999996 in doubles, and bare truncation would
    // give 0.2. 0.99996 becomes 1 for the same reason.
    const Case cases[] = {
        {0.3, 0.3, 0.1}, {3.99, 3, 1}, {-47000, -40000, 10000}, {0.0007, 0.0007, 1e-4}, {0.99996, 1, 1}};
    for (const Case& c : cases) {
        double D = 0;
        EXPECT_DOUBLE_EQ(TruncToOneDigit(D, c.x), c.want) << c.x;
        EXPECT_DOUBLE_EQ(D, c.D) << c.x;
    }
    double D = 5;
    // Below the 1e-12 floor the function returns the floor itself and leaves D alone, so a caller
    // must not expect D to hold a decade then.
    EXPECT_EQ(TruncToOneDigit(D, 5e-13), 1e-12);
    EXPECT_EQ(D, 5);
}

} // namespace
} // namespace kel
