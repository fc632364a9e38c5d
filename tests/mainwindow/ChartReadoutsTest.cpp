// Texts of the mouse readout and the marker labels, the point lookups under them, the key table, the
// wheel step and the button repeat.

#include "mainwindow/ChartReadouts.h"
#include "mainwindow/KeyCommands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kel {
namespace {

TEST(ChartReadoutsTest, ReadoutTextPerChart) {
    struct Case {
        ReadoutInputs in;
        const char* want;
    };
    const Case cases[] = {
        {{ReadoutChart::Scope, 12.5, -0.012345}, "12.5msec\n-12.35mPa"},
        {{ReadoutChart::RT60, 250, -32.26}, "250msec\n-32.3 dB"},
        {{ReadoutChart::BassMode, 45.5, 320}, "45.5Hz\n320msec"},
        {{ReadoutChart::FResp, 1234.6, 85.04}, "1.235kHz\n85 dBSPL"},
        {{ReadoutChart::FResp, 1000, 85.24, false}, "1kHz\n85.2 dB"}, // pseudo noise
        {{ReadoutChart::Spectrum, 20000, 40}, "20kHz\n40 dBSPL"},
        {{ReadoutChart::BassResponse, 50, 90.3}, "50Hz\n90.3 dBSPL"},
        {{ReadoutChart::Dist, 1000, 0.12345, true, true}, "1kHz\n0.1235%"},
        {{ReadoutChart::Dist, 1000, 60}, "1kHz\n60dBSPL"},
        // 80 and 60 dB sum to 80.0432 dB: a point at 60 dB is 9.95 % of it.
        {{ReadoutChart::Dist, 1000, 60, true, false, true, 80, 60}, "1kHz\n60dBSPL\n9.95%"},
        {{ReadoutChart::IR, 1, 1}, ""},
        {{ReadoutChart::IRBD, 1, 1}, ""}, // the bass impulse response shows nothing (and no error)
    };
    for (const Case& c : cases) EXPECT_EQ(ReadoutText(c.in).toStdString(), c.want);
    EXPECT_NEAR(HarmonicSharePercent(80, 80, -300), 100.0, 1e-9);
}

TEST(ChartReadoutsTest, MarkerLabelsHaveTwoLinesWithTheMeterDecimals) {
    struct Case {
        MarkerInputs in;
        const char* want;
    };
    const Case cases[] = {
        {{MarkerSeries::FResp, 1000, 85.2, 1}, "1kHz \n85.20dBSPL"}, // start-up: 1 decimal -> 2
        {{MarkerSeries::FResp, 1000, 85.2, 1, false}, "1kHz \n85.20dB"},
        {{MarkerSeries::Spectrum, 63, 41.25, 3}, "63Hz \n41.250dBSPL"},
        {{MarkerSeries::Spectrum, 63, 41.25, 5}, "63Hz \n41.250dBSPL"}, // at most 3
        {{MarkerSeries::Fundamental, 500, 80, 2, true, false, true, 80, 60}, "500Hz \n80.00dBSPL"},
        {{MarkerSeries::THD, 500, 60, 2, true, false, true, 80, 60}, "500Hz \n60.00dBSPL\n9.95%"},
        {{MarkerSeries::THD, 500, 1.5, 2, true, true}, "500Hz \n1.5000%"},
        // In percent mode the fundamental keeps its level (it stays on the dB axis).
        {{MarkerSeries::Fundamental, 500, 86.6082, 1, true, true}, "500Hz \n86.61dBSPL"},
    };
    for (const Case& c : cases) EXPECT_EQ(MarkerText(c.in).toStdString(), c.want);
}

TEST(ChartReadoutsTest, DelayHintGivesTheDelayInThreeUnits) {
    const QString head = "to add delay to the MAIN (only) phase curve\r\n before any applied Main math.\r\n";
    EXPECT_EQ(DelayHintText(0.0), head + "(now at 0 msec)\r\n(0 inches, 0 cm)");
    EXPECT_EQ(DelayHintText(0.00125), head + "(now at 1.25 msec)\r\n(16.93 inches, 42.9 cm)");
    EXPECT_EQ(DelayHintText(-1.0 / 96000.0), head + "(now at -0.01 msec)\r\n(-0.14 inches, -0.36 cm)");
}

TEST(ChartReadoutsTest, PointLookups) {
    const std::vector<double> xs{10, 20, 30, 40, 50};
    struct Case {
        double X, lo, hi;
        int nearest;
    };
    const Case cases[] = {
        {31, 0, 100, 2}, {35, 0, 100, 2}, // a tie takes the lower point
        {36, 0, 100, 3}, {5, 0, 100, 0},   {99, 0, 100, 4},
        {30, 0, 100, 2}, {5, 25, 45, 2},   // only the visible points count
        {99, 25, 45, 3}, {20, 41, 49, -1}, // no visible point
    };
    for (const Case& c : cases) EXPECT_EQ(NearestPointIndex(xs, c.X, c.lo, c.hi), c.nearest) << c.X;
    EXPECT_EQ(NearestPointIndex({}, 1, 0, 100), -1);

    EXPECT_EQ(FindArrayIndex(xs, 25), 1);
    EXPECT_EQ(FindArrayIndex(xs, 30), 2);
    EXPECT_EQ(FindArrayIndex(xs, 1), 0);
    EXPECT_EQ(FindArrayIndex(xs, 60), 4);
    EXPECT_EQ(FindArrayIndex({}, 60), -1);
}

TEST(ChartReadoutsTest, AMarkerResolvesOnEachSeriesFromItsOwnPoints) {
    // Two series under one marker: the second lacks the low points (as the distortion trace drops
    // points far below the floor), so an index taken from one would name another frequency on the
    // other. Each resolves its own point at the marker's x, then the peak of its pixel column.
    const std::vector<double> fx{100, 200, 300, 400, 500, 600}, fy{1, 2, 3, 4, 5, 6};
    const std::vector<double> tx{400, 410, 500, 600}, ty{1, 9, 2, 3};
    auto column = [](double x) { return static_cast<int>(x / 50.0); }; // 50 Hz per pixel
    EXPECT_EQ(ResolveMarkerIndex(fx, fy, 410, column), 3);             // 400 Hz on the fundamental
    EXPECT_EQ(ResolveMarkerIndex(tx, ty, 405, column), 1);             // the peak at 410 Hz
    EXPECT_EQ(ResolveMarkerIndex(tx, ty, 600, column), 3);
    EXPECT_EQ(ResolveMarkerIndex({}, {}, 600, column), -1);
}

TEST(KeyCommandsTest, KeyTableInItsContext) {
    const KeyContext overFR{false, ChartUnder::FResp, true, false};
    const KeyContext typing{true, ChartUnder::FResp, true, false};
    const KeyContext overScope{false, ChartUnder::Other, true, false};
    const KeyContext nowhere{false, ChartUnder::None, true, false};
    const KeyContext spl{false, ChartUnder::None, false, false};
    const KeyContext autoInc{false, ChartUnder::None, true, true};
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        KeyContext c;
        KeyCommand want;
        int marker;
    };
    const Case cases[] = {
        {Qt::Key_Space, Qt::NoModifier, typing, KeyCommand::ToggleRun, 0}, // before the editing test
        {Qt::Key_F1, Qt::NoModifier, overScope, KeyCommand::Help, 0},
        {Qt::Key_F1, Qt::ShiftModifier, overFR, KeyCommand::None, 0},
        {Qt::Key_Escape, Qt::NoModifier, typing, KeyCommand::PlayOff, 0},
        {Qt::Key_F2, Qt::NoModifier, overScope, KeyCommand::PlayOn, 0},
        {Qt::Key_3, Qt::NoModifier, overFR, KeyCommand::PlaceMarker, 3},
        {Qt::Key_9, Qt::NoModifier, KeyContext{false, ChartUnder::Dist}, KeyCommand::PlaceMarker, 9},
        {Qt::Key_3, Qt::NoModifier, typing, KeyCommand::None, 0},    // digits typed into an edit
        {Qt::Key_3, Qt::NoModifier, overScope, KeyCommand::None, 0}, // no markers on the scope
        {Qt::Key_3, Qt::NoModifier, nowhere, KeyCommand::None, 0},
        {Qt::Key_0, Qt::NoModifier, KeyContext{false, ChartUnder::Spectrum}, KeyCommand::ClearMarkers, 0},
        {Qt::Key_0, Qt::NoModifier, typing, KeyCommand::None, 0},
        {Qt::Key_Return, Qt::NoModifier, overFR, KeyCommand::ContextMenu, 0},
        {Qt::Key_Enter, Qt::KeypadModifier, nowhere, KeyCommand::ContextMenu, 0},
        {Qt::Key_Return, Qt::NoModifier, overScope, KeyCommand::None, 0}, // dropped over other charts
        {Qt::Key_Return, Qt::NoModifier, spl, KeyCommand::None, 0},
        {Qt::Key_Return, Qt::NoModifier, autoInc, KeyCommand::None, 0},
        {Qt::Key_A, Qt::NoModifier, overFR, KeyCommand::None, 0},
    };
    for (const Case& c : cases) {
        const KeyDecision d = DecideKeyDown(c.key, c.mods, c.c);
        EXPECT_EQ(d.command, c.want) << std::hex << c.key;
        EXPECT_EQ(d.marker, c.marker) << std::hex << c.key;
    }
}

