// The page's average curve: the running power average, its count and controls, a file loaded into it,
// and the weighted average of stored curves.

#include "curves/AverageCurve.h"
#include "CurveFixtures.h"
#include "curves/WeightedAverage.h"
#include "dsp/FreqAxis.h"
#include "dsp/RateConfig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace kel {
namespace {

using testing::FlatCurve;
using testing::MakeCurve;
using testing::SpeakerCurve;

const AveragePageInputs kPage{};

TEST(HoldAverage, ThirdPressThreeDecibelsHigherRaisesTheAverageByOnePointTwoFour) {
    HoldAverage h;
    const CurvePoints live = SpeakerCurve(200);
    ASSERT_TRUE(h.AddToAverage(live, kPage));
    ASSERT_TRUE(h.AddToAverage(live, kPage));
    for (std::size_t i = 0; i < live.size(); ++i) EXPECT_NEAR(h.Average.Y[i], live.Mag[i], 1e-9);
    CurvePoints louder = live;
    for (double& m : louder.Mag) m += 3.0;
    ASSERT_TRUE(h.AddToAverage(louder, kPage));
    const double rise = 10.0 * std::log10((2.0 + std::pow(10.0, 0.3)) / 3.0);
    EXPECT_NEAR(rise, 1.24, 0.005);
    for (std::size_t i = 0; i < live.size(); ++i)
        EXPECT_NEAR(h.Average.Y[i] - live.Mag[i], rise, 1e-9) << live.Freq[i];
    EXPECT_EQ(h.HoldCount, 3);
    EXPECT_EQ(h.Controls.HoldCaption, "more Averages 3");
}

// Each row: a sequence of page actions and what the count and the controls show afterwards.
TEST(HoldAverage, StateMachine) {
    const CurvePoints live = FlatCurve(200, 20, 20000, 80);
    const CurvePoints shortCurve = FlatCurve(99, 20, 20000, 80);
    const std::map<char, std::function<void(HoldAverage&)>> act{
        {'A', [&](HoldAverage& h) { h.AddToAverage(live, kPage); }},       // hold button, live curve
        {'s', [&](HoldAverage& h) { h.AddToAverage(shortCurve, kPage); }}, // 99 points: ignored
        {'L', [&](HoldAverage& h) { h.SetLoadedAverage(live, kPage); }},   // "Load To Avg Curve"
        {'W', [&](HoldAverage& h) { h.SetWeightedAverage(live, kPage); }}, // weighted / "Load"
        {'R', [&](HoldAverage& h) { h.BeginReplace(kPage); }},             // "replace" confirmed
        {'C', [&](HoldAverage& h) { h.ClearHold(kPage); }},                // "clear Average"
        {'H', [&](HoldAverage& h) { h.ToggleMain(); }},                    // "Hide Main"/"Show Main"
    };
    struct Row {
        const char* actions;
        int count;
        const char* hold;
        bool clearEnabled;
        bool averageShown;
        const char* hideMain;
        bool mainShown;
        bool phaseBoxVisible;
    };
    const std::vector<Row> rows{
        {"", 0, "new Average", false, false, "Hide Main", true, true},
        {"s", 0, "new Average", false, false, "Hide Main", true, true},
        {"A", 1, "more Averages 1", true, true, "Hide Main", true, false},
        {"AAs", 2, "more Averages 2", true, true, "Hide Main", true, false},
        {"AAC", 0, "new Average", false, false, "Hide Main", true, true},
        {"AH", 1, "more Averages 1", true, true, "Show Main", false, false},
        {"AHC", 0, "new Average", false, false, "Hide Main", true, true},
        {"L", 1, "more Averages 1", true, true, "Hide Main", true, false},
        {"LA", 2, "more Averages 2", true, true, "Hide Main", true, false},
        {"W", -1, "replace Average", true, true, "Hide Main", true, false},
        {"AW", -1, "replace Average", true, true, "Hide Main", true, false},
        {"WR", 0, "new Average", false, false, "Hide Main", true, true},
        {"WRA", 1, "more Averages 1", true, true, "Hide Main", true, false},
        {"WC", 0, "new Average", false, false, "Hide Main", true, true},
        {"WCA", 1, "more Averages 1", true, true, "Hide Main", true, false},
        {"AWC", 0, "new Average", false, false, "Hide Main", true, true},
    };
    for (const Row& r : rows) {
        HoldAverage h;
        for (const char* a = r.actions; *a; ++a) act.at (*a)(h);
        SCOPED_TRACE(std::string("actions \"") + r.actions + "\"");
        EXPECT_EQ(h.HoldCount, r.count);
        EXPECT_EQ(h.LastAverageSign, (r.count > 0) - (r.count < 0));
        EXPECT_EQ(h.Controls.HoldCaption, r.hold);
        EXPECT_EQ(h.Controls.ClearHoldEnabled, r.clearEnabled);
        EXPECT_EQ(h.Average.Active, r.averageShown);
        EXPECT_EQ(h.HasAverage(), r.averageShown);
        EXPECT_EQ(h.Controls.HideMainCaption, r.hideMain);
        EXPECT_EQ(h.Controls.MainActive, r.mainShown);
        EXPECT_EQ(h.Controls.ShowPhaseVisible, r.phaseBoxVisible);
        if (r.count != 0) {
            EXPECT_FALSE(h.Controls.ShowPhase);
        }
    }
}

// With no average the phase box and the delay follow the page; an average hides both and switches the
// live phase off.
TEST(HoldAverage, PhaseControlsFollowThePageOnlyWithoutAnAverage) {
    struct Row {
        AveragePageInputs in;
        bool checked;
        bool boxVisible, delayVisible, delayEnabled, waterfalls;
    };
    const std::vector<Row> rows{
        {{false, false, 0, false}, true, true, true, true, true},
        {{false, false, 0, false}, false, true, false, true, true},
        {{false, true, 0, false}, true, false, false, true, false}, // "all": no phase
        {{true, true, 0, false}, true, true, true, false, false},   // photo-sync shows it anyway
        {{true, false, 3, false}, true, true, true, true, true},    // photo-sync on its own delay
        {{true, false, 2, false}, true, true, true, false, true},
    };
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const Row& r = rows[k];
        HoldAverage h;
        h.Controls.ShowPhaseChecked = r.checked;
        h.UpdateAverageControls(r.in);
        EXPECT_EQ(h.Controls.ShowPhaseVisible, r.boxVisible) << k;
        EXPECT_EQ(h.Controls.DelayVisible, r.delayVisible) << k;
        EXPECT_EQ(h.Controls.ShowPhase, r.delayVisible) << k;
        EXPECT_EQ(h.Controls.DelayEnabled, r.delayEnabled) << k;
        EXPECT_EQ(h.Controls.PhaseAxisVisible, r.checked) << k;
        EXPECT_EQ(h.Controls.WaterfallsVisible, r.waterfalls) << k;

        // Averaging hides the phase controls and unchecks the box, whatever the page shows.
        ASSERT_TRUE(h.AddToAverage(SpeakerCurve(120), r.in));
        EXPECT_FALSE(h.Controls.ShowPhaseVisible) << k;
        EXPECT_FALSE(h.Controls.DelayVisible) << k;
        EXPECT_FALSE(h.Controls.ShowPhaseChecked) << k;
        EXPECT_FALSE(h.Controls.PhaseAxisVisible) << k;
    }
}

