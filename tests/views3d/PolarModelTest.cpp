// The polar view's data model: gathering, ordering, masking, normalising, angle interpolation, grids,
// colours, labels and stepper rules.
#include "views3d/PolarModel.h"

#include "dsp/DataMath.h"
#include "views3d/ColorScale.h"
#include "views3d/PolarFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kel {
namespace {

using test::FakeCurveSource;
using test::PistonLevel;

TEST(PolarModel, PistonDirectivityReproducedAtMeasuredAnglesAndSmoothBetween) {
    FakeCurveSource src;
    for (double a = 0; a <= 90; a += 15) src.Add(a, [a](double f) { return PistonLevel(f, a); });
    PolarModel m;
    ASSERT_EQ(m.Compute(src, 500.0, 4000.0, 120, true), PolarStatus::Ok);
    ASSERT_EQ(m.CurveCount(), 7);
    EXPECT_TRUE(m.MirroredPos());
    const DataArray& f = m.FreqGrid();
    ASSERT_EQ(f.size(), 120u);
    EXPECT_DOUBLE_EQ(f.front(), 500.0);
    EXPECT_DOUBLE_EQ(f.back(), 4000.0);

    DataArray row;
    for (int c = 0; c < 7; ++c) {
        const double a = 15.0 * c;
        m.Row(a, row);
        for (std::size_t k = 0; k < f.size(); ++k) {
            // Exactly the curve's own resampled level, and that is the piston's.
            EXPECT_EQ(row[k], m.PaddedLevel(c + 2, static_cast<int>(k)));
            EXPECT_NEAR(row[k], PistonLevel(f[k], a), 0.05) << a << " deg, " << f[k] << " Hz";
        }
    }
    // Between the measured angles: below the first null (ka < 3.8 up to 4 kHz) the level falls
    // monotonically with angle and the interpolation follows it closely.
    DataArray prev;
    m.Row(0.0, prev);
    for (double a = 0.5; a <= 90.0; a += 0.5) {
        m.Row(a, row);
        for (std::size_t k = 0; k < f.size(); k += 7) {
            EXPECT_LE(row[k], prev[k] + 1e-9) << a << " deg, " << f[k] << " Hz";
            const double exact = PistonLevel(f[k], a);
            if (exact > -15.0) {
                EXPECT_NEAR(row[k], exact, 0.6) << a << " deg, " << f[k] << " Hz";
            }
        }
        prev = row;
    }
    // The end curve holds half a degree beyond the last angle; beyond one degree there is no data.
    m.Row(90.5, row);
    EXPECT_EQ(row[10], m.PaddedLevel(8, 10));
    m.Row(91.5, row);
    EXPECT_LT(row[10], -100.0);
    m.Row(-1.5, row);
    EXPECT_LT(row[10], -100.0);
}

TEST(PolarModel, GatheringOrderingAndTheirFailures) {
    struct Case {
        const char* name;
        std::vector<double> angles;
        std::vector<bool> used;
        bool rectangular;
        PolarStatus status;
        std::vector<int> entries;
    };
    const Case cases[] = {
        {"gap ends the gathering",
         {0, 15, 30, 45},
         {true, true, false, true},
         true,
         PolarStatus::TooFewCurves,
         {}},
        {"duplicate angle leaves two", {0, 30, 30}, {}, true, PolarStatus::TooFewAngles, {}},
        {"ascending, lower slot kept", {30, 0, 15, 30}, {}, true, PolarStatus::Ok, {1, 2, 0}},
        {"angle beyond 180 in the map", {0, 90, 200}, {}, true, PolarStatus::AngleOutOfRange, {}},
        {"angle beyond 180 in perspective", {0, 90, 200}, {}, false, PolarStatus::Ok, {0, 1, 2}},
        {"-180 and 180 both allowed", {-180, 0, 180}, {}, true, PolarStatus::Ok, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCurveSource src;
        for (std::size_t i = 0; i < c.angles.size(); ++i) {
            src.AddFlat(c.angles[i], -static_cast<double>(i));
            if (!c.used.empty()) src.entries[i].used = c.used[i];
        }
        PolarModel m;
        EXPECT_EQ(m.Compute(src, 500.0, 40000.0, 50, c.rectangular), c.status);
        if (c.status == PolarStatus::Ok) {
            EXPECT_EQ(m.Slots(), c.entries);
        }
    }
}

TEST(PolarModel, UnplaceableCurvesAreLeftOutAndTheGatheringGoesOn) {
    FakeCurveSource src;
    src.AddFlat(0, 0);
    src.AddFlat(10, 0);
    test::FakeSlot onePoint{true, 20.0, {1000.0}, {0.0}};
    src.entries.push_back(onePoint);
    test::FakeSlot zeroStart{true, 25.0, {0.0, 100.0, 1000.0}, {0.0, 0.0, 0.0}};
    src.entries.push_back(zeroStart);
    PolarModel m;
    EXPECT_EQ(m.Compute(src, 500.0, 40000.0, 50, true), PolarStatus::TooFewCurves);
    src.AddFlat(30, 0);
    ASSERT_EQ(m.Compute(src, 500.0, 40000.0, 50, true), PolarStatus::Ok);
    EXPECT_EQ(m.Slots(), (std::vector<int>{0, 1, 4}));
}

TEST(PolarModel, OnlyFortySlotsTakePart) {
    FakeCurveSource src;
    for (int i = 0; i < 41; ++i) src.AddFlat(i - 20.0, 0.0);
    PolarModel m;
    ASSERT_EQ(m.Compute(src, 500.0, 40000.0, 20, true), PolarStatus::Ok);
    EXPECT_EQ(m.CurveCount(), 40);
    EXPECT_DOUBLE_EQ(m.LastAngle(), 19.0);
}

TEST(PolarModel, MasksOutsideEachCurveAndNormalisesToTheLoudestPoint) {
    FakeCurveSource src;
    src.AddFlat(0, 6.0, 1000.0, 10000.0); // only 1..10 kHz
    src.AddFlat(20, 3.0);
    src.AddFlat(40, -4.0);
    PolarModel m;
    const int nf = 101;
    ASSERT_EQ(m.Compute(src, 500.0, 40000.0, nf, true), PolarStatus::Ok);
    const double lnq = std::log(80.0) / (nf - 1);
    const int n = static_cast<int>(std::nearbyint(std::log(2.0) / lnq));
    const int mm = static_cast<int>(std::nearbyint(std::log(20.0) / lnq));
    for (int k = 0; k < nf; ++k) {
        const double v = m.PaddedLevel(2, k);
        if (k < n || k > mm)
            EXPECT_LT(v, -1e11) << k;
        else
            EXPECT_NEAR(v, 0.0, 1e-9) << k; // the loudest point is 0 dB
        EXPECT_NEAR(m.PaddedLevel(3, k), -3.0, 1e-9);
        EXPECT_NEAR(m.PaddedLevel(4, k), -10.0, 1e-9);
    }
    // Padding: copies half a degree out, no data one degree out.
    EXPECT_EQ(m.PaddedAngles(), (DataArray{-1.0, -0.5, 0.0, 20.0, 40.0, 40.5, 41.0}));
    EXPECT_LT(m.PaddedLevel(0, 50), -1e11);
    EXPECT_EQ(m.PaddedLevel(1, 50), m.PaddedLevel(2, 50));
    EXPECT_EQ(m.PaddedLevel(5, 50), m.PaddedLevel(4, 50));
    EXPECT_LT(m.PaddedLevel(6, 50), -1e11);
}

// A curve over a narrower band blanks only its own angle where it has no data: its neighbours are
// interpolated between the angles that have data there, as if it were not there.
TEST(PolarModel, ACurveWithoutDataAtAFrequencyLeavesItsNeighboursInterpolated) {
    FakeCurveSource src;
    src.AddFlat(-40, -6.0);
    src.AddFlat(-20, -2.0);
    src.AddFlat(0, 0.0, 1000.0, 10000.0); // only 1..10 kHz
    src.AddFlat(20, -2.0);
    src.AddFlat(40, -6.0, 1000.0, 40000.0); // the last curve, from 1 kHz
    PolarModel m;
    const int nf = 201;
    ASSERT_EQ(m.Compute(src, 500.0, 40000.0, nf, true), PolarStatus::Ok);
    auto column = [&](double f) {
        return static_cast<std::size_t>(std::nearbyint(std::log(f / 500.0) / std::log(80.0) * (nf - 1)));
    };
    const struct {
        double angle, freq;
        double level; // PolarNoData: no data
    } cases[] = {
        {-10.0, 600.0, -2.0},        // between -20 and 20 where 0 has no data: their level, not blank
        {10.0, 20000.0, -2.0},       // the same above its band
        {-30.0, 600.0, -4.0},        // between two full-band curves: unchanged
        {0.0, 600.0, PolarNoData},   // the curve's own angle shows that it has no data there
        {0.4, 20000.0, PolarNoData}, // and so within half a degree of it
        {0.0, 5000.0, 0.0},          // inside its band: its own level
        {30.0, 600.0, PolarNoData},  // beyond the last curve with data at 600 Hz (20): none
        {30.0, 5000.0, -4.0},
    };
    DataArray row;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " deg, " << c.freq << " Hz");
        m.Row(c.angle, row);
        const double v = row[column(c.freq)];
        if (c.level == PolarNoData)
            EXPECT_LT(v, -100.0);
        else
            EXPECT_NEAR(v, c.level, 0.6);
    }
}

