#include "dsp/FirstOrderFilter.h"
#include "dsp/FreqAxis.h"
#include "dsp/RateConfig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>

namespace kel {
namespace {

constexpr double kPi = std::numbers::pi;

TFirstOrderFilter Record(const AtomicSharedPtr<const TFirstOrderFilter>& slot) {
    const SharedFilter p = slot.load();
    return p ? *p : TFirstOrderFilter{};
}

double Gain(const TFirstOrderFilter& r) {
    return r.b0 + r.b1 + r.a1;
}

TEST(FirstOrderFilter, GridSmootherDesignForAThirdOctave) {
    GridOctaveFraction.store(1.0 / 24);
    DesignFirstOrderFilter(1.0 / 3);
    EXPECT_EQ(SmoothOctaves.load(), 1.0 / 3);
    const double W = (1.0 / 3) * 1.6827;
    EXPECT_NEAR(std::log2(BandEdgeRatio.load()), 0.2804, 1e-4);
    EXPECT_NEAR(2 * std::log2(BandEdgeRatio.load()), W, 1e-4);
    EXPECT_EQ(BandEdgeRatioInv.load(), 1.0 / BandEdgeRatio.load());

    const double A = -std::log(0.1) / (kPi * 2 * std::log2(BandEdgeRatio.load()));
    const double k = std::tan(kPi * A / 24);
    const TFirstOrderFilter r = Record(GridSmoother);
    EXPECT_NEAR(r.b0, k / (1 + k), 1e-15);
    EXPECT_EQ(r.b1, r.b0);
    EXPECT_NEAR(r.a1, (1 - k) / (1 + k), 1e-15);
    EXPECT_GT(r.a1, 0.0);
    EXPECT_NEAR(Gain(r), 1.0, 1e-15);
}

TEST(FirstOrderFilter, EveryPassKeepsConstantsAndIsZeroPhase) {
    GridOctaveFraction.store(1.0 / 24);
    DesignFirstOrderFilter(1.0 / 6);
    TFirstOrderFilter envelope;
    ASSERT_TRUE(DesignEnvelopeSmoother(0.001, 48000, envelope));
    MakeERBAxis();
    for (const TFirstOrderFilter& r : {Record(GridSmoother), envelope, Record(ERBSmoother)}) {
        const double s = Gain(r);
        DataArray flat(300, -7.25);
        ForwardBackwardPass(flat, r);
        for (double v : flat) EXPECT_NEAR(v, -7.25 * s * s, 1e-12);
        EXPECT_NEAR(s, 1.0, 1e-15);

        DataArray one{3.0};
        ForwardBackwardPass(one, r);
        EXPECT_EQ(one[0], 3.0 * s * s);

        // An impulse in the middle spreads symmetrically (no phase shift) and keeps its area.
        const int mid = 2000;
        DataArray pulse(2 * mid + 1, 0.0);
        pulse[mid] = 1.0;
        ForwardBackwardPass(pulse, r);
        double area = 0;
        for (double v : pulse) area += v;
        for (int i = 1; i <= mid; ++i) EXPECT_NEAR(pulse[mid - i], pulse[mid + i], 1e-14);
        EXPECT_NEAR(area, 1.0, 1e-12);
        EXPECT_LT(pulse[mid], 0.5);
    }
    DataArray empty;
    ApplyFirstOrderFilter(empty);
    EXPECT_TRUE(empty.empty());
}

TEST(FirstOrderFilter, WidthsTheGridCannotCarryGiveTheIdentity) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double octaves : {0.0, -0.5, nan, 1e-4}) {
        GridOctaveFraction.store(1.0 / 24);
        DesignFirstOrderFilter(octaves);
        const TFirstOrderFilter r = Record(GridSmoother);
        EXPECT_EQ(r.b0, 1.0) << octaves;
        EXPECT_EQ(r.b1, 0.0) << octaves;
        EXPECT_EQ(r.a1, 0.0) << octaves;
        if (!(octaves > 0)) {
            EXPECT_EQ(BandEdgeRatio.load(), 1.0);
        }
        DataArray x{1, -2, 3, 5};
        ApplyFirstOrderFilter(x);
        EXPECT_EQ(x, DataArray({1, -2, 3, 5}));
    }
    // Just wide enough for the grid: a strong but stable smoother.
    DesignFirstOrderFilter(0.06);
    const TFirstOrderFilter r = Record(GridSmoother);
    EXPECT_LT(std::abs(r.a1), 1.0);
    EXPECT_NEAR(Gain(r), 1.0, 1e-12);
}

