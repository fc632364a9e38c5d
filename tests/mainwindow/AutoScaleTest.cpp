#include "mainwindow/AutoScale.h"
#include "widgets/ChartTestApp.h"
#include "widgets/KChartView.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

// Each test works on a fresh scaler (the fixture is one): its states, levels and hover flag start as the
// live views' do.
struct AutoScaleFixture : ::testing::Test, TAutoScaler {
    // Feeds New values against a fixed Current and returns on which pass (1-based) the axis moved (0:
    // never).
    int PassOfMove(TAutoScaleState& s, std::initializer_list<double> asks, double current,
                   double* moved = nullptr) {
        int pass = 0;
        for (double v : asks) {
            ++pass;
            double nv = v;
            if (AutoScaleAxis(s, nv, current)) {
                if (moved) *moved = nv;
                return pass;
            }
        }
        return 0;
    }
};

TEST_F(AutoScaleFixture, MovesAfterTheLimitToTheFirstCandidateOfTheRun) {
    double moved = 0;
    TAutoScaleState s = AutoScaleStates.Scope; // up 3, down 4
    EXPECT_EQ(PassOfMove(s, {2, 5, 3, 4, 9}, 1, &moved), 4);
    EXPECT_EQ(moved, 2); // the first value of the run, not the latest
    EXPECT_EQ(s.Count, 0);
    s = AutoScaleStates.Scope;
    EXPECT_EQ(PassOfMove(s, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, 1), 5);
    // Distortion: up on the second pass in a row, down on the third.
    s = AutoScaleStates.Distortion;
    EXPECT_EQ(PassOfMove(s, {10, 10, 10}, 0), 2);
    s = AutoScaleStates.Distortion;
    EXPECT_EQ(PassOfMove(s, {-10, -10, -10, -10}, 0), 3);
    // Input gain: down on the second, up on the fourth.
    s = AutoScaleStates.InputGain;
    EXPECT_EQ(PassOfMove(s, {-4, -4, -4}, 0), 2);
}

TEST_F(AutoScaleFixture, EqualAsksDecayTheCountAndTheOtherSideRestarts) {
    TAutoScaleState s = AutoScaleStates.Scope;
    EXPECT_EQ(PassOfMove(s, {2, 2, 2, 1}, 1), 0);
    EXPECT_EQ(s.Count, 2); // three up, one equal
    EXPECT_EQ(PassOfMove(s, {2}, 1), 0);
    EXPECT_EQ(PassOfMove(s, {2}, 1), 1); // two more were needed
    s = AutoScaleStates.Scope;
    EXPECT_EQ(PassOfMove(s, {2, 2, 0.5, 2, 2, 2}, 1), 0); // a pass below restarts the run each time
    EXPECT_EQ(s.Count, 3);
    int prompts = 0;
    AutoScalePromptHook = [&] { ++prompts; };
    double nv = 1;
    AutoScaleAxis(s, nv, 1);
    EXPECT_EQ(prompts, 1);
    AutoScalePromptHook = nullptr;
    s.Count = 0;
    nv = 1;
    AutoScaleAxis(s, nv, 1);
    EXPECT_EQ(s.Count, 0); // never below zero
}

TEST_F(AutoScaleFixture, HoverFreezesChartsButNotTheInputGain) {
    ChartHover = true;
    TAutoScaleState s = AutoScaleStates.Distortion;
    EXPECT_EQ(PassOfMove(s, {10, 10, 10, 10}, 0), 0);
    EXPECT_EQ(s.Count, 0);
    TAutoScaleState g = AutoScaleStates.InputGain;
    EXPECT_EQ(PassOfMove(g, {10, 10, 10, 10}, 0), 4);
}

TEST_F(AutoScaleFixture, FrequencyResponseChartFollowsThePeak) {
    test::EnsureQtApp();
    KChartView chart;
    ChartAxis& left = chart.LeftAxis();
    left.SetMinMax(-40, 80);
    FRPeakLevel = 90;
    for (int pass = 1; pass <= 3; ++pass) {
        AutoScaleFR(left, true);
        EXPECT_DOUBLE_EQ(left.Minimum(), -40) << pass;
        EXPECT_DOUBLE_EQ(left.Increment(), 10);
    }
    AutoScaleFR(left, true);
    EXPECT_DOUBLE_EQ(left.Minimum(), -10);
    EXPECT_DOUBLE_EQ(left.Maximum(), 110);
    // No sweep, or no level: nothing at all.
    AutoScaleStates.FR = TAutoScaleStates{}.FR;
    FRPeakLevel = 200;
    for (int i = 0; i < 6; ++i) AutoScaleFR(left, false);
    FRPeakLevel = -1e20;
    for (int i = 0; i < 6; ++i) AutoScaleFR(left, true);
    EXPECT_DOUBLE_EQ(left.Minimum(), -10);
    EXPECT_EQ(AutoScaleStates.FR.Count, 0);
    // A span too small for a step leaves the axis (no division by zero).
    left.SetMinMax(0, 1);
    FRPeakLevel = 90;
    for (int i = 0; i < 6; ++i) AutoScaleFR(left, true);
    EXPECT_DOUBLE_EQ(left.Minimum(), 0);
    EXPECT_DOUBLE_EQ(left.Maximum(), 1);
}