TEST(PolarModel, BandOutsideEveryCurveHasNoData) {
    FakeCurveSource src;
    for (double a : {0.0, 30.0, 60.0}) src.AddFlat(a, 0.0, 20.0, 300.0);
    PolarModel m;
    EXPECT_EQ(m.Compute(src, 500.0, 40000.0, 50, true), PolarStatus::NoDataInBand);
}

TEST(PolarModel, LayoutAndGridSizes) {
    const PolarLayout L = ComputePolarLayout(700, 500);
    EXPECT_EQ(L.X0, 41);
    EXPECT_EQ(L.X1, 660);
    EXPECT_EQ(L.W, 617);
    EXPECT_EQ(L.Y1, 459);
    EXPECT_EQ(L.Y0, 57);
    EXPECT_EQ(L.H, 400);
    EXPECT_EQ(L.D, 278);
    EXPECT_EQ(L.C, 280);
    EXPECT_EQ(ComputePolarLayout(700, 501).Y0, 56);
    const PolarGridSize r = RectangularGridSize(L);
    EXPECT_EQ(r.Nf, 617);
    EXPECT_EQ(r.Na, 400);
    const PolarGridSize mid = PerspectiveGridSize(L, 1.0);
    EXPECT_EQ(mid.Nf, 1120);
    EXPECT_EQ(mid.Na, 1751);
    const PolarGridSize low = PerspectiveGridSize(L, 0.5);
    EXPECT_EQ(low.Nf, 560);
    EXPECT_EQ(low.Na, 876); // 875.7
    // 0.45 * 10 = 4.5 and 0.7 * 5 = 3.5 round to even.
    EXPECT_EQ(ComputePolarLayout(93, 500).W, 10);
    EXPECT_EQ(ComputePolarLayout(93, 500).D, 4);
    const DataArray a = RectangularAngleGrid(400, 180);
    EXPECT_DOUBLE_EQ(a.front(), -90.0);
    EXPECT_DOUBLE_EQ(a[200], 0.0);
    const DataArray p = PerspectiveAngleGrid(8);
    EXPECT_EQ(p, (DataArray{-180, -135, -90, -45, 0, 45, 90, 135}));
}

