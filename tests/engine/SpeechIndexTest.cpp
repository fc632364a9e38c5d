#include "engine/SpeechIndex.h"

#include "dsp/RateGlobals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace kel {
namespace {

// Restores the 48000 Hz globals after a test that changes the rate.
struct RateGuard {
    explicit RateGuard(int rate) { ApplySampleRateGlobals(rate); }
    ~RateGuard() { ApplySampleRateGlobals(48000); }
};

// One tone at the centre of each octave band under an exponential energy decay of reverberation time T
// (60 dB in T seconds), the length the energy-time pass hands over. Each band's intensity is then the
// decay itself; a noise carrier would add a random intensity fluctuation of relative size
// 1 / sqrt(bandwidth * T / 13.8) that lifts the low bands' modulation depth well above the decay's.
DataArray DecayingTones(double T, int rate) {
    const int n = 262144 * (rate / 48000);
    DataArray ir(n);
    for (int i = 0; i < n; ++i) {
        double v = 0.0;
        for (int b = 0; b < 7; ++b) v += std::sin(2.0 * std::numbers::pi * 125.0 * (1 << b) * i / rate);
        ir[i] = v * std::exp(-6.907755 * i / rate / T);
    }
    return ir;
}

// The index from the modulation transfer of an exponential decay, m(F) = 1 / sqrt(1 + (2 pi F T /
// 13.8)^2), at the bin-rounded modulation frequencies of the transform; the same in every band.
double DecaySNR(double F, double T, int n, int rate) {
    const double fb = std::nearbyint(n * F / rate) * rate / n;
    const double a = 2.0 * std::numbers::pi * fb * T / 13.8;
    return ModulationSNR(1.0 / std::sqrt(1.0 + a * a));
}
double ExpectedSTI(double T, int rate) {
    const int n = 262144 * (rate / 48000);
    double s = 0.0;
    for (int j = 0; j < 14; ++j) s += DecaySNR(0.625 * std::pow(2.0, j / 3.0), T, n, rate);
    return (s / 14.0 + 15.0) / 30.0;
}
double ExpectedRASTI(double T, int rate) {
    const int n = 262144 * (rate / 48000);
    double s3 = 0.0;
    for (double f : {1.0, 2.0, 4.0, 8.0}) s3 += DecaySNR(f, T, n, rate);
    double s5 = 0.0;
    for (double f : {0.7, 1.4, 2.8, 5.6, 11.2}) s5 += DecaySNR(f, T, n, rate);
    return (0.5 * (s3 / 4.0 + s5 / 5.0) + 15.0) / 30.0;
}

struct DecayCase {
    double T;
    double sti;   // IEC 60268-16 value of the decay
    double rasti; // rapid form
};

class SpeechIndexDecay : public ::testing::TestWithParam<int> {};

// The indirect method recovers the modulation transfer of an exponential decay in every band, at
// either rate (the band filters follow the rate and start at rest, so no band is shifted or biased).
TEST_P(SpeechIndexDecay, ExponentialDecayMatchesModulationTransfer) {
    const int rate = GetParam();
    RateGuard guard(rate);
    const DecayCase cases[] = {{0.5, 0.735, 0.737}, {1.0, 0.593, 0.587}, {2.0, 0.442, 0.436}};
    for (const DecayCase& c : cases) {
        const DataArray ir = DecayingTones(c.T, rate);
        const DataArray copy = ir;
        const double sti = CalcSTI(ir);
        const double rasti = CalcRASTI(ir);
        std::printf("rate %d T %.1f: STI %.4f (expected %.3f, formula %.4f), RASTI %.4f (expected %.3f, "
                    "formula %.4f)\n",
                    rate, c.T, sti, c.sti, ExpectedSTI(c.T, rate), rasti, c.rasti, ExpectedRASTI(c.T, rate));
        EXPECT_NEAR(sti, c.sti, 0.02) << "T " << c.T;
        EXPECT_NEAR(sti, ExpectedSTI(c.T, rate), 0.02) << "T " << c.T;
        EXPECT_NEAR(rasti, c.rasti, 0.02) << "T " << c.T;
        EXPECT_NEAR(rasti, ExpectedRASTI(c.T, rate), 0.02) << "T " << c.T;
        EXPECT_EQ(ir, copy); // works on copies
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, SpeechIndexDecay, ::testing::Values(48000, 96000));

// Degenerate responses stay finite: a silent response counts every band as masked (index 0), a lone
// pulse is modulated perfectly (depth 1 at every frequency: index 1), a response of the wrong length
// is not computed.
TEST(SpeechIndex, DegenerateResponsesStayFinite) {
    DataArray silent(262144, 0.0);
    EXPECT_NEAR(CalcSTI(silent), 0.0, 1e-12);
    EXPECT_NEAR(CalcRASTI(silent), 0.0, 1e-12);

    DataArray pulse(262144, 0.0);
    pulse[0] = 1.0;
    const double sti = CalcSTI(pulse);
    const double rasti = CalcRASTI(pulse);
    EXPECT_TRUE(std::isfinite(sti));
    EXPECT_GT(sti, 0.95);
    EXPECT_LE(sti, 1.0);
    EXPECT_GT(rasti, 0.95);
    EXPECT_LE(rasti, 1.0);

    DataArray shortPulse(1000, 0.0);
    shortPulse[0] = 1.0;
    EXPECT_DOUBLE_EQ(CalcSTI(shortPulse), -1.0);
    EXPECT_DOUBLE_EQ(CalcRASTI(shortPulse), -1.0);
}

TEST(SpeechIndex, ModulationSNRClipsAndNeverDividesByZero) {
    EXPECT_DOUBLE_EQ(ModulationSNR(1.0), 15.0);
    EXPECT_DOUBLE_EQ(ModulationSNR(1.5), 15.0);
    EXPECT_DOUBLE_EQ(ModulationSNR(0.0), -15.0);
    EXPECT_DOUBLE_EQ(ModulationSNR(-0.2), -15.0);
    EXPECT_DOUBLE_EQ(ModulationSNR(std::nan("")), -15.0);
    EXPECT_NEAR(ModulationSNR(0.5), 0.0, 1e-12);
    EXPECT_NEAR(ModulationSNR(0.9), 10.0 * std::log10(9.0), 1e-9);
    EXPECT_DOUBLE_EQ(ModulationSNR(0.9999), 15.0);
}

} // namespace
} // namespace kel