// The overlay averaged on the display grid, a live curve after an axis change: each point still combines
// one frequency with the same frequency.
TEST(HoldAverage, SourceOnOtherFrequenciesIsReadAtTheAveragesFrequencies) {
    HoldAverage h;
    const auto slope = [](double f) { return 60.0 + 10.0 * std::log10(f); };
    ASSERT_TRUE(h.AddToAverage(MakeCurve(300, 20, 20000, slope, [](double) { return 0.0; }), kPage));
    ASSERT_TRUE(h.AddToAverage(MakeCurve(137, 10, 40000, slope, [](double) { return 0.0; }), kPage));
    ASSERT_EQ(h.Average.size(), 300u);
    for (std::size_t i = 0; i < 300; ++i)
        EXPECT_NEAR(h.Average.Y[i], slope(h.Average.X[i]), 0.01) << h.Average.X[i];

    // A source that covers only part of the average: the average keeps that part, where both have data,
    // instead of a level the spline would make up beyond the source's ends.
    const auto louder = [&](double f) { return slope(f) + 3.0; };
    ASSERT_TRUE(h.AddToAverage(MakeCurve(150, 100, 5000, louder, [](double) { return 0.0; }), kPage));
    EXPECT_EQ(h.HoldCount, 3);
    ASSERT_GT(h.Average.size(), 100u);
    EXPECT_GE(h.Average.X.front(), 100.0 * (1 - 1e-5));
    EXPECT_LE(h.Average.X.back(), 5000.0 * (1 + 1e-5));
    for (std::size_t i = 0; i < h.Average.size(); ++i)
        EXPECT_NEAR(h.Average.Y[i],
                    slope(h.Average.X[i]) + 10.0 * std::log10((2.0 + std::pow(10.0, 0.3)) / 3.0), 0.01);
    // A source beside the average adds nothing and does not count.
    const CurveSeries before = h.Average;
    EXPECT_FALSE(h.AddToAverage(MakeCurve(150, 8000, 20000, slope, [](double) { return 0.0; }), kPage));
    EXPECT_EQ(h.HoldCount, 3);
    EXPECT_EQ(h.Average.X, before.X);
    EXPECT_EQ(h.Average.Y, before.Y);
}

