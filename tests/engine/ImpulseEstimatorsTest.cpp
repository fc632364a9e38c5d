#include "engine/analysis/ImpulseEstimators.h"
#include "dsp/RateConfig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kel {
namespace {

class ImpulseEstimatorsTest : public ::testing::Test {
protected:
    void SetUp() override { PublishSampleRate(48000); }
    void TearDown() override { PublishSampleRate(48000); }
};

TEST_F(ImpulseEstimatorsTest, UpsamplingABandLimitedSineGivesTheAnalyticSignal) {
    const int n = 4096, factor = 8;
    for (double cycles : {3.0, 700.0}) {
        DataArray x(n + 100, 7.0); // longer than N: cut
        for (int i = 0; i < n; ++i) x[i] = std::sin(2.0 * std::numbers::pi * cycles * i / n + 0.3);
        ASSERT_TRUE(UpsampleByFFT(x, n, factor));
        ASSERT_EQ(x.size(), static_cast<std::size_t>(n * factor));
        double worst = 0.0;
        for (int j = 0; j < n * factor; ++j) {
            const double want = n * std::sin(2.0 * std::numbers::pi * cycles * j / (n * factor) + 0.3);
            worst = std::max(worst, std::fabs(x[j] - want));
        }
        EXPECT_LT(worst / n, 1e-9) << cycles;
    }
    DataArray odd(100, 1.0);
    EXPECT_FALSE(UpsampleByFFT(odd, 100, 8));
}

// A band-limited pulse (windowed sinc) centred at Centre samples, N samples long.
DataArray Pulse(int n, double centre, double sign = 1.0) {
    DataArray x(n, 0.0);
    for (int i = 0; i < n; ++i) {
        const double t = i - centre;
        if (std::fabs(t) > 32.0) continue;
        const double sinc =
            t == 0.0 ? 1.0 : std::sin(0.8 * std::numbers::pi * t) / (0.8 * std::numbers::pi * t);
        const double w = 0.5 + 0.5 * std::cos(std::numbers::pi * t / 32.0);
        x[i] = sign * sinc * w;
    }
    return x;
}

TEST_F(ImpulseEstimatorsTest, PeakFractionFindsTheSubSamplePeak) {
    const int n = 4096, factor = 8;
    const double sample = 1.0 / 48000.0;
    const struct {
        double centre, sign, want; // want in samples
    } cases[] = {
        {48.0, 1.0, 0.0},      // already the extremum
        {48.25, 1.0, 0.25},    // climbs forwards
        {47.75, 1.0, -0.25},   // climbs backwards
        {48.375, -1.0, 0.375}, // a negative peak
    };
    for (const auto& c : cases) {
        DataArray x = Pulse(n, c.centre, c.sign);
        EXPECT_NEAR(EstimatePeakFraction(x, n, factor, 1), c.want * sample, sample / 16.0) << c.centre;
    }
    DataArray x = Pulse(n, 96.0 + 0.125);
    int index = 0;
    EXPECT_NEAR(EstimateSyncFraction(x, n, 32, 2, index), 0.125 * sample, sample / 64.0);
    EXPECT_EQ(index, 96 * 32 + 4);
}

TEST_F(ImpulseEstimatorsTest, ArrivalTimeFromTheFirstRisingFront) {
    // Empty response, and a peak inside the first millisecond.
    EXPECT_EQ(EstimateArrivalMs(DataArray{}, 1), 0.0);
    DataArray early(4800, 0.0);
    early[30] = 1.0;
    EXPECT_EQ(EstimateArrivalMs(early, 1), 0.0);

    // A first front at 10 ms (two rising samples), then the larger main peak 2 ms later.
    DataArray x(4800, 0.0);
    x[479] = 0.2;
    x[480] = 0.3;
    x[481] = 0.1;
    x[576] = 1.0;
    EXPECT_DOUBLE_EQ(EstimateArrivalMs(x, 1), 480.0 / 48000.0 * 1000.0 - 1.0);
    // Below 10 % of the peak the front is not seen: the peak itself is the arrival.
    x[479] = 0.05;
    x[480] = 0.08;
    x[481] = 0.02;
    EXPECT_DOUBLE_EQ(EstimateArrivalMs(x, 1), 576.0 / 48000.0 * 1000.0 - 1.0);
    // Upsampled by 8 the same times come out.
    DataArray up(4800 * 8, 0.0);
    up[480 * 8] = 0.5;
    up[480 * 8 + 1] = 0.4;
    up[576 * 8] = 1.0;
    EXPECT_NEAR(EstimateArrivalMs(up, 8), 9.0, 1e-12);
}

} // namespace
} // namespace kel
