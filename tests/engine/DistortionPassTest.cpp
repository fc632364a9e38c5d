#include "engine/DistortionPass.h"

#include "PassTestRig.h"
#include "dsp/Harmonics.h"
#include "dsp/LogSweep.h"
#include "dsp/ResultTraces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace kel {
namespace {

using testing::RateGuard;

// The sweep set-up of the stimulus module for one rate, restored to 48000 Hz afterwards.
struct SweepGuard {
    explicit SweepGuard(int rate) {
        SweepSampleRate = rate;
        SweepTimeScale[0] = 242944.0 * (rate / 48000) / rate;
        StimuliLoaded = true;
    }
    ~SweepGuard() {
        SweepSampleRate = 48000.0;
        SweepTimeScale[0] = 242944.0 / 48000.0;
        StimuliLoaded = false;
    }
};

class DistortionPassRates : public ::testing::TestWithParam<int> {};

// A memoryless nonlinearity y = x + a2 x^2 + a3 x^3 driven by the long sweep of amplitude A: the 2nd
// and 3rd harmonic traces stand below the fundamental by exactly the harmonics' amplitude ratios,
// (a2 A^2 / 2) and (a3 A^3 / 4) over (A + 3 a3 A^3 / 4).
TEST_P(DistortionPassRates, PolynomialNonlinearityGivesAnalyticHarmonics) {
    const int rate = GetParam();
    const int k = rate / 48000;
    RateGuard rates(rate);
    SweepGuard sweep(rate);

    DataArray stimulus;
    GenerateLogSweep(stimulus, 262144 * k, rate, 19200 * k);
    const FDomArray inverse = testing::InverseOf(stimulus);
    const double A = 0.5;
    const double a2 = 0.05;
    const double a3 = 0.08;
    for (double& v : stimulus) v *= A;
    SimSettings dut = SimSettings::Identity();
    dut.distortion2 = a2;
    dut.distortion3 = a3;
    const DataArray capture = testing::RecordThroughDut(stimulus, dut, rate);

    TDistortionSettings s;
    s.Is96k = k == 2;
    TDistortionResult r;
    ASSERT_TRUE(DistortionPass(capture, {}, inverse, s, r));
    EXPECT_TRUE(r.ImpulseFound);
    EXPECT_EQ(IndexOfMaxAbs(r.TimeTrace, 0, static_cast<int>(r.TimeTrace.size()) - 1), 480 * k);

    const double fund = A + 0.75 * a3 * A * A * A;
    const double h2 = 20.0 * std::log10(0.5 * a2 * A * A / fund);
    const double h3 = 20.0 * std::log10(0.25 * a3 * A * A * A / fund);
    const auto axis = HarmonicBinAxis();
    const auto t2 = ResultTrace1.load();
    const auto t3 = ResultTrace2.load();
    ASSERT_TRUE(axis && t2 && t3);
    double worst2 = 0.0;
    double worst3 = 0.0;
    double mean2 = 0.0;
    double mean3 = 0.0;
    int bins = 0;
    for (std::size_t i = 0; i < axis->size(); ++i) {
        const double f = (*axis)[i];
        if (f < 100.0 || f > 5000.0) continue;
        ++bins;
        const double d2 = (*t2)[i] - r.FundamentalSpectrum[i] - h2;
        const double d3 = (*t3)[i] - r.FundamentalSpectrum[i] - h3;
        mean2 += d2;
        mean3 += d3;
        if (std::fabs(d2) > std::fabs(worst2)) worst2 = d2;
        if (std::fabs(d3) > std::fabs(worst3)) worst3 = d3;
    }
    ASSERT_GT(bins, 100);
    mean2 /= bins;
    mean3 /= bins;
    std::printf("rate %d: H2 expected %.2f dB, mean deviation %+.3f dB, worst %+.3f dB; H3 expected %.2f dB, "
                "mean deviation %+.3f dB, worst %+.3f dB (%d bins 100 Hz - 5 kHz)\n",
                rate, h2, mean2, worst2, h3, mean3, worst3, bins);
    EXPECT_LT(std::fabs(mean2), 0.5);
    EXPECT_LT(std::fabs(worst2), 0.5);
    // The 3rd harmonic's impulse lies 10 ms into a cut whose falling window is shorter than the
    // fundamental's (at 96000 Hz shorter still), which weights it 0.47 (0.55) dB lower; the worst bins
    // add a little ripple.
    EXPECT_LT(std::fabs(mean3), 0.6);
    EXPECT_LT(std::fabs(worst3), 0.65);
}

INSTANTIATE_TEST_SUITE_P(Rates, DistortionPassRates, ::testing::Values(48000, 96000));

// Captures that are not one long sweep end the pass early with only the scaled copy written, and the
// calibration station's second channel must hold at least 30000 samples.
TEST(DistortionPass, WrongLengthsEndEarly) {
    SweepGuard sweep(48000);
    TDistortionResult r;
    r.SyncPos = 77;
    TDistortionSettings s;
    EXPECT_FALSE(DistortionPass(DataArray(32768, 1.0), {}, FDomArray{}, s, r));
    EXPECT_EQ(r.TimeTrace.size(), 32768u);
    EXPECT_DOUBLE_EQ(r.TimeTrace[0], DistortionScale48k);
    EXPECT_EQ(r.SyncPos, 77);

    DataArray stimulus;
    GenerateLogSweep(stimulus, 262144, 48000, 19200);
    s.CalStationHF = true;
    EXPECT_FALSE(DistortionPass(stimulus, DataArray(29999, 0.0), testing::InverseOf(stimulus), s, r));
    EXPECT_EQ(r.SyncPos, 77);
    EXPECT_EQ(DistortionCaptureLength(), 262144);
}

} // namespace
} // namespace kel
