// The overlay store: compaction, counts, menu visibility, palette restarts, labels, and the per-curve
// adjustments that move the drawn points by the difference from what they already carry.

#include "curves/AddedCurveStore.h"
#include "CurveFixtures.h"
#include "dsp/Phase.h"

#include <gtest/gtest.h>

#include <string>

namespace kel {
namespace {

using testing::FlatCurve;
using testing::StoreRig;
using testing::TestPalette;

// Each case builds its own StoreRig, fills the store through Add or AddEtcCurve, edits slot fields
// or frees slots, and then reads the slots, counts, captions and visibility flags directly. No
// state passes from one rig to the next, so the tests run in any order. Path gives each curve
// number its own name, which lets the tests recognise a curve after compaction has moved it to
// another slot. The adjustment tests follow one call order: the wanted value goes into the slot
// first, then the matching Apply call brings the drawn points up to it.
std::string Path(int i) {
    return "/data/curve" + std::to_string(i) + ".frd";
}

TEST(AddedCurveStore, StartsEmptyWithPaletteColoursFromEntryOne) {
    StoreRig rig;
    const AddedCurveStore& s = rig.Store;
    EXPECT_EQ(s.AddedCurveCount, 0);
    EXPECT_EQ(s.AddedEtcCount, 0);
    EXPECT_EQ(s.AddedBassCount, 0);
    EXPECT_FALSE(s.CurveCommandsVisible);
    EXPECT_FALSE(s.EtcCommandsVisible);
    EXPECT_FALSE(s.BassCommandsVisible);
    EXPECT_EQ(rig.PaletteIndex, 0);
    for (int i = 0; i < AddedCurveSlots; ++i) {
        EXPECT_EQ(s.AddedCurves[i].AddedNames, std::string(EmptyCurveName));
        // The colours start one entry late and wrap after ten: slot 0 takes entry 1, slot 9 takes
        // entry 0 and slot 10 takes entry 1 again.
        EXPECT_EQ(s.AddedCurves[i].AddedColor, TestPalette[(i + 1) % 10]) << i;
        EXPECT_EQ(s.AddedCurves[i].AddedMinFreq, 1.0);
        EXPECT_EQ(s.AddedCurves[i].AddedMaxFreq, 40000.0);
    }
    // The same rule holds in the other two tables: (10 + 1) % 10 = 1 here, and (9 + 1) % 10 = 0
    // for the bass slot below.
    EXPECT_EQ(s.AddedEtcCurves[10].Color, TestPalette[1]);
    EXPECT_EQ(s.AddedBassCurves[9].Color, TestPalette[0]);
}

// Removing from several positions keeps the others in order with every field, and the slot index (the
// menu tag) follows the curve.
TEST(AddedCurveStore, RemovalKeepsOrderAndMovesEveryField) {
    struct Case {
        const char* what;
        int count;
        std::vector<int> remove; // slot indices at the time of each removal
        std::vector<int> left;   // curve numbers left, in order
    };
    // Each index refers to the table as the previous removal left it. With {1, 1} on five curves,
    // the first call leaves 0, 2, 3, 4 and the second takes curve 2, so 0, 3, 4 stay.
    const Case cases[] = {
        {"middle of three", 3, {1}, {0, 2}},
        {"first of three", 3, {0}, {1, 2}},
        {"last of three", 3, {2}, {0, 1}},
        {"two neighbours one after the other", 5, {1, 1}, {0, 3, 4}},
        {"slot 40 of a full table", 41, {40}, {}},
    };
    for (const Case& c : cases) {
        StoreRig rig;
        for (int i = 0; i < c.count; ++i) {
            // The level equals the curve number, so Source.Mag later tells whether the data moved
            // along with the name.
            const int slot = rig.Add(Path(i), FlatCurve(10, 20, 20000, i));
            ASSERT_EQ(slot, i);
            TAddedCurve& a = rig.Store.AddedCurves[slot];
            // The values differ from curve to curve, so a field that stayed behind when its curve
            // moved down would show up as a neighbour's value.
            a.AddedOffset = i + 0.5;
            a.AddedOrder = 10.0 * i;
            a.AddedMinFreq = 20.0 + i;
            a.AddedNotes = "note " + std::to_string(i);
            a.AddedColor = 0x100 + i;
        }
        for (int r : c.remove) rig.Store.RemoveCurve(r);
        std::vector<int> left = c.left;
        // The full-table case has no list of its own in the table above; curves 0 to 39 are
        // expected, since slot 40 is the one removed.
        if (c.count == 41) {
            left.clear();
            for (int i = 0; i < 40; ++i) left.push_back(i);
        }
        ASSERT_EQ(rig.Store.AddedCurveCount, static_cast<int>(left.size())) << c.what;
        for (std::size_t k = 0; k < left.size(); ++k) {
            const TAddedCurve& a = rig.Store.AddedCurves[k];
            const int i = left[k];
            EXPECT_TRUE(a.AddedUsed) << c.what;
            EXPECT_EQ(a.AddedNames, Path(i)) << c.what;
            EXPECT_EQ(a.AddedOffset, i + 0.5) << c.what;
            EXPECT_EQ(a.AddedOrder, 10.0 * i) << c.what;
            EXPECT_EQ(a.AddedMinFreq, 20.0 + i) << c.what;
            EXPECT_EQ(a.AddedNotes, "note " + std::to_string(i)) << c.what;
            EXPECT_EQ(a.AddedColor, 0x100 + i) << c.what;
            EXPECT_EQ(a.Source.Mag.front(), i) << c.what;
        }
        // A curve that moves down must not leave a copy in its old slot, so the tail is checked up
        // to the last slot: after one removal from three curves, slots 2 to 40 have to look empty.
        for (std::size_t k = left.size(); k < AddedCurveSlots; ++k) {
            const TAddedCurve& a = rig.Store.AddedCurves[k];
            EXPECT_FALSE(a.AddedUsed) << c.what << " slot " << k;
            EXPECT_EQ(a.AddedNames, std::string(EmptyCurveName)) << c.what;
            EXPECT_TRUE(a.AddedNotes.empty()) << c.what;
            EXPECT_EQ(a.AddedSeries.size(), 0u) << c.what;
            EXPECT_EQ(a.AddedOffset, 0.0) << c.what;
        }
    }
}

// Several gaps at once (a caller that frees more than one slot before compacting) close in one pass.
TEST(AddedCurveStore, CompactionClosesAdjacentGaps) {
    StoreRig rig;
    for (int i = 0; i < 6; ++i) rig.Add(Path(i), FlatCurve(4, 20, 20000, i));
    // Slots 1 and 2 form a gap of two, so curve 3 has to move down two places and curve 5 three.
    // Moving each curve by one place would leave a hole.
    rig.Store.AddedCurves[1].AddedUsed = false;
    rig.Store.AddedCurves[2].AddedUsed = false;
    rig.Store.AddedCurves[4].AddedUsed = false;
    rig.Store.CompactAddedCurveSlots();
    ASSERT_EQ(rig.Store.AddedCurveCount, 3);
    EXPECT_EQ(rig.Store.AddedCurves[0].AddedNames, Path(0));
    EXPECT_EQ(rig.Store.AddedCurves[1].AddedNames, Path(3));
    EXPECT_EQ(rig.Store.AddedCurves[2].AddedNames, Path(5));
    EXPECT_FALSE(rig.Store.AddedCurves[3].AddedUsed);
}

TEST(AddedCurveStore, FortyOneCurvesFitAndTheFortySecondIsRefused) {
    StoreRig rig;
    for (int i = 0; i < AddedCurveSlots; ++i) ASSERT_EQ(rig.Add(Path(i), FlatCurve(4, 20, 20000, 0)), i);
    EXPECT_EQ(rig.Store.AddedCurveCount, 41);
    // A refusal is reported as -1, and the count and the curve in slot 40 must come through
    // unchanged.
    EXPECT_EQ(rig.Store.AddCurve(Path(41), FlatCurve(4, 20, 20000, 0), 0), -1);
    EXPECT_EQ(rig.Store.AddedCurveCount, 41);
    EXPECT_EQ(rig.Store.AddedCurves[40].AddedNames, Path(40));
}

TEST(AddedCurveStore, RemovingTheLastCurveHidesCommandsAndResetsReferences) {
    StoreRig rig;
    rig.Files.Put("/ref.frd", FlatCurve(20, 10, 30000, 0));
    rig.Add(Path(0), FlatCurve(10, 20, 20000, 0));
    // The fields are the checked state, the file and the caption; all three have to be reset, or a
    // menu entry would go on naming a reference after the overlays are gone.
    rig.Store.Normalize2 = {true, "/ref.frd", "Norm @1kHz: ref"};
    rig.Store.Sum2 = {true, "/ref.frd", "Sum with ref"};
    rig.Store.Filter2 = {true, "/ref.frd", "Filter @1kHz: ref"};
    // A value other than 0 makes the palette restart after the removal visible.
    rig.PaletteIndex = 4;
    EXPECT_TRUE(rig.Store.CurveCommandsVisible);
    EXPECT_TRUE(rig.Store.AdjDelay2Visible());

    rig.Store.RemoveCurve(0);
    EXPECT_EQ(rig.Store.AddedCurveCount, 0);
    EXPECT_FALSE(rig.Store.CurveCommandsVisible);
    EXPECT_EQ(rig.PaletteIndex, 0);
    for (const TCurveReference* r : {&rig.Store.Normalize2, &rig.Store.Sum2, &rig.Store.Filter2}) {
        EXPECT_FALSE(r->Checked);
        EXPECT_TRUE(r->File.empty());
    }
    EXPECT_EQ(rig.Store.Normalize2.Caption, "Normalize (OFF)");
    EXPECT_EQ(rig.Store.Sum2.Caption, "Sum (OFF)");
    EXPECT_EQ(rig.Store.Filter2.Caption, "Filter (OFF)");
    EXPECT_FALSE(rig.Store.AdjDelay2Visible());
}

TEST(AddedCurveStore, RemovingAnUnusedSlotChangesNothing) {
    StoreRig rig;
    rig.Add(Path(0), FlatCurve(10, 20, 20000, 0));
    rig.Store.Sum2 = {true, "/x.frd", "Sum with x"};
    // Slots 1 and 40 exist but hold no curve; -1 and 41 lie just outside the table. The Sum
    // caption shows that the reset done for an emptied table did not run either.
    for (int slot : {1, 40, -1, 41}) rig.Store.RemoveCurve(slot);
    EXPECT_EQ(rig.Store.AddedCurveCount, 1);
    EXPECT_EQ(rig.Store.Sum2.Caption, "Sum with x");
}

TEST(AddedCurveStore, EvaluateWithinGoesOffBelowThreeCurves) {
    for (int count : {1, 2, 3}) {
        StoreRig rig;
        for (int i = 0; i < count; ++i) rig.Add(Path(i), FlatCurve(4, 20, 20000, 0));
        rig.Store.Evaluatewithin1 = true;
        rig.Store.EvaluatewithinCaption = "Evaluate within (ON)";
        // Compaction is where the limit takes effect: with one or two curves it switches the
        // evaluation off and rewrites the caption, with three it leaves both as set.
        rig.Store.CompactAddedCurveSlots();
        EXPECT_EQ(rig.Store.Evaluatewithin1, count >= 3) << count;
        EXPECT_EQ(rig.Store.EvaluatewithinCaption,
                  count >= 3 ? "Evaluate within (ON)" : "Evaluate within (OFF)");
    }
}

TEST(AddedCurveStore, EmptyEnergyTimeTableRestartsPaletteWhileOverlaysRemain) {
    StoreRig rig;
    rig.Add(Path(0), FlatCurve(4, 20, 20000, 0));
    const int e = rig.Store.AddEtcCurve("/a.eto", {0, 1, 2, 3}, {0, -10, -20, -30}, 0x00FF00);
    ASSERT_EQ(e, 0);
    EXPECT_TRUE(rig.Store.EtcCommandsVisible);
    // Overlays and energy-time curves draw on one palette index, so emptying this table restarts
    // the colours even though an overlay is still in use.
    rig.PaletteIndex = 3;
    rig.Store.CompactAddedEtcSlots();
    EXPECT_EQ(rig.PaletteIndex, 3) << "a table with curves keeps the palette";

    rig.Store.RemoveEtcCurve(0);
    EXPECT_EQ(rig.PaletteIndex, 0);
    EXPECT_FALSE(rig.Store.EtcCommandsVisible);
    EXPECT_EQ(rig.Store.AddedCurveCount, 1);

    rig.PaletteIndex = 7;
    rig.Store.ShowAllEtcCurves(false); // the view choice compacts the empty table again
    EXPECT_EQ(rig.PaletteIndex, 0);
}

TEST(AddedCurveStore, EnergyTimeTableHoldsElevenAtSinglePrecision) {
    StoreRig rig;
    for (int i = 0; i < AddedEtcSlots; ++i) ASSERT_EQ(rig.Store.AddEtcCurve(Path(i), {0.1}, {-3.3}, 0), i);
    EXPECT_EQ(rig.Store.AddEtcCurve(Path(11), {0.1}, {-3.3}, 0), -1);
    // 0.1 has no exact binary form, and its float and double roundings differ, so the stored value
    // equals 0.1f widened to double and would not equal 0.1.
    EXPECT_EQ(rig.Store.AddedEtcCurves[0].Series.X[0], static_cast<double>(0.1f));
    rig.Store.RemoveEtcCurve(4);
    EXPECT_EQ(rig.Store.AddedEtcCount, 10);
    // Curve 5 has moved down into the slot that curve 4 left.
    EXPECT_EQ(rig.Store.AddedEtcCurves[4].Names, Path(5));
    rig.Store.RemoveAllEtcCurves();
    EXPECT_EQ(rig.Store.AddedEtcCount, 0);
    EXPECT_EQ(rig.PaletteIndex, 0);
}

TEST(AddedCurveStore, HideAllThenShowAllShowsPhaseOnlyWhereAsked) {
    StoreRig rig;
    for (int i = 0; i < 3; ++i) rig.Add(Path(i), FlatCurve(4, 20, 20000, 0));
    rig.Store.AddedCurves[1].AddedShowPhase = true;
    rig.Store.RecalcAddedCurves(-1);
    rig.Store.ShowAllCurves(false);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(rig.Store.AddedCurves[i].AddedShown);
        EXPECT_FALSE(rig.Store.AddedCurves[i].AddedSeries.Active);
        EXPECT_FALSE(rig.Store.AddedCurves[i].AddedPhaseSeries.Active);
    }
    // Showing all curves brings back the magnitude of each one, but the phase just where
    // AddedShowPhase is set; that choice has to survive the hiding.
    rig.Store.ShowAllCurves(true);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(rig.Store.AddedCurves[i].AddedSeries.Active);
        EXPECT_EQ(rig.Store.AddedCurves[i].AddedPhaseSeries.Active, i == 1) << i;
    }
}

