#include "dsp/Envelope.h"

#include "dsp/FirstOrderFilter.h"
#include "dsp/RateConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace kel {
namespace {

constexpr double Pi = std::numbers::pi;
constexpr size_t N = 262144;

class EnvelopeTest : public ::testing::Test {
protected:
    const RateConfig rc_ = MakeRateConfig(48000); // sweeps at 48000 Hz too
    static constexpr double kExpectedRT60 = 0.4;
};

DataArray Sine(size_t len, double amplitude, double cyclesPerSample) {
    DataArray x(len);
    for (size_t i = 0; i < len; ++i) x[i] = amplitude * std::sin(2 * Pi * cyclesPerSample * i + 0.3);
    return x;
}

TEST_F(EnvelopeTest, SineGivesAFlatEnvelopeScaledByNSquared) {
    // The transforms are unscaled: a sine of amplitude A gives (N A)^2.
    const double a = 0.7;
    const double level = static_cast<double>(N) * N * a * a;
    // Whole periods in the transform (N + 1 samples: the last is dropped): flat everywhere.
    DataArray x = Sine(N + 1, a, 1000.0 / N);
    ASSERT_TRUE(AnalyticEnvelope(x, 0, rc_, nullptr));
    ASSERT_EQ(x.size(), N);
    for (size_t i = 0; i < N; i += 97) ASSERT_NEAR(x[i] / level, 1.0, 1e-9) << i;

    // A sine that stops short of the transform's end: flat away from its ends, silent after it.
    const size_t len = N - 40000;
    x = Sine(len, a, 0.0123456);
    ASSERT_TRUE(AnalyticEnvelope(x, 0, rc_, nullptr));
    for (size_t i = 5000; i < len - 5000; i += 101) ASSERT_NEAR(x[i] / level, 1.0, 1e-2) << i;
    for (size_t i = len + 5000; i < N - 5000; i += 101) ASSERT_LT(x[i] / level, 1e-3) << i;
}

TEST_F(EnvelopeTest, SkipMovesTheResponseToTheFrontAndDropsTheLastSample) {
    DataArray x(5000, 0.0);
    x[1234] = 1.0;
    ASSERT_TRUE(AnalyticEnvelope(x, 1000, rc_, nullptr));
    EXPECT_EQ(std::max_element(x.begin(), x.end()) - x.begin(), 234);

    DataArray last(5000, 0.0);
    last[4999] = 1.0;
    ASSERT_TRUE(AnalyticEnvelope(last, 0, rc_, nullptr));
    EXPECT_EQ(*std::max_element(last.begin(), last.end()), 0.0);
}

TEST_F(EnvelopeTest, SmoothingWithTheGivenSmoother) {
    DataArray impulse(3000, 0.0);
    impulse[1500] = 1.0;
    DataArray raw = impulse;
    ASSERT_TRUE(AnalyticEnvelope(raw, 0, rc_, nullptr));

    TFirstOrderFilter smoother;
    ASSERT_TRUE(DesignEnvelopeSmoother(0.001, 48000, smoother));
    DataArray smoothed = impulse;
    ASSERT_TRUE(AnalyticEnvelope(smoothed, 0, rc_, &smoother));
    EXPECT_LT(smoothed[1500], 0.5 * raw[1500]);
}

TEST_F(EnvelopeTest, EnvelopeOfNothingLeavesTheArray) {
    struct Case {
        size_t len;
        int skip;
    };
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{10, 9}, Case{10, 10}, Case{10, 50}, Case{10, -1}}) {
        DataArray x(c.len, 2.0);
        EXPECT_FALSE(AnalyticEnvelope(x, c.skip, rc_, nullptr)) << c.len << " " << c.skip;
        EXPECT_EQ(x, DataArray(c.len, 2.0));
    }
}

TEST_F(EnvelopeTest, SquareArray) {
    DataArray x{1.0, -2.0, 0.5};
    SquareArray(x, rc_);
    ASSERT_EQ(x.size(), N);
    EXPECT_EQ(x[0], 1.0);
    EXPECT_EQ(x[1], 4.0);
    EXPECT_EQ(x[2], 0.25);
    EXPECT_EQ(std::count(x.begin() + 3, x.end(), 0.0), static_cast<long>(N - 3));

    DataArray y(600000, -3.0);
    SquareArray(y, MakeRateConfig(96000));
    EXPECT_EQ(y, DataArray(2 * N, 9.0));
}