TEST(FirstOrderFilter, EnvelopeSmootherKeepsItsRecordWhenSmoothingIsOff) {
    TFirstOrderFilter r;
    ASSERT_TRUE(DesignEnvelopeSmoother(0.002, 48000, r));
    const double k = std::tan(1 / (0.002 * 1.414 * 48000));
    EXPECT_NEAR(r.b0, k / (k + 1), 1e-15);
    EXPECT_NEAR(r.a1, -(k - 1) / (k + 1), 1e-15);
    for (double t : {0.0, 5e-6, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        TFirstOrderFilter kept = r;
        EXPECT_FALSE(DesignEnvelopeSmoother(t, 48000, kept)) << t;
        EXPECT_EQ(kept.b0, r.b0) << t;
        EXPECT_EQ(kept.a1, r.a1) << t;
    }
}

TEST(FirstOrderFilter, ErbAxisIsRateIndependentWhileItsSmootherIsNot) {
    PublishSampleRate(96000);
    MakeERBAxis();
    const DataArray at96 = *LogFreqs800.load();
    const TFirstOrderFilter erb96 = Record(ERBSmoother);
    const double L = std::log2(4000.0) / 799;
    const double k = std::tan(kPi * 0.45022614736038286 * L);
    EXPECT_NEAR(erb96.b0, k / (1 + k), 1e-12);
    EXPECT_NEAR(erb96.a1, (1 - k) / (1 + k), 1e-12);

    PublishSampleRate(48000);
    MakeERBAxis();
    const DataArray at48 = *LogFreqs800.load();
    EXPECT_EQ(at48, at96);
    ASSERT_EQ(at48.size(), 800u);
    EXPECT_EQ(at48[0], 0.1);
    EXPECT_NEAR(at48[1], 1.287, 1e-3);
    EXPECT_NEAR(at48[799], 20000, 0.01);
    EXPECT_GT(Record(ERBSmoother).a1, erb96.a1); // 48 kHz smooths less per point
}

TEST(FirstOrderFilter, ErbSmoothingBuildsOnlyItsOwnAxisOnDemand) {
    PublishSampleRate(48000);
    LogFreqs800.store(nullptr);
    ERBSmoother.store(nullptr);
    DataArray x(800, 2.0);
    ApplyERBSmoothing(x);
    ASSERT_NE(LogFreqs800.load(), nullptr);
    EXPECT_EQ(LogFreqs800.load()->size(), 800u);
    for (double v : x) EXPECT_NEAR(v, 2.0, 1e-12);

    // A flat curve stays flat through the dB-as-power smoothing; the phase is smoothed as given.
    const DataArray freqs{10, 100, 1000, 10000, 24000};
    DataArray mag, phase;
    ERBSmoothCurve(DataArray(5, -3.0), DataArray(5, 45.0), freqs, mag, phase);
    ASSERT_EQ(mag.size(), 800u);
    ASSERT_EQ(phase.size(), 800u);
    for (int i = 0; i < 800; ++i) {
        EXPECT_NEAR(mag[i], -3.0, 1e-9);
        EXPECT_NEAR(phase[i], 45.0, 1e-9);
    }
    DataArray values{1.0};
    EXPECT_THROW(ERBSmoothOntoAxis(DataArray{}, values), std::out_of_range);
}

// The GUI thread redesigns grids and smoothers while the analysis thread maps and smooths: every reader
// sees whole objects (run under the thread sanitizer build to check the publishing).
TEST(FirstOrderFilter, RedesignWhilePassesRunIsSafe) {
    MakeOctaveBands(20000, 20, 1.0 / 24);
    DesignFirstOrderFilter(1.0 / 3);
    std::atomic<bool> stop{false};
    std::thread gui([&] {
        for (int i = 0; i < 300; ++i) {
            MakeOctaveBands(20000, 20, i % 2 ? 1.0 / 24 : 1.0 / 6);
            DesignFirstOrderFilter(i % 3 ? 1.0 / 3 : 1.0 / 12);
            MakeERBAxis();
        }
        stop = true;
    });
    DataArray spectrum(8193, 1.0);
    int passes = 0;
    while (!stop || passes < 10) {
        const AxisMapContext ctx = CurrentAxisMapContext();
        if (ctx.Grid) {
            DataArray out(ctx.Grid->size());
            SpectrumToDisplayAxis(spectrum, out, ctx);
            ApplyFirstOrderFilter(out);
            for (double v : out) ASSERT_NEAR(v, 1.0, 1e-9);
        }
        DataArray erb(800, 1.0);
        ApplyERBSmoothing(erb);
        ++passes;
    }
    gui.join();
}

} // namespace
} // namespace kel
