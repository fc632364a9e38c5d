// Response tails and the phase derived from the tailed magnitude.

#include "curves/ResponseTails.h"
#include "CurveFixtures.h"
#include "dsp/Phase.h"
#include "dsp/RateConfig.h"
#include "support/RecordingReporter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace kel {
namespace {

using testing::FlatCurve;
using testing::MakeCurve;

double PhaseDistance(double a, double b) {
    return std::fabs(WrapDeg(a - b));
}

// A 2nd-order Butterworth high-pass at fc, its magnitude in dB and its (minimum) phase in degrees.
std::complex<double> HighPass(double f, double fc) {
    const std::complex<double> s(0.0, f / fc);
    return s * s / (s * s + std::numbers::sqrt2 * s + 1.0);
}

CurvePoints HighPassCurve(double fc) {
    return MakeCurve(
        241, 20, 20000, [fc](double f) { return 90.0 + 20.0 * std::log10(std::abs(HighPass(f, fc))); },
        [](double) { return 0.0; });
}

class Tails : public ::testing::Test {
protected:
    void SetUp() override { PublishSampleRate(48000); }
    void TearDown() override { PublishSampleRate(48000); }
};

// The high-pass given from 20 Hz with its 12 dB/octave asymptote below the lower limit and flat above the
// upper one: the derived phase is the filter's own minimum phase over the band between the limits.
TEST_F(Tails, DerivedPhaseOfASecondOrderHighPassIsItsMinimumPhase) {
    for (double fc : {60.0, 200.0}) {
        ResponseTails t;
        t.LowerSlope = 12.0;
        t.UpperSlope = 0.0;
        t.Start(HighPassCurve(fc), "hp");
        t.LowF = 30.0;
        t.HighF = 15000.0;
        ASSERT_TRUE(t.RedrawTails());
        const DataArray shown = t.PlottedPhase();
        ASSERT_EQ(shown.size(), t.Curve.size());
        double worst = 0.0;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const double f = t.Curve.Freq[i];
            if (f < t.LowF || f > t.HighF) continue;
            worst = std::max(worst,
                             PhaseDistance(shown[i], std::arg(HighPass(f, fc)) * 180.0 / std::numbers::pi));
        }
        EXPECT_LT(worst, 5.0) << fc;
        // Inverted, the same phase turned by half a turn.
        t.Invert = true;
        const DataArray inverted = t.PlottedPhase();
        for (std::size_t i = 0; i < shown.size(); ++i)
            EXPECT_NEAR(PhaseDistance(inverted[i], shown[i]), 180.0, 1e-9);
    }
}

TEST_F(Tails, TailsStartAtTheLimitsAndOkReplacesTheMagnitudeBeyondThem) {
    ResponseTails t;
    t.LowerSlope = 12.0;
    t.UpperSlope = 6.0;
    CurvePoints c; // octave points 100, 200, ..., 102400 Hz rising 1 dB per octave from 80 dB
    for (int k = 0; k <= 10; ++k) {
        c.Freq.push_back(100.0 * (1 << k));
        c.Mag.push_back(80.0 + k);
        c.Phase.push_back(45.0);
    }
    t.Start(c, "c");
    EXPECT_EQ(t.LowF, 100.0);
    EXPECT_EQ(t.HighF, 102400.0);
    t.LowF = 400.0; // first point above: 800 Hz, anchored at the level of 400 Hz
    t.HighF = 12800.0;
    ASSERT_TRUE(t.RedrawTails());
    const TailLine lo = *t.LowerTail();
    EXPECT_DOUBLE_EQ(lo.F1, 800.0);
    EXPECT_DOUBLE_EQ(lo.M1, 82.0);
    EXPECT_DOUBLE_EQ(lo.F2, 5.0);
    EXPECT_NEAR(lo.M2, 82.0 + 12.0 * std::log2(5.0 / 800.0), 1e-6);
    const TailLine hi = *t.UpperTail(); // last point below: 6400 Hz, anchored at the level of 12800 Hz
    EXPECT_DOUBLE_EQ(hi.F1, 6400.0);
    EXPECT_DOUBLE_EQ(hi.M1, 87.0);
    EXPECT_DOUBLE_EQ(hi.F2, 200000.0);
    EXPECT_NEAR(hi.M2, 87.0 + 6.0 * std::log2(6400.0 / 200000.0), 1e-6);

    ASSERT_TRUE(t.Accept());
    // 100..400 Hz follow the lower tail, 12800..102400 Hz the upper one, the rest is unchanged.
    for (std::size_t i = 0; i < t.Curve.size(); ++i) {
        const double f = t.Curve.Freq[i];
        const double expected = f <= 400.0 ? lo.ValueAt(f) : (f >= 12800.0 ? hi.ValueAt(f) : c.Mag[i]);
        EXPECT_NEAR(t.Curve.Mag[i], expected, 1e-9) << f;
    }
    EXPECT_NEAR(t.Curve.Mag[0], 82.0 - 12.0 * 3.0, 1e-6); // three octaves below 800 Hz
    EXPECT_EQ(t.Curve.Phase, t.PlottedPhase());
}