TEST(PolarModel, SteppersStopAtTheirLimits) {
    EXPECT_EQ(StepAngleSpan(90, true), 120);
    EXPECT_EQ(StepAngleSpan(240, true), 360);
    EXPECT_EQ(StepAngleSpan(360, true), 360);
    EXPECT_EQ(StepAngleSpan(180, false), 150);
    EXPECT_EQ(StepAngleSpan(90, false), 90);
    EXPECT_EQ(StepDBRange(15, true), 25);
    EXPECT_EQ(StepDBRange(30, true), 30);
    EXPECT_EQ(StepDBRange(25, false), 15);
    EXPECT_EQ(StepDBRange(5, false), 5);
    EXPECT_DOUBLE_EQ(StepStartFreq(500, 40000, true).value(), 700);
    EXPECT_DOUBLE_EQ(StepStartFreq(700, 40000, true).value(), 1000);
    EXPECT_DOUBLE_EQ(StepStartFreq(500, 40000, false).value(), 400);
    EXPECT_FALSE(StepStartFreq(5, 40000, false));    // 4 is not above 4
    EXPECT_FALSE(StepStartFreq(30000, 40000, true)); // 40000 is not below the stop
    EXPECT_FALSE(StepStopFreq(500, 40000, true));    // 50000 is not below 41000
    EXPECT_DOUBLE_EQ(StepStopFreq(500, 40000, false).value(), 30000);
    EXPECT_FALSE(StepStopFreq(700, 1000, false)); // 700 is not above the start
    EXPECT_DOUBLE_EQ(RotatePolar(180, 15), -165);
    EXPECT_DOUBLE_EQ(RotatePolar(-165, -15), -180); // the wrap keeps -180 itself
    EXPECT_DOUBLE_EQ(RotatePolar(-180, -15), 165);
    EXPECT_DOUBLE_EQ(RotatePolar(-30, 15), -15);
}