TEST(KeyCommandsTest, WheelStepsOncePerDirectionWithin86ms) {
    ManualClock clock;
    TWheelStep wheel(clock);
    using std::chrono::milliseconds;
    EXPECT_TRUE(wheel.Step(true)); // the first notch always steps
    clock.advance(milliseconds(40));
    EXPECT_FALSE(wheel.Step(true));
    EXPECT_TRUE(wheel.Step(false)); // the other direction has its own time
    clock.advance(std::chrono::microseconds(46400));
    EXPECT_FALSE(wheel.Step(true)); // exactly 86.4 ms is not "more than"
    clock.advance(milliseconds(1));
    EXPECT_TRUE(wheel.Step(true));
    EXPECT_FALSE(wheel.Step(true));
}

TEST(KeyCommandsTest, HeldButtonsRepeatAfterADelayInListOrder) {
    ManualClock clock;
    TAutoRepeat rep(clock);
    using std::chrono::milliseconds;
    const int up = AutoRepeatIndex("sbVUpFResp");
    const int scope = AutoRepeatIndex("sbExpScope");
    EXPECT_EQ(AutoRepeatIndex("sbVExpFResp"), -1); // expand does not repeat
    rep.Press(up);
    clock.advance(milliseconds(100));
    rep.Press(scope);
    EXPECT_TRUE(rep.Due().empty());
    clock.advance(milliseconds(200));
    EXPECT_EQ(rep.Due(), std::vector<int>{up});
    clock.advance(milliseconds(100));
    EXPECT_EQ(rep.Due(), (std::vector<int>{scope, up}));
    EXPECT_TRUE(rep.Due().empty());
    rep.Release(up);
    clock.advance(milliseconds(100));
    EXPECT_EQ(rep.Due(), std::vector<int>{scope});
    rep.Release(scope);
    EXPECT_FALSE(rep.AnyHeld());
    rep.Press(-1); // not a repeating button: ignored
    EXPECT_FALSE(rep.AnyHeld());
}

} // namespace
} // namespace kel
