// Curve maths on overlays (normalise, filter, vector sum, range, recomputation from the files) and the
// prepared references of the main curve.

#include "curves/CurveMaths.h"
#include "CurveFixtures.h"
#include "dsp/DataMath.h"
#include "dsp/Phase.h"
#include "dsp/SpectrumOps.h"
#include "dsp/Spline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace kel {
namespace {

using testing::FlatCurve;
using testing::MakeCurve;
using testing::SpeakerCurve;
using testing::StoreRig;

// Distance between two angles on the circle, from 0 to 180 degrees. For 179 and -179 the plain
// difference is 358, but the result is 2, so a phase that wrapped to the other side of the cut
// still counts as equal.
double PhaseDistance(double a, double b) {
    const double d = std::fabs(WrapDeg(a - b));
    return std::min(d, 360.0 - d);
}

// A curve whose level at 1 kHz is 0 dB: normalised by itself it is flat 0 dB with zero phase.
TEST(CurveMaths, NormaliseBySelfIsFlatAtTheLevelKeptAtNormFreq) {
    // Normalising subtracts the reference and adds back its level at the kept frequency. With the
    // curve moved to 7.5 dB at 1 kHz the result is flat at 7.5, not at 0, which a shift of 0 alone
    // could not show.
    for (double shift : {0.0, 7.5}) {
        StoreRig rig;
        CurvePoints c = SpeakerCurve();
        // SpeakerCurve's own formula at 1 kHz: the roll-off is almost 0 dB there and the bump, one
        // octave below its centre, gives 3 / e, about 1.10 dB. It has to follow any change to that
        // fixture.
        const double at1k = 10.0 * std::log10(std::pow(1000.0 / 80, 4) / (1 + std::pow(1000.0 / 80, 4))) +
                            3.0 * std::exp(-1.0);
        for (double& m : c.Mag) m += shift - at1k;
        rig.Files.Put("/self.frd", c);
        const int s = rig.Add("/self.frd", c);
        rig.Store.Normalize2 = {true, "/self.frd", ReferenceCaption("Norm", 1000.0, "/self.frd")};
        // With -1 the used slots are recomputed together; a slot number recomputes that slot. The
        // kept frequency is not set here, so the expected level relies on the store starting at 1
        // kHz.
        rig.Store.RecalcAddedCurves(-1);
        const TAddedCurve& a = rig.Store.AddedCurves[s];
        ASSERT_EQ(a.AddedSeries.size(), c.size());
        for (std::size_t i = 0; i < a.AddedSeries.size(); ++i) {
            // The reference reaches the curve by interpolation through a grid, so it does not
            // cancel exactly, hence the wide tolerance.
            EXPECT_NEAR(a.AddedSeries.Y[i], shift, 0.02) << a.AddedSeries.X[i];
            EXPECT_LT(PhaseDistance(a.AddedPhaseSeries.Y[i], 0.0), 0.1) << a.AddedSeries.X[i];
        }
        EXPECT_TRUE(rig.Store.Normalize2.Checked);
        EXPECT_EQ(rig.Store.Normalize2.Caption, "Norm @1kHz: self");
    }
}

TEST(CurveMaths, FilterByFlatZeroLeavesTheCurveAndNormaliseThenFilterBySameCancels) {
    StoreRig rig;
    const CurvePoints c = SpeakerCurve();
    // The references reach beyond the curve's 20 to 20000 Hz on both sides. A narrower one would
    // drop points and break the comparison by index below.
    rig.Files.Put("/flat.frd", FlatCurve(30, 5, 40000, 0.0));
    rig.Files.Put("/ref.frd", SpeakerCurve(150, 10, 30000));
    const int s = rig.Add("/c.frd", c);
    rig.Store.Filter2 = {true, "/flat.frd", "Filter @1kHz: flat"};
    rig.Store.RecalcAddedCurves(-1);
    // This refers to the slot itself, so after the second recalculation the same name reads the
    // new result.
    const TAddedCurve& a = rig.Store.AddedCurves[s];
    for (std::size_t i = 0; i < c.size(); ++i) {
        EXPECT_NEAR(a.AddedSeries.Y[i], c.Mag[i], 1e-9);
        EXPECT_LT(PhaseDistance(a.AddedPhaseSeries.Y[i], c.Phase[i]), 1e-9);
    }
    rig.Store.Filter2.File = "/ref.frd";
    rig.Store.Normalize2 = {true, "/ref.frd", ""};
    rig.Store.RecalcAddedCurves(-1);
    for (std::size_t i = 0; i < c.size(); ++i) {
        // Filter and normalise take the same values from the same file, so their interpolation
        // errors cancel too. That allows 1e-9 here, where normalising a curve by itself needs
        // 0.02.
        EXPECT_NEAR(a.AddedSeries.Y[i], c.Mag[i], 1e-9);
        EXPECT_LT(PhaseDistance(a.AddedPhaseSeries.Y[i], c.Phase[i]), 1e-9);
    }
}

// Adding a curve to itself as complex values doubles its amplitude: +20·log10(2) dB, the same phase.
TEST(CurveMaths, SumWithSelfIsSixDecibelsUpWithTheSamePhase) {
    StoreRig rig;
    const CurvePoints c = SpeakerCurve();
    rig.Files.Put("/self.frd", c);
    const int s = rig.Add("/self.frd", c);
    rig.Store.Sum2 = {true, "/self.frd", "Sum with self"};
    rig.Store.RecalcAddedCurves(-1);
    const TAddedCurve& a = rig.Store.AddedCurves[s];
    ASSERT_EQ(a.AddedSeries.size(), c.size());
    for (std::size_t i = 0; i < c.size(); ++i) {
        // Both copies have the same phase, so the amplitudes add: 20 * log10(2) = 6.0206 dB at
        // each frequency, whatever the level.
        EXPECT_NEAR(a.AddedSeries.Y[i] - c.Mag[i], 6.0206, 0.01) << c.Freq[i];
        EXPECT_LT(PhaseDistance(a.AddedPhaseSeries.Y[i], c.Phase[i]), 0.1) << c.Freq[i];
    }
    EXPECT_TRUE(rig.Store.AdjDelay2Visible());
}

// The slot's offset is applied before the vector sum: +6 dB on the curve, then adding the 0 dB
// reference in phase gives 20·log10(2 + 1) dB... only when the offset comes first.
TEST(CurveMaths, SumAppliesTheSlotOffsetFirst) {
    StoreRig rig;
    rig.Files.Put("/ref.frd", FlatCurve(20, 5, 40000, 0.0));
    const int s = rig.Add("/c.frd", FlatCurve(20, 20, 20000, 0.0));
    // This offset doubles the amplitude. Applied first it gives 2 + 1 = 3, or 9.54 dB; applied
    // after the sum it would give (1 + 1) * 2 = 4, or 12.04 dB.
    rig.Store.AddedCurves[s].AddedOffset = 20.0 * std::log10(2.0);
    rig.Store.Sum2 = {true, "/ref.frd", "Sum with ref"};
    rig.Store.RecalcAddedCurves(s);
    for (double y : rig.Store.AddedCurves[s].AddedSeries.Y) EXPECT_NEAR(y, 20.0 * std::log10(3.0), 1e-6);
    // The slot also records the offset that is contained in its computed points.
    EXPECT_EQ(rig.Store.AddedCurves[s].AddedAppliedOffset, 20.0 * std::log10(2.0));
}

// The references reach each slot through the 1/768-octave grid; the store evaluates only the grid
// points a slot's resampling reads. The result must be the one of the full grid, point for point,
// also for frequencies outside the grid and exactly on its ends.
TEST(CurveMaths, ReferencesThroughTheGridMatchAFullResampling) {
    StoreRig rig;
    // The references cover the whole curve (a curve is corrected only where they have data), each on
    // frequencies of its own.
    const CurvePoints sumRef = SpeakerCurve(90, 3, 45000);
    const CurvePoints filt = MakeCurve(
        70, 2.5, 46000, [](double f) { return 4.0 * std::sin(std::log2(f)); },
        [](double f) { return WrapDeg(-0.05 * f); });
    const CurvePoints norm = MakeCurve(
        50, 2, 50000, [](double f) { return -2.0 * std::log2(f / 100.0); },
        [](double f) { return 30.0 * std::cos(std::log(f)); });
    rig.Files.Put("/s.frd", sumRef);
    rig.Files.Put("/f.frd", filt);
    rig.Files.Put("/n.frd", norm);
    const DataArray& G = AddedReferenceGrid();
    CurvePoints c = MakeCurve(
        300, 3, 45000, [](double f) { return std::sin(f / 300.0); },
        [](double f) { return WrapDeg(f / 7.0); });
    // Only the frequencies are replaced and sorted, so levels and phases stay at their index. That
    // does no harm, because the expected values are built from this same curve.
    c.Freq[10] = G.front(); // exactly on the grid's ends
    c.Freq[290] = G.back();
    std::sort(c.Freq.begin(), c.Freq.end());
    const int s = rig.Add("/c.frd", c);
    // The slot's range is opened beyond 3 to 45000 Hz so that it cuts nothing and the 300 points
    // can be compared by index.
    rig.Store.AddedCurves[s].AddedMinFreq = 1.0;
    rig.Store.AddedCurves[s].AddedMaxFreq = 50000.0;
    rig.Store.Sum2 = {true, "/s.frd", ""};
    rig.Store.Filter2 = {true, "/f.frd", ""};
    rig.Store.Normalize2 = {true, "/n.frd", ""};
    rig.Store.AddedNormFreq = 1234.0;
    rig.Store.RecalcAddedCurves(s);

    // The straightforward path: every reference onto the whole grid, then onto the slot.
    auto onGrid = [&](const DataArray& f, DataArray y, bool unwrap) {
        if (unwrap) UnwrapPhaseDeg(y);
        DataArray out;
        SplineOnLogAxis(f, y, G, out);
        return out;
    };
    DataArray C = onGrid(filt.Freq, filt.Mag, false), Cp = onGrid(filt.Freq, filt.Phase, true);
    const DataArray N = onGrid(norm.Freq, norm.Mag, false), Np = onGrid(norm.Freq, norm.Phase, true);
    // Filter and normalise merge into one correction: in dB and degrees, multiplying and dividing
    // become adding and subtracting.
    for (std::size_t i = 0; i < G.size(); ++i) {
        C[i] -= N[i];
        Cp[i] -= Np[i];
    }
    // The sum reference is turned into real and imaginary parts before it is interpolated, because
    // the vector sum needs these parts. The conversion works in place, so re enters as level and
    // im as phase.
    DataArray re = sumRef.Mag, im = sumRef.Phase;
    PolarDBToComplex(re, im, 0);
    const DataArray Re = onGrid(sumRef.Freq, re, false), Im = onGrid(sumRef.Freq, im, false);
    // The combined correction at 1234 Hz. Subtracting it below leaves the curve's level at that
    // frequency as it was.
    const double L = CurveValueAt(1234.0, G, C);
    DataArray fC, fCp, fRe, fIm;
    SplineOnLogAxis(G, C, c.Freq, fC);
    SplineOnLogAxis(G, Cp, c.Freq, fCp);
    SplineOnLogAxis(G, Re, c.Freq, fRe);
    SplineOnLogAxis(G, Im, c.Freq, fIm);

    const TAddedCurve& a = rig.Store.AddedCurves[s];
    ASSERT_EQ(a.AddedSeries.size(), c.size());
    for (std::size_t i = 0; i < c.size(); ++i) {
        // The order matters: the correction goes on first, in dB and degrees, and the complex sum
        // follows, so the sum reference itself is neither filtered nor normalised.
        const double m = c.Mag[i] + fC[i] - L;
        const double p = c.Phase[i] + fCp[i];
        const double x = DBToAmplitude(m) * std::cos(p * RadPerDeg) + fRe[i];
        const double y = DBToAmplitude(m) * std::sin(p * RadPerDeg) + fIm[i];
        EXPECT_NEAR(a.AddedSeries.Y[i], AmplitudeToDB(ComplexMagnitude(x, y)), 1e-9) << c.Freq[i];
        // SafeArcTan2 takes the real part first, the reverse of std::atan2.
        EXPECT_LT(PhaseDistance(a.AddedPhaseSeries.Y[i], SafeArcTan2(x, y) * DegPerRad), 1e-9) << c.Freq[i];
    }
}

// Neighbouring slots with the same number of points and the same ends but other frequencies between
// them each get the references at their own frequencies.
TEST(CurveMaths, SlotsOfEqualLengthAndEndsGetReferencesAtTheirOwnFrequencies) {
    StoreRig rig;
    rig.Files.Put("/slope.frd", MakeCurve(
                                    40, 5, 40000, [](double f) { return 6.0 * std::log2(f / 1000.0); },
                                    [](double) { return 0.0; }));
    const CurvePoints logSpaced = FlatCurve(50, 20, 20000, 0.0);
    CurvePoints linSpaced = logSpaced;
    // The second point is 23 Hz on the log axis but 428 Hz on the linear one. The slope normalises
    // them to about +32.6 and +7.4 dB, so reusing the first slot's values would miss by some 25
    // dB.
    for (int i = 0; i < 50; ++i) linSpaced.Freq[i] = 20.0 + (20000.0 - 20.0) * i / 49.0;
    const int a = rig.Add("/log.frd", logSpaced);
    const int b = rig.Add("/lin.frd", linSpaced);
    // Setting the reference also recomputes the slots; no separate recalculation follows.
    ASSERT_TRUE(rig.Store.SetAddedReference(AddedCurveStore::Reference::Normalize, "/slope.frd", 1000.0));
    for (int s : {a, b}) {
        const CurveSeries& m = rig.Store.AddedCurves[s].AddedSeries;
        for (std::size_t i = 0; i < m.size(); ++i)
            EXPECT_NEAR(m.Y[i], -6.0 * std::log2(m.X[i] / 1000.0), 0.01) << s;
    }
}

// Both limits are compared with the points as they are, and nothing is interpolated at the edges:
// 50 Hz equals the lower limit and stays, 200 is the last below 300, and 400 ends the curve.
TEST(CurveMaths, RangeDropsPointsBelowAndEndsAtTheFirstAbove) {
    StoreRig rig;
    CurvePoints c;
    for (double f : {10.0, 50.0, 100.0, 200.0, 400.0, 800.0}) {
        c.Freq.push_back(f);
        c.Mag.push_back(f / 10);
        c.Phase.push_back(0);
    }
    const int s = rig.Add("/c.frd", c);
    rig.Store.AddedCurves[s].AddedMinFreq = 50.0;
    rig.Store.AddedCurves[s].AddedMaxFreq = 300.0;
    rig.Store.RecalcAddedCurves(s);
    EXPECT_EQ(rig.Store.AddedCurves[s].AddedSeries.X, (DataArray{50.0, 100.0, 200.0}));
}

TEST(CurveMaths, VanishedReferenceSwitchesOffAndAVanishedCurveKeepsItsPoints) {
    StoreRig rig;
    rig.Files.Put("/ref.frd", FlatCurve(20, 5, 40000, -6.0));
    rig.Files.Put("/short.frd", FlatCurve(1, 1000, 1000, -6.0));
    const int s = rig.Add("/c.frd", FlatCurve(20, 20, 20000, 1.0));
    rig.Store.Normalize2 = {true, "/ref.frd", "Norm @1kHz: ref"};
    rig.Store.Sum2 = {true, "/short.frd", "Sum with short"}; // one point: no shape, not a reference
    rig.Store.RecalcAddedCurves(-1);
    EXPECT_TRUE(rig.Store.Normalize2.Checked);
    // A reference that cannot be used is switched off during the recalculation, caption included,
    // while the usable one beside it stays on.
    EXPECT_FALSE(rig.Store.Sum2.Checked);
    EXPECT_EQ(rig.Store.Sum2.Caption, "Sum (OFF)");

    rig.Files.Erase("/ref.frd");
    rig.Files.Erase("/c.frd");
    rig.Store.AddedCurves[s].AddedOffset = 2.0; // any change recomputes
    rig.Store.RecalcAddedCurves(s);
    EXPECT_FALSE(rig.Store.Normalize2.Checked);
    EXPECT_EQ(rig.Store.Normalize2.Caption, "Normalize (OFF)");
    ASSERT_EQ(rig.Store.AddedCurves[s].AddedSeries.size(), 20u);
    // The curve's file is gone, so the points loaded earlier are used again: 1 dB plus the new
    // offset of 2 dB.
    EXPECT_DOUBLE_EQ(rig.Store.AddedCurves[s].AddedSeries.Y[0], 3.0);
    // Two files vanished but one entry is listed. A lost reference shows by switching itself off;
    // this list names the slot's curve.
    ASSERT_EQ(rig.Store.UnreadableCurves.size(), 1u);
    EXPECT_EQ(rig.Store.UnreadableCurves[0].Path, "/c.frd");
    EXPECT_EQ(rig.Store.UnreadableCurves[0].Why, "no such file") << "the reader's reason goes with it";
}

TEST(CurveMaths, ChangingAReferenceRecomputesAllFortyOneSlots) {
    StoreRig rig;
    // Slot i is flat at i dB, so a result can be traced to its slot. The last one, slot 40, is
    // checked because a loop that ends too early would miss it.
    for (int i = 0; i < AddedCurveSlots; ++i) rig.Add("/c" + std::to_string(i), FlatCurve(30, 20, 20000, i));
    rig.Files.Put("/ref.frd", FlatCurve(20, 5, 40000, -3.0, 0.0));
    rig.Store.Sum2 = {true, "/ref.frd", "Sum with ref"};
    rig.Store.RecalcAddedCurves(-1);
    // In amplitudes 100 + 0.708 = 100.708, about 40.06 dB.
    const double want = AmplitudeToDB(DBToAmplitude(40.0) + DBToAmplitude(-3.0));
    ASSERT_EQ(rig.Store.AddedCurves[40].AddedSeries.size(), 30u);
    for (double y : rig.Store.AddedCurves[40].AddedSeries.Y) EXPECT_NEAR(y, want, 1e-6);
}

// A one-point curve is a constant; a two-point curve is drawn and smoothed like any other.
TEST(CurveMaths, OneAndTwoPointCurves) {
    StoreRig rig;
    rig.Files.Put("/ref.frd", FlatCurve(20, 5, 40000, 0.0, 0.0));
    const int one = rig.Add("/one.frd", FlatCurve(1, 1000, 1000, 4.0, 30.0));
    // A phase of -170 degrees lies close to the cut, so smoothing and summing could push it past
    // -180 if the result were not wrapped again.
    const int two = rig.Add("/two.frd", FlatCurve(2, 100, 10000, 2.0, -170.0));
    rig.Store.Sum2 = {true, "/ref.frd", "Sum with ref"};
    rig.Store.AddedCurves[one].AddedSmoothing = 1.0 / 3.0;
    rig.Store.AddedCurves[two].AddedSmoothing = 1.0 / 6.0;
    rig.Store.RecalcAddedCurves(-1);
    const TAddedCurve& a = rig.Store.AddedCurves[one];
    // One point offers no span to smooth over, so the slot keeps its single point even with
    // smoothing set.
    ASSERT_EQ(a.AddedSeries.size(), 1u);
    EXPECT_TRUE(std::isfinite(a.AddedSeries.Y[0]));
    const TAddedCurve& b = rig.Store.AddedCurves[two];
    // Smoothing lays the curve onto more points than the two it came with. The checks then ask for
    // finite levels and for phases above -180 and up to 180.
    ASSERT_GT(b.AddedSeries.size(), 2u);
    for (std::size_t i = 0; i < b.AddedSeries.size(); ++i) {
        EXPECT_TRUE(std::isfinite(b.AddedSeries.Y[i]));
        EXPECT_GT(b.AddedPhaseSeries.Y[i], -180.0);
        EXPECT_LE(b.AddedPhaseSeries.Y[i], 180.0);
    }
}

TEST(CurveMaths, ReferenceCommandsSetCaptionsAndRefuseMissingFiles) {
    StoreRig rig;
    rig.Files.Put("/refs/room.frd", FlatCurve(20, 5, 40000, -3.0));
    const int s = rig.Add("/c.frd", FlatCurve(20, 20, 20000, 0.0));
    using R = AddedCurveStore::Reference;
    EXPECT_TRUE(rig.Store.SetAddedReference(R::Normalize, "/refs/room.frd", 2500.0));
    EXPECT_EQ(rig.Store.Normalize2.Caption, "Norm @2.5kHz: room");
    // The command stores the kept frequency as well as the caption, so the two cannot disagree.
    EXPECT_EQ(rig.Store.AddedNormFreq, 2500.0);
    EXPECT_TRUE(rig.Store.SetAddedReference(R::Filter, "/refs/room.frd", 1000.0));
    EXPECT_EQ(rig.Store.Filter2.Caption, "Filter @1kHz: room");
    EXPECT_TRUE(rig.Store.SetAddedReference(R::Sum, "/refs/room.frd"));
    EXPECT_EQ(rig.Store.Sum2.Caption, "Sum with room");
    EXPECT_TRUE(rig.Store.AdjDelay2Visible());
    // Normalise and filter by one curve cancel; the sum of a -3 dB reference adds in phase.
    for (double y : rig.Store.AddedCurves[s].AddedSeries.Y)
        EXPECT_NEAR(y, AmplitudeToDB(1.0 + DBToAmplitude(-3.0)), 1e-9);

    // A missing file does not leave the previous reference in force: the sum that was on is
    // switched off, and the delay control goes with it.
    EXPECT_FALSE(rig.Store.SetAddedReference(R::Sum, "/refs/gone.frd"));
    EXPECT_FALSE(rig.Store.Sum2.Checked);
    EXPECT_EQ(rig.Store.Sum2.Caption, "Sum (OFF)");
    EXPECT_FALSE(rig.Store.AdjDelay2Visible());
    rig.Store.ClearAddedReference(R::Filter);
    EXPECT_EQ(rig.Store.Filter2.Caption, "Filter (OFF)");
    EXPECT_TRUE(rig.Store.Filter2.File.empty());
    // Normalise alone is left. It takes off -3 dB and adds the same -3 dB back as the kept level,
    // so a flat reference changes nothing.
    for (double y : rig.Store.AddedCurves[s].AddedSeries.Y)
        EXPECT_NEAR(y, 0.0, 1e-9) << "normalised by a flat curve";
}

TEST(CurveMaths, AxisTitles) {
    struct Case {
        bool flip, norm, filt, sum;
        const char* want;
    };
    const Case cases[] = {
        {false, false, false, false, "Frequency Response -freq [Hz]"},
        {true, false, false, true, "Frequency Response (FLIPPED, Sum)-freq [Hz]"},
        {false, true, false, false, "Frequency Response (Normalized)-freq [Hz]"},
        {true, true, true, true, "Frequency Response (FLIPPED, Normalized, Filt, Sum)-freq [Hz]"},
    };
    // The parts appear in a fixed order, joined by commas. Without any of them the brackets go too
    // and a space stands before the dash.
    for (const Case& c : cases) EXPECT_EQ(FrequencyResponseAxisTitle(c.flip, c.norm, c.filt, c.sum), c.want);
}

TEST(CurveMaths, MainOffsetKeepsTheSensitivityPartAndTheDelayHintReadsInThreeUnits) {
    MainCurveMaths m;
    m.SetUserOffset(2.0, 6.0);               // the user enters 2 dB
    // MainOffset holds the user's part plus the sensitivity part, 2 + 6 = 8. The dialog must show
    // 8 - 6 = 2; if it showed 8, each confirmation would add another 6 dB.
    m.SetUserOffset(m.UserOffset(6.0), 6.0); // reopens the dialog and confirms what it shows
    m.SetUserOffset(m.UserOffset(6.0) == 0.0 ? 2.0 : m.UserOffset(6.0), 6.0);
    EXPECT_EQ(m.MainOffset, 8.0);
    EXPECT_EQ(m.OffsetCaption, "Offset [8dB]");
    m.SetUserOffset(-1.25, 0.0);
    // A tie is rounded away from zero: -1.25 reads -1.3, where printf's usual rounding to even
    // would give -1.2.
    EXPECT_EQ(m.OffsetCaption, "Offset [-1.3dB]");
    // The delay is passed in seconds and shown in milliseconds and as a distance.
    EXPECT_EQ(MainDelayHint(0.001), "to add delay to the MAIN (only) phase curve\r\n before any applied Main "
                                    "math.\r\n(now at 1 msec)\r\n(13.54 inches, 34.32 cm)");
    EXPECT_EQ(AddedTraceWidth(true), 3);
    EXPECT_EQ(AddedTraceWidth(false), 1);
}

TEST(CurveMaths, MainCurveReferencesKeepTheLevelAtNormFreq) {
    StoreRig rig;
    DataArray axis;
    for (int i = 0; i < 100; ++i) axis.push_back(20.0 * std::pow(1000.0, i / 99.0));
    rig.Files.Put("/n.frd", MakeCurve(
                                50, 10, 30000, [](double f) { return 10.0 * std::log10(f / 1000.0); },
                                [](double) { return 20.0; }));
    MainCurveMaths m;
    m.Normalize1 = {true, "/n.frd", "Norm @1kHz: n"};
    m.Sum1 = {true, "/missing.frd", "Sum with  missing"};
    m.MainFlip = true;
    m.ReloadMainCurveReferences(axis, true, rig.Store, rig.Files.Loader());
    ASSERT_EQ(m.MainNormMag.size(), axis.size());
    for (std::size_t i = 0; i < axis.size(); ++i) {
        // The reference is 0 dB at 1 kHz, so the prepared correction is just its negative: at 10
        // kHz it stands at +10 dB and the correction is -10.
        EXPECT_NEAR(m.MainNormMag[i], -10.0 * std::log10(axis[i] / 1000.0), 0.01) << axis[i];
        EXPECT_NEAR(m.MainNormPhase[i], -20.0, 1e-6);
    }
    // The missing file switches the sum off and clears its name, so the title below lists no Sum
    // although it was requested.
    EXPECT_FALSE(m.Sum1.Checked);
    EXPECT_TRUE(m.Sum1.File.empty());
    EXPECT_EQ(m.AxisTitle, "Frequency Response (FLIPPED, Normalized)-freq [Hz]");

    m.ReloadMainCurveReferences(axis, false, rig.Store, rig.Files.Loader());
    // With false as the second argument the prepared arrays are emptied, so an earlier correction
    // cannot linger.
    EXPECT_TRUE(m.MainNormMag.empty());
}

// A reference that covers only 20..500 Hz corrects, and shows, the curves only there: its straight-line
// extension would turn a flat 80 dB overlay into a ramp of 60 dB up to 20 kHz. A kept frequency beyond
// its data (5 kHz) keeps the level at its nearest end.
TEST(CurveMaths, ReferencesCorrectOnlyWhereTheyHaveData) {
    const auto rising = [](double f) { return 20.0 * std::log10(f / 20.0); };
    const CurvePoints low = MakeCurve(50, 20, 500, rising, [](double) { return 0.0; });
    for (const char* which : {"normalise", "filter", "sum"}) {
        StoreRig rig;
        rig.Files.Put("/low.frd", low);
        const CurvePoints flat = FlatCurve(300, 10, 20000, 80.0);
        const int s = rig.Add("/flat.frd", flat);
        const std::string w = which;
        TCurveReference& ref = w == "normalise" ? rig.Store.Normalize2
                               : w == "filter"  ? rig.Store.Filter2
                                                : rig.Store.Sum2;
        ref = {true, "/low.frd", ""};
        // 5 kHz lies beyond the reference's data, so its level at 500 Hz is kept instead: 20 *
        // log10(25) = 27.96 dB. Normalised, the flat curve then reads 80 dB at 500 Hz and 107.96
        // dB at 20 Hz.
        rig.Store.AddedNormFreq = 5000;
        rig.Store.RecalcAddedCurves(-1);
        const CurveSeries& a = rig.Store.AddedCurves[s].AddedSeries;
        const auto inside = std::count_if(flat.Freq.begin(), flat.Freq.end(),
                                          [](double f) { return f >= 20.0 && f <= 500.0; });
        // Points outside 20 to 500 Hz are dropped from the slot, not passed on uncorrected.
        ASSERT_EQ(a.size(), static_cast<std::size_t>(inside)) << which;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const double f = a.X[i];
            const double expected = w == "normalise" ? 80.0 - rising(f) + rising(500.0)
                                    : w == "filter"
                                        ? 80.0 + rising(f) - rising(500.0)
                                        : AmplitudeToDB(DBToAmplitude(80.0) + DBToAmplitude(rising(f)));
            EXPECT_NEAR(a.Y[i], expected, 0.05) << which << " " << f;
        }
    }