TEST(PolarModel, LevelsToColoursWithContours) {
    FillColorTable();
    const PolarContours off = MakePolarContours(false, 25);
    const PolarContours on = MakePolarContours(true, 25);
    std::uint32_t c = 0;
    EXPECT_EQ(ClassifyPolarLevel(0.0, 25, off, c), PolarCell::Colour);
    EXPECT_EQ(c, ColorTable()[499]);
    EXPECT_EQ(ClassifyPolarLevel(-25.0, 25, off, c), PolarCell::Colour);
    EXPECT_EQ(c, ColorTable()[0]);
    EXPECT_EQ(ClassifyPolarLevel(-25.01, 25, off, c), PolarCell::BelowRange);
    EXPECT_EQ(ClassifyPolarLevel(-100.5, 25, off, c), PolarCell::NoData);
    EXPECT_EQ(ClassifyPolarLevel(std::nan(""), 25, off, c), PolarCell::NoData);
    EXPECT_EQ(ClassifyPolarLevel(-5.0, 25, off, c), PolarCell::Colour);
    // Contours at -5, -10, -15, -20 dB, 0.125 dB either side; the upper two bands include their top
    // edge, the lower two their bottom edge.
    struct Probe {
        double v;
        bool onContour;
    };
    for (const Probe& p : {Probe{-5.0, true}, Probe{-4.875, true}, Probe{-5.125, false}, Probe{-10.1, true},
                           Probe{-15.125, true}, Probe{-14.875, false}, Probe{-20.125, true},
                           Probe{-19.875, false}, Probe{-7.5, false}, Probe{-25.0, false}}) {
        EXPECT_EQ(IsOnContour(on, p.v), p.onContour) << p.v;
        EXPECT_EQ(ClassifyPolarLevel(p.v, 25, on, c) == PolarCell::Contour, p.onContour) << p.v;
    }
}

TEST(PolarModel, AxisLabels) {
    const PolarLayout L = ComputePolarLayout(700, 500);
    const std::vector<PolarTick> angles = PolarAngleTicks(L, 180);
    ASSERT_EQ(angles.size(), 13u);
    EXPECT_EQ(angles.front().Text, "-90\u00B0");
    EXPECT_EQ(angles[1].Text, "-75\u00B0");
    EXPECT_EQ(angles[6].Text, "0\u00B0");
    EXPECT_EQ(angles.back().Text, "90\u00B0");
    EXPECT_EQ(angles.front().Pos, 58);
    EXPECT_EQ(angles[1].Pos, 91); // 58 + 398 / 12, cut
    EXPECT_EQ(PolarAngleTicks(L, 90)[1].Text, "-37.5\u00B0");

    std::vector<std::string> db;
    for (const PolarTick& t : PolarDBTicks(L, 25)) db.push_back(t.Text);
    EXPECT_EQ(db, (std::vector<std::string>{"0", "-5", "-10", "-15", "-20", "-25"}));

    const std::vector<PolarTick> f = PolarFreqTicks(L, 500, 40000);
    ASSERT_FALSE(f.empty());
    EXPECT_DOUBLE_EQ(f.front().Value, 500);
    EXPECT_EQ(f.front().Pos, L.X0 + 1);
    std::vector<std::string> labels;
    for (const PolarTick& t : f) {
        EXPECT_LE(t.Pos, L.X1 - 12);
        if (t.Labelled) labels.push_back(t.Text);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"500", "1k", "2k", "5k", "10k", "20k"}));
    EXPECT_EQ(PolarDegreesText(-165), "-165\u00B0");
}

} // namespace
} // namespace kel
