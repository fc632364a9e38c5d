#include "engine/analysis/SpeechIndex.h"

#include "dsp/RateConfig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

namespace kel {
namespace {

// Restores the 48000 Hz globals after a test that changes the rate.
struct RateGuard {
    explicit RateGuard(int rate) { PublishSampleRate(rate); }
    ~RateGuard() { PublishSampleRate(48000); }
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
        const double sti = CalcSTI(ir, *CurrentRate());
        const double rasti = CalcRASTI(ir, *CurrentRate());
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

// A response the way a room produces it: the direct sound as one spike at the start (the peak the
// response is turned to), then white noise decaying by 60 dB in T seconds, and optionally a steady
// noise floor FloorDB below the decay's starting level. Seeded, so every run sees the same response.
struct RoomCase {
    double T;
    double floorDb; // -999: no floor
};

DataArray RoomResponse(const RoomCase& c, int rate, double& spike) {
    const int n = 262144 * (rate / 48000);
    std::mt19937 gen(static_cast<unsigned>(1000 * c.T) + static_cast<unsigned>(rate));
    std::normal_distribution<double> noise(0.0, 1.0);
    const double floor = c.floorDb > -900.0 ? std::pow(10.0, c.floorDb / 20.0) : 0.0;
    DataArray ir(n);
    double reverberant = 0.0;
    for (int i = 1; i < n; ++i) {
        const double d = std::exp(-6.907755 * i / rate / c.T);
        reverberant += d * d;
        ir[i] = d * noise(gen) + floor * noise(gen);
    }
    // The listener sits beyond the critical distance: the direct sound carries a quarter of the
    // reverberant energy.
    spike = std::sqrt(0.25 * reverberant);
    ir[0] = spike;
    return ir;
}

// The modulation transfer of the response's expected energy envelope, |sum e(t) exp(-j 2 pi F t)| /
// sum e(t) (the indirect method on the squared response, IEC 60268-16), at the transform's bin for F.
// With white sound it is the same in every octave band.
double RoomSNR(const RoomCase& c, double spike, int rate, double F) {
    const int n = 262144 * (rate / 48000);
    const double fb = std::nearbyint(n * F / rate) * rate / n;
    const double floor2 = c.floorDb > -900.0 ? std::pow(10.0, c.floorDb / 10.0) : 0.0;
    double re = spike * spike, im = 0.0, sum = spike * spike;
    for (int i = 1; i < n; ++i) {
        const double e = std::exp(-2.0 * 6.907755 * i / rate / c.T) + floor2;
        re += e * std::cos(2.0 * std::numbers::pi * fb * i / rate);
        im -= e * std::sin(2.0 * std::numbers::pi * fb * i / rate);
        sum += e;
    }
    return ModulationSNR(std::hypot(re, im) / sum);
}

class SpeechIndexRoom : public ::testing::TestWithParam<int> {};

// Room responses start at their peak; a band filter that is not at rest before it would answer a step
// at the start with low-band energy the room never had and read the index far too high.
TEST_P(SpeechIndexRoom, RoomResponsesMatchTheirModulationTransfer) {
    const int rate = GetParam();
    RateGuard guard(rate);
    const RoomCase cases[] = {{0.3, -999.0}, {0.45, -999.0}, {0.8, -999.0}, {1.6, -999.0},
                              {2.0, -999.0}, {0.3, -30.0},   {0.8, -30.0},  {2.0, -30.0}};
    for (const RoomCase& c : cases) {
        double spike = 0.0;
        const DataArray ir = RoomResponse(c, rate, spike);
        double sti = 0.0;
        for (int j = 0; j < 14; ++j) sti += RoomSNR(c, spike, rate, 0.625 * std::pow(2.0, j / 3.0));
        sti = (sti / 14.0 + 15.0) / 30.0;
        double s3 = 0.0, s5 = 0.0;
        for (double f : {1.0, 2.0, 4.0, 8.0}) s3 += RoomSNR(c, spike, rate, f) / 4.0;
        for (double f : {0.7, 1.4, 2.8, 5.6, 11.2}) s5 += RoomSNR(c, spike, rate, f) / 5.0;
        const double rasti = (0.5 * (s3 + s5) + 15.0) / 30.0;
        const double gotSti = CalcSTI(ir, *CurrentRate());
        const double gotRasti = CalcRASTI(ir, *CurrentRate());
        std::printf("rate %d T %.2f floor %g dB: STI %.4f reference %.4f (%+.4f), RASTI %.4f reference %.4f "
                    "(%+.4f)\n",
                    rate, c.T, c.floorDb, gotSti, sti, gotSti - sti, gotRasti, rasti, gotRasti - rasti);
        EXPECT_NEAR(gotSti, sti, 0.02) << "T " << c.T << " floor " << c.floorDb;
        EXPECT_NEAR(gotRasti, rasti, 0.02) << "T " << c.T << " floor " << c.floorDb;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, SpeechIndexRoom, ::testing::Values(48000, 96000));

// Degenerate responses stay finite: a silent response counts every band as masked (index 0), a lone
// pulse is modulated perfectly (depth 1 at every frequency: index 1), a response of the wrong length
// is not computed.
TEST(SpeechIndex, DegenerateResponsesStayFinite) {
    DataArray silent(262144, 0.0);
    EXPECT_NEAR(CalcSTI(silent, *CurrentRate()), 0.0, 1e-12);
    EXPECT_NEAR(CalcRASTI(silent, *CurrentRate()), 0.0, 1e-12);

    DataArray pulse(262144, 0.0);
    pulse[0] = 1.0;
    const double sti = CalcSTI(pulse, *CurrentRate());
    const double rasti = CalcRASTI(pulse, *CurrentRate());
    EXPECT_TRUE(std::isfinite(sti));
    EXPECT_GT(sti, 0.95);
    EXPECT_LE(sti, 1.0);
    EXPECT_GT(rasti, 0.95);
    EXPECT_LE(rasti, 1.0);

    DataArray shortPulse(1000, 0.0);
    shortPulse[0] = 1.0;
    EXPECT_DOUBLE_EQ(CalcSTI(shortPulse, *CurrentRate()), -1.0);
    EXPECT_DOUBLE_EQ(CalcRASTI(shortPulse, *CurrentRate()), -1.0);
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