TEST(HoldAverage, TargetFrequenciesNeverEmptyForWantOfALiveCurve) {
    const DataArray live = FlatCurve(500, 20, 20000, 0).Freq;
    const DataArray grid = FlatCurve(300, 5, 20000, 0).Freq;
    const DataArray none;
    // An overlay goes onto the live curve when there is one, else onto the display grid.
    EXPECT_EQ(OverlayTargetFrequencies(live, grid, 1.0 / 3, 1), live);
    EXPECT_EQ(OverlayTargetFrequencies({100, 200, 300}, grid, 1.0 / 3, 1), grid);
    // A loaded file: the live curve when the counts differ, the display grid when they are equal.
    EXPECT_EQ(LoadedAverageFrequencies(live, 200, grid, 1.0 / 3, 1), live);
    EXPECT_EQ(LoadedAverageFrequencies(live, 500, FlatCurve(600, 5, 20000, 0).Freq, 1.0 / 3, 1).size(), 600u);
    // No live curve and no display grid: a grid is built (1/24 octave for "none"), 5 Hz to 20 kHz x rate.
    for (double smooth : {0.0, 1.0 / 3}) {
        for (int rf : {1, 2}) {
            const DataArray g = LoadedAverageFrequencies(none, 200, none, smooth, rf);
            ASSERT_GE(g.size(), 4u) << smooth;
            EXPECT_GT(g.front(), 0.0);
            EXPECT_LE(g.front(), 5.0 * 1.1);
            EXPECT_NEAR(g.back(), 20000.0 * rf, 20000.0 * rf * 0.1);
        }
    }
    // The loaded average on such a grid is a real curve, never an empty active one.
    HoldAverage h;
    EXPECT_FALSE(h.SetLoadedAverage(SplineMagnitudeOnto(SpeakerCurve(), none), kPage));
    EXPECT_FALSE(h.Average.Active);
    EXPECT_TRUE(h.SetLoadedAverage(SplineMagnitudeOnto(SpeakerCurve(), AverageFallbackGrid(0, 1)), kPage));
    EXPECT_EQ(h.HoldCount, 1);
    EXPECT_TRUE(h.HasAverage());
}

