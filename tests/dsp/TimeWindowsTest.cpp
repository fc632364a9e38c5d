#include "dsp/TimeWindows.h"

#include "dsp/RateConfig.h"

#include "support/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kel {
namespace {

using test::Noise;

// The periodic general cosine window: sum over k of (-1)^k a_k cos(2 pi k i / W).
double GeneralCosine(const double (&a)[4], int i, int w) {
    double v = 0;
    for (int k = 0; k < 4; ++k) v += (k % 2 ? -1 : 1) * a[k] * std::cos(2 * std::numbers::pi * k * i / w);
    return v;
}

class TimeWindowsTest : public ::testing::Test {
protected:
    void SetUp() override { PublishSampleRate(48000); }
    void TearDown() override { PublishSampleRate(48000); }
};

TEST_F(TimeWindowsTest, CoefficientsAndWeightsFollowTheCosineSums) {
    double a0 = -1, a1 = -1, a2 = -1, a3 = -1;
    for (std::uint8_t kind : {0, 2, 4, 6, 255}) {
        EXPECT_FALSE(WindowCoefficients(a0, a1, a2, a3, kind));
        EXPECT_EQ(a0, -1.0); // left unchanged
    }
    const double nuttall[4] = {0.355768, 0.487396, 0.144232, 0.012604};
    const double flatTop[4] = {0.99944841, 1.9114562, 1.0785782, 0.18316202};
    for (std::uint8_t kind : {1, 5, 3}) {
        ASSERT_TRUE(WindowCoefficients(a0, a1, a2, a3, kind));
        const double(&a)[4] = kind == 3 ? flatTop : nuttall;
        EXPECT_EQ(a0, a[0]);
        EXPECT_EQ(a1, a[1]);
        EXPECT_EQ(a2, a[2]);
        EXPECT_EQ(a3, a[3]);
        for (int w : {4, 7, 64, 1001})
            for (int i = 0; i < w; ++i) ASSERT_NEAR(WindowWeight(kind, i, w), GeneralCosine(a, i, w), 5e-15);
    }
    EXPECT_NEAR(WindowWeight(1, 0, 100), 0.0, 1e-15);
    EXPECT_NEAR(WindowWeight(1, 50, 100), 1.0, 1e-15);
    EXPECT_NEAR(WindowWeight(3, 50, 100), 4.17264483, 1e-12);
}

TEST_F(TimeWindowsTest, NoWindowKindsLeaveTheArrayUnchanged) {
    const DataArray x = Noise(64, 1);
    for (std::uint8_t kind : {0, 2, 4, 7}) {
        for (auto [start, stop] : {std::pair{0, 63}, std::pair{10, 20}, std::pair{-5, 500}}) {
            DataArray y = x, kept;
            ApplyTimeWindow(y, start, stop, kind, true, &kept);
            EXPECT_EQ(y, x);
            ApplyWindowRange(y, start, stop, kind);
            EXPECT_EQ(y, x);
        }
    }
}

TEST_F(TimeWindowsTest, TimeWindowKeepsFirstHalfAndFadesTheSecond) {
    const int L = 100;
    const DataArray x(L, 2.0);
    DataArray y = x;
    ApplyTimeWindow(y, 0, L - 1, 1, true);
    for (int i = 0; i < L / 2; ++i) ASSERT_EQ(y[i], 2.0) << i;
    for (int i = L / 2; i < L; ++i) ASSERT_DOUBLE_EQ(y[i], 2.0 * WindowWeight(1, i, L)) << i;
    EXPECT_LT(y[L - 1], 2e-3);

    // A span inside the array: lead zeroed on request, tail after Stop zeroed, window kept.
    y = x;
    DataArray kept(3, 7.0); // replaced whole
    const DataArray* sw = &kept;
    ApplyTimeWindow(y, 20, 59, 5, true, &kept);
    ASSERT_EQ(sw->size(), 60u); // Start + W
    for (int i = 0; i < 20; ++i) EXPECT_EQ(y[i], 0.0);
    for (int i = 20; i < 40; ++i) EXPECT_EQ(y[i], 2.0);
    for (int i = 60; i < L; ++i) EXPECT_EQ(y[i], 0.0);
    for (int i = 0; i < 40; ++i) EXPECT_EQ((*sw)[i], 1.0);
    for (int i = 40; i < 60; ++i) EXPECT_EQ((*sw)[i], WindowWeight(5, i - 20, 40));
    y = x;
    ApplyTimeWindow(y, 20, 59, 5, false);
    EXPECT_EQ(y[0], 2.0);

    // The flat-top's falling half starts at 1.0: no step where the kept half ends.
    y = x;
    ApplyTimeWindow(y, 0, L - 1, 3, false);
    EXPECT_NEAR(y[L / 2], 2.0, 1e-8);
    for (int i = L / 2; i < L; ++i) EXPECT_LE(std::abs(y[i]), 2.0 + 1e-8);
}

TEST_F(TimeWindowsTest, SpansAreClamped) {
    // Stop below Start + 3 is raised; Start beyond L - 4 is lowered.
    const DataArray x(16, 1.0);
    DataArray y = x;
    ApplyTimeWindow(y, 5, 6, 1, false); // W = 4 from 5 to 8
    EXPECT_EQ(y[6], 1.0);
    EXPECT_EQ(y[7], WindowWeight(1, 2, 4));
    EXPECT_EQ(y[8], WindowWeight(1, 3, 4));
    EXPECT_EQ(y[9], 0.0);
    y = x;
    ApplyTimeWindow(y, 40, 0, 1, true); // Start 12, Stop 15
    for (int i = 0; i < 12; ++i) EXPECT_EQ(y[i], 0.0);
    EXPECT_EQ(y[13], 1.0);
    EXPECT_EQ(y[14], WindowWeight(1, 2, 4));
}

TEST_F(TimeWindowsTest, WindowRangeWeightsFromTheFirstElement) {
    const DataArray x(64, 1.0);
    DataArray y = x;
    ApplyWindowRange(y, 0, 39, 1); // whole Nuttall over 0..39, zeros after
    for (int i = 0; i < 40; ++i) ASSERT_EQ(y[i], WindowWeight(1, i, 40));
    for (int i = 40; i < 64; ++i) ASSERT_EQ(y[i], 0.0);

    y = x;
    ApplyWindowRange(y, 0, 39, 5); // falling half moved to the front
    for (int i = 0; i < 20; ++i) ASSERT_EQ(y[i], WindowWeight(5, 20 + i, 40));
    EXPECT_NEAR(y[0], 1.0, 1e-15);
    EXPECT_LT(y[19], 1e-3);
    for (int i = 20; i < 64; ++i) ASSERT_EQ(y[i], 0.0);

    // Positions count from Start: the same window as from 0.
    y = x;
    ApplyWindowRange(y, 10, 49, 1);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(y[i], WindowWeight(1, i, 40));
}

// The weight a position gets is the one ApplyWindowRange applies there, for every kind; a position
// between two samples lies between their weights, and positions outside the weighted span get 0.
TEST_F(TimeWindowsTest, WindowRangeWeightMatchesTheAppliedWindow) {
    for (std::uint8_t kind : {0, 1, 3, 5}) {
        DataArray y(64, 1.0);
        ApplyWindowRange(y, 0, 39, kind);
        for (int i = 0; i < 64; ++i) {
            if (y[i] != 0.0 || kind == 0) {
                ASSERT_DOUBLE_EQ(WindowRangeWeight(64, 39, kind, i), y[i]) << +kind << " " << i;
            }
        }
        if (kind == 0) continue;
        const int last = kind == 5 ? 19 : 39;
        EXPECT_EQ(WindowRangeWeight(64, 39, kind, last + 0.5), 0.0);
        EXPECT_EQ(WindowRangeWeight(64, 39, kind, -0.5), 0.0);
    }
    const double mid = WindowRangeWeight(64, 39, 5, 7.5);
    EXPECT_LT(mid, WindowRangeWeight(64, 39, 5, 7.0));
    EXPECT_GT(mid, WindowRangeWeight(64, 39, 5, 8.0));
}

TEST_F(TimeWindowsTest, NuttallFadeOut) {
    DataArray win{9, 9};
    MakeNuttallFadeOut(win, 0, 7);
    ASSERT_EQ(win.size(), 8u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(win[i], 1.0);
    EXPECT_NEAR(win[4], 1.0, 1e-15);
    for (int i = 4; i < 8; ++i) EXPECT_EQ(win[i], WindowWeight(1, i, 8));
    EXPECT_LT(win[7], win[6]);
    MakeNuttallFadeOut(win, -3, 1); // Start 0, Stop 3
    EXPECT_EQ(win.size(), 4u);
    MakeNuttallFadeOut(win, 10, 29);
    ASSERT_EQ(win.size(), 30u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(win[i], 1.0);
    EXPECT_EQ(win[25], WindowWeight(1, 15, 20));
}

TEST_F(TimeWindowsTest, FrequencyDependentWindow) {
    const int L = 4096;
    const DataArray x = Noise(L, 3);
    for (bool zeroLead : {false, true}) {
        DataArray ir = x, kept;
        FrequencyDependentWindow(ir, 100, 499, zeroLead, *CurrentRate(), &kept);
        ASSERT_EQ(ir.size(), static_cast<std::size_t>(L));
        // The second half (from L/2 - 1) is cleared.
        for (int i = L / 2 - 1; i < L; ++i) ASSERT_EQ(ir[i], 0.0) << i;
        // Up to the middle of the window the response is the sum of its low and high parts: itself.
        for (int i = zeroLead ? 100 : 0; i < 300; ++i) ASSERT_NEAR(ir[i], x[i], 1e-12) << i;
        for (int i = 0; zeroLead && i < 100; ++i) ASSERT_EQ(ir[i], 0.0);
        // Beyond the window only the progressively smoothed low part remains.
        double before = 0, after = 0;
        for (int i = 600; i < 1600; ++i) {
            before += x[i] * x[i];
            after += ir[i] * ir[i];
        }
        EXPECT_LT(after, before * 0.05);
        const DataArray* sw = &kept;
        ASSERT_EQ(sw->size(), 500u);
        EXPECT_EQ((*sw)[299], 1.0);
        EXPECT_EQ((*sw)[400], WindowWeight(1, 300, 400));
    }
    // The one-pole passes keep a constant (the low part) unchanged.
    DataArray c(L, 0.25);
    FrequencyDependentWindow(c, 0, 999, false, *CurrentRate());
    for (int i = 0; i < L / 2 - 1; ++i) ASSERT_NEAR(c[i], 0.25, 1e-12) << i;
}

TEST_F(TimeWindowsTest, SegmentPowerSpectrum) {
    for (int rate : {48000, 96000}) {
        PublishSampleRate(rate);
        const int k = CurrentRate()->RateFactor;
        const int M = 16384 * k;
        DataArray x(M);
        for (int n = 0; n < M; ++n) x[n] = std::cos(2 * std::numbers::pi * 100 * n / M);
        DataArray p;
        SegmentPowerSpectrum(x, p, 0, M - 1, 0, *CurrentRate());
        ASSERT_EQ(p.size(), rate == 48000 ? 6828u : 13654u);
        EXPECT_NEAR(p[100], (M / 2.0) * (M / 2.0), 1e-3);
        EXPECT_NEAR(p[99], 0.0, 1e-12);
        // Windowed, the energy spreads to the neighbouring bins only.
        SegmentPowerSpectrum(x, p, 0, M - 1, 1, *CurrentRate());
        EXPECT_GT(p[99], 0.0);
        EXPECT_LT(p[110], 1e-12 * p[100]);
    }
    // Stop beyond the data reads zeros; a segment longer than the transform is cut.
    PublishSampleRate(48000);
    DataArray shortX(100, 1.0), p;
    SegmentPowerSpectrum(shortX, p, 0, 1000, 0, *CurrentRate());
    ASSERT_EQ(p.size(), 6828u);
    EXPECT_NEAR(p[0], 100.0 * 100.0, 1e-9);
    DataArray longX(40000, 1.0);
    SegmentPowerSpectrum(longX, p, 0, 39999, 0, *CurrentRate());
    EXPECT_NEAR(p[0], 16384.0 * 16384.0, 1e-3);
}

} // namespace
} // namespace kel
