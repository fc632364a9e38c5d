#include "engine/analysis/DistortionPass.h"
#include "dsp/DisplayGrid.h"
#include "dsp/RateConfig.h"

#include "PassTestRig.h"
#include "dsp/FirstOrderFilter.h"
#include "dsp/FreqAxis.h"
#include "dsp/Harmonics.h"
#include "dsp/LogSweep.h"
#include "platform/audio/SimDut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

namespace kel {
namespace {

using testing::RateGuard;

// The sweep set-up of the stimulus module for one rate, restored to 48000 Hz afterwards.
struct SweepGuard {
    explicit SweepGuard(int rate) {
        UpdateRate([&](RateConfig& c) {
            c.SweepSampleRate = rate;
            c.SweepTimeScale[0] = 242944.0 * (rate / 48000) / rate;
            c.StimuliLoaded = true;
        });
    }
    ~SweepGuard() {
        UpdateRate([&](RateConfig& c) {
            c.SweepSampleRate = 48000.0;
            c.SweepTimeScale[0] = 242944.0 / 48000.0;
            c.StimuliLoaded = false;
        });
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
    ASSERT_TRUE(DistortionPass(capture, {}, inverse, s, r, *CurrentRate(), *CurrentGrid()));
    EXPECT_TRUE(r.ImpulseFound);
    EXPECT_EQ(IndexOfMaxAbs(r.TimeTrace, 0, static_cast<int>(r.TimeTrace.size()) - 1), 480 * k);

    const double fund = A + 0.75 * a3 * A * A * A;
    const double h2 = 20.0 * std::log10(0.5 * a2 * A * A / fund);
    const double h3 = 20.0 * std::log10(0.25 * a3 * A * A * A / fund);
    const auto axis = HarmonicBinAxis(*CurrentRate());
    const DataArray* t2 = &r.Harmonics[0];
    const DataArray* t3 = &r.Harmonics[1];
    ASSERT_TRUE(axis);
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
    EXPECT_LT(std::fabs(mean3), 0.5);
    EXPECT_LT(std::fabs(worst3), 0.5);
}

// The smoothed fundamental keeps a unit's difference up to the top of the display axis (20 kHz, 40 kHz
// at 96000 Hz): a +2 dB high shelf at 10 kHz against a plain wire reads the shelf there, not a level
// pulled towards the empty bins above the analysed band.
TEST_P(DistortionPassRates, SmoothedFundamentalKeepsADifferenceUpToTheTopOfTheAxis) {
    const int rate = GetParam();
    const int k = rate / 48000;
    RateGuard rates(rate);
    SweepGuard sweep(rate);
    const GridSnapshot before = CurrentGrid();
    const double octaves = 1.0 / 6.0;
    UpdateGrid([&](DisplayGrid& g) {
        BuildOctaveBands(g, 20000.0 * k, 5.0, octaves / 8.0);
        DesignGridSmoother(g, octaves);
    });

    DataArray stimulus;
    GenerateLogSweep(stimulus, 262144 * k, rate, 19200 * k);
    const FDomArray inverse = testing::InverseOf(stimulus);
    for (double& v : stimulus) v *= 0.5;
    TDistortionSettings s;
    s.Is96k = k == 2;
    s.SmoothOctaves = octaves;
    const auto fundamental = [&](const SimSettings& dut) {
        TDistortionResult r;
        EXPECT_TRUE(DistortionPass(testing::RecordThroughDut(stimulus, dut, rate), {}, inverse, s, r,
                                   *CurrentRate(), *CurrentGrid()));
        return r.FundamentalSpectrum;
    };
    SimSettings shelved = SimSettings::Identity();
    const SimFilter shelf{SimFilterType::HighShelf, 10000.0, 0.7, 2.0};
    shelved.filters = {shelf};
    const DataArray plain = fundamental(SimSettings::Identity());
    const DataArray raised = fundamental(shelved);

    const auto axis = CurrentGrid()->OctaveFreqs;
    ASSERT_TRUE(axis);
    ASSERT_EQ(plain.size(), axis->size());
    ASSERT_EQ(raised.size(), axis->size());
    const SimBiquad q = SimBiquad::Design(shelf, rate);
    int checked = 0;
    for (std::size_t i = 0; i < axis->size(); ++i) {
        const double f = (*axis)[i];
        if (f < 10000.0 * k) continue; // the top octave, where the shelf is nearly flat
        const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * f / rate);
        const double want =
            20.0 * std::log10(std::abs((q.b0 + q.b1 * z + q.b2 * z * z) / (1.0 + q.a1 * z + q.a2 * z * z)));
        EXPECT_NEAR(raised[i] - plain[i], want, 0.1) << f << " Hz";
        ++checked;
    }
    EXPECT_GT(checked, 30);
    UpdateGrid([&](DisplayGrid& g) { g = *before; });
}

INSTANTIATE_TEST_SUITE_P(Rates, DistortionPassRates, ::testing::Values(48000, 96000));

// A memoryless polynomial up to the 5th power at amplitude A: every harmonic trace and the total stand
// below the fundamental by the analytic amplitude ratios from 100 Hz to 5 kHz (a harmonic only as far as
// its spectrum reaches, 20 kHz * CurrentRate()->RateFactor / N), whatever the order's cut length.
TEST_P(DistortionPassRates, HarmonicLevelsOfEveryOrderAreUnbiased) {
    const int rate = GetParam();
    const int k = rate / 48000;
    RateGuard rates(rate);
    SweepGuard sweep(rate);

    DataArray stimulus;
    GenerateLogSweep(stimulus, 262144 * k, rate, 19200 * k);
    const FDomArray inverse = testing::InverseOf(stimulus);
    const double A = 0.5;
    const double a[6] = {0.0, 1.0, 0.05, 0.08, 0.1, 0.2};
    DataArray capture(stimulus.size());
    for (std::size_t i = 0; i < stimulus.size(); ++i) {
        const double x = A * stimulus[i];
        capture[i] = x * (a[1] + x * (a[2] + x * (a[3] + x * (a[4] + x * a[5]))));
    }
    // cos^n expanded into harmonics: the amplitude of each harmonic of A cos.
    const double A2 = A * A, A3 = A2 * A, A4 = A3 * A, A5 = A4 * A;
    const double level[6] = {0.0,
                             A + 0.75 * a[3] * A3 + 0.625 * a[5] * A5,
                             0.5 * a[2] * A2 + 0.5 * a[4] * A4,
                             0.25 * a[3] * A3 + 0.3125 * a[5] * A5,
                             0.125 * a[4] * A4,
                             0.0625 * a[5] * A5};

    TDistortionSettings s;
    s.Is96k = k == 2;
    TDistortionResult r;
    ASSERT_TRUE(DistortionPass(capture, {}, inverse, s, r, *CurrentRate(), *CurrentGrid()));
    const auto axis = HarmonicBinAxis(*CurrentRate());
    const DataArray* traces[6] = {nullptr,         nullptr,         &r.Harmonics[0],
                                  &r.Harmonics[1], &r.Harmonics[2], &r.Harmonics[3]};
    ASSERT_TRUE(axis);
    // Power ratios to the fundamental per bin: measured and analytic (a harmonic counts only as far as
    // its decimated spectrum reaches).
    const std::size_t bins = axis->size();
    std::vector<std::vector<double>> got(6, std::vector<double>(bins, 0.0)), want = got;
    for (std::size_t i = 1; i < bins; ++i) {
        const double f = (*axis)[i];
        const double fund = std::pow(10.0, r.FundamentalSpectrum[i] / 10.0);
        for (int n = 2; n <= 5; ++n) {
            if (n * f > 0.99 * 20000.0 * k) continue; // the last bins of a decimated spectrum
            got[n][i] = std::pow(10.0, (*traces[n])[i] / 10.0) / fund;
            want[n][i] = level[n] * level[n] / (level[1] * level[1]);
            want[0][i] += want[n][i];
        }
        got[0][i] = std::pow(10.0, r.DistortionSpectrum[i] / 10.0) / fund;
    }
    // Deviation in dB per bin (mean over 100 Hz - 5 kHz: the bias; worst: a ripple, such as the step a
    // cut starting at full weight makes of the response's constant offset, which the low 4th and 5th
    // harmonics would show at the low end) and over a sixth of an octave around each bin (the page's
    // default smoothing).
    double mean[6] = {}, worstBin[6] = {}, worst[6] = {};
    for (int n : {0, 2, 3, 4, 5}) {
        int count = 0;
        for (std::size_t i = 1; i < bins; ++i) {
            const double f = (*axis)[i];
            if (f < 100.0 || f > 5000.0 || want[n][i] == 0.0) continue;
            const double d = 10.0 * std::log10(got[n][i] / want[n][i]);
            mean[n] += d;
            ++count;
            if (std::fabs(d) > std::fabs(worstBin[n])) worstBin[n] = d;
            double g = 0.0, w = 0.0;
            for (std::size_t j = 1; j < bins; ++j)
                if ((*axis)[j] >= f / std::pow(2.0, 1.0 / 12.0) &&
                    (*axis)[j] <= f * std::pow(2.0, 1.0 / 12.0)) {
                    g += got[n][j];
                    w += want[n][j];
                }
            const double ds = 10.0 * std::log10(g / w);
            if (std::fabs(ds) > std::fabs(worst[n])) worst[n] = ds;
        }
        mean[n] /= std::max(count, 1);
    }
    std::printf(
        "rate %d, 100 Hz - 5 kHz, deviation mean / worst bin / worst over 1/6 octave (dB): H2 %+.3f %+.3f "
        "%+.3f, H3 %+.3f %+.3f %+.3f, H4 %+.3f %+.3f %+.3f, H5 %+.3f %+.3f %+.3f, THD %+.3f %+.3f %+.3f\n",
        rate, mean[2], worstBin[2], worst[2], mean[3], worstBin[3], worst[3], mean[4], worstBin[4], worst[4],
        mean[5], worstBin[5], worst[5], mean[0], worstBin[0], worst[0]);
    for (int n : {0, 2, 3, 4, 5}) {
        EXPECT_LT(std::fabs(mean[n]), 0.1) << (n == 0 ? "THD" : "H") << n;
        EXPECT_LT(std::fabs(worstBin[n]), 0.25) << (n == 0 ? "THD" : "H") << n;
        EXPECT_LT(std::fabs(worst[n]), 0.5) << (n == 0 ? "THD" : "H") << n;
    }
}

// Captures that are not one long sweep end the pass early with only the scaled copy written, and the
// calibration station's second channel must hold at least 30000 samples.
TEST(DistortionPass, WrongLengthsEndEarly) {
    SweepGuard sweep(48000);
    TDistortionResult r;
    r.SyncPos = 77;
    TDistortionSettings s;
    EXPECT_FALSE(
        DistortionPass(DataArray(32768, 1.0), {}, FDomArray{}, s, r, *CurrentRate(), *CurrentGrid()));
    EXPECT_EQ(r.TimeTrace.size(), 32768u);
    EXPECT_DOUBLE_EQ(r.TimeTrace[0], DistortionScale48k);
    EXPECT_EQ(r.SyncPos, 77);

    DataArray stimulus;
    GenerateLogSweep(stimulus, 262144, 48000, 19200);
    s.CalStationHF = true;
    EXPECT_FALSE(DistortionPass(stimulus, DataArray(29999, 0.0), testing::InverseOf(stimulus), s, r,
                                *CurrentRate(), *CurrentGrid()));
    EXPECT_EQ(r.SyncPos, 77);
    EXPECT_EQ(DistortionCaptureLength(), 262144);
}

} // namespace
} // namespace kel
