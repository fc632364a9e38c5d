/*
 * Checks how the first-order smoothers for the display grid, the envelope and the ERB axis are
 * designed and run. The grid and ERB design calls publish a new grid, so a test designs first,
 * then takes a snapshot with CurrentGrid() and reads coefficients through FilterOf or hands the
 * snapshot to a smoothing call. The envelope design fills a record owned by the caller instead.
 * The published grid and rate outlive a test, so a test must set what it depends on before
 * designing.
 */
#include "dsp/FirstOrderFilter.h"
#include "dsp/DisplayGrid.h"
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

void SetGridFraction(double fraction) {
    UpdateGrid([fraction](DisplayGrid& g) { g.GridOctaveFraction = fraction; });
}

// The output of one filter step when the previous input, previous output and new input are all 1.
// A result of 1 means a constant passes unchanged.
double Gain(const TFirstOrderFilter& r) {
    return r.b0 + r.b1 + r.a1;
}

TEST(FirstOrderFilter, GridSmootherDesignForAThirdOctave) {
    SetGridFraction(1.0 / 24);
    DesignFirstOrderFilter(1.0 / 3);
    const GridSnapshot g = CurrentGrid();
    EXPECT_EQ(g->SmoothOctaves, 1.0 / 3);
    // W is about 0.5609 octaves. The band edge lies half of that from the centre, hence log2 of
    // the ratio near 0.2804.
    const double W = (1.0 / 3) * 1.6827;
    EXPECT_NEAR(std::log2(g->BandEdgeRatio), 0.2804, 1e-4);
    EXPECT_NEAR(2 * std::log2(g->BandEdgeRatio), W, 1e-4);
    EXPECT_EQ(g->BandEdgeRatioInv, 1.0 / g->BandEdgeRatio);

    // With these widths A is about 1.307 and k about 0.1727, giving b0 = b1 = 0.147 and a1 =
    // 0.705, which sum to 1.
    const double A = -std::log(0.1) / (kPi * 2 * std::log2(g->BandEdgeRatio));
    const double k = std::tan(kPi * A / 24);
    const TFirstOrderFilter r = FilterOf(g->GridSmoother);
    EXPECT_NEAR(r.b0, k / (1 + k), 1e-15);
    EXPECT_EQ(r.b1, r.b0);
    EXPECT_NEAR(r.a1, (1 - k) / (1 + k), 1e-15);
    EXPECT_GT(r.a1, 0.0);
    EXPECT_NEAR(Gain(r), 1.0, 1e-15);
}

TEST(FirstOrderFilter, EveryPassKeepsConstantsAndIsZeroPhase) {
    SetGridFraction(1.0 / 24);
    DesignFirstOrderFilter(1.0 / 6);
    TFirstOrderFilter envelope;
    ASSERT_TRUE(DesignEnvelopeSmoother(0.001, 48000, envelope));
    MakeERBAxis(*CurrentRate());
    // Taken after MakeERBAxis, so this one snapshot carries both the grid smoother and the ERB
    // smoother.
    const GridSnapshot g = CurrentGrid();
    for (const TFirstOrderFilter& r : {FilterOf(g->GridSmoother), envelope, FilterOf(g->ERBSmoother)}) {
        const double s = Gain(r);
        DataArray flat(300, -7.25);
        ForwardBackwardPass(flat, r);
        // The gain enters squared because the data is filtered once forward and once backward.
        for (double v : flat) EXPECT_NEAR(v, -7.25 * s * s, 1e-12);
        EXPECT_NEAR(s, 1.0, 1e-15);

        DataArray one{3.0};
        ForwardBackwardPass(one, r);
        // A single sample must come out at full gain, so each pass has to start as if its first
        // value had gone on forever; starting from zero would give 3 * b0 * b0.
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
        // The identity would also pass the symmetry and area checks; a peak below one half shows
        // that the pulse was really spread.
        EXPECT_LT(pulse[mid], 0.5);
    }
    DataArray empty;
    ApplyFirstOrderFilter(empty, *g);
    EXPECT_TRUE(empty.empty());
}

