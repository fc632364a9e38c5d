/*
 * Checks the design and the running of a second-order sweep filter section. A small reference
 * calculation supplies unnormalised coefficients, and a helper fills a section from kind,
 * frequency, Q, gain and rate and designs it. One test compares the two, one feeds in rows that
 * must be refused, and one runs a designed section over arrays. The section carries its history
 * between runs, so the order of calls on the same section matters.
 */
#include "engine/stimuli/SweepFilter.h"

#include "engine/stimuli/StimulusState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace kel {
namespace {

// The cookbook sections in their usual form (H = (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2)),
// written from the formulas independently of the code under test.
struct Reference {
    double b0, b1, b2, a0, a1, a2;
};

Reference Cookbook(int kind, double f0, double q, double gainDB, double fs) {
    // A is the square root of the linear gain: 6 dB gives about 1.413, whose square is about
    // 1.995. Kind 4 has no gain, so A stays 1 and the row with 3 dB must design the same notch as
    // 0 dB would.
    const double A = kind == 4 ? 1.0 : std::pow(10.0, gainDB / 40.0);
    const double w0 = 2.0 * std::numbers::pi * f0 / fs;
    const double cw = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * q);
    const double s = 2.0 * std::sqrt(A) * alpha;
    switch (kind) {
    case 4:
        return {1.0, -2.0 * cw, 1.0, 1.0 + alpha, -2.0 * cw, 1.0 - alpha};
    case 5:
        return {1.0 + alpha * A, -2.0 * cw, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * cw, 1.0 - alpha / A};
    case 6:
        return {A * ((A + 1) - (A - 1) * cw + s), 2 * A * ((A - 1) - (A + 1) * cw),
                A * ((A + 1) - (A - 1) * cw - s), (A + 1) + (A - 1) * cw + s,
                -2 * ((A - 1) + (A + 1) * cw),    (A + 1) + (A - 1) * cw - s};
    default:
        return {A * ((A + 1) + (A - 1) * cw + s), -2 * A * ((A - 1) + (A + 1) * cw),
                A * ((A + 1) + (A - 1) * cw - s), (A + 1) - (A - 1) * cw + s,
                2 * ((A - 1) - (A + 1) * cw),     (A + 1) - (A - 1) * cw - s};
    }
}

TBiquadD Designed(int kind, double f, double q, double g, double rate) {
    TBiquadD b;
    InitSweepFilter(b);
    b.Kind = static_cast<std::uint8_t>(kind);
    b.Freq = f;
    b.Q = q;
    b.GainDB = g;
    b.Rate = rate;
    // A non-fatal check, because gtest's ASSERT macros need a function that returns void; after a
    // failure the section is still returned.
    EXPECT_TRUE(DesignSweepFilter(b));
    return b;
}

TEST(SweepFilter, CoefficientsMatchTheCookbookAtBothRates) {
    const struct {
        int kind;
        double f, q, g;
    } rows[] = {{4, 60.0, 5.0, 0.0},      {4, 12000.0, 0.5, 3.0},   {5, 1000.0, 2.0, 6.0},
                {5, 80.0, 0.7, -12.5},    {6, 22.4, 0.707, -100.0}, {6, 300.0, 1.0, 9.0},
                {7, 4042.8, 0.707, -6.0}, {7, 15000.0, 0.9, 4.0}};
    for (double rate : {48000.0, 96000.0})
        for (const auto& r : rows) {
            SCOPED_TRACE(testing::Message() << "kind " << r.kind << " f " << r.f << " rate " << rate);
            const TBiquadD b = Designed(r.kind, r.f, r.q, r.g, rate);
            const Reference c = Cookbook(r.kind, r.f, r.q, r.g, rate);
            // The recursion's sign is carried in a1 and a2.
            EXPECT_NEAR(b.b0, c.b0 / c.a0, 1e-12);
            EXPECT_NEAR(b.b1, c.b1 / c.a0, 1e-12);
            EXPECT_NEAR(b.b2, c.b2 / c.a0, 1e-12);
            EXPECT_NEAR(b.a1, -c.a1 / c.a0, 1e-12);
            EXPECT_NEAR(b.a2, -c.a2 / c.a0, 1e-12);
            // The design also publishes pi / rate in shared state, so this must be read before
            // another design at a different rate replaces it.
            EXPECT_DOUBLE_EQ(Stimulus().BQOmegaScale.load(), std::numbers::pi / rate);
        }
}

TEST(SweepFilter, UnknownKindsAndUnusableRowsLeaveThePassThroughSection) {
    // Each row breaks one condition: a kind just outside 4 to 7, a Q or frequency that is not
    // positive, a zero rate, 30000 Hz above half of 48000, or a value that is not finite.
    const struct {
        int kind;
        double f, q, g, rate;
    } rows[] = {{3, 1000, 1, 6, 48000},
                {8, 1000, 1, 6, 48000},
                {5, 1000, 0, 6, 48000},
                {5, 1000, -1, 6, 48000},
                {6, 0, 1, 6, 48000},
                {6, -50, 1, 6, 48000},
                {7, 1000, 1, 6, 0},
                {7, 30000, 1, 6, 48000},
                {5, 1000, 1, std::nan(""), 48000},
                {4, std::numeric_limits<double>::infinity(), 1, 0, 48000}};
    for (const auto& r : rows) {
        TBiquadD b;
        InitSweepFilter(b);
        b.Kind = static_cast<std::uint8_t>(r.kind);
        b.Freq = r.f;
        b.Q = r.q;
        b.GainDB = r.g;
        b.Rate = r.rate;
        EXPECT_FALSE(DesignSweepFilter(b));
        DataArray x{0.5, -1.0, 0.25, 0.0, 1.0};
        const DataArray before = x;
        RunSweepFilter(x, b, 0, 100);
        EXPECT_EQ(x, before) << "kind " << r.kind << " f " << r.f << " q " << r.q;
    }
}

TEST(SweepFilter, SplitRunEqualsOneRunAndRangesAreLimited) {
    DataArray x(1000);
    // The phase step grows by about 0.02 rad per sample, so the input sweeps through low and high
    // frequencies.
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.01 * i * i);
    DataArray whole = x, split = x;
    // b is copied before either section runs, so both start with the same history.
    TBiquadD a = Designed(5, 2000.0, 2.0, 6.0, 48000.0), b = a;
    RunSweepFilter(whole, a, 0, 999);
    // Stop is inclusive: 0 to 399 and then 400 onwards neither skips nor repeats a sample, and b
    // carries its history across the cut.
    RunSweepFilter(split, b, 0, 399);
    RunSweepFilter(split, b, 400, 5000); // Stop beyond the end is limited to the last index
    EXPECT_EQ(whole, split);

    DataArray shortArray{1.0, 2.0};
    // Two samples come back untouched even though 0 to 1 is a valid range.
    RunSweepFilter(shortArray, a, 0, 1);
    EXPECT_EQ(shortArray, (DataArray{1.0, 2.0}));
    DataArray y = x;
    // Start after stop is an empty range, so nothing may change.
    RunSweepFilter(y, a, 10, 9);
    EXPECT_EQ(y, x);
}

} // namespace
} // namespace kel
