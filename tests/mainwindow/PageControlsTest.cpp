// The rules behind the page controls: the impulse-response window, the reverberation band and readout,
// the meter and spectrum weighting, the smoothing items.

#include "mainwindow/IrWindow.h"
#include "mainwindow/MeterControls.h"
#include "mainwindow/ReverbControls.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kel {
namespace {

// --- impulse-response window ---------------------------------------------------------------------------

TEST(IrWindow, ClicksMoveTheEdgesOnlyWhereTheyMay) {
    // Each row gives one click: t is the clicked time in milliseconds and start picks which edge
    // it sets. left, right and saved are the values expected afterwards, so a refused click lists
    // the unchanged start-up values.
    struct Case {
        const char* what;
        double t;
        bool start;
        bool longWindow;
        bool moved;
        double left, right, saved;
    };
    // From the start-up window -1 .. 4 ms.
    const Case cases[] = {
        {"end at 0.3 ms is too close to the peak", 0.3, false, false, false, -1, 4, 4},
        {"end at 0.5 ms", 0.5, false, false, true, -1, 0.5, 0.5},
        {"end at 10 ms", 10, false, false, true, -1, 10, 10},
        {"end with the long window is 250 ms, saved end kept", 10, false, true, true, -1, 250, 4},
        {"start closer than 0.5 ms to the end", 3.6, true, false, false, -1, 4, 4},
        {"start exactly 0.5 ms before the end", 3.5, true, false, true, 3.5, 4, 4},
        {"start before the allowed lead is raised to it", -5, true, false, true, -1, 4, 4},
        {"start after the peak", 2, true, false, true, 2, 4, 4},
    };
    // Every case gets a fresh state, so no row depends on the one before. Setting LongWindow
    // directly leaves WindowRight at 4, so the 250 in the long-window row can only come from the
    // click itself.
    for (const Case& c : cases) {
        IrWindowState s;
        s.LongWindow = c.longWindow;
        // An end at 0.3 ms is refused although it lies 1.3 ms after the start at -1, so the half
        // millisecond counts from the peak there. For the start edge it counts from the end: 4 -
        // 3.6 = 0.4 is refused, 4 - 3.5 = 0.5 passes.
        EXPECT_EQ(IrWindowClick(s, c.t, c.start), c.moved) << c.what;
        EXPECT_DOUBLE_EQ(s.WindowLeft, c.left) << c.what;
        EXPECT_DOUBLE_EQ(s.WindowRight, c.right) << c.what;
        EXPECT_DOUBLE_EQ(s.SavedWindowRight, c.saved) << c.what;
    }
}

TEST(IrWindow, EndMustStayHalfAMillisecondAfterTheStart) {
    IrWindowState s;
    // Asserted rather than expected, because the two end clicks below mean nothing unless the
    // start really stands at 3 ms.
    ASSERT_TRUE(IrWindowClick(s, 3.0, true)); // start 3 ms
    // 3.4 ms is far enough from the peak but only 0.4 ms after the start, so this isolates the
    // distance to the start. At 3.5 the gap is exactly 0.5 and the click is taken.
    EXPECT_FALSE(IrWindowClick(s, 3.4, false));
    EXPECT_DOUBLE_EQ(s.WindowRight, 4.0);
    EXPECT_TRUE(IrWindowClick(s, 3.5, false));
}

TEST(IrWindow, LongWindowOffRestoresTheLastShorterEnd) {
    IrWindowState s;
    // This click stores 7 as both the current and the saved end, and the saved one is what must
    // survive the long window.
    IrWindowClick(s, 7.0, false);
    IrLongWindow(s, true);
    EXPECT_DOUBLE_EQ(s.WindowRight, 250.0);
    IrWindowClick(s, 10.0, false); // clicks keep the long end and the saved one
    EXPECT_DOUBLE_EQ(s.WindowRight, 250.0);
    // The end goes back to 7 and not to 10, since the click made during the long window was never
    // saved.
    IrLongWindow(s, false);
    EXPECT_DOUBLE_EQ(s.WindowRight, 7.0);
}

TEST(IrWindow, LengthTextLeavesOutTheMillisecondBeforeThePeak) {
    // The first argument is the right edge and the second the left. From -1 to 4 ms is a span of 5
    // ms, and the text shows 4.
    EXPECT_EQ(IrWindowLengthText(4.0, -1.0), "4msec");
    EXPECT_EQ(IrWindowLengthText(250.0, -1.0), "250msec");
    EXPECT_EQ(IrWindowLengthText(3.5, -1.0), "3.5msec");
}

TEST(IrWindow, TimeButtonsStepByOneOrTwentyWithinTheirLimits) {
    // from is the axis before the press and to the axis after the whole gesture, press and click
    // together. rightOrShift selects the 20 ms step, and click says whether a click follows the
    // press.
    struct Case {
        const char* what;
        IrTimeButton button;
        bool rightOrShift;
        bool click; // a left press ends in a click
        IrAxisRange from, to;
    };
    const Case cases[] = {
        {"plain click on the end moves 1 ms", IrTimeButton::LateRight, false, true, {-1, 10}, {-1, 11}},
        {"right press moves 20 ms at once, no click",
         IrTimeButton::LateRight,
         true,
         false,
         {-1, 10},
         {-1, 30}},
        {"shift with the left button: 20 at the press and 20 at the click",
         IrTimeButton::LateRight,
         true,
         true,
         {-1, 10},
         {-1, 50}},
        {"end never beyond 75 ms (press refused, click capped)",
         IrTimeButton::LateRight,
         true,
         true,
         {-1, 60},
         {-1, 75}},
        {"end stays after the start", IrTimeButton::LateLeft, false, true, {-1, 0}, {-1, 0}},
        {"end down by 20", IrTimeButton::LateLeft, true, false, {-1, 30}, {-1, 10}},
        {"start never before the allowed lead", IrTimeButton::EarlyLeft, false, true, {-1, 10}, {-1, 10}},
        {"start later by 1", IrTimeButton::EarlyRight, false, true, {-1, 10}, {0, 10}},
        {"start later by 20 refused at the end", IrTimeButton::EarlyRight, true, false, {-1, 10}, {-1, 10}},
    };
    for (const Case& c : cases) {
        IrAxisRange r = c.from;
        // The press returns the step that the click then applies, so the two calls must stay in
        // this order. With shift both act: 10 + 20 + 20 = 50. From 60 the press would reach 80 and
        // is refused, while the click stops at the 75 limit.
        const int step = IrTimeButtonPress(r, c.button, c.rightOrShift, 1);
        if (c.click) IrTimeButtonClick(r, c.button, step, 1);
        EXPECT_DOUBLE_EQ(r.Min, c.to.Min) << c.what;
        EXPECT_DOUBLE_EQ(r.Max, c.to.Max) << c.what;
    }
    // The long window is offered once the axis reaches 15 ms, or at a shorter axis when the flag
    // is true.
    EXPECT_TRUE(IrLongWindowOffered({-1, 15}, false));
    EXPECT_FALSE(IrLongWindowOffered({-1, 14}, false));
    EXPECT_TRUE(IrLongWindowOffered({-1, 14}, true));
}

// --- reverberation band ----------------------------------------------------------------------------------

TEST(ReverbBandTest, EdgesAreThirdOctaveSteps) {
    // The edges follow 1000 * 2^((i - 17.5) / 3), which gives 17.538 Hz for edge 0. The two checks
    // below pin the same rule: edges 17 and 18 lie evenly around 1 kHz on a log scale, and three
    // steps make one octave.
    EXPECT_NEAR(BandEdgeHz(0), 17.538469504834, 1e-9);
    EXPECT_NEAR(std::sqrt(BandEdgeHz(17) * BandEdgeHz(18)), 1000.0, 1e-6);
    EXPECT_NEAR(BandEdgeHz(18) / BandEdgeHz(15), 2.0, 1e-12);
}

TEST(ReverbBandTest, BarsMoveAsTheLockSays) {
    // to is the position the bar is dragged to, and lowBar tells which bar. A refused move expects
    // the old pair back.
    struct Case {
        const char* what;
        bool locked;
        bool lowBar;
        int low, high, to;
        bool accepted;
        int newLow, newHigh;
    };
    // Unlocked, the dragged bar pushes the other one step ahead of it, so low at 31 would need
    // high at 32 and is refused. Locked, the width of 4 is kept: low at 28 would also need high at
    // 32, and high at 3 would need low at -1.
    const Case cases[] = {
        {"unlocked low onto high pushes high a third up", false, true, 10, 14, 14, true, 14, 15},
        {"unlocked low past high", false, true, 10, 14, 20, true, 20, 21},
        {"unlocked high onto low pushes low a third down", false, false, 10, 14, 10, true, 9, 10},
        {"unlocked low within the band", false, true, 10, 14, 12, true, 12, 14},
        {"low at 32 is put back", false, true, 10, 14, 32, false, 10, 14},
        {"high at 0 is put back", false, false, 10, 14, 0, false, 10, 14},
        {"unlocked low that would push high off the end", false, true, 10, 14, 31, false, 10, 14},
        {"locked low carries high", true, true, 10, 14, 12, true, 12, 16},
        {"locked low refused when high would pass its end", true, true, 10, 14, 28, false, 10, 14},
        {"locked high carries low", true, false, 10, 14, 20, true, 16, 20},
        {"locked high refused when low would drop below 0", true, false, 10, 14, 3, false, 10, 14},
    };
    for (const Case& c : cases) {
        ReverbBand b;
        // The band and the bar positions start out equal, so the position checks at the end can
        // tell whether a refused drag put the bar back.
        b.Low = b.LowBandPos = c.low;
        b.High = b.HighBandPos = c.high;
        b.Locked = c.locked;
        const bool ok = c.lowBar ? MoveLowBar(b, c.to) : MoveHighBar(b, c.to);
        EXPECT_EQ(ok, c.accepted) << c.what;
        EXPECT_EQ(b.Low, c.newLow) << c.what;
        EXPECT_EQ(b.High, c.newHigh) << c.what;
        // The bar position must match the band after refused moves too, or the bar would show a
        // band that is not in force.
        EXPECT_EQ(b.LowBandPos, b.Low) << c.what;
        EXPECT_EQ(b.HighBandPos, b.High) << c.what;
    }
}

TEST(ReverbBandTest, ShiftMovesTheBandByItsWidthAndStartsAgainAtTheEnds) {
    struct Case {
        const char* what;
        bool up;
        int low, high;
        int newLow, newHigh;
    };
    // The step is high minus low. For 20 .. 27 going up, high would land on 34, so low restarts at
    // 6 and high stays. For 10 .. 21 going down, low would be -1, so high restarts at 7, and low
    // drops to 6 to stay beneath it.
    const Case cases[] = {
        {"up by its width", true, 10, 13, 13, 16},
        {"down by its width", false, 10, 13, 7, 10},
        {"up past the high bar's end: low to 6, high stays", true, 20, 27, 6, 27},
        {"up with the low bar past 31", true, 24, 30, 6, 30},
        {"down below 0: high to 7", false, 2, 5, 2, 7},
        {"down wrap with a low bar above 7 keeps the band upright", false, 10, 21, 6, 7},
    };
    for (const Case& c : cases) {
        ReverbBand b;
        b.Low = c.low;
        b.High = c.high;
        ShiftBand(b, c.up);
        // The band has to be locked after a shift, including the shifts that wrap and change its
        // width.
        EXPECT_TRUE(b.Locked) << c.what;
        EXPECT_EQ(b.Low, c.newLow) << c.what;
        EXPECT_EQ(b.High, c.newHigh) << c.what;
        EXPECT_LT(b.Low, b.High) << c.what;
    }
}

TEST(ReverbBandTest, Captions) {
    ReverbBand b; // 15 .. 18: one octave
    EXPECT_EQ(BandSpanText(b.Octaves()), "1.00 octaves");
    // The centre is the arithmetic mean of the two edges: (561.2 + 1122.5) / 2 = 841.8. The
    // geometric mean would give 793.7.
    EXPECT_EQ(BandHzText(BandCentreHz(b)), "841.8Hz");
    EXPECT_EQ(BandHzText(BandEdgeHz(30)), "17.96kHz");
}

TEST(ReverbReadout, SlopeClickReadsReverberationTime) {
    // The slope is extended to 60 dB of decay: 300 ms * 60 / 30 = 600 ms, and 100 * 60 / 7 =
    // 857.143. A drop of just 1 dB or a rising level gives an empty text instead of a meaningless
    // time.
    EXPECT_EQ(RT60ReadoutText(300.0, -30.0), "RT60 = 600 msec");
    EXPECT_EQ(RT60ReadoutText(100.0, -7.0), "RT60 = 857.143 msec");
    EXPECT_TRUE(RT60ReadoutText(300.0, -1.0).isEmpty());
    EXPECT_TRUE(RT60ReadoutText(300.0, 5.0).isEmpty());
}

TEST(ReverbControlsTest, EtcSmoothingItems) {
    EXPECT_EQ(EtcSmoothingSeconds(0), 0.0);
    // The results are in seconds, so 0.005 is 5 ms. Item 9 gives the same zero as item 0.
    EXPECT_EQ(EtcSmoothingSeconds(5), 0.005);
    EXPECT_EQ(EtcSmoothingSeconds(9), 0.0);
}

TEST(ReverbControlsTest, EachViewAsksThePassForItsOwnCurve) {
    struct Case {
        int view;
        bool fullBox;
        bool envelope, squared, full;
    };
    // View 1 asks for the envelope and view 2 for the squared curve, never both. The full-band box
    // counts for those two views, while view 0 ignores it.
    const Case cases[] = {
        {0, true, false, false, false}, // the decay is always of the band
        {1, false, true, false, false}, {1, true, true, false, true},
        {2, true, false, true, true},   {2, false, false, true, false},
    };
    for (const Case& c : cases) {
        const EtcPassChoice p = EtcPassFor(c.view, c.fullBox);
        EXPECT_EQ(p.EnvelopeMode, c.envelope) << c.view;
        EXPECT_EQ(p.SquaredMode, c.squared) << c.view;
        EXPECT_EQ(p.FullBand, c.full) << c.view;
    }
}

// --- meter, spectrum and smoothing ------------------------------------------------------------------------

TEST(MeterControlsTest, DampingPairsFollowTheirTimeConstants) {
    const double fs = 48000.0;
    const double taus[] = {3.0, 1.0, 0.125, 0.035};
    for (int item = 0; item < 4; ++item) {
        const MeterDamping d = MeterDampingFor(item, fs);
        // CoefB is the share of the old value kept per sample for the item's time constant. CoefA
        // is the remainder, so the pair sums to one and a steady input keeps its level.
        EXPECT_NEAR(d.CoefB, std::exp(-1.0 / (fs * taus[item])), 1e-15) << item;
        EXPECT_NEAR(d.CoefA + d.CoefB, 1.0, 1e-15) << item;
    }
    // Item 3 has a second pair with a 1.5 s time constant next to its 0.035 s one. Here Gain holds
    // the factor close to one and Keep the small remainder.
    const MeterDamping imp = MeterDampingFor(3, fs);
    EXPECT_NEAR(imp.Gain, std::exp(-1.0 / (fs * 1.5)), 1e-15);
    EXPECT_NEAR(imp.Keep, 1.0 - imp.Gain, 1e-15);
    bool impulse = false;
    // The spectrum's items are numbered differently from the meter's: 3 is a 10 microsecond
    // constant without impulse, and 4 is the impulse item. The flag comes back through the second
    // argument.
    EXPECT_EQ(SpectrumTauFor(3, impulse), 0.00001);
    EXPECT_FALSE(impulse);
    EXPECT_EQ(SpectrumTauFor(4, impulse), 1.5);
    EXPECT_TRUE(impulse);
}

TEST(MeterControlsTest, SoundExposureEndText) {
    // The first argument is divided by the seconds in the second: 10 / 10 = 1, which as a mean
    // square pressure in Pa² is 94.0 dB above 20 µPa.
    EXPECT_EQ(SoundExposureEndText(10.0, 10.0, true), "10.0 sec,   Leq = 94.0 dB");
    // Right after "begin", silent, or never begun: no Leq rather than a log of zero.
    EXPECT_EQ(SoundExposureEndText(0.0, 5.0, true), "5.0 sec,   Leq = -----");
    EXPECT_EQ(SoundExposureEndText(1.0, 0.0, true), "0.0 sec,   Leq = -----");
    // A false flag drops the time as well as the level, whatever the other two values are.
    EXPECT_EQ(SoundExposureEndText(1.0, 1e9, false), "-----");
}

TEST(MeterControlsTest, SmoothingItems) {
    // Each item doubles the width from 1/96 up to 1/3 octave, and the last one is half an octave.
    // Indexes just outside the list give 0 rather than reading past it.
    const double expected[] = {0, 1.0 / 96, 1.0 / 48, 1.0 / 24, 1.0 / 12, 1.0 / 6, 1.0 / 3, 0.5};
    for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(SmoothingOctavesOfItem(i), expected[i]) << i;
    EXPECT_EQ(SmoothingOctavesOfItem(-1), 0.0);
    EXPECT_EQ(SmoothingOctavesOfItem(8), 0.0);
}

} // namespace
} // namespace kel