TEST(AddedCurveStore, OffsetMovesPointsByTheDifferenceOnly) {
    StoreRig rig;
    const int s = rig.Add(Path(0), FlatCurve(8, 20, 20000, 1.0));
    TAddedCurve& c = rig.Store.AddedCurves[s];
    c.AddedOffset = 3.0;
    rig.Store.ApplyCurveOffset(s);
    for (double y : c.AddedSeries.Y) EXPECT_DOUBLE_EQ(y, 4.0);
    // The points already carry 3 dB, so just 2 dB is added: 4 becomes 6. Adding the whole new
    // offset would give 9. Going back to 3 then moves them by -2.
    c.AddedOffset = 5.0;
    rig.Store.ApplyCurveOffset(s);
    for (double y : c.AddedSeries.Y) EXPECT_DOUBLE_EQ(y, 6.0);
    c.AddedOffset = 3.0;
    rig.Store.ApplyCurveOffset(s);
    for (double y : c.AddedSeries.Y) EXPECT_DOUBLE_EQ(y, 4.0);
    EXPECT_EQ(c.AddedAppliedOffset, 3.0);
    // A recomputation from the file gives the same points.
    rig.Store.RecalcAddedCurves(s);
    for (double y : c.AddedSeries.Y) EXPECT_DOUBLE_EQ(y, 4.0);
}