TEST(FirstOrderFilter, WidthsTheGridCannotCarryGiveTheIdentity) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 1e-4 is positive but far too narrow: the formula of the third-octave test would put the
    // tangent's argument near 181 pi, well past pi/2.
    for (double octaves : {0.0, -0.5, nan, 1e-4}) {
        SetGridFraction(1.0 / 24);
        DesignFirstOrderFilter(octaves);
        const GridSnapshot g = CurrentGrid();
        const TFirstOrderFilter r = FilterOf(g->GridSmoother);
        EXPECT_EQ(r.b0, 1.0) << octaves;
        EXPECT_EQ(r.b1, 0.0) << octaves;
        EXPECT_EQ(r.a1, 0.0) << octaves;
        // Written as a negation so that NaN takes this branch too.
        if (!(octaves > 0)) {
            EXPECT_EQ(g->BandEdgeRatio, 1.0);
        }
        DataArray x{1, -2, 3, 5};
        ApplyFirstOrderFilter(x, *g);
        EXPECT_EQ(x, DataArray({1, -2, 3, 5}));
    }
    // Just wide enough for the grid: a strong but stable smoother.
    DesignFirstOrderFilter(0.06);
    // The grid spacing is still 1/24 from the loop. Here k is about 1.4 and a1 about -0.17, so the
    // bound is on the absolute value.
    const TFirstOrderFilter r = FilterOf(CurrentGrid()->GridSmoother);
    EXPECT_LT(std::abs(r.a1), 1.0);
    EXPECT_NEAR(Gain(r), 1.0, 1e-12);
}