TEST_F(AutoScaleFixture, DistortionKeepsTheFundamentalAndTheHarmonicsOnTheChart) {
    test::EnsureQtApp();
    // Levels of the simulated rig: fundamental peak 93 dB, strongest harmonic (H2/THD) peak 50 dB.
    struct Case {
        const char* what;
        double min, max, fund, dist;
        double newMin, newMax, increment; // increment 0: not set by the scaler
    };
    const Case cases[] = {
        {"120 dB span already shows both", 0, 120, 93, 50, 0, 120, 0},
        {"60 dB span: two divisions of the harmonic on the chart", 40, 100, 93, 50, 40, 100, 0},
        {"36 dB span would drop the harmonics: 5 dB steps", 63, 99, 93, 50, 40, 100, 5},
        {"24 dB span the same", 72, 96, 93, 50, 40, 100, 5},
        {"a very clean speaker: 10 dB steps", 40, 100, 93, 20, 0, 120, 10},
        {"no distortion measured: placed by the fundamental alone", 63, 99, 93, -1e20, 63, 99, 0},
        {"harmonics shown in percent (not on this axis): the same", 72, 96, 93, -1e20, 72, 96, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AutoScaleStates = TAutoScaleStates{};
        KChartView chart;
        ChartAxis& left = chart.LeftAxis();
        left.SetMinMax(c.min, c.max);
        TracePeakLevel = c.fund;
        for (int i = 0; i < 3; ++i) AutoScaleDistortion(left, true, c.dist); // down on the third pass
        EXPECT_DOUBLE_EQ(left.Minimum(), c.newMin);
        EXPECT_DOUBLE_EQ(left.Maximum(), c.newMax);
        if (c.increment > 0) {
            EXPECT_DOUBLE_EQ(left.Increment(), c.increment);
        }
        EXPECT_LE(c.fund, left.Maximum()) << "the fundamental's peak is never cut off";
    }
}

TEST_F(AutoScaleFixture, DbAndScopeCharts) {
    test::EnsureQtApp();
    KChartView chart;
    ChartAxis& left = chart.LeftAxis();
    left.SetMinMax(0, 120); // step 10
    TracePeakLevel = 57;
    for (int i = 0; i < 4; ++i) AutoScaleFFT(left);
    EXPECT_DOUBLE_EQ(left.Minimum(), 0); // going down takes a fifth pass
    AutoScaleFFT(left);
    // 10 * (trunc((57 - 108) / 10) + 1) = 10 * (-5 + 1) = -40
    EXPECT_DOUBLE_EQ(left.Minimum(), -40);
    EXPECT_DOUBLE_EQ(left.Maximum(), 80);
    // The distortion scaler waits for a located sweep.
    left.SetMinMax(0, 120);
    for (int i = 0; i < 3; ++i) AutoScaleDistortion(left, false);
    EXPECT_DOUBLE_EQ(left.Minimum(), 0);
    AutoScaleDistortion(left, true);
    AutoScaleDistortion(left, true);
    EXPECT_DOUBLE_EQ(left.Minimum(), 0);
    AutoScaleDistortion(left, true); // down on the third
    EXPECT_DOUBLE_EQ(left.Minimum(), -40);

    left.SetMinMax(-1, 1);
    ScopePeakLevel = 3.3; // 3.3 / 5 -> 1-2-5 up: 1 per division
    for (int i = 0; i < 4; ++i) AutoScaleScope(left);
    EXPECT_DOUBLE_EQ(left.Maximum(), 5);
    EXPECT_DOUBLE_EQ(left.Minimum(), -5);
    ScopePeakLevel = 1e9; // clamped to 10000 per division
    for (int i = 0; i < 4; ++i) AutoScaleScope(left);
    EXPECT_DOUBLE_EQ(left.Maximum(), 50000);

    AutoScaleIR(left);
    EXPECT_DOUBLE_EQ(left.Minimum(), -1);
    EXPECT_DOUBLE_EQ(left.Maximum(), 1);
}

} // namespace
} // namespace kel