TEST_F(Tails, LowerLimitBelowTheDataReplacesNothingAtTheLowEnd) {
    ResponseTails t;
    const CurvePoints c = testing::SpeakerCurve(100);
    t.Start(c, "c");
    t.LowF = 1.0;
    t.HighF = 1e6;
    ASSERT_TRUE(t.RedrawTails());
    EXPECT_DOUBLE_EQ(t.LowerTail()->F1, c.Freq[1]);
    EXPECT_DOUBLE_EQ(t.UpperTail()->F1, c.Freq[98]);
    ASSERT_TRUE(t.Accept());
    EXPECT_EQ(t.Curve.Mag, c.Mag);
}

// Limits anywhere, curves of any length: tails clamp to the data, and "ok" needs a derived phase.
TEST_F(Tails, LimitsOutsideTheDataAndTinyCurvesDoNotBreak) {
    struct Case {
        const char* name;
        int points;
        double low, high;
        bool phase;
    };
    const std::vector<Case> cases{
        {"low above the data", 50, 1e6, 1e7, true},
        {"high below the data", 50, 0.5, 1.0, true},
        {"limits crossed", 50, 15000, 30, true},
        {"negative limits", 50, -100, -5, true},
        {"three points", 3, 0, 0, true},
        {"two points", 2, 5000, 10, false},
        {"one point", 1, 10, 100, false},
        {"no point", 0, 10, 100, false},
    };
    for (const Case& c : cases) {
        test::RecordingReporter reporter;
        ResponseTails t;
        t.Start(FlatCurve(c.points, 20, 20000, 80), c.name);
        t.LowF = c.low;
        t.HighF = c.high;
        EXPECT_EQ(t.RedrawTails(), c.phase) << c.name;
        EXPECT_EQ(t.LowerTail().has_value(), c.points >= 2) << c.name;
        EXPECT_EQ(t.UpperTail().has_value(), c.points >= 2) << c.name;
        const CurvePoints before = t.Curve;
        EXPECT_EQ(t.Accept(), c.phase) << c.name;
        if (!c.phase) {
            EXPECT_EQ(t.Curve.Mag, before.Mag) << c.name;
        } else {
            for (double m : t.Curve.Mag) EXPECT_TRUE(std::isfinite(m)) << c.name;
        }
        EXPECT_TRUE(reporter.Messages().empty()) << c.name;
    }
}

TEST_F(Tails, DelayAndBoxRules) {
    ResponseTails t;
    t.Start(MakeCurve(
                40, 10.5, 410.5, [](double f) { return 80.0 - f / 100.0; }, [](double) { return 0.0; }),
            "d");
    // Rebuild the frequencies as whole and half hertz: a delay of 13543.28 inches is one second, so the
    // phase turns by 360 degrees per hertz: unchanged at whole hertz, half a turn at half hertz.
    for (std::size_t i = 0; i < t.Curve.size(); ++i) t.Curve.Freq[i] = 10.0 + static_cast<double>(i) * 10.5;
    ASSERT_TRUE(t.RedrawTails());
    const DataArray still = t.PlottedPhase();
    t.DelayInches = SoundInchesPerSecond;
    const DataArray delayed = t.PlottedPhase();
    for (std::size_t i = 0; i < still.size(); ++i) {
        const bool whole = std::fmod(t.Curve.Freq[i], 1.0) == 0.0;
        EXPECT_NEAR(PhaseDistance(delayed[i], still[i]), whole ? 0.0 : 180.0, 1e-6) << t.Curve.Freq[i];
    }
    // The upper slope is shown negative; a positive value typed there becomes 0.
    EXPECT_EQ(UpperSlopeFromBox(-24.0), 24.0);
    EXPECT_EQ(UpperSlopeFromBox(6.0), 0.0);
    EXPECT_EQ(UpperSlopeFromBox(0.0), 0.0);
    // The vertical centre puts the loudest level near the top of the 60 dB window.
    EXPECT_EQ(VerticalCentreFor(92.4), 65);
    EXPECT_EQ(VerticalCentreFor(-1000.0), -325);
    // The loaded phase with its own inversion and delay.
    t.Curve.Phase.assign(t.Curve.size(), 10.0);
    const DataArray loaded = t.LoadedPhase(true, 0.0);
    for (double p : loaded) EXPECT_NEAR(p, -170.0, 1e-9);
    t.Curve.Phase.pop_back();
    EXPECT_TRUE(t.LoadedPhase(false, 0.0).empty());
}

} // namespace
} // namespace kel