// A file resampled onto another axis keeps only the axis points within the file's own range, and says
// how many of its points the axis leaves out.
TEST(HoldAverage, FileOnAnotherAxisKeepsItsOwnRange) {
    struct Case {
        const char* what;
        double fileLo, fileHi;
        int filePoints;
        double axisLo, axisHi;
        std::size_t below, above; // file points outside the axis
        double keptLo, keptHi;    // the resampled curve's first and last frequency (0: none kept)
    };
    const Case cases[] = {
        // A saved average over 20.25 Hz..19.86 kHz back onto a live axis from 478 Hz (the short sweep).
        {"axis starts higher", 20.25, 19856.113, 478, 478.47366, 39700, 219, 0, 478.47366, 19856.113},
        {"axis wider", 100, 10000, 200, 20, 20000, 0, 0, 100, 10000},
        {"axis narrower both sides", 10, 30000, 300, 100, 10000, 86, 42, 100, 10000},
        {"no overlap", 20, 200, 50, 478, 20000, 50, 0, 0, 0},
        // A file's frequencies rounded to 5 decimals still meet the axis's end points.
        {"rounded ends", 20.00001, 19999.99999, 100, 20, 20000, 0, 0, 20, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CurvePoints file = MakeCurve(
            c.filePoints, c.fileLo, c.fileHi, [](double f) { return 60.0 + 10.0 * std::log10(f); },
            [](double) { return 0.0; });
        const DataArray axis = FlatCurve(307, c.axisLo, c.axisHi, 0).Freq;
        const CurvePoints kept = SplineMagnitudeOnto(file, axis);
        if (c.keptLo == 0.0) {
            EXPECT_TRUE(kept.empty());
        } else {
            ASSERT_FALSE(kept.empty());
            // Every axis point within the file is kept; none beyond it is made up.
            EXPECT_NEAR(kept.Freq.front(), c.keptLo, c.keptLo * 0.04);
            EXPECT_NEAR(kept.Freq.back(), c.keptHi, c.keptHi * 0.04);
            EXPECT_GE(kept.Freq.front(), c.fileLo * (1 - 1e-5));
            EXPECT_LE(kept.Freq.back(), c.fileHi * (1 + 1e-5));
            for (std::size_t i = 0; i < kept.size(); ++i)
                EXPECT_NEAR(kept.Mag[i], 60.0 + 10.0 * std::log10(kept.Freq[i]), 0.01) << kept.Freq[i];
        }
        const PointsLeftOut out = PointsOutside(file.Freq, axis);
        EXPECT_EQ(out.Below, c.below);
        EXPECT_EQ(out.Above, c.above);
    }
    // What the operator reads.
    const CurvePoints file = FlatCurve(478, 20.25, 19856.113, 80);
    const DataArray live = FlatCurve(307, 478.47366, 39700, 0).Freq;
    EXPECT_EQ(
        LeftOutNote("avg.frd", file.size(), PointsOutside(file.Freq, live), "the live curve", live, true),
        "219 of the 478 points of avg.frd (20.25 Hz to 471.6 Hz) lie outside the live curve (478.5 Hz to "
        "39.7 kHz) and are not in the average.");
    const DataArray high = FlatCurve(10, 25000, 30000, 0).Freq;
    EXPECT_EQ(
        LeftOutNote("low.frd", file.size(), PointsOutside(file.Freq, high), "the live curve", high, false),
        "478 of the 478 points of low.frd (20.25 Hz to 19.86 kHz) lie outside the live curve (25 kHz to 30 "
        "kHz): the average is left as it was.");
    EXPECT_EQ(LeftOutNote("in.frd", file.size(), PointsOutside(file.Freq, file.Freq), "the live curve",
                          file.Freq, true),
              "");
}

// ---- weighted average ---------------------------------------------------------------------------

struct WeightedRig {
    HoldAverage hold;
    WeightedAverage rows;
    void Load(int row, double db, double smooth = 1.0 / 3) {
        rows.LoadRow(row, "/data/curve" + std::to_string(row) + ".frd", FlatCurve(50, 10, 30000, db), smooth,
                     hold, kPage);
    }
    double At(double f) const {
        const CurveSeries& s = hold.Average;
        for (std::size_t i = 0; i < s.size(); ++i)
            if (s.X[i] >= f) return s.Y[i];
        return NAN;
    }
};

TEST(WeightedAverage, WeightsTenAndThirtyOnEightyAndNinetyGiveEightyEightPointNine) {
    WeightedRig w;
    w.Load(0, 80);
    w.Load(1, 90);
    EXPECT_EQ(w.rows.Rows[0].Weight, 10.0);
    EXPECT_EQ(w.rows.Rows[1].Name, "curve1");
    w.rows.SetWeight(1, 30, w.hold, kPage);
    const double expected = 10.0 * std::log10((10.0 * 10.0 + 30.0 * 100.0) / 40.0) + 70.0;
    EXPECT_NEAR(expected, 88.9, 0.05);
    ASSERT_GT(w.hold.Average.size(), 100u);
    for (double y : w.hold.Average.Y) EXPECT_NEAR(y, expected, 1e-9);
    EXPECT_EQ(w.hold.HoldCount, -1);
    EXPECT_EQ(w.hold.Controls.HoldCaption, "replace Average");
    EXPECT_TRUE(w.hold.Controls.ClearHoldEnabled);
    EXPECT_TRUE(w.hold.Average.Active);
}

TEST(WeightedAverage, RowsThatDoNotCount) {
    WeightedRig w;
    w.Load(0, 80);
    w.Load(5, 90);
    const DataArray before = w.hold.Average.Y;
    // A weight below 1e-6 leaves the row out.
    w.rows.SetWeight(5, 1e-7, w.hold, kPage);
    EXPECT_NEAR(w.At(1000), 80.0, 1e-9);
    // No row counting: the average stays as it was.
    w.rows.SetWeight(0, 0, w.hold, kPage);
    EXPECT_NEAR(w.At(1000), 80.0, 1e-9);
    EXPECT_EQ(w.hold.HoldCount, -1);
    // A weight on a row without a file goes back to 0.
    w.rows.SetWeight(7, 20, w.hold, kPage);
    EXPECT_EQ(w.rows.Rows[7].Weight, 0.0);
    // A cleared row keeps its curve but no longer counts.
    w.rows.SetWeight(0, 10, w.hold, kPage);
    w.rows.SetWeight(5, 10, w.hold, kPage);
    EXPECT_EQ(w.hold.Average.Y, before);
    w.rows.ClearRow(5, w.hold, kPage);
    EXPECT_FALSE(w.rows.Rows[5].InUse());
    EXPECT_FALSE(w.rows.Rows[5].Power.empty());
    EXPECT_NEAR(w.At(1000), 80.0, 1e-9);
}

// The grid reaches 40 kHz, the files often 20 kHz: the average spans only the frequencies every counted
// file covers, instead of levels the spline would invent beyond their ends.
TEST(WeightedAverage, TheAverageSpansOnlyWhatEveryFileCovers) {
    WeightedRig w;
    w.rows.LoadRow(0, "/data/wide.frd", FlatCurve(50, 20, 20000, 80), 1.0 / 3, w.hold, kPage);
    w.rows.LoadRow(1, "/data/narrow.frd", FlatCurve(50, 100, 10000, 90), 1.0 / 3, w.hold, kPage);
    const CurveSeries& a = w.hold.Average;
    ASSERT_GT(a.size(), 10u);
    EXPECT_GE(a.X.front(), 100.0);
    EXPECT_LT(a.X.front(), 110.0);
    EXPECT_LE(a.X.back(), 10000.0);
    EXPECT_GT(a.X.back(), 9000.0);
    for (double y : a.Y) EXPECT_NEAR(y, 10.0 * std::log10((10.0 * 10.0 + 10.0 * 100.0) / 20.0) + 70.0, 1e-9);
    // The narrow file no longer counting, the wide one's span comes back.
    w.rows.SetWeight(1, 0, w.hold, kPage);
    EXPECT_LE(w.hold.Average.X.back(), 20000.0);
    EXPECT_GT(w.hold.Average.X.back(), 18000.0);
    EXPECT_NEAR(w.At(15000), 80.0, 1e-9);
}

TEST(WeightedAverage, ASmoothingChangeLeavesRowsOfTheOldGridOutUntilReloaded) {
    WeightedRig w;
    w.Load(0, 80, 1.0 / 3);
    w.Load(1, 90, 1.0 / 6); // a finer grid: row 0 no longer has its length
    EXPECT_NEAR(w.At(1000), 90.0, 1e-9);
    w.Load(0, 80, 1.0 / 6);
    EXPECT_NEAR(w.At(1000), 10.0 * std::log10((10.0 * 10.0 + 10.0 * 100.0) / 20.0) + 70.0, 1e-9);
}

TEST(WeightedAverage, CancelKeepsTheRowAndAFailedReadClearsIt) {
    WeightedRig w;
    w.Load(3, 85);
    w.rows.LoadRow(3, "", std::nullopt, 1.0 / 3, w.hold, kPage); // dialog cancelled
    EXPECT_EQ(w.rows.Rows[3].Path, "/data/curve3.frd");
    EXPECT_EQ(w.rows.Rows[3].Weight, 10.0);
    EXPECT_NEAR(w.At(1000), 85.0, 1e-9);
    w.rows.LoadRow(3, "/data/broken.frd", std::nullopt, 1.0 / 3, w.hold, kPage);
    EXPECT_FALSE(w.rows.Rows[3].InUse());
    EXPECT_EQ(w.rows.Rows[3].Weight, 0.0);
    EXPECT_TRUE(w.rows.Rows[3].Power.empty());
    EXPECT_TRUE(w.rows.LastLoadedPath.empty());
}

TEST(WeightedAverage, GridWithoutSmoothingStartsAtFiveHertzNotAtZero) {
    const int liveBefore = CurrentRate()->LiveMaxIndex;
    for (double smooth : {0.0, 1.0 / 24, 1.0 / 3, 1.0}) {
        const DataArray g = WeightedAverageGrid(smooth);
        ASSERT_GT(g.size(), 10u) << smooth;
        EXPECT_GT(g.front(), 4.0) << smooth;
        EXPECT_LT(g.front(), 5.0) << smooth;
        EXPECT_GT(g.back(), 30000.0) << smooth;
        EXPECT_TRUE(std::is_sorted(g.begin(), g.end()));
    }
    EXPECT_EQ(CurrentRate()->LiveMaxIndex, liveBefore); // the live traces' axis is not touched
}

TEST(WeightedAverage, ReplaceQuestionOnlyBeforeTheFirstFileOverACountedAverage) {
    WeightedRig w;
    EXPECT_FALSE(w.rows.NeedsReplaceConfirmation(w.hold));
    ASSERT_TRUE(w.hold.AddToAverage(SpeakerCurve(), kPage));
    EXPECT_TRUE(w.rows.NeedsReplaceConfirmation(w.hold));
    w.Load(0, 80);
    EXPECT_FALSE(w.rows.NeedsReplaceConfirmation(w.hold));
    // "Clear all": rows emptied, count 0, the average's controls back to none.
    w.rows.ClearAll(w.hold, kPage);
    EXPECT_FALSE(w.rows.AnyFile());
    EXPECT_EQ(w.hold.HoldCount, 0);
    EXPECT_FALSE(w.hold.Average.Active);
    EXPECT_EQ(w.hold.Controls.HoldCaption, "new Average");
}

} // namespace
} // namespace kel