// Delay and polarity against the analytic phase -360·f·d (+180), folded into (-180, 180].
TEST(AddedCurveStore, DelayAndPolarityFollowTheAnalyticPhase) {
    CurvePoints src;
    // At 1 ms these reach the fold: 250 Hz gives -90, 500 Hz gives -180, which must read 180, 750
    // Hz gives -270, which reads 90, and 1000 Hz comes back to 0.
    for (double f : {100.0, 250.0, 500.0, 750.0, 1000.0, 1234.5, 5000.0, 19999.0}) {
        src.Freq.push_back(f);
        src.Mag.push_back(0.0);
        src.Phase.push_back(0.0);
    }
    struct Case {
        double delay;
        bool invert;
    };
    for (const Case& k : {Case{0.001, false}, Case{0.001, true}, Case{-0.00037, false}, Case{0.0, true}}) {
        StoreRig rig;
        const int s = rig.Add(Path(0), src);
        TAddedCurve& c = rig.Store.AddedCurves[s];
        c.AddedDelay = k.delay;
        rig.Store.ApplyCurveDelay(s);
        // The new state is stored before the call because ApplyCurvePolarity ignores a request
        // that disagrees with it. With invert false the phase must stay as the delay left it.
        c.AddedInvPol = k.invert;
        rig.Store.ApplyCurvePolarity(s, k.invert);
        ASSERT_EQ(c.AddedPhaseSeries.size(), src.size());
        for (std::size_t i = 0; i < src.size(); ++i) {
            const double f = src.Freq[i];
            const double want = WrapDeg(-360.0 * f * k.delay + (k.invert ? 180.0 : 0.0));
            double diff = std::fabs(c.AddedPhaseSeries.Y[i] - want);
            diff = std::min(diff, 360.0 - diff); // 180 and -180 are one angle
            EXPECT_LT(diff, 1e-9) << "f " << f << " delay " << k.delay << " invert " << k.invert;
            // The range is open at -180 and closed at 180, which the wrapped difference above
            // cannot tell apart.
            EXPECT_GT(c.AddedPhaseSeries.Y[i], -180.0);
            EXPECT_LE(c.AddedPhaseSeries.Y[i], 180.0);
        }
        EXPECT_EQ(c.AddedAppliedDelay, k.delay);
    }
}

