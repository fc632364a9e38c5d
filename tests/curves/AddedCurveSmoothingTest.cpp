// Smoothing of overlay curves: grid size and ends, the smoother's design and its forward-backward pass
// against reference vectors made with scipy (tools/golden/curve_smoothing.py), and the cases where there
// is nothing to smooth.

#include "curves/AddedCurveSmoothing.h"
#include "CurveFixtures.h"
#include "SmoothingGolden.h"
#include "dsp/DisplayGrid.h"
#include "dsp/FirstOrderFilter.h"
#include "dsp/FreqAxis.h"
#include "dsp/Phase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kel {
namespace {

using testing::FlatCurve;
using testing::MakeCurve;

double PhaseDistance(double a, double b) {
    const double d = std::fabs(WrapDeg(a - b));
    return std::min(d, 360.0 - d);
}

TEST(AddedCurveSmoothing, GridSizeAndEnds) {
    struct Case {
        double lo, hi;
        int rate;
        int want;
    };
    const Case cases[] = {
        {1.0, 40000.0, 1, 535}, {20.0, 20000.0, 1, 500}, {1.0, 40000.0, 2, 500},
        {100.0, 101.0, 1, 0},   {100.0, 100.5, 1, 0},    {5.0, 5.0, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SmoothGridPoints(c.lo, c.hi, c.rate), c.want) << c.lo << " " << c.hi;

    DataArray g;
    double step = 0.0;
    ASSERT_TRUE(MakeLogGrid(535, g, 1.0, 40000.0, step));
    EXPECT_EQ(g.front(), 1.0);
    EXPECT_EQ(g.back(), 40000.0);
    EXPECT_NEAR(step, std::log2(40000.0) / 534.0, 1e-12);
    EXPECT_FALSE(MakeLogGrid(1, g, 1.0, 2.0, step));
    EXPECT_TRUE(g.empty());
    EXPECT_FALSE(MakeLogGrid(10, g, 2.0, 1.0, step));
}

TEST(AddedCurveSmoothing, SmootherMatchesReferenceDesigns) {
    for (const golden::SmootherDesign& d : golden::SmootherDesigns) {
        const SmootherCoefficients c = DesignSmoother(d.Octaves, d.Step);
        EXPECT_NEAR(c.b0, d.B0, 1e-12) << d.Width << " step " << d.Step;
        EXPECT_NEAR(c.b1, d.B1, 1e-12) << d.Width << " step " << d.Step;
        EXPECT_NEAR(c.a1, d.A1, 1e-12) << d.Width << " step " << d.Step;
        EXPECT_NEAR(c.b0 + c.b1 + c.a1, 1.0, 1e-15) << "unity gain at DC";
    }
    // A grid too coarse for the width leaves the data alone instead of running an unstable recursion.
    const SmootherCoefficients coarse = DesignSmoother(1.0 / 48.0, 1.0);
    EXPECT_EQ(coarse.b0, 1.0);
    EXPECT_EQ(coarse.a1, 0.0);
}

TEST(AddedCurveSmoothing, CurveMatchesReferenceVectors) {
    const DataArray freq(std::begin(golden::CurveFreq), std::end(golden::CurveFreq));
    const DataArray mag(std::begin(golden::CurveMagDB), std::end(golden::CurveMagDB));
    const DataArray phase(std::begin(golden::CurvePhaseDeg), std::end(golden::CurvePhaseDeg));
    ASSERT_EQ(SmoothGridPoints(golden::CurveLo, golden::CurveHi, 1), golden::CurveCount);
    struct Case {
        double width;
        const double* mag;
        const double* phase;
    };
    for (const Case& k :
         {Case{1.0 / 3.0, golden::SmoothedThirdMagDB, golden::SmoothedThirdPhaseDeg},
          Case{1.0 / 24.0, golden::SmoothedTwentyFourthMagDB, golden::SmoothedTwentyFourthPhaseDeg}}) {
        CurvePoints out;
        ASSERT_TRUE(SmoothCurve(freq, mag, phase, golden::CurveLo, golden::CurveHi, k.width, 1, out));
        ASSERT_EQ(out.size(), freq.size());
        EXPECT_EQ(out.Freq.front(), golden::CurveLo);
        EXPECT_EQ(out.Freq.back(), golden::CurveHi);
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_NEAR(out.Freq[i], freq[i], 1e-9 * freq[i]);
            EXPECT_NEAR(out.Mag[i], k.mag[i], 1e-7) << i << " width " << k.width;
            EXPECT_LT(PhaseDistance(out.Phase[i], k.phase[i]), 1e-7) << i << " width " << k.width;
        }
    }
}

// A constant stays constant at any width (both passes start at their steady state), and a peak that is
// symmetric on the log axis keeps its position: the forward and backward passes cancel their delays.
TEST(AddedCurveSmoothing, UnityGainAtDCAndZeroPhase) {
    for (double w : AddedSmoothingWidths) {
        if (w == 0.0) continue;
        CurvePoints out;
        const CurvePoints flat = FlatCurve(120, 20, 20000, -7.25, 33.0);
        ASSERT_TRUE(SmoothCurve(flat.Freq, flat.Mag, flat.Phase, 20, 20000, w, 1, out)) << w;
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_NEAR(out.Mag[i], -7.25, 1e-9) << w;
            EXPECT_NEAR(out.Phase[i], 33.0, 1e-9) << w;
        }
    }
    for (double w : {1.0 / 12.0, 1.0 / 3.0}) {
        const CurvePoints peak = MakeCurve(
            400, 20, 20000,
            [](double f) { return 12.0 * std::exp(-std::pow(std::log2(f / 632.456) / 0.3, 2)); },
            [](double) { return 0.0; });
        CurvePoints out;
        ASSERT_TRUE(SmoothCurve(peak.Freq, peak.Mag, peak.Phase, 20, 20000, w, 1, out));
        const auto top = std::max_element(out.Mag.begin(), out.Mag.end()) - out.Mag.begin();
        EXPECT_NEAR(std::log2(out.Freq[top] / 632.456), 0.0, 0.03) << w;
        EXPECT_LT(out.Mag[top], 12.0);
    }
}

