// The waterfall window's rules: every button against its limits, the view type's hand-shake, and the
// mouse selection on the axes.
#include "views3d/WaterfallRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace kel {
namespace {

struct StepCase {
    std::string name;
    // An empty function keeps the defaults, so those cases also pin the default values: low
    // frequency 200, 5 dB per division, level 0, wavelet time 0.05, wavelet band 10 to 40000.
    std::function<void(WaterfallViewSettings&)> before;
    std::function<bool(WaterfallViewSettings&)> step;
    bool taken;
    // Reads the outcome back as one number. Where a step changes two fields they are packed
    // together: span * 1000 + mode * 1e6, so 60 + 1e6 means 0.06 s with mode 1, and 400 + 3e6
    // means 0.4 s with mode 3.
    std::function<double(const WaterfallViewSettings&)> value;
    double expected;
};

TEST(WaterfallRules, ButtonLimitTable) {
    using S = WaterfallViewSettings;
    // A refused step returns false and must leave the value as it was, so those rows expect their
    // own starting value. The second argument of StepDepth picks the field: 1 steps TimeSpan, 2
    // steps Cycles. Step sizes depend on the current value and on Shift: 0.05 goes to 0.1, or to
    // 0.15 with Shift. A step that would empty the range is refused too, as when the low frequency
    // is already 10000 and would meet the high one.
    const StepCase cases[] = {
        {"depth 0.005 shallower", [](S& s) { s.TimeSpan = 0.005; },
         [](S& s) { return StepDepth(s, 1, false, false); }, true, [](const S& s) { return s.TimeSpan; },
         0.0045},
        {"depth 0.05 deeper", [](S& s) { s.TimeSpan = 0.05; },
         [](S& s) { return StepDepth(s, 1, true, false); }, true, [](const S& s) { return s.TimeSpan; }, 0.1},
        {"depth 0.05 deeper with Shift", [](S& s) { s.TimeSpan = 0.05; },
         [](S& s) { return StepDepth(s, 1, true, true); }, true, [](const S& s) { return s.TimeSpan; }, 0.15},
        {"depth 0.5 deeper", [](S& s) { s.TimeSpan = 0.5; },
         [](S& s) { return StepDepth(s, 1, true, false); }, false, [](const S& s) { return s.TimeSpan; },
         0.5},
        {"cycles 2 shallower never 0", [](S& s) { s.Cycles = 2; },
         [](S& s) { return StepDepth(s, 2, false, false); }, false, [](const S& s) { return s.Cycles; }, 2},
        {"cycles 5 shallower with Shift never 0", [](S& s) { s.Cycles = 5; },
         [](S& s) { return StepDepth(s, 2, false, true); }, false, [](const S& s) { return s.Cycles; }, 5},
        {"cycles 98 deeper", [](S& s) { s.Cycles = 98; }, [](S& s) { return StepDepth(s, 2, true, false); },
         true, [](const S& s) { return s.Cycles; }, 100},
        {"cycles 100 deeper", [](S& s) { s.Cycles = 100; }, [](S& s) { return StepDepth(s, 2, true, false); },
         false, [](const S& s) { return s.Cycles; }, 100},
        {"low frequency 20 down", [](S& s) { s.FreqMin = 20; }, [](S& s) { return StepFreqMin(s, false); },
         false, [](const S& s) { return s.FreqMin; }, 20},
        {"low frequency 200 down", [](S&) {}, [](S& s) { return StepFreqMin(s, false); }, true,
         [](const S& s) { return s.FreqMin; }, 150},
        {"low frequency up to the high one", [](S& s) { s.FreqMin = 10000; },
         [](S& s) { return StepFreqMin(s, true); }, false, [](const S& s) { return s.FreqMin; }, 10000},
        {"high frequency 30000 up", [](S& s) { s.FreqMax = 30000; },
         [](S& s) { return StepFreqMax(s, true); }, true, [](const S& s) { return s.FreqMax; }, 40000},
        {"high frequency 300 down", [](S& s) { s.FreqMax = 300; }, [](S& s) { return StepFreqMax(s, false); },
         false, [](const S& s) { return s.FreqMax; }, 300},
        {"dB per division 20 up", [](S& s) { s.DBPerDivision = 20; },
         [](S& s) { return StepDBPerDivision(s, true); }, false, [](const S& s) { return s.DBPerDivision; },
         20},
        {"dB per division 1 down", [](S& s) { s.DBPerDivision = 1; },
         [](S& s) { return StepDBPerDivision(s, false); }, false, [](const S& s) { return s.DBPerDivision; },
         1},
        {"dB per division 5 up", [](S&) {}, [](S& s) { return StepDBPerDivision(s, true); }, true,
         [](const S& s) { return s.DBPerDivision; }, 6},
        {"level 50 up", [](S& s) { s.LevelShift = 50; }, [](S& s) { return ShiftLevel(s, true); }, false,
         [](const S& s) { return s.LevelShift; }, 50},
        {"level 0 down", [](S&) {}, [](S& s) { return ShiftLevel(s, false); }, true,
         [](const S& s) { return s.LevelShift; }, -5},
        {"wavelet range 50 up", [](S& s) { s.WaveletDBRange = 50; },
         [](S& s) { return StepWaveletDBRange(s, true); }, false, [](const S& s) { return s.WaveletDBRange; },
         50},
        {"wavelet range 5 down", [](S& s) { s.WaveletDBRange = 5; },
         [](S& s) { return StepWaveletDBRange(s, false); }, false,
         [](const S& s) { return s.WaveletDBRange; }, 5},
        {"wavelet range 15 up", [](S& s) { s.WaveletDBRange = 15; },
         [](S& s) { return StepWaveletDBRange(s, true); }, true, [](const S& s) { return s.WaveletDBRange; },
         25},
        {"wavelet range 20 is left", [](S& s) { s.WaveletDBRange = 20; },
         [](S& s) { return StepWaveletDBRange(s, true); }, false, [](const S& s) { return s.WaveletDBRange; },
         20},
        {"wavelet time 0.05 up", [](S&) {}, [](S& s) { return StepWaveletTime(s, true); }, true,
         [](const S& s) { return s.WaveletTimeSpan * 1000 + s.WaveletFFTMode * 1e6; }, 60 + 1e6},
        {"wavelet time 0.3 up", [](S& s) { s.WaveletTimeSpan = 0.3; },
         [](S& s) { return StepWaveletTime(s, true); }, true,
         [](const S& s) { return s.WaveletTimeSpan * 1000 + s.WaveletFFTMode * 1e6; }, 400 + 3e6},
        {"wavelet time 0.002 down", [](S& s) { s.WaveletTimeSpan = 0.002; },
         [](S& s) { return StepWaveletTime(s, false); }, false, [](const S& s) { return s.WaveletTimeSpan; },
         0.002},
        {"wavelet top 40000 up", [](S&) {}, [](S& s) { return StepWaveletMaxFreq(s, true); }, false,
         [](const S& s) { return s.WFMaxFreq; }, 40000},
        {"wavelet top 100 down", [](S& s) { s.WFMaxFreq = 100; },
         [](S& s) { return StepWaveletMaxFreq(s, false); }, false, [](const S& s) { return s.WFMaxFreq; },
         100},
        {"wavelet bottom 10 down", [](S&) {}, [](S& s) { return StepWaveletMinFreq(s, false); }, false,
         [](const S& s) { return s.WaveletMinFreq; }, 10},
        {"wavelet bottom up to the top", [](S& s) { s.WaveletMinFreq = 30000; },
         [](S& s) { return StepWaveletMinFreq(s, true); }, false, [](const S& s) { return s.WaveletMinFreq; },
         30000},
        {"wavelet bottom 10 up", [](S&) {}, [](S& s) { return StepWaveletMinFreq(s, true); }, true,
         [](const S& s) { return s.WaveletMinFreq; }, 20},
    };
    for (const StepCase& c : cases) {
        // New settings for each row keep the cases independent of their order in the table.
        WaterfallViewSettings s;
        c.before(s);
        EXPECT_EQ(c.step(s), c.taken) << c.name;
        // Must follow the step, since it reads what the step left behind. The tolerance absorbs
        // rounding in values such as 0.0045 and in the packed numbers.
        EXPECT_NEAR(c.value(s), c.expected, 1e-9) << c.name;
    }
    WaterfallViewSettings s;
    StepDepth(s, 1, true, false);
    EXPECT_FALSE(s.AutoTimeSpan) << "a depth button turns \"auto\" off";
    // The result is rounded and held within 1 to 100: 4.6 gives 5, 250 gives 100, and zero or a
    // negative input gives 1.
    EXPECT_EQ(BurstCyclesOf(0.0), 1);
    EXPECT_EQ(BurstCyclesOf(-3.0), 1);
    EXPECT_EQ(BurstCyclesOf(250.0), 100);
    EXPECT_EQ(BurstCyclesOf(4.6), 5);
    EXPECT_EQ(WaveletSmoothingOfItem(0), 1.0 / 6);
    EXPECT_EQ(WaveletSmoothingOfItem(3), 1.0);
    EXPECT_EQ(WaveletSmoothingOfItem(4), 2.0);
    // An item index outside the list falls back to 1.0, the same value as item 3.
    EXPECT_EQ(WaveletSmoothingOfItem(9), 1.0);
}

TEST(WaterfallRules, TypeHandShake) {
    WaterfallHandShake h;
    EXPECT_EQ(h.OnLiveUpdate(true), WaterfallHandShake::Update::None) << "closed";
    h.WaterfallType = 1;
    EXPECT_FALSE(h.PickType(1)) << "the current type changes nothing";
    EXPECT_FALSE(h.WaterfallTypeChanged);
    EXPECT_EQ(h.OnLiveUpdate(true), WaterfallHandShake::Update::Draw);
    ASSERT_TRUE(h.PickType(3));
    // Applied() belongs between the pick and the next live update: it stores the new type as the
    // saved one.
    h.Applied();
    EXPECT_EQ(h.SavedWaterfallType, 3);
    // A hidden update must not use up the skip. The next visible one still returns Skip, and only
    // the one after it draws.
    EXPECT_EQ(h.OnLiveUpdate(false), WaterfallHandShake::Update::None) << "hidden";
    EXPECT_EQ(h.OnLiveUpdate(true), WaterfallHandShake::Update::Skip) << "the first update after a change";
    EXPECT_EQ(h.OnLiveUpdate(true), WaterfallHandShake::Update::Draw);
    // Type 0 stands for the closed window, so Applied() must not copy it over the saved type.
    h.WaterfallType = 0;
    h.Applied();
    EXPECT_EQ(h.SavedWaterfallType, 3) << "closing keeps the type to reopen with";
}

// Gives each selection test its own axes and look-ups. GoogleTest builds a new fixture object per
// test, so changes to freqIndex or cycleIndex in one test don't reach the next.
class Selection : public ::testing::Test {
protected:
    void SetUp() override {
        // Frequency axis from x 100 to 500 along y = 300; depth axis from y 100 to 280 along x = 800 - y.
        g.FreqX0 = 100;
        g.FreqX1 = 500;
        // Each line is a slope and an offset. The frequency line gives y from x, here 0 * x + 300,
        // while the depth line gives x from y, here -1 * y + 800.
        g.FreqLine = {0.0, 300.0};
        g.DepthY0 = 280;
        g.DepthY1 = 100;
        g.DepthLine = {-1.0, 800.0};
        // The index follows the click's row by whole-number division, so y = 200 yields slice 10.
        look.TimeAt = [](int y) { return AxisLookUp{0.001, y / 20}; };
        // Captures the fixture and not the number, so a test can change freqIndex between two
        // clicks and the next look-up returns the new value. The cycle look-up below works the
        // same way.
        look.FrequencyAt = [this](int) { return AxisLookUp{1000.0, freqIndex}; };
        look.CyclesAt = [this](int, int) { return AxisLookUp{2.0, cycleIndex}; };
    }
    AxisHitGeometry g;
    SelectionLookUps look;
    int freqIndex = 7, cycleIndex = 3;
};

TEST_F(Selection, NearTheAxes) {
    EXPECT_TRUE(NearFrequencyAxis(g, 200, 290));
    // The hit zone reaches 30 pixels above the line, both ends included: rows 270 to 300 count,
    // 269 and 301 don't. Column 99 fails because the axis starts at 100.
    EXPECT_TRUE(NearFrequencyAxis(g, 200, 270));
    EXPECT_FALSE(NearFrequencyAxis(g, 200, 269));
    EXPECT_FALSE(NearFrequencyAxis(g, 200, 301));
    EXPECT_FALSE(NearFrequencyAxis(g, 99, 290));
    EXPECT_TRUE(NearDepthAxis(g, 610, 200));
    // At y = 200 the depth line is at x = 600, and the zone runs 30 pixels to its right, so 610
    // hits while 599 and 631 miss.
    EXPECT_FALSE(NearDepthAxis(g, 599, 200));
    EXPECT_FALSE(NearDepthAxis(g, 631, 200));
    // Row 290 is past the axis end at 280, and the line would be at x = 510 there, well away from
    // 610.
    EXPECT_FALSE(NearDepthAxis(g, 610, 290));
}

TEST_F(Selection, DecayViewSlicesThenPoints) {
    WaterfallSelection s;
    SelectAt(s, 1, g, look, 200, 290);
    EXPECT_FALSE(s.FreqSelected) << "a point needs a slice first";
    SelectAt(s, 1, g, look, 610, 200);
    EXPECT_TRUE(s.SliceSelected);
    EXPECT_EQ(s.SelectedSliceIndex, 10);
    SelectAt(s, 1, g, look, 200, 290);
    EXPECT_TRUE(s.FreqSelected);
    EXPECT_EQ(s.SelectedFreqIndex, 7) << "the picked frequency's index is recorded";
    freqIndex = 0;
    // The click itself lies on the axis, so only the look-up's index 0 keeps the earlier pick of 7
    // in place.
    SelectAt(s, 1, g, look, 150, 290);
    EXPECT_EQ(s.SelectedFreqIndex, 7) << "an index below 1 leaves the selection";
    // A click near neither axis clears the slice and the frequency together.
    SelectAt(s, 1, g, look, 50, 50);
    EXPECT_FALSE(s.SliceSelected);
    EXPECT_FALSE(s.FreqSelected);
    // The same click selected a slice in view 1. The selection is empty at this point, so a slice
    // appearing here could only come from this call.
    SelectAt(s, 3, g, look, 610, 200);
    EXPECT_FALSE(s.SliceSelected) << "the wavelet view ignores clicks";
}

TEST_F(Selection, EnergyStorageFrequenciesThenCycles) {
    WaterfallSelection s;
    // The order is the reverse of view 1: here the depth axis supplies the cycles and depends on a
    // frequency picked before.
    SelectAt(s, 2, g, look, 610, 200);
    EXPECT_FALSE(s.CyclesSelected) << "cycles need a frequency first";
    SelectAt(s, 2, g, look, 200, 290);
    EXPECT_TRUE(s.FreqSelected);
    EXPECT_EQ(s.SelectedFreqIndex, 7);
    // A negative index stands for no data at the click. It must not be stored, and it must not
    // drop the frequency either, unlike a click away from both axes.
    cycleIndex = -1;
    SelectAt(s, 2, g, look, 610, 200);
    EXPECT_FALSE(s.CyclesSelected) << "beyond the curve's data nothing changes";
    EXPECT_TRUE(s.FreqSelected);
    cycleIndex = 3;
    SelectAt(s, 2, g, look, 610, 200);
    EXPECT_TRUE(s.CyclesSelected);
    EXPECT_EQ(s.SelectedCyclesIndex, 3);
    SelectAt(s, 2, g, look, 50, 50);
    EXPECT_FALSE(s.FreqSelected);
    EXPECT_FALSE(s.CyclesSelected);
}

} // namespace
} // namespace kel
