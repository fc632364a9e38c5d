/*
 * Checks the tick arithmetic of chart axes against tables of expected results. Each row gives a
 * range, the axis length in pixels and the least spacing to the linear or logarithmic function,
 * and the ticks that come back are reduced to plain numbers and compared one by one. Ranges that
 * cannot carry ticks must give an empty list. The last test covers the way from a step to its
 * decimals and from a value to its label. The tests share no state and can run in any order.
 */
#include "widgets/ChartTicks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kel {
namespace {

// Keeps the order of the ticks, so comparing by index also catches a list that is out of order.
std::vector<double> Values(const AxisTicks& t) {
    std::vector<double> v;
    for (const AxisTick& k : t.ticks) v.push_back(k.value);
    return v;
}

TEST(ChartTicks, LinearStepping) {
    struct Case {
        double min, max, increment, pixels, spacing;
        std::vector<double> expected;
        double step;
        int decimals;
    };
    // The spacing is a limit that may be met exactly. In the second row 120 px over 60 dB is 2 px
    // per dB: steps of 5 are 10 px apart, steps of 10 are 20 px and pass. As 35 and 95 are no
    // multiples of 10, the ticks run from 40 to 90.
    const Case cases[] = {
        // Twelve 10 dB divisions with room: the increment itself.
        {-40, 80, 10, 1200, 20, {-40, -30, -20, -10, 0, 10, 20, 30, 40, 50, 60, 70, 80}, 10, 0},
        // 5 dB divisions only 10 px apart: the increment doubles.
        {35, 95, 5, 120, 20, {40, 50, 60, 70, 80, 90}, 10, 0},
        // 2 dB only 8 px apart: 2, 4 (still too close), then 10.
        {0, 24, 2, 96, 30, {0, 10, 20}, 10, 0},
        // Quarter dB: two decimals.
        {-0.5, 0.5, 0.25, 400, 20, {-0.5, -0.25, 0, 0.25, 0.5}, 0.25, 2},
        // No increment: the 1-2-5 step that keeps the spacing (2 * 40 / 200 = 0.4 -> 0.5).
        {-1, 1, 0, 200, 40, {-1, -0.5, 0, 0.5, 1}, 0.5, 1},
        // Range not on a multiple: ticks start at the first multiple inside.
        {3, 27, 5, 1000, 10, {5, 10, 15, 20, 25}, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " inc " << c.increment);
        const AxisTicks t = LinearTicks(c.min, c.max, c.increment, c.pixels, c.spacing);
        const std::vector<double> v = Values(t);
        // Must stop the test on a mismatch, because the loop below uses the index of one list in
        // the other.
        ASSERT_EQ(v.size(), c.expected.size());
        for (std::size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(v[i], c.expected[i], 1e-12);
        EXPECT_DOUBLE_EQ(t.step, c.step);
        EXPECT_EQ(t.decimals, c.decimals);
    }
}

TEST(ChartTicks, LinearRefusesBadRanges) {
    // Refused are an empty range, a reversed one, NaN, an infinite end and an axis of no length.
    // In the last check the span divided by the increment is beyond any double, so the number of
    // ticks cannot come from that quotient.
    EXPECT_TRUE(LinearTicks(10, 10, 1, 100, 10).ticks.empty());
    EXPECT_TRUE(LinearTicks(10, 0, 1, 100, 10).ticks.empty());
    EXPECT_TRUE(LinearTicks(NAN, 10, 1, 100, 10).ticks.empty());
    EXPECT_TRUE(LinearTicks(0, HUGE_VAL, 1, 100, 10).ticks.empty());
    EXPECT_TRUE(LinearTicks(0, 10, 1, 0, 10).ticks.empty());
    // A huge span with a tiny increment still yields a bounded list.
    EXPECT_LE(LinearTicks(-1e300, 1e300, 1e-300, 1000, 10).ticks.size(), 2000u);
}

TEST(ChartTicks, LogStepping) {
    struct Case {
        double min, max, pixels, spacing;
        std::vector<double> expected;
    };
    // What decides is the pixels per decade. The first row has 333: 1 to 2 takes 0.301 of that,
    // 100 px, but 9 to 10 only 15 px, too close for 40. The third has 1000, where 9 to 10 gets 46
    // px and every digit fits. The last has 10, under the 15 asked for, so two decades make one
    // step of 20 px.
    const Case cases[] = {
        // Three decades over 1000 px: 1-2-5 labels.
        {20, 20000, 1000, 40, {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000}},
        // Narrow: decades only.
        {5, 40000, 300, 40, {10, 100, 1000, 10000}},
        // Wide: every digit.
        {10,
         1000,
         2000,
         40,
         {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}},
        // Decades too close: every second one.
        {1e-6, 1e6, 120, 15, {1e-6, 1e-4, 1e-2, 1, 100, 10000, 1e6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max);
        const AxisTicks t = LogTicks(c.min, c.max, c.pixels, c.spacing);
        const std::vector<double> v = Values(t);
        ASSERT_EQ(v.size(), c.expected.size());
        // Compared as a ratio, since the values run from 1e-6 to 1e6 and one absolute tolerance
        // could not suit both ends.
        for (std::size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(v[i] / c.expected[i], 1.0, 1e-12);
        for (const AxisTick& k : t.ticks) {
            const double l = std::log10(k.value);
            // Exactly the powers of ten are major. The tolerance only absorbs rounding in log10:
            // the nearest other digit, 9, is 0.046 away.
            EXPECT_EQ(k.major, std::fabs(l - std::round(l)) < 1e-9) << k.value;
        }
    }
    EXPECT_TRUE(LogTicks(0, 100, 500, 20).ticks.empty());
    EXPECT_TRUE(LogTicks(-1, 100, 500, 20).ticks.empty());
}

TEST(ChartTicks, LabelTextUsesDotAndNoNegativeZero) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // Decimals of -1 mean as many as the value needs, written without an exponent. With one
    // decimal -0.0001 rounds to zero and must lose its sign.
    const Case cases[] = {
        {0.25, 2, "0.25"},     {-12.5, 1, "-12.5"}, {3 * 0.1, 1, "0.3"},  {-0.0001, 1, "0.0"},
        {-0.0, 0, "0"},        {95, 0, "95"},       {1500, -1, "1500"},   {0.001, -1, "0.001"},
        {1e-5, -1, "0.00001"}, {2e-3, -1, "0.002"}, {40000, -1, "40000"}, {1e6, -1, "1000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatAxisValue(c.value, c.decimals), c.text) << c.value;

    // The fewest decimals that write the step in full.
    EXPECT_EQ(DecimalsForStep(0.25), 2);
    EXPECT_EQ(DecimalsForStep(0.5), 1);
    EXPECT_EQ(DecimalsForStep(5), 0);
    EXPECT_EQ(DecimalsForStep(0.1), 1);
    EXPECT_EQ(DecimalsForStep(0.0005), 4);
    // The smallest 1-2-5 step not below the argument: 7 moves up to the next power of ten, while
    // 20 is such a step already and stays.
    EXPECT_DOUBLE_EQ(NiceStepAtLeast(0.4), 0.5);
    EXPECT_DOUBLE_EQ(NiceStepAtLeast(3), 5);
    EXPECT_DOUBLE_EQ(NiceStepAtLeast(7), 10);
    EXPECT_DOUBLE_EQ(NiceStepAtLeast(20), 20);
}

} // namespace
} // namespace kel