TEST(AddedCurveStore, PolarityActsOnlyWhenTheBoxMatchesTheStoredState) {
    StoreRig rig;
    const int s = rig.Add(Path(0), FlatCurve(4, 20, 20000, 0, 10.0));
    // The stored state is still false, so the request is ignored and the phase stays at 10; an
    // inversion would have given -170.
    rig.Store.ApplyCurvePolarity(s, true); // the caller has not stored the new state
    EXPECT_DOUBLE_EQ(rig.Store.AddedCurves[s].AddedPhaseSeries.Y[0], 10.0);
}

TEST(AddedCurveStore, LabelsCarryOffsetAndAngle) {
    struct Case {
        double offset;
        double angle;
        bool withAngle;
        bool showAngles;
        const char* want;
    };
    // An offset of 0.05 dB either way adds no prefix, while 0.06 shows as 0.1; one decimal is kept
    // and a trailing zero dropped, as in -3dB. The angle needs both flags and a value near the
    // half circle at most: -180.1 is still shown, 200 is not.
    const Case cases[] = {
        {0.05, 0, false, false, "woofer"},
        {-0.05, 0, false, false, "woofer"},
        {0.06, 0, false, false, "[0.1dB]:woofer"},
        {-3.0, 0, false, false, "[-3dB]:woofer"},
        {0, 180, true, true, "woofer [180\u00B0]"},
        {0, -180.1, true, true, "woofer [-180.1\u00B0]"},
        {0, 200, true, true, "woofer"},
        {0, 45, false, true, "woofer"},
        {0, 45, true, false, "woofer"},
        {2.26, 22.5, true, true, "[2.3dB]:woofer [22.5\u00B0]"},
    };
    for (const Case& c : cases) {
        TAddedCurve curve;
        // The label keeps the bare file name, without folder and extension.
        curve.AddedNames = "/home/u/meas/woofer.frd";
        curve.AddedOffset = c.offset;
        curve.AddedOrder = c.angle;
        EXPECT_EQ(AddedCurveLabel(curve, c.withAngle, c.showAngles), c.want) << c.offset << " " << c.angle;
    }
    EXPECT_EQ(AddedCurveLegendTop(300, 3, 10), 70);
    EXPECT_EQ(AddedCurveLegendTop(100, 3, 10), 43);
}

} // namespace
} // namespace kel