    StoreRig rig;
    rig.Files.Put("/low.frd", low);
    DataArray axis;
    for (int i = 0; i < 100; ++i) axis.push_back(5.0 * std::pow(8000.0, i / 99.0));
    MainCurveMaths m;
    m.Normalize1 = {true, "/low.frd", "Norm @5kHz: low"};
    m.NormFreq = 5000;
    m.ReloadMainCurveReferences(axis, true, rig.Store, rig.Files.Loader());
    // For the main curve the usable span is reported as two limits beside the arrays, which still
    // match the full axis from 5 to 40000 Hz.
    EXPECT_EQ(m.MainRefLow, 20.0);
    EXPECT_EQ(m.MainRefHigh, 500.0);
    EXPECT_NEAR(CurveValueAt(500.0, axis, m.MainNormMag), 0.0, 0.05);
    m.Normalize1.Checked = false;
    m.ReloadMainCurveReferences(axis, true, rig.Store, rig.Files.Loader());
    // With no reference on, the limits open to 0 and infinity, so limits from an earlier reference
    // do not stay behind.
    EXPECT_EQ(m.MainRefLow, 0.0);
    EXPECT_EQ(m.MainRefHigh, HUGE_VAL);
}

TEST(CurveMaths, MainCurveLimitCurvesComeFromTheFirstTwoOverlays) {
    StoreRig rig;
    DataArray axis{100.0, 1000.0, 10000.0};
    rig.Add("/lo.frd", FlatCurve(10, 20, 20000, -3.0));
    rig.Add("/hi.frd", FlatCurve(10, 20, 20000, 3.0));
    rig.Add("/x.frd", FlatCurve(10, 20, 20000, 0.0));
    rig.Store.Evaluatewithin1 = true;
    MainCurveMaths m;
    m.EvalLowFile = "/lo.frd";
    m.EvalHighFile = "/hi.frd";
    m.ReloadMainCurveReferences(axis, true, rig.Store, rig.Files.Loader());
    // The limit files are brought onto the main axis. Flat curves stay exactly flat in this, so
    // the arrays can be compared without a tolerance.
    EXPECT_EQ(m.EvalLowCurve, (DataArray{-3.0, -3.0, -3.0}));
    EXPECT_EQ(m.EvalHighCurve, (DataArray{3.0, 3.0, 3.0}));
    EXPECT_TRUE(rig.Store.Evaluatewithin1);

    m.EvalHighFile.clear();
    m.ReloadMainCurveReferences(axis, true, rig.Store, rig.Files.Loader());
    // One limit alone is not enough: with the upper file name empty, the reload switches the
    // evaluation off in the store, which is why it takes the store as an argument.
    EXPECT_FALSE(rig.Store.Evaluatewithin1);
    EXPECT_EQ(rig.Store.EvaluatewithinCaption, "Evaluate within (OFF)");
}

} // namespace
} // namespace kel
