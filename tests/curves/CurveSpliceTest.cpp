// Splicing two overlays into one curve, and the points "save as modified" takes from a slot.

#include "curves/CurveSplice.h"
#include "CurveFixtures.h"
#include "curves/AddedCurveSmoothing.h"
#include "dsp/Phase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace kel {
namespace {

using testing::FlatCurve;
using testing::MakeCurve;
using testing::StoreRig;

// Rebuilds the splice's own axis, 500 logarithmic points from 5 Hz to 40 kHz, so that the
// expectations below can be stated by grid index. The count and limits must match those of the
// splice, or the expected indices shift.
DataArray SpliceGrid() {
    DataArray g;
    double step = 0.0;
    MakeLogGrid(500, g, 5.0, 40000.0, step);
    return g;
}

// The grid must ascend, because upper_bound finds the first point above x and the step back gives
// the last one not above it. In 5, 10, 20 with x = 12 that is index 2 - 1 = 1. For x below the
// first point the result is -1.
int LastAtOrBelow(const DataArray& g, double x) {
    return static_cast<int>(std::upper_bound(g.begin(), g.end(), x) - g.begin()) - 1;
}

// A follows A below the splice range, fades linearly in grid index across it, then B follows.
TEST(CurveSplice, OverlappingCurvesFadeAcrossTheOverlap) {
    const CurvePoints a = FlatCurve(60, 20, 2000, 0.0, 10.0);
    const CurvePoints b = FlatCurve(60, 500, 20000, 6.0, 10.0);
    // The curve must come out the same in both argument orders; only the reported case changes,
    // since A and B there mean the first and second argument.
    for (bool swap : {false, true}) {
        SpliceResult r;
        ASSERT_TRUE(swap ? SpliceCurves(b, a, r) : SpliceCurves(a, b, r));
        EXPECT_EQ(r.Case, swap ? SpliceCase::BLowerOverlapping : SpliceCase::ALowerOverlapping);
        const DataArray g = SpliceGrid();
        // With about 1.8 % between neighbouring points these are 76, 255, 332 and 460. The output
        // starts at lo, so grid index i is found at i - lo.
        const int lo = LastAtOrBelow(g, 20), m = LastAtOrBelow(g, 500), l = LastAtOrBelow(g, 2000),
                  hi = LastAtOrBelow(g, 20000);
        ASSERT_EQ(r.Out.size(), static_cast<std::size_t>(hi - lo + 1));
        EXPECT_LT(r.Out.Freq.front(), 20.0);
        EXPECT_LT(r.Out.Freq.back(), 20000.0);
        for (int i = lo; i <= hi; ++i) {
            // At i = m the fade gives 0 and at i = l the full 6 dB, so it meets both curves
            // without a step. Between them, i = 300 wants 6 * 45 / 77, about 3.5 dB.
            const double want = i < m ? 0.0 : i > l ? 6.0 : 6.0 * (i - m) / (l - m);
            EXPECT_NEAR(r.Out.Mag[i - lo], want, 1e-9) << g[i];
            EXPECT_NEAR(r.Out.Phase[i - lo], 10.0, 1e-9) << g[i];
        }
    }
}

// Containment: fade over the inner range from the outer to the inner curve, then the outer again.
TEST(CurveSplice, ContainedCurveFadesInAndTheOuterResumes) {
    const CurvePoints outer = FlatCurve(60, 20, 20000, 0.0);
    const CurvePoints inner = FlatCurve(30, 200, 2000, 10.0);
    SpliceResult r;
    // The inner curve goes in first, which makes it A and the outer one B.
    ASSERT_TRUE(SpliceCurves(inner, outer, r));
    EXPECT_EQ(r.Case, SpliceCase::BContainsA);
    const DataArray g = SpliceGrid();
    const int lo = LastAtOrBelow(g, 20), m = LastAtOrBelow(g, 200), l = LastAtOrBelow(g, 2000);
    EXPECT_NEAR(r.Out.Mag[m - 1 - lo], 0.0, 1e-9);
    // Here m is 204 and l is 332, so the middle index 268 is halfway through the fade and wants 10
    // * 64 / 128 = 5 dB.
    EXPECT_NEAR(r.Out.Mag[(m + l) / 2 - lo], 10.0 * ((m + l) / 2 - m) / (l - m), 1e-9);
    EXPECT_NEAR(r.Out.Mag[l - lo], 10.0, 1e-9);
    // Only the way into the inner curve is faded. One point past its end the level is back at the
    // outer curve's 0 dB, in a single step.
    EXPECT_NEAR(r.Out.Mag[l + 1 - lo], 0.0, 1e-9);
}

TEST(CurveSplice, CurvesApartAreJoinedAcrossTheWholeGrid) {
    const CurvePoints a = FlatCurve(20, 1000, 20000, 3.0);
    const CurvePoints b = FlatCurve(20, 20, 200, -3.0);
    SpliceResult r;
    ASSERT_TRUE(SpliceCurves(a, b, r));
    EXPECT_EQ(r.Case, SpliceCase::Apart);
    ASSERT_EQ(r.Out.size(), 500u);
    EXPECT_EQ(r.Out.Freq.front(), 5.0);
    EXPECT_EQ(r.Out.Freq.back(), 40000.0);
    // The two limits also take in the points from 5 to 20 Hz and from 20 to 40 kHz, where neither
    // curve has data: the end levels are held there.
    for (std::size_t i = 0; i < r.Out.size(); ++i) {
        const double f = r.Out.Freq[i];
        if (f <= 200) {
            EXPECT_NEAR(r.Out.Mag[i], -3.0, 1e-9) << f;
        }
        if (f >= 1000) {
            EXPECT_NEAR(r.Out.Mag[i], 3.0, 1e-9) << f;
        }
        EXPECT_GE(r.Out.Mag[i], -3.0 - 1e-9); // the constrained spline does not overshoot in the gap
        EXPECT_LE(r.Out.Mag[i], 3.0 + 1e-9);
    }
}

// A splice range narrower than one grid step switches curves at its grid point instead of failing.
TEST(CurveSplice, SpliceRangeWithinOneGridStepSwitchesWithoutFade) {
    const DataArray g = SpliceGrid();
    const int k = 250;
    // The geometric mean lies half a step above g[k], about 0.9 %. The factor 1.0001 on the end of
    // A therefore stays below g[k + 1], and both ends of the overlap fall on index k, where a fade
    // would divide by l - m = 0.
    const double mid = std::sqrt(g[k] * g[k + 1]); // strictly between two grid points
    const CurvePoints a = FlatCurve(40, 20, mid * 1.0001, 1.0);
    const CurvePoints b = FlatCurve(40, mid, 20000, 5.0);
    SpliceResult r;
    ASSERT_TRUE(SpliceCurves(a, b, r));
    EXPECT_EQ(r.Case, SpliceCase::ALowerOverlapping);
    const int lo = LastAtOrBelow(g, 20);
    EXPECT_NEAR(r.Out.Mag[k - 1 - lo], 1.0, 1e-9);
    // Index k already carries B, although B's first point lies half a step above it.
    EXPECT_NEAR(r.Out.Mag[k - lo], 5.0, 1e-9);
    EXPECT_NEAR(r.Out.Mag[k + 1 - lo], 5.0, 1e-9);
    // A zero-width fade would show up here as a NaN or an infinity.
    for (double v : r.Out.Mag) EXPECT_TRUE(std::isfinite(v));
}

// Phases that fold at ±180 inside and between the curves fade without sweeping through a turn.
TEST(CurveSplice, PhaseStaysContinuousAcrossFolds) {
    const double delay = 0.002;
    // The phase falls by 0.72 degrees per Hz, one turn every 500 Hz. At 500 Hz it is -360 degrees,
    // folded to 0, so B unwrapped from its own start sits 360 degrees above A.
    auto phase = [delay](double f) { return WrapDeg(-360.0 * f * delay); };
    const CurvePoints a = MakeCurve(
        400, 20, 2000, [](double) { return 0.0; }, phase);
    // B carries the same delay but is folded from another start: its unwrapped phase is a turn apart.
    const CurvePoints b = MakeCurve(
        400, 500, 20000, [](double) { return 0.0; }, phase);
    SpliceResult r;
    ASSERT_TRUE(SpliceCurves(a, b, r));
    for (std::size_t i = 0; i < r.Out.size(); ++i) {
        const double f = r.Out.Freq[i];
        // The output begins at the grid point just below 20 Hz, where the delay formula need not
        // hold because the curve has no data there.
        if (f < 20 || f > 20000) continue;
        // The difference is folded again so that 179 against -179 degrees counts as 2 and not as
        // 358.
        double d = std::fabs(WrapDeg(r.Out.Phase[i] - phase(f)));
        EXPECT_LT(d, 2.0) << f;
        EXPECT_GT(r.Out.Phase[i], -180.0);
        EXPECT_LE(r.Out.Phase[i], 180.0);
    }
}

TEST(CurveSplice, OneAndTwoPointCurves) {
    SpliceResult r;
    // A single point has equal lower and upper limits, so the fade range inside the other curve
    // has no width.
    ASSERT_TRUE(SpliceCurves(FlatCurve(1, 1000, 1000, 2.0), FlatCurve(2, 100, 10000, -2.0), r));
    EXPECT_EQ(r.Case, SpliceCase::BContainsA);
    for (double v : r.Out.Mag) EXPECT_TRUE(std::isfinite(v));
    // Equal ranges contain each other; the tie is reported as A containing B.
    ASSERT_TRUE(SpliceCurves(FlatCurve(1, 1000, 1000, 2.0), FlatCurve(1, 1000, 1000, -2.0), r));
    EXPECT_EQ(r.Case, SpliceCase::AContainsB);
    ASSERT_FALSE(r.Out.empty());
    EXPECT_FALSE(SpliceCurves(CurvePoints{}, FlatCurve(2, 100, 10000, -2.0), r));
    // Curves wholly below the grid still give points, not an index before the grid.
    ASSERT_TRUE(SpliceCurves(FlatCurve(3, 1, 2, 0.0), FlatCurve(3, 3, 4, 1.0), r));
    EXPECT_FALSE(r.Out.empty());
}

TEST(CurveSplice, InputsNeedExactlyTwoOverlays) {
    StoreRig rig;
    CurvePoints a, b;
    rig.Add("/a.frd", FlatCurve(10, 20, 2000, 1.0));
    EXPECT_FALSE(SpliceInputs(rig.Store, 0, a, b));
    rig.Add("/b.frd", FlatCurve(10, 500, 20000, 2.0));
    // The index names the overlay that becomes a, and the remaining one becomes b: index 1 puts
    // the 2 dB curve first.
    ASSERT_TRUE(SpliceInputs(rig.Store, 1, a, b));
    EXPECT_EQ(a.Mag.front(), 2.0);
    EXPECT_EQ(b.Mag.front(), 1.0);
    rig.Add("/c.frd", FlatCurve(10, 500, 20000, 2.0));
    EXPECT_FALSE(SpliceInputs(rig.Store, 0, a, b));
}

TEST(CurveSplice, ModifiedPointsTakeZeroPhaseWhenThePhaseTraceDiffers) {
    TAddedCurve c;
    c.AddedSeries.X = {100, 200, 300};
    c.AddedSeries.Y = {1, 2, 3};
    c.AddedPhaseSeries.X = {100, 200};
    c.AddedPhaseSeries.Y = {10, 20};
    CurvePoints p = ModifiedCurvePoints(c);
    // The two phase values that do exist are dropped as well; the phase is not filled up in part.
    EXPECT_EQ(p.Phase, (DataArray{0, 0, 0}));
    c.AddedPhaseSeries.X.push_back(300);
    c.AddedPhaseSeries.Y.push_back(30);
    p = ModifiedCurvePoints(c);
    EXPECT_EQ(p.Phase, (DataArray{10, 20, 30}));
    EXPECT_EQ(p.Mag, (DataArray{1, 2, 3}));
}

// Gives a test its own folder, named after the run's seed and the test, so that tests in one run
// do not meet each other's files.
class SpliceHeaderTest : public ::testing::Test {
protected:
    std::filesystem::path Dir;
    void SetUp() override {
        Dir = std::filesystem::temp_directory_path() /
              ("kelvora_splice_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(Dir);
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string p = (Dir / name).string();
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // the path is returned. Binary mode keeps the line ends exactly as the test spells them.
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
};

TEST_F(SpliceHeaderTest, StandardizedHeadersAreCarriedOver) {
    // The two headers differ in case, in the space after the star, in line ends and in length, and
    // both must be recognized.
    const std::string a = Write("a.frd", "* standardized frd v1\r\n*h2\r\n*h3\r\n*h4\r\n20 1 0\r\n");
    const std::string b = Write("b.frd", "*Standardized FRD\n*b2\n*b3\n*b4\n*b5\n20 1 0\n");
    const std::string plain = Write("p.frd", "*my notes\n20 1 0\n");
    EXPECT_TRUE(IsStandardizedFrd(a));
    EXPECT_TRUE(IsStandardizedFrd(b));
    EXPECT_FALSE(IsStandardizedFrd(plain));
    EXPECT_FALSE(IsStandardizedFrd(Write("empty.frd", "")));
    EXPECT_FALSE(IsStandardizedFrd((Dir / "missing.frd").string()));

    using Lines = std::vector<std::string>;
    // The file with the larger number supplies the header, here b with 500. Four lines are taken
    // without their line ends, so *b5 is left out.
    EXPECT_EQ(SpliceHeaderLines(a, b, 20, 500), (Lines{"*Standardized FRD", "*b2", "*b3", "*b4"}));
    EXPECT_EQ(SpliceHeaderLines(a, b, 500, 20), (Lines{"* standardized frd v1", "*h2", "*h3", "*h4"}));
    // The larger number points to the plain file, but that has no standardized header, so the one
    // from a is used.
    EXPECT_EQ(SpliceHeaderLines(a, plain, 20, 500), (Lines{"* standardized frd v1", "*h2", "*h3", "*h4"}));
    EXPECT_TRUE(SpliceHeaderLines(plain, plain, 20, 500).empty());
}

} // namespace
} // namespace kel
