#include "dsp/Phase.h"
#include "dsp/ErrorReporter.h"
#include "dsp/RateConfig.h"
#include "support/RecordingReporter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace kel {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = 180.0 / kPi;

TEST(Phase, UnwrapRemovesWholeTurns) {
    struct Case {
        DataArray in, want;
        bool degrees;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases{
        {{170, -170}, {170, 190}, true},
        {{-170, 170}, {-170, -190}, true},
        {{0, 725}, {0, 5}, true},
        {{0, -1085}, {0, -5}, true},
        {{10, 190}, {10, 190}, true}, // exactly half a turn apart: unchanged
        {{3.0, -3.0}, {3.0, -3.0 + 2 * kPi}, false},
        {{-3.0, 3.0}, {-3.0, 3.0 - 2 * kPi}, false},
        {{5}, {5}, true},
        {{}, {}, true},
        // Non-finite elements stay, and so does the element after one.
        {{0, inf, 725, 1100}, {0, inf, 725, 740}, true},
    };
    for (const Case& c : cases) {
        DataArray p = c.in;
        c.degrees ? UnwrapPhaseDeg(p) : UnwrapPhaseRad(p);
        ASSERT_EQ(p.size(), c.want.size());
        for (size_t i = 0; i < p.size(); ++i) {
            if (std::isfinite(c.want[i]))
                EXPECT_NEAR(p[i], c.want[i], 1e-12) << i;
            else
                EXPECT_EQ(p[i], c.want[i]) << i;
        }
    }

    // A NaN and huge values end at once (a loop of single turns would never finish).
    DataArray p{0, std::numeric_limits<double>::quiet_NaN(), 1e300, -1e300, 1e18};
    UnwrapPhaseDeg(p);
    EXPECT_TRUE(std::isnan(p[1]));
    EXPECT_NEAR(p[4] - p[3], 0.0, 1e300 * 1e-15);

    // A random phase walk, folded and unwrapped again, comes back.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> step(-170, 170);
    DataArray walk{0.0};
    for (int i = 0; i < 2000; ++i) walk.push_back(walk.back() + step(rng));
    DataArray folded = walk;
    WrapPhaseArrayDeg(folded);
    UnwrapPhaseDeg(folded);
    for (size_t i = 0; i < walk.size(); ++i) ASSERT_NEAR(folded[i], walk[i], 1e-9) << i;
}

// One value per angle: -180 reads as 180, so curves folded here compare and save alike.
TEST(Phase, WrapDegGivesTheHalfOpenRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double cases[][2] = {{-180, 180}, {180, 180},    {-540, 180}, {540, 180},     {-179.5, -179.5},
                               {190, -170}, {-190, 170},   {-360, 0},   {720.25, 0.25}, {1e19, 0},
                               {nan, 0},    {INFINITY, 0}, {-0.0, 0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(WrapDeg(c[0]), c[1]) << c[0];
}

TEST(Phase, WrapFoldsIntoHalfTurns) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    DataArray p{190, -190, 540.5, -540.5, 180, -180, 0, 359.75, 720, 1e19, -1e30, INFINITY, nan, 1e15 + 90.5};
    WrapPhaseArrayDeg(p);
    const DataArray want{-170, 170, -179.5, 179.5, 180, -180, 0, -0.25, 0, 0, 0, 0, 0, 10.5};
    ASSERT_EQ(p.size(), want.size());
    for (size_t i = 0; i < p.size(); ++i) EXPECT_NEAR(p[i], want[i], 1e-9) << i;
    for (double v : p) EXPECT_TRUE(v >= -180 && v <= 180);
}

// |H| of the one-pole system H(z) = 1 / (1 - a z^-1) on bins 0..d of an N-point grid, and its phase.
double OnePoleMagnitude(double a, double w) {
    return 1.0 / std::sqrt(1 - 2 * a * std::cos(w) + a * a);
}
double OnePolePhase(double a, double w) {
    return -std::atan2(a * std::sin(w), 1 - a * std::cos(w));
}

TEST(Phase, MinimumPhaseOfAOnePoleSystemFromItsMagnitude) {
    const RateConfig rc = MakeRateConfig(48000);
    const size_t n = 262144, d = n / 2;
    for (double a : {0.9, -0.5, 0.99}) {
        for (size_t given : {d + 1, d}) { // with and without the Nyquist bin
            DataArray mag(given), phase{1, 2, 3};
            for (size_t i = 0; i < given; ++i) mag[i] = OnePoleMagnitude(a, 2 * kPi * i / n);
            ASSERT_TRUE(MinimumPhaseFromMagnitude(mag, phase, rc));
            ASSERT_EQ(phase.size(), n);
            ASSERT_EQ(mag.size(), n);
            double worst = 0;
            for (size_t i = 1; i <= d; ++i)
                worst = std::max(worst, std::abs(phase[i] - OnePolePhase(a, 2 * kPi * i / n)) * kDeg);
            EXPECT_LT(worst, 0.1) << "a = " << a << ", " << given << " bins";
            EXPECT_NEAR(mag[n / 8], std::log(OnePoleMagnitude(a, 2 * kPi / 8)), 1e-3);
        }
    }

    DataArray flat(d + 1, 1.0), phase;
    ASSERT_TRUE(MinimumPhaseFromMagnitude(flat, phase, rc));
    for (size_t i = 0; i < n; ++i) ASSERT_NEAR(phase[i], 0.0, 1e-12);
}

TEST(Phase, MinimumPhaseRefusesLengthsItCannotTransform) {
    const RateConfig rc = MakeRateConfig(48000);
    for (size_t length : {0u, 1u, 1000u, 131071u, 262144u, 300000u}) {
        DataArray mag(length, 2.0), phase{7.0};
        EXPECT_FALSE(MinimumPhaseFromMagnitude(mag, phase, rc)) << length;
        EXPECT_EQ(mag, DataArray(length, 2.0));
        EXPECT_EQ(phase, DataArray({7.0}));
    }
}

TEST(Phase, RestoredPhaseOfAFlatCurveIsZero) {
    test::RecordingReporter reporter;
    DataArray freqs{0.0}, err{0.0};
    for (double f = 20; f <= 20000; f *= 1.1) {
        freqs.push_back(f);
        err.push_back(0.0);
    }
    for (int rate : {48000, 96000}) {
        const RateConfig rc = MakeRateConfig(rate);
        DataArray phase;
        ASSERT_TRUE(RestoreErrorPhase(freqs, err, phase, 0, 0, 0, 0, rc));
        ASSERT_EQ(phase.size(), freqs.size());
        for (double v : phase) EXPECT_NEAR(v, 0.0, 1e-9) << rate;
    }
    EXPECT_TRUE(reporter.Messages().empty());
}

TEST(Phase, RestoredPhaseOfAShelfMatchesItsAnalyticPhase) {
    const RateConfig rc = MakeRateConfig(48000);
    // A first-order shelf rising 20 dB between 200 Hz and 2 kHz: flat at both ends of the band, so the
    // flat extensions are exact and the restored phase is the shelf's own.
    const double f1 = 200, f2 = 2000;
    DataArray freqs, err;
    for (double f = 10; f <= 20000; f *= std::pow(2.0, 1.0 / 12)) {
        freqs.push_back(f);
        err.push_back(10 * std::log10((1 + (f / f1) * (f / f1)) / (1 + (f / f2) * (f / f2))));
    }
    DataArray phase;
    ASSERT_TRUE(RestoreErrorPhase(freqs, err, phase, 0, 0, 0, 0, rc));
    double worst = 0;
    for (size_t i = 0; i < freqs.size(); ++i)
        worst = std::max(worst,
                         std::abs(phase[i] - (std::atan(freqs[i] / f1) - std::atan(freqs[i] / f2)) * kDeg));
    EXPECT_LT(worst, 0.5);
}

TEST(Phase, RestoredPhaseFollowsTheSlopeExtension) {
    const RateConfig rc = MakeRateConfig(48000);
    // A one-pole low-pass at 1 kHz given over 20 Hz..20 kHz, continued above with its asymptote of
    // 6.02 dB per octave. The extension ends flat at 4 fs, which adds a lead growing with frequency
    // (about 0.45 degrees per kHz), so the pole's phase is checked where it dominates.
    const double fc = 1000;
    DataArray freqs, err;
    for (double f = 20; f <= 20000; f *= std::pow(2.0, 1.0 / 12)) {
        freqs.push_back(f);
        err.push_back(-10 * std::log10(1 + (f / fc) * (f / fc)));
    }
    DataArray phase;
    ASSERT_TRUE(RestoreErrorPhase(freqs, err, phase, 0, 0, 0, 20 * std::log10(2.0), rc));
    for (size_t i = 0; i < freqs.size() && freqs[i] <= 2000; ++i)
        EXPECT_NEAR(phase[i], -std::atan(freqs[i] / fc) * kDeg, 1.0) << freqs[i] << " Hz";
    EXPECT_LT(phase.back(), -75.0);
}

TEST(Phase, RestoredPhaseFollowsTheLowSlopeExtension) {
    const RateConfig rc = MakeRateConfig(48000);
    // A one-zero high-pass at 100 Hz given from 20 Hz, continued below with its 6.02 dB/octave
    // asymptote: the gap down to 1 Hz must fall along the slope, not bow up between two far points,
    // or the phase the missing octaves give is lost.
    const double fc = 100;
    DataArray freqs, err;
    for (double f = 20; f <= 20000; f *= std::pow(2.0, 1.0 / 12)) {
        freqs.push_back(f);
        err.push_back(10 * std::log10((f / fc) * (f / fc) / (1 + (f / fc) * (f / fc))));
    }
    DataArray phase;
    ASSERT_TRUE(RestoreErrorPhase(freqs, err, phase, 0, 0, 20 * std::log10(2.0), 0, rc));
    for (size_t i = 0; i < freqs.size(); ++i)
        EXPECT_NEAR(phase[i], std::atan(fc / freqs[i]) * kDeg, 2.0) << freqs[i] << " Hz";
}

TEST(Phase, RestoreAbortsOnBadLimitsAndDegenerateCurves) {
    const RateConfig rc = MakeRateConfig(48000);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        DataArray freqs, err;
        double low, high;
    };
    const DataArray f{100, 200, 400, 800, 1600};
    const DataArray e(5, 1.0);
    const std::vector<Case> cases{
        {"LowFreq above every frequency", f, e, 5000, 0},
        {"HighFreq below the third frequency", {0, 200, 400, 800, 1600}, e, 0, 150},
        {"all-zero frequency column", {0, 0, 0, 0, 0}, e, 0, 0},
        {"descending frequencies", {1600, 800, 400, 200, 100}, e, 0, 0},
        {"negative frequencies", {-100, -50, 400, 800, 1600}, e, 0, 0},
        {"NaN frequency", {100, nan, 400, 800, 1600}, e, 0, 0},
        {"infinite level", f, {0, 0, INFINITY, 0, 0}, 0, 0},
        {"two points", {100, 200}, {0, 0}, 0, 0},
        {"one point", {100}, {0}, 0, 0},
        {"fewer levels than frequencies", f, {0, 0, 0}, 0, 0},
        {"NaN limit", f, e, nan, 0},
    };
    for (const Case& c : cases) {
        test::RecordingReporter reporter;
        DataArray phase{1, 2, 3};
        EXPECT_FALSE(RestoreErrorPhase(c.freqs, c.err, phase, c.low, c.high, 6, 6, rc)) << c.name;
        EXPECT_EQ(phase, DataArray({1, 2, 3})) << c.name;
        EXPECT_EQ(reporter.Messages(), std::vector<std::string>{"error-phase restore aborted!"}) << c.name;
    }
}

} // namespace
} // namespace kel
