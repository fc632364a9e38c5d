// The speed buttons' axis maths: the number series, the ranges each limit is held to and the snapping
// of the twelve-division dB axes.

#include "mainwindow/ChartAxisControls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace kel {
namespace {

constexpr double kTol = 1e-9;

void ExpectAxis(const std::optional<AxisLimits>& got, double min, double max, double inc) {
    ASSERT_TRUE(got.has_value());
    EXPECT_NEAR(got->min, min, kTol);
    EXPECT_NEAR(got->max, max, kTol);
    EXPECT_NEAR(got->increment, inc, kTol);
}

TEST(ChartAxisControlsTest, FrequencyLimitsStepThroughTheSeriesAndStopAtTheirRanges) {
    struct Case {
        const char* what;
        std::optional<double> got;
        std::optional<double> want;
    };
    const Case cases[] = {
        {"low down 20 -> 15", StepFreqMinimum(20, 20000, false), 15.0},
        {"low up 20 -> 30", StepFreqMinimum(20, 20000, true), 30.0},
        {"low down 7 -> 5 (the floor itself)", StepFreqMinimum(7, 20000, false), 5.0},
        {"low down 5 refused (4 < 5 Hz)", StepFreqMinimum(5, 20000, false), std::nullopt},
        {"low up onto the maximum refused", StepFreqMinimum(1500, 2000, true), std::nullopt},
        {"high down 20000 -> 15000", StepFreqMaximum(20, 20000, false), 15000.0},
        {"high up 30000 -> 40000", StepFreqMaximum(20, 30000, true), 40000.0},
        {"high up 40000: 50000 becomes 40000", StepFreqMaximum(20, 40000, true), 40000.0},
        {"high down onto the minimum refused", StepFreqMaximum(1500, 2000, false), std::nullopt},
        {"HD up at 48 kHz: 15000 > 12000 refused", StepDistMaximum(20, 10000, true, 1), std::nullopt},
        {"HD up at 96 kHz: 10000 -> 15000", StepDistMaximum(20, 10000, true, 2), 15000.0},
        {"HD up at 96 kHz: 15000 -> 20000", StepDistMaximum(20, 15000, true, 2), 20000.0},
        {"HD up at 96 kHz: 30000 > 24000 refused", StepDistMaximum(20, 20000, true, 2), std::nullopt},
        {"HD down 10000 -> 7000", StepDistMaximum(20, 10000, false, 1), 7000.0},
        {"bass low down 10 -> 7", StepBassMinimum(10, 200, false), 7.0},
        {"bass low down 5 refused", StepBassMinimum(5, 200, false), std::nullopt},
        {"bass high up 300 -> 500", StepBassMaximum(10, 300, true), 500.0},
        {"bass high up 500 -> 700 refused (600 Hz)", StepBassMaximum(10, 500, true), std::nullopt},
        {"bass high down 30 -> 20", StepBassMaximum(10, 30, false), 20.0},
        {"bass high down onto the minimum refused", StepBassMaximum(20, 30, false), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.got.has_value(), c.want.has_value());
        if (c.want) {
            EXPECT_NEAR(*c.got, *c.want, 1e-6);
        }
    }
}

TEST(ChartAxisControlsTest, FrequencyResponseExpandAndCompressStepThe12356Series) {
    // 60 dB (5 dB per division): expand to 3 dB per division, compress to 6 dB per division.
    ExpectAxis(ExpandFResp({36, 96}), 48, 84, 3);
    ExpectAxis(CompressFResp({36, 96}), 30, 102, 6);
    // Below 1 dB per division the increment is a quarter or half dB.
    ExpectAxis(ExpandFResp({60, 72}), 63, 69, 0.5);
    ExpectAxis(ExpandFResp({60, 66}), 61.5, 64.5, 0.25);
    // The limits: nothing below 6 dB of span, nothing above 120.
    EXPECT_FALSE(ExpandFResp({60, 65}).has_value());
    EXPECT_FALSE(CompressFResp({0, 121}).has_value());
    EXPECT_TRUE(CompressFResp({0, 120}).has_value());
    // The first show re-snaps the restored limits without changing a span that is on the series.
    ExpectAxis(ExpandFResp({35, 95}, AxisSender::Resnap), 35, 95, 5);
}

TEST(ChartAxisControlsTest, Spectrum125ExpandAndCompress) {
    ExpectAxis(Expand125({35, 95}), 52, 76, 2); // centre 65 onto the 2 dB grid (half to even)
    ExpectAxis(Compress125({35, 95}), 0, 120, 10);
    EXPECT_FALSE(Expand125({40, 51}).has_value());
    ExpectAxis(Expand125({40, 52}), 43, 49, 0.5);
    EXPECT_FALSE(Compress125({0, 121}).has_value());
    ExpectAxis(Expand125({35, 95}, AxisSender::Resnap), 35, 95, 5);
}

TEST(ChartAxisControlsTest, ExpandAndCompressKeepTheCentreOnTheirOwnGrid) {
    // Whatever the span, a new axis is centred within half a division of the old centre: a centre
    // moved by a grid of another size (or onto 0 dB) would throw the trace off the chart.
    for (double lo : {-37.3, -3.1, 0.6, 12.9, 41.7, 77.2}) {
        for (double span : {3.0, 4.0, 6.0, 7.0, 9.0, 12.0, 18.0, 30.0, 60.0, 90.0}) {
            SCOPED_TRACE(testing::Message() << "axis " << lo << " + " << span);
            const AxisLimits a{lo, lo + span, 1};
            const double c = lo + std::nearbyint(span) / 2.0;
            for (auto got : {ExpandFResp(a), CompressFResp(a), Expand125(a), Compress125(a)}) {
                if (!got) continue;
                const double div = (got->max - got->min) / 12.0;
                EXPECT_LE(std::fabs((got->min + got->max) / 2.0 - c), div / 2.0 + 1e-9);
                EXPECT_GT(got->max, got->min);
                EXPECT_GT(got->increment, 0.0);
            }
        }
    }
    // The 1-2-5 resnap of a small span stays where it was (not at 0 dB).
    const AxisLimits r = ResnapAxis({70.3, 77.3, 1});
    EXPECT_NEAR((r.min + r.max) / 2.0, 73.8, 0.5);
}

TEST(ChartAxisControlsTest, ShiftsMoveBothLimitsByOneDivision) {
    // The up button lowers both limits, so the trace rises.
    const AxisLimits up = ShiftFResp({35.1, 95.1, 5}, true);
    EXPECT_NEAR(up.max, 90.0, kTol); // snapped to a quarter dB first
    EXPECT_NEAR(up.min, 30.0, kTol);
    const AxisLimits dn = ShiftFResp({35, 95, 5}, false);
    EXPECT_NEAR(dn.min, 40, kTol);
    EXPECT_NEAR(dn.max, 100, kTol);
    // Half-dB resolution, rounded half to even: 63 / 6 = 10.5 -> 10 -> 5 dB; 66 / 6 = 11 -> 5.5 dB.
    EXPECT_NEAR(ShiftHalfDb({0, 63, 5}, true).max, 58, kTol);
    EXPECT_NEAR(ShiftHalfDb({0, 66, 5}, false).min, 5.5, kTol);
    EXPECT_NEAR(ShiftBassResponse({20, 80, 5}, true).min, 10, kTol);
    EXPECT_NEAR(ShiftBassResponse({20, 80, 5}, false).max, 90, kTol);
}

TEST(ChartAxisControlsTest, SpanAndCentreHelpersResnapToTwelve125Divisions) {
    ExpectAxis(SetChartSpan({35, 95, 5}, 5), 35, 95, 5);
    ExpectAxis(SetChartSpan({35, 95, 5}, 2), 52, 76, 2);
    // A span request that rounds to nothing keeps the axis.
    ExpectAxis(SetChartSpan({35, 95, 5}, 0.2), 35, 95, 5);
    ExpectAxis(CentreChartAt({35, 95, 5}, 80.4), 50, 110, 5);
    ExpectAxis(ResnapAxis({30, 80, 5}), 25, 85, 5);
    // Spans below 6 dB are left alone.
    ExpectAxis(ResnapAxis({30, 35, 1}), 30, 35, 1);
}

TEST(ChartAxisControlsTest, ScopeAmplitudeAndSpan) {
    ExpectAxis(StepScopeAmplitude({-1, 1, 0.2}, ScopeAmplitude::Expand), -0.5, 0.5, 0.1);
    ExpectAxis(StepScopeAmplitude({-1, 1, 0.2}, ScopeAmplitude::Compress), -2.5, 2.5, 0.5);
    ExpectAxis(StepScopeAmplitude({-0.7, 0.7, 0.2}, ScopeAmplitude::Resnap), -0.5, 0.5, 0.1);
    EXPECT_FALSE(StepScopeAmplitude({-10000, 10000, 2000}, ScopeAmplitude::Compress).has_value());
    EXPECT_FALSE(StepScopeAmplitude({-0.0005, 0.0005, 0.0001}, ScopeAmplitude::Expand).has_value());
    ExpectAxis(StepScopeAmplitude({-0.001, 0.001, 0.0002}, ScopeAmplitude::Expand), -0.0005, 0.0005, 0.0001);

    EXPECT_EQ(StepScopeSpan(2000, true), 3000.0); // not 4000
    EXPECT_EQ(StepScopeSpan(3000, true), 3000.0);
    EXPECT_EQ(StepScopeSpan(50, false), 25.0);
    EXPECT_FALSE(StepScopeSpan(0.2, false).has_value());
    EXPECT_EQ(ScopeCaptureLength(50, 48000), 2976);
    EXPECT_EQ(ScopeCaptureLength(3000, 96000), 345696);
}

TEST(ChartAxisControlsTest, ReverbBassDecayAndMeterRanges) {
    ExpectAxis(StepRT60Maximum({0, 1000, 100}, true), 0, 1010, 200);
    EXPECT_FALSE(StepRT60Maximum({0, 4995, 100}, true).has_value());
    EXPECT_FALSE(StepRT60Maximum({0, 10, 1}, false).has_value()); // not above the minimum
    ExpectAxis(StepRT60Maximum({0, 20, 5}, false), 0, 10, 2);
    // Short spans keep a usable increment (never zero).
    ExpectAxis(StepRT60Maximum({0, 14, 5}, false), 0, 4, 0.5);
    EXPECT_GT(TimeAxisIncrement(0.5), 0.0);

    // The ETC/LogIR start: {min, max, up} -> the new start and increment, or refused (-1).
    struct Etc {
        double min, max;
        bool up;
        double newMin, increment;
    };
    const Etc etc[] = {
        {0, 1000, true, 10, 200},     // span 990 -> 1-2-5 step of 990/8 upwards
        {985, 1000, true, 995, 1},    // a 5 ms span still gets a whole 1 ms step
        {5, 1000, false, 0, 200},     // held at 0 from below
        {0, 1000, false, 0, 200},     // already at 0: stays there
        {990, 1000, true, -1, 0},     // would reach the end
        {4995, 6000, true, -1, 0},    // beyond 5000 ms
        {4990, 6000, true, 5000, 200} // 5000 itself is allowed
    };
    for (const Etc& c : etc) {
        SCOPED_TRACE(testing::Message() << c.min << (c.up ? " +10" : " -10"));
        const auto r = StepEtcMinimum({c.min, c.max, 100}, c.up);
        if (c.newMin < 0) {
            EXPECT_FALSE(r.has_value());
            continue;
        }
        ExpectAxis(r, c.newMin, c.max, c.increment);
    }

    EXPECT_EQ(StepBassDecayMaximum(850, true), 900.0);
    EXPECT_FALSE(StepBassDecayMaximum(900, true).has_value());
    EXPECT_EQ(StepBassDecayMaximum(250, false), 200.0);
    EXPECT_FALSE(StepBassDecayMaximum(200, false).has_value());

    EXPECT_EQ(StepSPLRange(60, true), 70);
    EXPECT_EQ(StepSPLRange(155, true), 160);
    EXPECT_EQ(StepSPLRange(20, false), 20);
}

TEST(ChartAxisControlsTest, LogAxisLabelsOnlyAtTheRoundFrequencies) {
    EXPECT_EQ(SLScope1XAxisCustomLabel(1000), "1000");
    EXPECT_EQ(SLScope1XAxisCustomLabel(40000), "40000");
    EXPECT_EQ(SLScope1XAxisCustomLabel(10.0000000001), "10");
    EXPECT_EQ(SLScope1XAxisCustomLabel(1500), "");
    EXPECT_EQ(SLScope1XAxisCustomLabel(30), "");
}

} // namespace
} // namespace kel