TEST(FirstOrderFilter, EnvelopeSmootherKeepsItsRecordWhenSmoothingIsOff) {
    TFirstOrderFilter r;
    ASSERT_TRUE(DesignEnvelopeSmoother(0.002, 48000, r));
    const double k = std::tan(1 / (0.002 * 1.414 * 48000));
    EXPECT_NEAR(r.b0, k / (k + 1), 1e-15);
    EXPECT_NEAR(r.a1, -(k - 1) / (k + 1), 1e-15);
    // 5 microseconds is positive, but 1 / (5e-6 * 1.414 * 48000) is about 2.95, beyond pi/2, so it
    // is refused like zero, negative and NaN times.
    for (double t : {0.0, 5e-6, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        TFirstOrderFilter kept = r;
        EXPECT_FALSE(DesignEnvelopeSmoother(t, 48000, kept)) << t;
        EXPECT_EQ(kept.b0, r.b0) << t;
        EXPECT_EQ(kept.a1, r.a1) << t;
    }
}

TEST(FirstOrderFilter, ErbAxisIsRateIndependentWhileItsSmootherIsNot) {
    PublishSampleRate(96000);
    MakeERBAxis(*CurrentRate());
    // A copy of the values, so the comparison below still has the 96 kHz axis after the grid is
    // published again.
    const DataArray at96 = *CurrentGrid()->LogFreqs800;
    const TFirstOrderFilter erb96 = FilterOf(CurrentGrid()->ERBSmoother);
    // A 4000-fold frequency range split over the 799 steps between 800 points, about 0.015 octaves
    // per step.
    const double L = std::log2(4000.0) / 799;
    const double k = std::tan(kPi * 0.45022614736038286 * L);
    EXPECT_NEAR(erb96.b0, k / (1 + k), 1e-12);
    EXPECT_NEAR(erb96.a1, (1 - k) / (1 + k), 1e-12);

    PublishSampleRate(48000);
    MakeERBAxis(*CurrentRate());
    const DataArray at48 = *CurrentGrid()->LogFreqs800;
    EXPECT_EQ(at48, at96);
    ASSERT_EQ(at48.size(), 800u);
    EXPECT_EQ(at48[0], 0.1);
    EXPECT_NEAR(at48[1], 1.287, 1e-3);
    EXPECT_NEAR(at48[799], 20000, 0.01);
    EXPECT_GT(FilterOf(CurrentGrid()->ERBSmoother).a1, erb96.a1); // 48 kHz smooths less per point
}

TEST(FirstOrderFilter, ErbSmoothingBuildsOnlyItsOwnAxisOnDemand) {
    PublishSampleRate(48000);
    MakeOctaveBands(20000, 20, 1.0 / 6);
    const GridSnapshot without = UpdateGrid([](DisplayGrid& g) {
        g.LogFreqs800 = nullptr;
        g.ERBSmoother = nullptr;
    });
    const GridSnapshot g = GridWithERBAxis(*CurrentRate());
    EXPECT_EQ(CurrentGrid(), g); // published
    ASSERT_NE(g->LogFreqs800, nullptr);
    EXPECT_EQ(g->LogFreqs800->size(), 800u);
    EXPECT_EQ(g->OctaveFreqs, without->OctaveFreqs);
    EXPECT_EQ(GridWithERBAxis(*CurrentRate()), g); // built once
    DataArray x(800, 2.0);
    ApplyERBSmoothing(x, *g);
    for (double v : x) EXPECT_NEAR(v, 2.0, 1e-12);

    // A flat curve stays flat through the dB-as-power smoothing; the phase is smoothed as given.
    const DataArray freqs{10, 100, 1000, 10000, 24000};
    DataArray mag, phase;
    ERBSmoothCurve(DataArray(5, -3.0), DataArray(5, 45.0), freqs, mag, phase, *g);
    ASSERT_EQ(mag.size(), 800u);
    ASSERT_EQ(phase.size(), 800u);
    for (int i = 0; i < 800; ++i) {
        EXPECT_NEAR(mag[i], -3.0, 1e-9);
        EXPECT_NEAR(phase[i], 45.0, 1e-9);
    }
    DataArray values{1.0};
    EXPECT_THROW(ERBSmoothOntoAxis(DataArray{}, values, *g), std::out_of_range);
    // The older snapshot still has no ERB axis although a newer grid has been published with one,
    // so smoothing against it must throw.
    EXPECT_THROW(ERBSmoothOntoAxis(DataArray{1000.0}, values, *without), std::out_of_range);
}

// The GUI thread redesigns grids and smoothers while the analysis thread maps and smooths: every reader
// sees whole objects (run under the thread sanitizer build to check the publishing).
TEST(FirstOrderFilter, RedesignWhilePassesRunIsSafe) {
    MakeOctaveBands(20000, 20, 1.0 / 24);
    DesignFirstOrderFilter(1.0 / 3);
    std::atomic<bool> stop{false};
    std::thread gui([&] {
        for (int i = 0; i < 300; ++i) {
            // The periods 2 and 3 make the loop run through all four pairings of band spacing and
            // smoothing width.
            MakeOctaveBands(20000, 20, i % 2 ? 1.0 / 24 : 1.0 / 6);
            DesignFirstOrderFilter(i % 3 ? 1.0 / 3 : 1.0 / 12);
            MakeERBAxis(*CurrentRate());
        }
        stop = true;
    });
    DataArray spectrum(8193, 1.0);
    int passes = 0;
    // Runs at least ten passes even if the other thread finishes first.
    while (!stop || passes < 10) {
        // One snapshot serves the whole pass, so the output size, the axis mapping and the
        // smoother come from the same design.
        const GridSnapshot grid = CurrentGrid();
        const AxisMapContext ctx = AxisMapContextOf(*grid, *CurrentRate());
        if (ctx.Grid) {
            DataArray out(ctx.Grid->size());
            SpectrumToDisplayAxis(spectrum, out, ctx);
            ApplyFirstOrderFilter(out, *grid);
            for (double v : out) ASSERT_NEAR(v, 1.0, 1e-9);
        }
        DataArray erb(800, 1.0);
        ApplyERBSmoothing(erb, *grid);
        ++passes;
    }
    // The thread uses stop by reference, so it must end before this scope does.
    gui.join();
}

} // namespace
} // namespace kel