// Schroeder integral of a(r^n) from k to the end (decay long gone by then) plus the noise power the
// integration leaves in its last element.
TEST_F(EnvelopeTest, BackwardIntegrationMatchesSchroederIntegralOfDecayPlusNoise) {
    const double rate = 48000.0;
    const double a = 1.0;
    const double r2 = std::pow(10.0, -6.0 / (0.2 * rate)); // energy falls 60 dB in 0.2 s
    const double sigma = 1e-4;
    std::mt19937 gen(12345);
    std::normal_distribution<double> noise(0.0, sigma);
    DataArray ir(60000); // 1.25 s, cut to 2 x 0.4 + 0.15 + 0.2 s
    for (size_t i = 0; i < ir.size(); ++i) ir[i] = a * std::pow(r2, i / 2.0) + noise(gen);
    DataArray e = ir;
    ASSERT_TRUE(TailNoiseLevel(e, 0, 48000.0, kExpectedRT60));
    // 55200 samples kept, the noise window 43199 .. 47999: 43199 values.
    ASSERT_EQ(e.size(), 43199u);
    const double total = a * a / (1.0 - r2);
    int checked = 0;
    for (size_t k = 0; k < e.size(); k += 50) {
        const double schroeder = a * a * std::pow(r2, static_cast<double>(k)) / (1.0 - r2) + sigma * sigma;
        if (schroeder < 1e-6 * total) break; // down to -60 dB
        ASSERT_NEAR(10 * std::log10(e[k] / schroeder), 0.0, 0.1) << k;
        ++checked;
    }
    EXPECT_GT(checked, 180);

    // Dropping Count samples only shifts the result.
    DataArray shifted = ir;
    ASSERT_TRUE(TailNoiseLevel(shifted, 480, 48000.0, kExpectedRT60));
    ASSERT_EQ(shifted.size(), e.size() - 480);
    EXPECT_TRUE(std::equal(shifted.begin(), shifted.end(), e.begin() + 480));
}

TEST_F(EnvelopeTest, PureNoiseIntegratesToAboutZero) {
    std::mt19937 gen(777);
    std::normal_distribution<double> noise(0.0, 0.01);
    DataArray ir(40000);
    for (double& v : ir) v = noise(gen);
    double energy = 0.0;
    for (size_t i = 0; i < 23999; ++i) energy += ir[i] * ir[i];
    ASSERT_TRUE(TailNoiseLevel(ir, 0, 48000.0, kExpectedRT60));
    for (double v : ir) ASSERT_LT(std::fabs(v), 0.05 * energy);
}

// A decay of 2 s in steady noise, a whole long response (5.46 s): with the expected time at 0.4 s the
// noise window lies on the decay, so the integration moves it onto the noise and says so; with 2 s it
// is the plain integration. Either way the decay ends where the integral first reaches zero, so it
// never turns up again; pure noise ends at once.
TEST_F(EnvelopeTest, IntegratedDecayMovesAWindowOffTheDecayAndEndsAtZero) {
    const double rate = 48000.0;
    std::mt19937 gen(99);
    std::normal_distribution<double> g(0.0, 1.0);
    DataArray ir(N);
    for (size_t i = 0; i < N; ++i) ir[i] = g(gen) * std::exp(-6.907755 * i / rate / 2.0) + 1e-3 * g(gen);

    DataArray flagged = ir;
    const DecayIntegration d = IntegrateDecay(flagged, rate, 0.4);
    EXPECT_TRUE(d.LongerThanExpected);
    EXPECT_FALSE(d.TailTooShort);
    EXPECT_GT(d.IntegratedRT60, 0.4);
    DataArray plain = ir;
    ASSERT_TRUE(TailNoiseLevel(plain, 0, rate, d.IntegratedRT60));
    ASSERT_LE(flagged.size(), plain.size());
    EXPECT_TRUE(std::equal(flagged.begin(), flagged.end(), plain.begin()));
    if (flagged.size() < plain.size()) {
        EXPECT_LE(plain[flagged.size()], 0.0);
    }
    EXPECT_TRUE(std::all_of(flagged.begin(), flagged.end(), [](double e) { return e > 0.0; }));

    DataArray fitting = ir;
    const DecayIntegration f = IntegrateDecay(fitting, rate, 2.0);
    EXPECT_FALSE(f.LongerThanExpected);
    EXPECT_EQ(f.IntegratedRT60, 2.0);
    plain = ir;
    ASSERT_TRUE(TailNoiseLevel(plain, 0, rate, 2.0));
    EXPECT_TRUE(std::equal(fitting.begin(), fitting.end(), plain.begin()));

    DataArray noise(N);
    for (double& v : noise) v = 1e-3 * g(gen);
    const DecayIntegration n = IntegrateDecay(noise, rate, 0.4);
    EXPECT_FALSE(n.LongerThanExpected);
    EXPECT_TRUE(std::all_of(noise.begin(), noise.end(), [](double e) { return e > 0.0; }));
    EXPECT_LT(noise.size(), 0.9 * rate) << "noise has no decay to integrate";
}

TEST_F(EnvelopeTest, TooShortResponsesAndBadCountsLeaveTheArray) {
    // At 48000 Hz the window needs 0.15 s + 0.1 s + 1 sample = 12001 samples, and one more sample must
    // stay before it once Count samples are dropped.
    struct Case {
        size_t len;
        int count;
        bool ok;
    };
    const Case cases[] = {{0, 0, false},      {12000, 0, false},  {12001, 0, false},   {12002, 0, true},
                          {12002, -1, false}, {13000, 998, true}, {13000, 999, false}, {13000, 5000, false}};
    for (const Case& c : cases) {
        DataArray ir(c.len);
        for (size_t i = 0; i < c.len; ++i) ir[i] = std::sin(0.1 * i);
        const DataArray before = ir;
        SCOPED_TRACE(testing::Message() << c.len << " " << c.count);
        EXPECT_EQ(TailNoiseLevel(ir, c.count, 48000.0, kExpectedRT60), c.ok);
        if (c.ok)
            EXPECT_EQ(ir.size(), c.len - 12001 - c.count);
        else
            EXPECT_EQ(ir, before);
    }
}

} // namespace
} // namespace kel
