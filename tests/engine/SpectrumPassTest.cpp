#include "engine/analysis/SpectrumPass.h"
#include "dsp/DisplayGrid.h"
#include "dsp/RateConfig.h"

#include "PassTestRig.h"
#include "dsp/TimeWindows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace kel {
namespace {

using testing::RateGuard;

class SpectrumPassRates : public ::testing::TestWithParam<int> {};

// A -6 dBFS sine on a bin: its bin holds the windowed tone's power, (A/2 N a0 c)^2 with the window's
// coherent gain a0 and the page's level factor c, the same at either rate; the analyser band around it
// holds the tone's whole power and the bands away from it hold only window leakage.
TEST_P(SpectrumPassRates, SineGivesItsLevelInSpectrumAndBand) {
    const int rate = GetParam();
    RateGuard guard(rate);
    const int n = CurrentRate()->BlockLength;
    const int bin = 683; // 1000.5 Hz at either rate (the bin width is the same)
    const double f = bin * static_cast<double>(rate) / n;
    const double A = 0.5;
    DataArray capture(n);
    for (int i = 0; i < n; ++i) capture[i] = A * std::sin(2.0 * std::numbers::pi * bin * i / n);

    DataArray centres;
    for (int j = -12; j <= 12; ++j) centres.push_back(1000.0 * std::pow(2.0, j / 6.0));
    const int bandCount = static_cast<int>(centres.size()) - 1;

    TSpectrumSettings s;
    s.Is96k = rate == 96000;
    DataArray power, disp, levels;
    ASSERT_TRUE(SpectrumPass(capture, s, power, disp, centres, bandCount, levels, *CurrentGrid()));
    ASSERT_EQ(power.size(), static_cast<std::size_t>(n / 2 + 1));

    double a0, a1, a2, a3;
    ASSERT_TRUE(WindowCoefficients(a0, a1, a2, a3, 1));
    const double c = UnsmoothedFactorSmoothingOff * (s.Is96k ? SpectrumLevel96k : SpectrumLevel48k);
    const double peak = std::pow(A / 2.0 * n * a0 * c, 2.0);
    EXPECT_NEAR(10.0 * std::log10(power[bin] / peak), 0.0, 1e-6);
    EXPECT_EQ(std::max_element(power.begin(), power.end()) - power.begin(), bin);

    // The band holding the tone: sqrt(mean power * centre) with the tone's whole windowed power
    // (N/2) (cA)^2/2 sum(w^2) spread over the band's bins.
    const int band = 12; // centre 1000 Hz, edges 972 .. 1029 Hz
    ASSERT_LT(centres[band] / std::pow(2.0, 1.0 / 12.0), f);
    ASSERT_GT(centres[band] * std::pow(2.0, 1.0 / 12.0), f);
    double sumW2 = 0.0;
    for (int i = 0; i < n; ++i) sumW2 += std::pow(WindowWeight(1, i, n), 2.0);
    const double tone = n / 2.0 * (c * A) * (c * A) / 2.0 * sumW2;
    int bins = 0;
    for (int i = 0; i <= n / 2; ++i) {
        const double fi = i * static_cast<double>(rate) / n;
        if (fi > std::sqrt(centres[band - 1] * centres[band]) &&
            fi <= std::sqrt(centres[band] * centres[band + 1]))
            ++bins;
    }
    ASSERT_GT(bins, 0);
    const double expected = std::sqrt(tone / bins * centres[band]);
    std::printf("rate %d: peak bin %.6g (expected %.6g), band %.6g (expected %.6g)\n", rate, power[bin], peak,
                levels[band], expected);
    EXPECT_NEAR(20.0 * std::log10(levels[band] / expected), 0.0, 0.01);
    EXPECT_LT(levels[band - 2], 1e-4 * levels[band]);
    EXPECT_LT(levels[band + 2], 1e-4 * levels[band]);
}

INSTANTIATE_TEST_SUITE_P(Rates, SpectrumPassRates, ::testing::Values(48000, 96000));

// The band walk: each band starts where the previous one ended, bands without bins stay 0, and a band
// list shorter than the count limits it instead of reading past its end.
TEST(SpectrumPass, BandWalkCoversEachBinOnce) {
    DataArray power(101, 1.0);                   // bin width 10 Hz: bins at 0, 10, ..., 1000 Hz
    for (int i = 0; i <= 100; ++i) power[i] = i; // the mean of each band tells which bins it took
    const DataArray centres{100.0, 200.0, 201.0, 202.0, 400.0};
    DataArray levels;
    RTABandLevels(power, 10.0, centres, 4, levels);
    ASSERT_EQ(levels.size(), 4u);
    // Upper edges 141.4, 200.5, 201.5, 284.2 Hz, the first band from 70.7 Hz: bins 8..14, 15..20, none,
    // 21..28.
    EXPECT_DOUBLE_EQ(levels[0], std::sqrt(11.0 * 100.0));
    EXPECT_DOUBLE_EQ(levels[1], std::sqrt(17.5 * 200.0));
    EXPECT_DOUBLE_EQ(levels[2], 0.0);
    EXPECT_DOUBLE_EQ(levels[3], std::sqrt(24.5 * 202.0));

    RTABandLevels(power, 10.0, centres, 9, levels);
    ASSERT_EQ(levels.size(), 9u);
    EXPECT_DOUBLE_EQ(levels[8], 0.0);

    RTABandLevels(DataArray(3, 1.0), 10.0, centres, 4, levels); // spectrum ends before the bands
    EXPECT_DOUBLE_EQ(levels[3], 0.0);
}

} // namespace
} // namespace kel