// A slot's range wider than its curve (a new overlay spans 1 Hz .. 40 kHz) is smoothed only where the
// curve has points: beyond them a spline would invent values that a save would then write as data.
TEST(AddedCurveSmoothing, TheGridStaysWithinTheCurvesOwnPoints) {
    const CurvePoints c = MakeCurve(
        200, 20, 20000, [](double f) { return 3.0 * std::sin(std::log(f)); }, [](double) { return 0.0; });
    const struct {
        double lo, hi, first, last;
    } ranges[] = {{1, 40000, 20, 20000}, {100, 40000, 100, 20000}, {1, 5000, 20, 5000}};
    for (double w : AddedSmoothingWidths) {
        if (w == 0.0) continue;
        for (const auto& r : ranges) {
            SCOPED_TRACE(std::to_string(w) + " over " + std::to_string(r.lo) + " .. " + std::to_string(r.hi));
            CurvePoints out;
            ASSERT_TRUE(SmoothCurve(c.Freq, c.Mag, c.Phase, r.lo, r.hi, w, 1, out));
            ASSERT_FALSE(out.empty());
            EXPECT_GE(out.Freq.front(), r.first);
            EXPECT_LE(out.Freq.back(), r.last);
            if (w <= 0.9) {
                EXPECT_EQ(out.Freq.front(), r.first);
                EXPECT_EQ(out.Freq.back(), r.last);
                EXPECT_EQ(out.size(), static_cast<std::size_t>(SmoothGridPoints(r.first, r.last, 1)));
            }
            const auto [lo, hi] = std::minmax_element(out.Mag.begin(), out.Mag.end());
            // Nothing far outside the curve's own swing of ±3 dB (the ERB axis's resampling may
            // overshoot a little).
            EXPECT_GE(*lo, -3.5);
            EXPECT_LE(*hi, 3.5);
        }
    }
}

TEST(AddedCurveSmoothing, NothingToSmoothLeavesTheOutputUntouched) {
    const CurvePoints c = FlatCurve(50, 20, 20000, 1.0);
    struct Case {
        const char* what;
        CurvePoints curve;
        double lo, hi, width;
    };
    const Case cases[] = {
        {"width 0", c, 20, 20000, 0.0},
        {"width below 1e-4", c, 20, 20000, 0.00009},
        {"range from 0 Hz", c, 0, 20000, 1.0 / 3.0},
        {"range narrower than 1.03 Hz", c, 1000, 1001, 1.0 / 3.0},
        {"range of one frequency", c, 1000, 1000, 1.0 / 3.0},
        {"one point", FlatCurve(1, 1000, 1000, 1.0), 1, 40000, 1.0 / 3.0},
        {"no point", CurvePoints{}, 1, 40000, 1.0 / 3.0},
    };
    for (const Case& k : cases) {
        CurvePoints out = FlatCurve(3, 1, 2, 99.0);
        EXPECT_FALSE(SmoothCurve(k.curve.Freq, k.curve.Mag, k.curve.Phase, k.lo, k.hi, k.width, 1, out))
            << k.what;
        EXPECT_EQ(out.Mag, (DataArray{99.0, 99.0, 99.0})) << k.what;
    }
}

TEST(AddedCurveSmoothing, PhaseOfAnotherLengthCountsAsZero) {
    CurvePoints c = FlatCurve(50, 20, 20000, 1.0, 45.0);
    c.Phase.pop_back();
    CurvePoints out;
    ASSERT_TRUE(SmoothCurve(c.Freq, c.Mag, c.Phase, 20, 20000, 1.0 / 6.0, 1, out));
    for (double p : out.Phase) EXPECT_NEAR(p, 0.0, 1e-12);
}

// ERB smoothing puts magnitude and phase on the ERB axis from the first point not below the range's
// low end; each point's phase is the curve's phase at that point's own frequency.
TEST(AddedCurveSmoothing, ErbPointsStartInRangeWithTheirOwnPhase) {
    const double delay = 0.0004;
    const CurvePoints c = MakeCurve(
        300, 30, 16000, [](double) { return 0.0; },
        [delay](double f) { return WrapDeg(-360.0 * f * delay); });
    CurvePoints out;
    ASSERT_TRUE(SmoothCurve(c.Freq, c.Mag, c.Phase, 30, 16000, 1.0, 1, out));
    const DataArray erb = *CurrentGrid()->LogFreqs800;
    const double first = *std::lower_bound(erb.begin(), erb.end(), 30.0);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.Freq.front(), first);
    EXPECT_LE(out.Freq.back(), 16000.0);
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_NEAR(out.Mag[i], 0.0, 1e-6) << out.Freq[i];
        EXPECT_LT(PhaseDistance(out.Phase[i], -360.0 * out.Freq[i] * delay), 0.5) << out.Freq[i];
    }
}

} // namespace
} // namespace kel
